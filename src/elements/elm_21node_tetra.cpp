// elements/elm_21node_tetra.cpp -- the 21-node tetrahedron (code 521): complete cubic with a
// centroid node.
#include "elements/elm_type.h"

namespace {

// The nodes of the 20-node tetrahedron in the same order, plus node 20 at the centroid (0.25,
// 0.25, 0.25).
const double U[] = {0,       1, 0, 0,       1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0, 0,   0,
                    2.0 / 3, 0, 0, 1.0 / 3, 0,       1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0.25};
const double V[] = {0, 0,       1, 0, 0,       0,       1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0,
                    0, 2.0 / 3, 0, 0, 1.0 / 3, 1.0 / 3, 0,       1.0 / 3, 1.0 / 3, 0.25};
const double W[] = {0,       0,       0, 1,       0,       0,       0,
                    0,       0,       0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 2.0 / 3,
                    2.0 / 3, 2.0 / 3, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0.25};
// The complete cubic plus u²v²w², giving one monomial for each of the 21 nodes.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0},
                             {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {3, 0, 0}, {0, 3, 0},
                             {0, 0, 3}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1},
                             {0, 1, 2}, {1, 1, 1}, {2, 2, 2}};
// Faces are the same 10-node triangles (type 5) as for the 20-node tetrahedron. The centroid node
// lies on no face.
const ElmFace FACES[] = {{5, ElmTetraFaceCubic[0]},
                         {5, ElmTetraFaceCubic[1]},
                         {5, ElmTetraFaceCubic[2]},
                         {5, ElmTetraFaceCubic[3]}};

// Type index 22, code 521, 21 own nodes and none added.
constexpr ElmTypeSpec SPEC = {22, 521,     21, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(21node_tetra, SPEC)
