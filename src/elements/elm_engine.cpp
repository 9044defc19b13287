// elements/elm_engine.cpp -- the element tables, the shape-function coefficients of every type
// and the evaluation of fields and derivatives inside an element.
#include "elements/elm_type.h"

#include "core/tavix.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Indexed by type index, and filled by elm_register.
ElementDef ElementDefs[ELEMENT_TYPES];
// ElementCode maps a type index to its file code, and ElementTypeIndex maps a code back to its
// type index, or to -1 when no type uses that code.
int ElementCode[ELEMENT_TYPES];
int ElementTypeIndex[ELEMENT_CODES];

namespace {

// What a registered type keeps beside its spec: the coefficients c[i][j] of N_i in the basis,
// the derivatives of every N_i at every node, and its triangle counts.
struct TypeData {
  const ElmTypeSpec *spec = nullptr;
  // coef[i * n + j] is the coefficient of basis monomial j in N_i, for up to 27 nodes.
  double coef[27 * 27] = {};
  // node_deriv[k][i * 3 + a] is dN_i/du_a at node k; the w slot stays zero for surface types.
  double node_deriv[27][27 * 3] = {};
  int triangles = 0;
  // face_first[f] is the index of face f's first triangle among the element's triangles.
  int face_first[6] = {};
  bool usable = false;
};

TypeData types[ELEMENT_TYPES];

// The basis monomials (deriv 0) or their derivatives at a point.
void basis_values(const ElmTypeSpec &s, double u, double v, double w, int deriv, double *b)
{
  // Powers run to the third, so no monomial exponent may exceed 3.
  double pu[4], pv[4], pw[4];
  pu[0] = pv[0] = pw[0] = 1;
  for (int e = 1; e < 4; e++) {
    pu[e] = pu[e - 1] * u;
    pv[e] = pv[e - 1] * v;
    pw[e] = pw[e - 1] * w;
  }
  // deriv 0 gives the values, 1 gives d/du, 2 gives d/dv, and any other value gives d/dw. For {2,
  // 1, 0} at u = 0.5 and v = 2, the value is 0.25 * 2 = 0.5 and d/du is 2 * 0.5 * 2 = 2.
  for (int j = 0; j < s.nodes; j++) {
    const ElmMonomial &m = s.basis[j];
    switch (deriv) {
    case 0:
      b[j] = pu[m.a] * pv[m.b] * pw[m.c];
      break;
    case 1:
      b[j] = m.a ? m.a * pu[m.a - 1] * pv[m.b] * pw[m.c] : 0.0;
      break;
    case 2:
      b[j] = m.b ? m.b * pu[m.a] * pv[m.b - 1] * pw[m.c] : 0.0;
      break;
    default:
      b[j] = m.c ? m.c * pu[m.a] * pv[m.b] * pw[m.c - 1] : 0.0;
      break;
    }
  }
}

// Surface types keep their own count. A volume type adds up its faces' surface counts, recording
// each face's start as it goes; for six faces of t triangles each, face f starts at f * t. A face
// whose surface type is not yet registered counts 0.
void count_triangles(TypeData *t)
{
  const ElmTypeSpec &s = *t->spec;
  if (s.face_count == 0) {
    t->triangles = s.triangle_count;
    return;
  }
  t->triangles = 0;
  for (int f = 0; f < s.face_count; f++) {
    t->face_first[f] = t->triangles;
    const ElmTypeSpec *fs = types[s.faces[f].surface].spec;
    t->triangles += fs ? fs->triangle_count : 0;
  }
}

void init_type_index()
{
  // A code left at -1 is not an element type, and the reader stores such an entry as a plain
  // polygon.
  std::fill(ElementTypeIndex, ElementTypeIndex + ELEMENT_CODES, -1);
  std::fill(ElementCode, ElementCode + ELEMENT_TYPES, 0);
}

} // namespace

// Fills the engine tables for type s.index and returns 1, or 0 when the basis matrix cannot be
// inverted.
int elm_register(const ElmTypeSpec &s, ElmAdd add, ElmEval fvalue, ElmEval dndu, ElmEval dndv,
                 ElmEval dndw)
{
  TypeData &t = types[s.index];
  t = TypeData{};
  t.spec = &s;
  int n = s.nodes;
  ElementDefs[s.index] =
      ElementDef{s.index, n, s.added, s.u, s.v, s.w, dndu, dndv, dndw, add, fvalue};
  ElementCode[s.index] = s.code;
  ElementTypeIndex[s.code] = s.index;
  if (s.constant) {
    std::copy(s.constant, s.constant + n * n, t.coef);
  } else {
    double m[27 * 27];
    // Row k of m holds every basis monomial evaluated at node k.
    for (int k = 0; k < n; k++)
      basis_values(s, s.u[k], s.v[k], s.w ? s.w[k] : 0.0, 0, m + k * n);
    // N_i must be 1 at node i and 0 at every other node, which requires C m^T = I, so C is the
    // transpose of m's inverse; hence the transposed copy below.
    if (!mtrinv(m, n)) {
      std::fprintf(stderr, "elm_initialize: the basis of element type %d cannot be inverted\n",
                   s.code);
      return 0;
    }
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        t.coef[i * n + j] = m[j * n + i];
  }
  t.usable = true;
  int dims = s.w ? 3 : 2;
  double d[27];
  // The node derivatives use elm_shape, which reads t.coef, so they can only be computed after the
  // coefficients are set.
  for (int k = 0; k < n; k++)
    for (int a = 0; a < dims; a++) {
      elm_shape(s.index, s.u[k], s.v[k], s.w ? s.w[k] : 0.0, a + 1, d);
      for (int i = 0; i < n; i++)
        t.node_deriv[k][i * 3 + a] = d[i];
    }
  return 1;
}

const ElmTypeSpec *elm_spec(int type)
{
  // Returns null for an index out of range or for a type that was never registered.
  return type >= 0 && type < ELEMENT_TYPES ? types[type].spec : nullptr;
}

// out[i] is N_i, or its derivative selected by deriv, at (u, v, w), computed as the coefficient
// row of N_i dotted with the basis. The type must already be registered.
void elm_shape(int type, double u, double v, double w, int deriv, double *out)
{
  const TypeData &t = types[type];
  const ElmTypeSpec &s = *t.spec;
  int n = s.nodes;
  double b[27];
  basis_values(s, u, v, w, deriv, b);
  for (int i = 0; i < n; i++) {
    const double *c = t.coef + i * n;
    double sum = 0;
    for (int j = 0; j < n; j++)
      sum += c[j] * b[j];
    out[i] = sum;
  }
}

// The field interpolated from its nodal values f, or the derivative selected by deriv.
double elm_eval(int type, const double *f, double u, double v, double w, int deriv)
{
  double nv[27];
  elm_shape(type, u, v, w, deriv, nv);
  double sum = 0;
  for (int i = 0; i < types[type].spec->nodes; i++)
    sum += f[i] * nv[i];
  return sum;
}

const double *elm_node_derivatives(int type, int k)
{
  return types[type].node_deriv[k];
}

int elm_triangle_count(int type)
{
  return types[type].triangles;
}

int elm_face_first_triangle(int type, int f)
{
  return types[type].face_first[f];
}

// For a surface type, this is the field at the type's centre, computed from all the element's
// nodes.
double elm_added_value(int type, const int *node_list, const float *field, int k)
{
  const ElmTypeSpec &s = *types[type].spec;
  double vals[ELM_MAX_NODES];
  if (s.face_count == 0) {
    for (int i = 0; i < s.nodes; i++)
      vals[i] = field[node_list[i]];
    return elm_eval(type, vals, s.centre_u, s.centre_v, 0, 0);
  }
  // The k-th face that gains a centre, in face order.
  for (int f = 0, seen = 0; f < s.face_count; f++) {
    const ElmTypeSpec &fs = *types[s.faces[f].surface].spec;
    if (fs.added == 0)
      continue;
    if (seen++ < k)
      continue;
    for (int i = 0; i < fs.nodes; i++)
      vals[i] = field[node_list[s.faces[f].nodes[i]]];
    return elm_eval(fs.index, vals, fs.centre_u, fs.centre_v, 0, 0);
  }
  return 0.0;
}

int elm_type_of_code(int code)
{
  // An out-of-range code is looked up in the last slot rather than indexing outside the table.
  if (code < 0 || code >= ELEMENT_CODES)
    code = ELEMENT_CODES - 1;
  return ElementTypeIndex[code];
}

// Allocates room for the real nodes and the added nodes, which stay zero until elm_add_element
// fills them. Returns the added count, so the reader can size its node total, or -1 when the
// allocation fails.
int elm_add_nodes(Element *element, const int *node_indices, int node_count, int element_number)
{
  const ElementDef &def = ElementDefs[element->type];
  int *list = static_cast<int *>(mem_calloc(def.nodes + def.added, long(sizeof(int))));
  if (!list)
    return -1;
  for (int i = 0; i < def.nodes; i++) {
    int ni = node_indices[i];
    // An index out of range is reported and replaced by node 0, and the element is kept.
    if (ni < 0 || ni >= node_count) {
      std::fprintf(stderr, "WARNING:: ELEMENT: %d, NODE: %d:\n", element_number, i);
      std::fprintf(stderr, "node index [%d] out of range, should be 0<=NI<%d.\n", ni, node_count);
      std::fprintf(stderr, "Node pointer set to zero (Your geometry won't be correct).\n");
      ni = 0;
    }
    list[i] = ni;
  }
  element->node_list = list;
  return def.added;
}

// Each element's added slots are written from values at its real nodes, so those values must
// already be set.
void elm_compute_added(int element_count, Element *elements, float *fx, float *fy, float *fz)
{
  float *fields[3] = {fx, fy, fz};
  for (int e = 0; e < element_count; e++) {
    const Element &el = elements[e];
    const ElementDef &def = ElementDefs[el.type];
    for (int k = 0; k < def.added; k++)
      for (float *f : fields)
        if (f)
          f[el.node_list[def.nodes + k]] = float(elm_added_value(el.type, el.node_list, f, k));
  }
}

void elm_initialize()
{
  init_type_index();
  // Surface types first: the volume types count their faces' triangles.
  for (void (*init)() : {elm_3node_triangle_initialize,  elm_4node_triangle_initialize,
                         elm_6node_triangle_initialize,  elm_7node_triangle_initialize,
                         elm_9node_triangle_initialize,  elm_10node_triangle_initialize,
                         elm_13node_triangle_initialize, elm_4node_quad_initialize,
                         elm_5node_quad_initialize,      elm_8node_quad_initialize,
                         elm_9node_quad_initialize,      elm_12node_quad_initialize,
                         elm_16node_quad_initialize,     elm_4node_tetra_initialize,
                         elm_5node_tetra_initialize,     elm_10node_tetra_initialize,
                         elm_11node_tetra_initialize,    elm_14node_tetra_initialize,
                         elm_15node_tetra_initialize,    elm_16node_tetra_initialize,
                         elm_17node_tetra_initialize,    elm_20node_tetra_initialize,
                         elm_21node_tetra_initialize,    elm_6node_wedge_initialize,
                         elm_15node_wedge_initialize,    elm_8node_brick_initialize,
                         elm_9node_brick_initialize,     elm_20node_brick_initialize,
                         elm_21node_brick_initialize,    elm_26node_brick_initialize,
                         elm_27node_brick_initialize})
    init();
  // Triangle counts are computed only after every type is registered, so that each face's surface
  // type is available.
  for (TypeData &t : types)
    if (t.spec)
      count_triangles(&t);
}
