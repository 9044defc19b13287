// elements/elm_9node_brick.cpp -- the 9-node brick (code 809): corners and centre; the face centres
// are added for drawing.
#include "elements/elm_type.h"

namespace {

const double U[] = {-1, 1, 1, -1, -1, 1, 1, -1, 0};
const double V[] = {-1, -1, 1, 1, -1, -1, 1, 1, 0};
const double W[] = {-1, -1, -1, -1, 1, 1, 1, 1, 0};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                             {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 2, 2}};
const ElmFace FACES[] = {{7, ElmBrickFace[0]}, {7, ElmBrickFace[1]}, {7, ElmBrickFace[2]},
                         {7, ElmBrickFace[3]}, {7, ElmBrickFace[4]}, {7, ElmBrickFace[5]}};

constexpr ElmTypeSpec SPEC = {26, 809,     9, 6, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0, 0, 0, nullptr, 6, FACES};

} // namespace

ELM_VOLUME_TYPE(9node_brick, SPEC)
