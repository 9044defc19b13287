// elements/elm_9node_triangle.cpp -- the 9-node triangle (code 309): corners and edge thirds; the
// centroid is added for drawing.
#include "elements/elm_type.h"

namespace {

// Nodes 3 and 4 split edge 0-1 at its thirds, 5 and 6 split edge 1-2, and 7 and 8 split edge 2-0.
const double U[] = {0, 1, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0, 0};
const double V[] = {0, 0, 1, 0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 2, 0},
                             {3, 0, 0}, {0, 3, 0}, {2, 1, 0}, {1, 2, 0}};
// Node 9 is the one added node, interpolated at the centre (1/3, 1/3) from the nine real nodes;
// the nine triangles fan from each boundary segment to it, and the loop walks those segments.
const int TRIANGLES[][3] = {{0, 3, 9}, {3, 4, 9}, {4, 1, 9}, {1, 5, 9}, {5, 6, 9},
                            {6, 2, 9}, {2, 7, 9}, {7, 8, 9}, {8, 0, 9}};
const int LOOP[] = {0, 3, 4, 1, 5, 6, 2, 7, 8};

constexpr ElmTypeSpec SPEC = {4, 309,       9,       1,       U, V,    nullptr, BASIS,  nullptr,
                              9, TRIANGLES, 1.0 / 3, 1.0 / 3, 9, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(9node_triangle, SPEC)
