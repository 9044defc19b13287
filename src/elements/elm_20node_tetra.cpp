// elements/elm_20node_tetra.cpp -- the 20-node tetrahedron (code 520): complete cubic: corners,
// edge thirds and face centroids.
#include "elements/elm_type.h"

namespace {

// Corners 0-3 and edge thirds 4-15 are placed as in the 17-node tetrahedron. Then come the face
// centroids: 16 on w = 0, 17 on v = 0, 18 on u + v + w = 1 and 19 on u = 0.
const double U[] = {0, 1,       0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0,       0,
                    0, 2.0 / 3, 0, 0, 1.0 / 3, 0,       1.0 / 3, 1.0 / 3, 1.0 / 3, 0};
const double V[] = {0, 0, 1,       0, 0, 0,       1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3,
                    0, 0, 2.0 / 3, 0, 0, 1.0 / 3, 1.0 / 3, 0,       1.0 / 3, 1.0 / 3};
const double W[] = {0,       0,       0, 1,       0,       0,       0,
                    0,       0,       0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 2.0 / 3,
                    2.0 / 3, 2.0 / 3, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3};
// The complete cubic in u, v and w: all 20 monomials of degree at most three.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                             {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {1, 2, 0},
                             {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}, {1, 1, 1}};
// Faces are drawn as surface type 5, the 10-node triangle. Its corners, edge thirds and centroid
// match one row of ElmTetraFaceCubic.
const ElmFace FACES[] = {{5, ElmTetraFaceCubic[0]},
                         {5, ElmTetraFaceCubic[1]},
                         {5, ElmTetraFaceCubic[2]},
                         {5, ElmTetraFaceCubic[3]}};

// No added nodes, because the face centroids are already own nodes 16-19.
constexpr ElmTypeSpec SPEC = {21, 520,     20, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(20node_tetra, SPEC)
