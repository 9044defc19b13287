// elements/elm_3node_triangle.cpp -- the 3-node triangle (code 303): linear over the reference
// triangle.
#include "elements/elm_type.h"

namespace {

const double U[] = {0, 1, 0};
const double V[] = {0, 0, 1};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// N_i = 1 - u - v, u, v, in the basis order.
const double COEF[] = {
    1, -1, -1, 0, 1, 0, 0, 0, 1,
};
const int TRIANGLES[][3] = {{0, 1, 2}};
const int LOOP[] = {0, 1, 2};

constexpr ElmTypeSpec SPEC = {0, 303,       3,       0,       U, V,    nullptr, BASIS,  COEF,
                              1, TRIANGLES, 1.0 / 3, 1.0 / 3, 3, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(3node_triangle, SPEC)
