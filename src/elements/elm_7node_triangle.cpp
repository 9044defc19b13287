// elements/elm_7node_triangle.cpp -- the 7-node triangle (code 307): quadratic with a centroid
// node.
#include "elements/elm_type.h"

namespace {

// Node 6 is a real node at the centroid, so the type adds none, and with no constant table the
// shape-function coefficients come from inverting these seven monomials at these seven points.
const double U[] = {0, 1, 0, 0.5, 0.5, 0, 1.0 / 3};
const double V[] = {0, 0, 1, 0, 0.5, 0.5, 1.0 / 3};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                             {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
const int TRIANGLES[][3] = {{0, 3, 6}, {3, 1, 6}, {1, 4, 6}, {4, 2, 6}, {2, 5, 6}, {5, 0, 6}};
const int LOOP[] = {0, 3, 1, 4, 2, 5};

// Six triangles fan from the boundary nodes to node 6, and the loop walks the six boundary nodes,
// corners and mid-sides alternating.
constexpr ElmTypeSpec SPEC = {3, 307,       7,       0,       U, V,    nullptr, BASIS,  nullptr,
                              6, TRIANGLES, 1.0 / 3, 1.0 / 3, 6, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(7node_triangle, SPEC)
