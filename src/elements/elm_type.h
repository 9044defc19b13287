// elements/elm_type.h -- the generic element engine behind the per-type files: a type is its
// reference nodes, its basis monomials (coefficients found by inverting the basis matrix, or a
// constant table) and its drawing tables; one engine evaluates, differentiates and triangulates
// every type from those.
#ifndef ELEMENTS_ELM_TYPE_H
#define ELEMENTS_ELM_TYPE_H

#include "elements/elements.h"

// The monomial u^a v^b w^c.
struct ElmMonomial {
  int a, b, c;
};

// A face of a volume type: the surface type it is drawn as and its row of a face table.
struct ElmFace {
  int surface;
  const int *nodes;
};

struct ElmTypeSpec {
  int index, code, nodes, added;
  const double *u, *v, *w;  // reference nodes; w null for surface types
  const ElmMonomial *basis; // nodes monomials
  const double *constant;   // nodes x nodes coefficients c[i][j], or null: by inversion
  // Surface types: triangles over node-list positions (an added centre is position `nodes`),
  // the reference point of an added centre and the grid loop.
  int triangle_count;
  const int (*triangles)[3];
  double centre_u, centre_v;
  int loop_count;
  const int *loop;
  // Volume types: faces in drawing order.
  int face_count;
  const ElmFace *faces;
};

// Stores the type in the tables and builds its coefficients; 0 after a message when its basis
// matrix cannot be inverted (the type then interpolates nothing).
int elm_register(const ElmTypeSpec &spec, ElmAdd add, ElmEval fvalue, ElmEval dndu, ElmEval dndv,
                 ElmEval dndw);

// The spec of a registered type index (null before registration).
const ElmTypeSpec *elm_spec(int type);

// Interpolated field (deriv 0) or its derivative along u, v, w (deriv 1, 2, 3) at a reference
// point, from the n nodal values f.
double elm_eval(int type, const double *f, double u, double v, double w, int deriv);
// The n shape functions (deriv 0) or their derivatives at a reference point.
void elm_shape(int type, double u, double v, double w, int deriv, double *n);
// Derivatives of the shape functions at the type's own node k: out[i * 3 + d] for d = u, v, w.
const double *elm_node_derivatives(int type, int k);

// Triangles one element of the type makes, and the number of its faces' triangles before face
// f (volume types).
int elm_triangle_count(int type);
int elm_face_first_triangle(int type, int f);

// The reference-point interpolation of added node k of an element from a node field: the face
// the node centres, interpolated by its surface type at the surface type's centre.
double elm_added_value(int type, const int *node_list, const float *field, int k);

// Triangulates one element into obj->polys (the engine behind every type's _add).
int elm_add_element(Object *obj, Element *element);

#define ELM_SURFACE_TYPE(name, SPEC)                                                               \
  namespace {                                                                                      \
  double any_fvalue(const double *f, double u, double v, double)                                   \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 0);                                                    \
  }                                                                                                \
  double any_dndu(const double *f, double u, double v, double)                                     \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 1);                                                    \
  }                                                                                                \
  double any_dndv(const double *f, double u, double v, double)                                     \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 2);                                                    \
  }                                                                                                \
  }                                                                                                \
  void elm_##name##_initialize()                                                                   \
  {                                                                                                \
    elm_register(SPEC, elm_##name##_add, any_fvalue, any_dndu, any_dndv, nullptr);                 \
  }                                                                                                \
  void elm_##name##_shape_functions(double u, double v, double *n)                                 \
  {                                                                                                \
    elm_shape(SPEC.index, u, v, 0, 0, n);                                                          \
  }                                                                                                \
  double elm_##name##_fvalue(const double *f, double u, double v)                                  \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 0);                                                    \
  }                                                                                                \
  double elm_##name##_dndu_fvalue(const double *f, double u, double v)                             \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 1);                                                    \
  }                                                                                                \
  double elm_##name##_dndv_fvalue(const double *f, double u, double v)                             \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, 0, 2);                                                    \
  }                                                                                                \
  int elm_##name##_add(Object *obj, Element *element)                                              \
  {                                                                                                \
    return elm_add_element(obj, element);                                                          \
  }

#define ELM_VOLUME_TYPE(name, SPEC)                                                                \
  void elm_##name##_initialize()                                                                   \
  {                                                                                                \
    elm_register(SPEC, elm_##name##_add, elm_##name##_fvalue, elm_##name##_dndu_fvalue,            \
                 elm_##name##_dndv_fvalue, elm_##name##_dndw_fvalue);                              \
  }                                                                                                \
  void elm_##name##_shape_functions(double u, double v, double w, double *n)                       \
  {                                                                                                \
    elm_shape(SPEC.index, u, v, w, 0, n);                                                          \
  }                                                                                                \
  double elm_##name##_fvalue(const double *f, double u, double v, double w)                        \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, w, 0);                                                    \
  }                                                                                                \
  double elm_##name##_dndu_fvalue(const double *f, double u, double v, double w)                   \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, w, 1);                                                    \
  }                                                                                                \
  double elm_##name##_dndv_fvalue(const double *f, double u, double v, double w)                   \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, w, 2);                                                    \
  }                                                                                                \
  double elm_##name##_dndw_fvalue(const double *f, double u, double v, double w)                   \
  {                                                                                                \
    return elm_eval(SPEC.index, f, u, v, w, 3);                                                    \
  }                                                                                                \
  int elm_##name##_add(Object *obj, Element *element)                                              \
  {                                                                                                \
    return elm_add_element(obj, element);                                                          \
  }

#endif
