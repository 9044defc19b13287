// elements/elm_8node_quad.cpp -- the 8-node quadrilateral (code 408): quadratic serendipity; the
// centre is added for drawing.
#include "elements/elm_type.h"

namespace {

const double U[] = {-1, 1, 1, -1, 0, 1, 0, -1};
const double V[] = {-1, -1, 1, 1, -1, 0, 1, 0};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                             {2, 0, 0}, {0, 2, 0}, {2, 1, 0}, {1, 2, 0}};
// N_i = corners 1/4 (1 + u ui)(1 + v vi)(u ui + v vi - 1), mid-sides 1/2 (1 - u^2)(1 + v vi) and
// 1/2 (1 + u ui)(1 - v^2), in the basis order.
const double COEF[] = {
    -0.25, 0, 0,    0.25, 0.25, 0.25, -0.25, -0.25, -0.25, 0,    0, -0.25, 0.25, 0.25, -0.25, 0.25,
    -0.25, 0, 0,    0.25, 0.25, 0.25, 0.25,  0.25,  -0.25, 0,    0, -0.25, 0.25, 0.25, 0.25,  -0.25,
    0.5,   0, -0.5, 0,    -0.5, 0,    0.5,   0,     0.5,   0.5,  0, 0,     0,    -0.5, 0,     -0.5,
    0.5,   0, 0.5,  0,    -0.5, 0,    -0.5,  0,     0.5,   -0.5, 0, 0,     0,    -0.5, 0,     0.5,
};
const int TRIANGLES[][3] = {{0, 4, 7}, {4, 1, 5}, {5, 2, 6}, {7, 6, 3},
                            {4, 8, 7}, {4, 5, 8}, {5, 6, 8}, {7, 8, 6}};
const int LOOP[] = {0, 4, 1, 5, 2, 6, 3, 7};

constexpr ElmTypeSpec SPEC = {9, 408,       8, 1, U, V,    nullptr, BASIS,  COEF,
                              8, TRIANGLES, 0, 0, 8, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(8node_quad, SPEC)
