// elements/elm_14node_tetra.cpp -- the 14-node tetrahedron (code 514): quadratic with face
// centroids.
#include "elements/elm_type.h"

namespace {

// The nodes of the 10-node tetrahedron, then the face centroids: 10 on w = 0, 11 on v = 0, 12 on u
// + v + w = 1 and 13 on u = 0.
const double U[] = {0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0};
const double V[] = {0, 0, 1, 0, 0, 0.5, 0.5, 0, 0, 0.5, 1.0 / 3, 0, 1.0 / 3, 1.0 / 3};
const double W[] = {0, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0.5, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3};
// The quadratic basis plus uvw, u²v², u²w² and v²w², 14 in all.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                             {1, 1, 1}, {2, 2, 0}, {2, 0, 2}, {0, 2, 2}};
// Faces are drawn as surface type 3 rather than 2, because each face now carries its own centroid
// node.
const ElmFace FACES[] = {
    {3, ElmTetraFace[0]}, {3, ElmTetraFace[1]}, {3, ElmTetraFace[2]}, {3, ElmTetraFace[3]}};

constexpr ElmTypeSpec SPEC = {17, 514,     14, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(14node_tetra, SPEC)
