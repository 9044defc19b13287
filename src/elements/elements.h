// elements/elements.h -- finite elements: the 31 element types (numbering in files, reference
// nodes, shape functions and their derivatives, the nodes added on faces for drawing), the
// polygon, element and atom file reader, element faces cut into triangles, element grid lines
// and the mesh derivatives gradient, curl and divergence.
//
// The tables are filled once by elm_initialize and never change. An element's node list holds
// indices into the object's vertex pool (file coordinate i is vertex i), its own nodes first
// and its added face-centre nodes after them.
#ifndef ELEMENTS_ELEMENTS_H
#define ELEMENTS_ELEMENTS_H

#include <cstdio>
#include <vector>

struct Object;
struct Element;

constexpr int ELEMENT_TYPES = 31;    // entries of ElementDefs and ElementCode
constexpr int ELEMENT_CODES = 1000;  // entries of ElementTypeIndex; codes from 1000 count as 999
constexpr int ELEMENT_SURFACES = 13; // type indices below this are surface (2-D) elements
constexpr int ELM_MAX_NODES = 32;    // room of the per-element scratch arrays (27 are used)
constexpr int ELM_MAX_ADDED = 6;     // most added nodes of one type (bricks)

// Interpolation of a field inside an element: the n nodal values and a reference point. The
// surface types ignore w.
using ElmEval = double (*)(const double *f, double u, double v, double w);
// Cuts one element of obj into triangles of obj->polys (see elm_add_element).
using ElmAdd = int (*)(Object *obj, Element *element);

struct ElementDef {
  int type;                            // type index 0..30
  int nodes;                           // n
  int added;                           // nodes added on faces for drawing
  const double *NodeU, *NodeV, *NodeW; // reference coordinates, n each; NodeW null in 2-D
  ElmEval dndu, dndv, dndw;            // dndw null in 2-D
  ElmAdd add;
  ElmEval fvalue;
};

extern ElementDef ElementDefs[ELEMENT_TYPES];
extern int ElementCode[ELEMENT_TYPES];
extern int ElementTypeIndex[ELEMENT_CODES]; // -1 where a code names no type

// Faces of the volume types. Each face lists its corners counter-clockwise seen from outside,
// starting at its lowest-numbered corner, then its edge nodes in the order of the surface type
// it is drawn as, then its centre node where the element has one (-1 otherwise).
extern const int ElmTetraFace[4][7];       // corners, mid-edges, face centroid (514, 515)
extern const int ElmTetraFaceCubic[4][10]; // corners, edge thirds, face centroid (520, 521)
extern const int ElmWedgeFace[5][8];       // three quadrilaterals, then the two triangles
extern const int ElmBrickFace[6][9];       // w=-1, w=1, v=-1, v=1, u=-1, u=1

// Fills ElementDefs, ElementCode and ElementTypeIndex and builds the shape-function
// coefficients of every type. Safe to call again.
void elm_initialize();

// The type index of a file code: codes of 1000 and more, and negative ones, count as 999
// (no type). -1 when the code names no type.
int elm_type_of_code(int code);

// Allocates element's node list (nodes + added entries, the added ones 0), copies the type's n
// indices and returns the added count. An index outside 0..node_count-1 becomes 0 after three
// warning lines naming element_number and the position. Returns -1 when the operator let a
// failed allocation go on.
int elm_add_nodes(Element *element, const int *node_indices, int node_count, int element_number);

// Values of up to three node fields (a null array is skipped) at the added nodes of every
// element: each face centre gets the interpolation of the face's own nodes at its centre, by
// the shape functions of the surface type the face is drawn as.
void elm_compute_added(int element_count, Element *elements, float *fx, float *fy, float *fz);

// Mesh derivatives of an object holding an element mesh. Gradient of the current component,
// curl and divergence of (component 1, 2, 3); see elements/elm_derivs.cpp. Return 1 when the
// object changed, 0 after a message (the object as it was).
int elm_gradient(Object *obj);
int elm_curl(Object *obj);
int elm_divergence(Object *obj);

// Reads a polygon, element or atom file from an open stream into obj (installed as data's
// read_polys_hook). Returns 1 on success; 0 after a message (obj as it was) or after an
// interrupt (obj left without data).
int read_polys(Object *obj, FILE *file);

// Closed polylines along the element edges of obj: positions (x, y, z each) and the point
// count of each polyline. Each loop is lifted along the normal of its first facet by the grid
// displacement scale; a double-sided object gets a lowered copy too when the scale is not 0.
// Returns the number of polylines.
int elm_grid_lines(const Object *obj, std::vector<float> *positions, std::vector<int> *runs);

// ---- the element types ----------------------------------------------------------------
// Per type: _initialize registers it in the tables, _shape_functions writes N_0..N_{n-1} at a
// point, _fvalue interpolates nodal values, _dndu/_dndv/_dndw_fvalue give the derivatives of
// the interpolated field, _add triangulates one element.

#define ELM_DECLARE_SURFACE(name)                                                                  \
  void elm_##name##_initialize();                                                                  \
  void elm_##name##_shape_functions(double u, double v, double *n);                                \
  double elm_##name##_fvalue(const double *f, double u, double v);                                 \
  double elm_##name##_dndu_fvalue(const double *f, double u, double v);                            \
  double elm_##name##_dndv_fvalue(const double *f, double u, double v);                            \
  int elm_##name##_add(Object *obj, Element *element);
#define ELM_DECLARE_VOLUME(name)                                                                   \
  void elm_##name##_initialize();                                                                  \
  void elm_##name##_shape_functions(double u, double v, double w, double *n);                      \
  double elm_##name##_fvalue(const double *f, double u, double v, double w);                       \
  double elm_##name##_dndu_fvalue(const double *f, double u, double v, double w);                  \
  double elm_##name##_dndv_fvalue(const double *f, double u, double v, double w);                  \
  double elm_##name##_dndw_fvalue(const double *f, double u, double v, double w);                  \
  int elm_##name##_add(Object *obj, Element *element);

ELM_DECLARE_SURFACE(3node_triangle)
ELM_DECLARE_SURFACE(4node_triangle)
ELM_DECLARE_SURFACE(6node_triangle)
ELM_DECLARE_SURFACE(7node_triangle)
ELM_DECLARE_SURFACE(9node_triangle)
ELM_DECLARE_SURFACE(10node_triangle)
ELM_DECLARE_SURFACE(13node_triangle)
ELM_DECLARE_SURFACE(4node_quad)
ELM_DECLARE_SURFACE(5node_quad)
ELM_DECLARE_SURFACE(8node_quad)
ELM_DECLARE_SURFACE(9node_quad)
ELM_DECLARE_SURFACE(12node_quad)
ELM_DECLARE_SURFACE(16node_quad)
ELM_DECLARE_VOLUME(4node_tetra)
ELM_DECLARE_VOLUME(5node_tetra)
ELM_DECLARE_VOLUME(10node_tetra)
ELM_DECLARE_VOLUME(11node_tetra)
ELM_DECLARE_VOLUME(14node_tetra)
ELM_DECLARE_VOLUME(15node_tetra)
ELM_DECLARE_VOLUME(16node_tetra)
ELM_DECLARE_VOLUME(17node_tetra)
ELM_DECLARE_VOLUME(20node_tetra)
ELM_DECLARE_VOLUME(21node_tetra)
ELM_DECLARE_VOLUME(6node_wedge)
ELM_DECLARE_VOLUME(15node_wedge)
ELM_DECLARE_VOLUME(8node_brick)
ELM_DECLARE_VOLUME(9node_brick)
ELM_DECLARE_VOLUME(20node_brick)
ELM_DECLARE_VOLUME(21node_brick)
ELM_DECLARE_VOLUME(26node_brick)
ELM_DECLARE_VOLUME(27node_brick)

#undef ELM_DECLARE_SURFACE
#undef ELM_DECLARE_VOLUME

#endif
