// elements/elm_4node_tetra.cpp -- the 4-node tetrahedron (code 504): linear.
#include "elements/elm_type.h"

namespace {

// The corners of the reference tetrahedron: node 0 is at the origin, and nodes 1-3 lie one unit
// along u, v and w.
const double U[] = {0, 1, 0, 0};
const double V[] = {0, 0, 1, 0};
const double W[] = {0, 0, 0, 1};
// The basis 1, u, v, w is linear, with one term per corner.
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Faces are drawn as 3-node triangles (surface type 0).
const ElmFace FACES[] = {
    {0, ElmTetraFace[0]}, {0, ElmTetraFace[1]}, {0, ElmTetraFace[2]}, {0, ElmTetraFace[3]}};

// Type index 13 is the first volume index. Every lower index, below ELEMENT_SURFACES, is a surface
// type.
constexpr ElmTypeSpec SPEC = {13, 504,     4, 0, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0, 0, 0, nullptr, 4, FACES};

} // namespace

ELM_VOLUME_TYPE(4node_tetra, SPEC)
