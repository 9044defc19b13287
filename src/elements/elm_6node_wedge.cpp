// elements/elm_6node_wedge.cpp -- the 6-node wedge (code 706): linear triangle times linear w; the
// quadrilateral face centres are added.
#include "elements/elm_type.h"

namespace {

const double U[] = {0, 1, 0, 0, 1, 0};
const double V[] = {0, 0, 1, 0, 0, 1};
const double W[] = {0, 0, 0, 1, 1, 1};
const ElmMonomial BASIS[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
const ElmFace FACES[] = {{7, ElmWedgeFace[0]},
                         {7, ElmWedgeFace[1]},
                         {7, ElmWedgeFace[2]},
                         {0, ElmWedgeFace[3]},
                         {0, ElmWedgeFace[4]}};

constexpr ElmTypeSpec SPEC = {23, 706,     6, 3, U, V,       W, BASIS, nullptr,
                              0,  nullptr, 0, 0, 0, nullptr, 5, FACES};

} // namespace

ELM_VOLUME_TYPE(6node_wedge, SPEC)
