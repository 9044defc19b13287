// elements/elm_9node_quad.cpp -- the 9-node quadrilateral (code 409): biquadratic.
#include "elements/elm_type.h"

namespace {

const double U[] = {-1, 1, 1, -1, 0, 1, 0, -1, 0};
const double V[] = {-1, -1, 1, 1, -1, 0, 1, 0, 0};
// All nine products u^a v^b with a and b up to 2, so there is no constant table and the
// coefficients come from inverting this basis at the nine nodes.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0},
                             {2, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}};
// Node 8 is a real node, so nothing is added: four corner triangles and four triangles around node
// 8 cover the square, and the loop walks the eight boundary nodes.
const int TRIANGLES[][3] = {{0, 4, 7}, {4, 1, 5}, {5, 2, 6}, {7, 6, 3},
                            {4, 8, 7}, {4, 5, 8}, {5, 6, 8}, {7, 8, 6}};
const int LOOP[] = {0, 4, 1, 5, 2, 6, 3, 7};

constexpr ElmTypeSpec SPEC = {10, 409,       9, 0, U, V,    nullptr, BASIS,  nullptr,
                              8,  TRIANGLES, 0, 0, 8, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(9node_quad, SPEC)
