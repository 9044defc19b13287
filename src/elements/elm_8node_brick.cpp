// elements/elm_8node_brick.cpp -- the 8-node brick (code 808): trilinear; the face centres are
// added for drawing.
#include "elements/elm_type.h"

namespace {

const double U[] = {-1, 1, 1, -1, -1, 1, 1, -1};
const double V[] = {-1, -1, 1, 1, -1, -1, 1, 1};
// Corners of the cube [-1, 1]^3: the w = -1 square first, then the w = 1 square, each
// counter-clockwise from (-1, -1) when seen from +w.
const double W[] = {-1, -1, -1, -1, 1, 1, 1, 1};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                             {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Each face is drawn as surface type 7 over the nodes its ElmBrickFace row names, and the six
// added nodes are the centres those faces gain, stored after node 7 in face order.
const ElmFace FACES[] = {{7, ElmBrickFace[0]}, {7, ElmBrickFace[1]}, {7, ElmBrickFace[2]},
                         {7, ElmBrickFace[3]}, {7, ElmBrickFace[4]}, {7, ElmBrickFace[5]}};

// No triangles or loop of its own: its triangles and grid lines come from its six faces.
constexpr ElmTypeSpec SPEC = {25, 808,     8, 6, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0, 0, 0, nullptr, 6, FACES};

} // namespace

ELM_VOLUME_TYPE(8node_brick, SPEC)
