// elements/elm_5node_quad.cpp -- the 5-node quadrilateral (code 405): corners and centre.
#include "elements/elm_type.h"

namespace {

// Node 4 is an own node at the centre of the square (0, 0).
const double U[] = {-1, 1, 1, -1, 0};
const double V[] = {-1, -1, 1, 1, 0};
// The bilinear terms plus u²v², which is 1 at every corner and 0 at the centre.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};
// A fan of four triangles to node 4. Unlike the 4-node quad, no centre node is added, which is why
// the fourth spec field is 0.
const int TRIANGLES[][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
const int LOOP[] = {0, 1, 2, 3};

constexpr ElmTypeSpec SPEC = {8, 405,       5, 0, U, V,    nullptr, BASIS,  nullptr,
                              4, TRIANGLES, 0, 0, 4, LOOP, 0,       nullptr};

} // namespace

ELM_SURFACE_TYPE(5node_quad, SPEC)
