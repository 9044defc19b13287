// elements/elm_12node_quad.cpp -- the 12-node quadrilateral (code 412): cubic serendipity; the
// centre is added for drawing.
#include "elements/elm_type.h"

namespace {

// The reference square is [-1, 1]². Corners 0-3 come first, then two edge-third nodes per side
// going around: 4-5 on v = -1, 6-7 on u = 1, 8-9 on v = 1 and 10-11 on u = -1.
const double U[] = {-1, 1, 1, -1, -1.0 / 3, 1.0 / 3, 1, 1, 1.0 / 3, -1.0 / 3, -1, -1};
const double V[] = {-1, -1, 1, 1, -1, -1, -1.0 / 3, 1.0 / 3, 1, 1, 1.0 / 3, -1.0 / 3};
// Twelve monomials: the complete cubic plus u³v and uv³.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {0, 2, 0},
                             {3, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 3, 0}, {3, 1, 0}, {1, 3, 0}};
// A fan of twelve triangles around index 12. Index 12 is the added centre node, which sits just
// after the twelve own nodes in the element's node list.
const int TRIANGLES[][3] = {{0, 4, 12}, {4, 5, 12},  {5, 1, 12},   {1, 6, 12},
                            {6, 7, 12}, {7, 2, 12},  {2, 8, 12},   {8, 9, 12},
                            {9, 3, 12}, {3, 10, 12}, {10, 11, 12}, {11, 0, 12}};
const int LOOP[] = {0, 4, 5, 1, 6, 7, 2, 8, 9, 3, 10, 11};

// The 1 in the fourth place is that one added centre node. The (0, 0) pair is the centre of the
// square.
constexpr ElmTypeSpec SPEC = {11, 412,       12, 1, U,  V,    nullptr, BASIS,  nullptr,
                              12, TRIANGLES, 0,  0, 12, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(12node_quad, SPEC)
