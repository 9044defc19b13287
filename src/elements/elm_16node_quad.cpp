// elements/elm_16node_quad.cpp -- the 16-node quadrilateral (code 416): bicubic.
#include "elements/elm_type.h"

namespace {

// A 4 by 4 node grid on [-1, 1]². Corners 0-3 come first, then edge thirds 4-11 going around. The
// interior nodes are 12 (-1/3, -1/3), 13 (1/3, -1/3), 14 (1/3, 1/3) and 15 (-1/3, 1/3).
const double U[] = {-1,      1,        1,  -1, -1.0 / 3, 1.0 / 3, 1,       1,
                    1.0 / 3, -1.0 / 3, -1, -1, -1.0 / 3, 1.0 / 3, 1.0 / 3, -1.0 / 3};
const double V[] = {-1, -1, 1,       1,        -1,       -1,       -1.0 / 3, 1.0 / 3,
                    1,  1,  1.0 / 3, -1.0 / 3, -1.0 / 3, -1.0 / 3, 1.0 / 3,  1.0 / 3};
// Every u^i v^j with i and j from 0 to 3, with the exponent of u changing fastest.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0},
                             {2, 1, 0}, {3, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0},
                             {0, 3, 0}, {1, 3, 0}, {2, 3, 0}, {3, 3, 0}};
// Eighteen triangles, two for each of the nine small squares of the node grid.
const int TRIANGLES[][3] = {{0, 4, 11},   {4, 12, 11},  {4, 5, 13},  {4, 13, 12},  {5, 1, 13},
                            {1, 6, 13},   {6, 7, 13},   {7, 14, 13}, {13, 14, 15}, {13, 15, 12},
                            {12, 15, 11}, {11, 15, 10}, {10, 15, 3}, {15, 9, 3},   {15, 8, 9},
                            {15, 14, 8},  {14, 7, 8},   {7, 2, 8}};
// The same 12-node boundary walk as the 12-node quad. The interior nodes 12-15 are not on it.
const int LOOP[] = {0, 4, 5, 1, 6, 7, 2, 8, 9, 3, 10, 11};

// No added node, since the grid already holds its own interior nodes.
constexpr ElmTypeSpec SPEC = {12, 416,       16, 0, U,  V,    nullptr, BASIS,  nullptr,
                              18, TRIANGLES, 0,  0, 12, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(16node_quad, SPEC)
