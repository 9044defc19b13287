// elements/elm_17node_tetra.cpp -- the 17-node tetrahedron (code 517): corners, edge thirds and
// centroid; the face centroids are added for drawing.
#include "elements/elm_type.h"

namespace {

// Corners 0-3 come first. Then edge thirds: 4-5 on edge 0-1, 6-7 on 1-2 and 8-9 on 2-0. Nodes
// 10-12 lie at w = 1/3 and 13-15 at w = 2/3 on edges 0-3, 1-3 and 2-3. Node 16 is the centroid.
const double U[] = {0, 1, 0,       0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0 / 3, 0,
                    0, 0, 2.0 / 3, 0, 0,       1.0 / 3, 0,       0.25};
const double V[] = {0,       0, 1, 0,       0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3,
                    1.0 / 3, 0, 0, 2.0 / 3, 0, 0, 1.0 / 3, 0.25};
const double W[] = {0, 0,       0,       1,       0,       0,       0,       0,   0,
                    0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25};
// Seventeen monomials: 1, u, v, w, the squares, the cubes, the six mixed cubic terms from u²v to
// vw², and uvw. The terms uv, uw and vw are not among them.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0},
                             {0, 0, 2}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {1, 2, 0},
                             {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}, {1, 1, 1}};
// Faces are drawn as surface type 4, from the rows of ElmTetraFaceCubic.
const ElmFace FACES[] = {{4, ElmTetraFaceCubic[0]},
                         {4, ElmTetraFaceCubic[1]},
                         {4, ElmTetraFaceCubic[2]},
                         {4, ElmTetraFaceCubic[3]}};

// Four added nodes, the face centroids, follow the 17 own nodes at indices 17-20.
constexpr ElmTypeSpec SPEC = {20, 517,     17, 4, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(17node_tetra, SPEC)
