// elements/elm_10node_tetra.cpp -- the 10-node tetrahedron (code 510): complete quadratic: corners
// and mid-edges.
#include "elements/elm_type.h"

namespace {

// Nodes 0-3 are the corners of the reference tetrahedron (u, v, w >= 0, u + v + w <= 1). Nodes 4-9
// are the midpoints of edges 0-1, 1-2, 2-0, 0-3, 1-3 and 2-3, in that order.
const double U[] = {0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0};
const double V[] = {0, 0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5};
const double W[] = {0, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0.5};
// Ten exponent triples (u, v, w), one per node, together giving every monomial of degree at most
// two.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// Each face is drawn as surface type 2, the 6-node triangle: corners and mid-edges.
const ElmFace FACES[] = {
    {2, ElmTetraFace[0]}, {2, ElmTetraFace[1]}, {2, ElmTetraFace[2]}, {2, ElmTetraFace[3]}};

constexpr ElmTypeSpec SPEC = {15, 510,     10, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(10node_tetra, SPEC)
