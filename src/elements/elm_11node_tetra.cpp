// elements/elm_11node_tetra.cpp -- the 11-node tetrahedron (code 511): quadratic with a centroid
// node.
#include "elements/elm_type.h"

namespace {

// The nodes of the 10-node tetrahedron in the same order, plus node 10 at the centroid (0.25,
// 0.25, 0.25).
const double U[] = {0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0, 0.25};
const double V[] = {0, 0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0.25};
const double W[] = {0, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0.5, 0.25};
// The complete quadratic basis plus uvw, one monomial for each of the 11 nodes.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0},
                             {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Faces stay 6-node triangles (type 2), because the centroid node lies inside the element and on
// no face.
const ElmFace FACES[] = {
    {2, ElmTetraFace[0]}, {2, ElmTetraFace[1]}, {2, ElmTetraFace[2]}, {2, ElmTetraFace[3]}};

constexpr ElmTypeSpec SPEC = {16, 511,     11, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(11node_tetra, SPEC)
