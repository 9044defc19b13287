// elements/elm_5node_tetra.cpp -- the 5-node tetrahedron (code 505): corners and centroid.
#include "elements/elm_type.h"

namespace {

// Node 4 is at the centroid (0.25, 0.25, 0.25).
const double U[] = {0, 1, 0, 0, 0.25};
const double V[] = {0, 0, 1, 0, 0.25};
const double W[] = {0, 0, 0, 1, 0.25};
// The linear basis plus uvw for the centroid node.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
// Faces stay 3-node triangles (type 0), because the centroid node lies inside the element.
const ElmFace FACES[] = {
    {0, ElmTetraFace[0]}, {0, ElmTetraFace[1]}, {0, ElmTetraFace[2]}, {0, ElmTetraFace[3]}};

// Type index 14, code 505, five own nodes and none added.
constexpr ElmTypeSpec SPEC = {14, 505,     5, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0, 0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(5node_tetra, SPEC)
