// elements/elm_4node_quad.cpp -- the 4-node quadrilateral (code 404): bilinear; the centre is added
// for drawing.
#include "elements/elm_type.h"

namespace {

const double U[] = {-1, 1, 1, -1};
const double V[] = {-1, -1, 1, 1};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// N_i = 1/4 (1 + u ui)(1 + v vi), in the basis order.
const double COEF[] = {
    0.25, -0.25, -0.25, 0.25, 0.25, 0.25,  -0.25, -0.25,
    0.25, 0.25,  0.25,  0.25, 0.25, -0.25, 0.25,  -0.25,
};
const int TRIANGLES[][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
const int LOOP[] = {0, 1, 2, 3};

constexpr ElmTypeSpec SPEC = {7, 404,       4, 1, U, V,    nullptr, BASIS,  COEF,
                              4, TRIANGLES, 0, 0, 4, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(4node_quad, SPEC)
