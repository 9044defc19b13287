// elements/elm_13node_triangle.cpp -- the 13-node triangle (code 313): corners, edge thirds and
// four interior nodes.
#include "elements/elm_type.h"

namespace {

// Corners 0-2 and edge thirds 3-8 come first. Then four interior nodes: 9 at (1/6, 1/6), 10 at
// (1/2, 1/6), 11 at the centroid (1/3, 1/3) and 12 at (1/6, 1/2).
const double U[] = {0, 1, 0,       1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3,
                    0, 0, 1.0 / 6, 0.5,     1.0 / 3, 1.0 / 6};
const double V[] = {0,       0,       1,       0,       0,       1.0 / 3, 2.0 / 3,
                    2.0 / 3, 1.0 / 3, 1.0 / 6, 1.0 / 6, 1.0 / 3, 0.5};
// Thirteen monomials: the complete cubic plus u³v, uv³ and u²v².
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 2, 0},
                             {1, 1, 0}, {3, 0, 0}, {0, 3, 0}, {2, 1, 0}, {1, 2, 0},
                             {3, 1, 0}, {1, 3, 0}, {2, 2, 0}};
// Fifteen triangles. Every one of the four interior nodes 9-12 is a vertex of some of them, so the
// interior values show when the element is drawn.
const int TRIANGLES[][3] = {{0, 3, 9},   {0, 9, 8},   {9, 12, 8},  {3, 4, 10}, {3, 10, 9},
                            {4, 1, 10},  {1, 5, 10},  {10, 5, 11}, {5, 6, 11}, {9, 10, 11},
                            {9, 11, 12}, {12, 11, 6}, {8, 12, 7},  {7, 12, 2}, {12, 6, 2}};
// The same boundary walk as the 10-node triangle. The interior nodes 9-12 are not on it.
const int LOOP[] = {0, 3, 4, 1, 5, 6, 2, 7, 8};

// Type index 6, code 313, 13 own nodes and none added.
constexpr ElmTypeSpec SPEC = {6,  313,       13,      0,       U, V,    nullptr, BASIS,  nullptr,
                              15, TRIANGLES, 1.0 / 3, 1.0 / 3, 9, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(13node_triangle, SPEC)
