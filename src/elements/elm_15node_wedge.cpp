// elements/elm_15node_wedge.cpp -- the 15-node wedge (code 715): quadratic: corners and mid-edges;
// the quadrilateral face centres are added.
#include "elements/elm_type.h"

namespace {

// Corners 0-2 lie on w = 0 and corners 3-5 on w = 1. Mid-edges 6-8 are on the bottom triangle,
// 9-11 on the vertical edges at w = 0.5, and 12-14 on the top triangle.
const double U[] = {0, 1, 0, 0, 1, 0, 0.5, 0.5, 0, 0, 1, 0, 0.5, 0.5, 0};
const double V[] = {0, 0, 1, 0, 0, 1, 0, 0.5, 0.5, 0, 0, 1, 0, 0.5, 0.5};
const double W[] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
// Fifteen monomials: quadratic in all three coordinates, plus uvw, u²w, uw², v²w and vw².
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                             {1, 1, 1}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}};
// The three quadrilaterals are drawn as surface type 9 and the two triangles as type 2, the 6-node
// triangle.
const ElmFace FACES[] = {{9, ElmWedgeFace[0]},
                         {9, ElmWedgeFace[1]},
                         {9, ElmWedgeFace[2]},
                         {2, ElmWedgeFace[3]},
                         {2, ElmWedgeFace[4]}};

// Three added nodes, one centre for each quadrilateral face, placed after the 15 own nodes.
constexpr ElmTypeSpec SPEC = {24, 715,     15, 3, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0,  0, 0, nullptr, 5, FACES};

} // namespace

ELM_VOLUME_TYPE(15node_wedge, SPEC)
