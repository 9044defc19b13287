// elements/elm_26node_brick.cpp -- the 26-node brick (code 826): corners, mid-edges and face
// centres.
#include "elements/elm_type.h"

namespace {

// Corners 0-7 and mid-edges 8-19 are placed as in the 20-node brick. Then come the face centres:
// 20 (w = -1), 21 (w = 1), 22 (v = -1), 23 (u = 1), 24 (v = 1) and 25 (u = -1).
const double U[] = {-1, 1, 1,  -1, -1, 1, 1,  -1, 0, 1, 0, -1, -1,
                    1,  1, -1, 0,  1,  0, -1, 0,  0, 0, 1, 0,  -1};
const double V[] = {-1, -1, 1, 1,  -1, -1, 1, 1, -1, 0,  1, 0, -1,
                    -1, 1,  1, -1, 0,  1,  0, 0, 0,  -1, 0, 1, 0};
const double W[] = {-1, -1, -1, -1, 1, 1, 1, 1,  -1, -1, -1, -1, 0,
                    0,  0,  0,  1,  1, 1, 1, -1, 1,  0,  0,  0,  0};
// Every u^i v^j w^k with exponents from 0 to 2 except u²v²w², 26 in all, with the exponent of u
// changing fastest.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                             {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1},
                             {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1},
                             {0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {0, 1, 2}, {1, 1, 2}, {2, 1, 2},
                             {0, 2, 2}, {1, 2, 2}};
// Faces are drawn as surface type 10 instead of the 20-node brick's type 9, because each face
// centre is now an own node.
const ElmFace FACES[] = {{10, ElmBrickFace[0]}, {10, ElmBrickFace[1]}, {10, ElmBrickFace[2]},
                         {10, ElmBrickFace[3]}, {10, ElmBrickFace[4]}, {10, ElmBrickFace[5]}};

// No added nodes, because all six face centres are own nodes.
constexpr ElmTypeSpec SPEC = {29, 826,     26, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 6, FACES};

} // namespace

ELM_VOLUME_TYPE(26node_brick, SPEC)
