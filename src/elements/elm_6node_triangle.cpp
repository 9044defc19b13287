// elements/elm_6node_triangle.cpp -- the 6-node triangle (code 306): quadratic: corners and
// mid-sides.
#include "elements/elm_type.h"

namespace {

const double U[] = {0, 1, 0, 0.5, 0.5, 0};
const double V[] = {0, 0, 1, 0, 0.5, 0.5};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {0, 2, 0}};
// N_i = (1 - u - v)(1 - 2u - 2v), u(2u - 1), v(2v - 1), 4u(1 - u - v), 4uv, 4v(1 - u - v), in the
// basis order.
const double COEF[] = {
    1, -3, -3, 4,  2,  2, 0, -1, 0, 0, 2, 0, 0, 0, -1, 0,  0, 2,
    0, 4,  0,  -4, -4, 0, 0, 0,  0, 4, 0, 0, 0, 0, 4,  -4, 0, -4,
};
const int TRIANGLES[][3] = {{0, 3, 5}, {3, 1, 4}, {4, 2, 5}, {3, 4, 5}};
const int LOOP[] = {0, 3, 1, 4, 2, 5};

constexpr ElmTypeSpec SPEC = {2, 306,       6,       0,       U, V,    nullptr, BASIS,  COEF,
                              4, TRIANGLES, 1.0 / 3, 1.0 / 3, 6, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(6node_triangle, SPEC)
