// elements/elm_4node_triangle.cpp -- the 4-node triangle (code 304): corners and centroid.
#include "elements/elm_type.h"

namespace {

// Node 3 sits at the centroid (1/3, 1/3).
const double U[] = {0, 1, 0, 1.0 / 3};
const double V[] = {0, 0, 1, 1.0 / 3};
// The basis 1, u, v, uv gives one monomial per node.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// A fan of three triangles from the corners to the centroid node 3.
const int TRIANGLES[][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
// The boundary walk uses only the corners.
const int LOOP[] = {0, 1, 2};

constexpr ElmTypeSpec SPEC = {1, 304,       4,       0,       U, V,    nullptr, BASIS,  nullptr,
                              3, TRIANGLES, 1.0 / 3, 1.0 / 3, 3, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(4node_triangle, SPEC)
