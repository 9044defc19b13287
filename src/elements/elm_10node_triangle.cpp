// elements/elm_10node_triangle.cpp -- the 10-node triangle (code 310): complete cubic: corners,
// edge thirds and centroid.
#include "elements/elm_type.h"

namespace {

// Corners 0-2 come first, then the edge thirds of edges 0-1 (3, 4), 1-2 (5, 6) and 2-0 (7, 8).
// Node 9 is at the centroid (1/3, 1/3).
const double U[] = {0, 1, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0, 0, 1.0 / 3};
const double V[] = {0, 0, 1, 0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1, 1, 0},
                             {0, 2, 0}, {3, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 3, 0}};
// Nine triangles, each joining one segment of LOOP to the centroid node 9.
const int TRIANGLES[][3] = {{0, 3, 9}, {3, 4, 9}, {4, 1, 9}, {1, 5, 9}, {5, 6, 9},
                            {6, 2, 9}, {2, 7, 9}, {7, 8, 9}, {8, 0, 9}};
// The boundary walk goes through the corners and edge thirds and leaves out the interior node 9.
const int LOOP[] = {0, 3, 4, 1, 5, 6, 2, 7, 8};

constexpr ElmTypeSpec SPEC = {5, 310,       10,      0,       U, V,    nullptr, BASIS,  nullptr,
                              9, TRIANGLES, 1.0 / 3, 1.0 / 3, 9, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(10node_triangle, SPEC)
