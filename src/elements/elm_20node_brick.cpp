// elements/elm_20node_brick.cpp -- the 20-node brick (code 820): quadratic serendipity; the face
// centres are added for drawing.
#include "elements/elm_type.h"

namespace {

// The reference cube is [-1, 1]³. Corners 0-3 lie on w = -1 and corners 4-7 on w = 1. Mid-edges
// 8-11 lie on w = -1, 12-15 on the vertical edges at w = 0, and 16-19 on w = 1.
const double U[] = {-1, 1, 1, -1, -1, 1, 1, -1, 0, 1, 0, -1, -1, 1, 1, -1, 0, 1, 0, -1};
const double V[] = {-1, -1, 1, 1, -1, -1, 1, 1, -1, 0, 1, 0, -1, -1, 1, 1, -1, 0, 1, 0};
const double W[] = {-1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 1};
// Twenty monomials: the trilinear terms, the squares, and each square times one or both of the
// other two coordinates.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                             {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0},
                             {0, 0, 2}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 0, 2},
                             {0, 2, 1}, {0, 1, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
// Each of the six faces, in ElmBrickFace order, is drawn as surface type 9.
const ElmFace FACES[] = {{9, ElmBrickFace[0]}, {9, ElmBrickFace[1]}, {9, ElmBrickFace[2]},
                         {9, ElmBrickFace[3]}, {9, ElmBrickFace[4]}, {9, ElmBrickFace[5]}};

// Six added nodes, the face centres, at indices 20-25 after the own nodes.
constexpr ElmTypeSpec SPEC = {27, 820,     20, 6, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 6, FACES};

} // namespace

ELM_VOLUME_TYPE(20node_brick, SPEC)
