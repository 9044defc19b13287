// Fuzz target: arbitrary bytes as a contour definition file. A refused file must leave the
// result as it was and say why; a read one holds count levels in 0..1, one colour record
// each. The levels are then cut through a small surface, whose bands must tile it, and drawn
// as its contour lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/tavix.h"
#include "fileio/fileio.h"
#include "geometry/geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Checked in every build: the replay under ctest runs without assert.
static void check(bool ok)
{
  if (!ok)
    std::abort();
}

// Bands of the levels over a 4 x 4 plane whose values run through 0..1.
static void cut(const ContourFile &defs)
{
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.nx = d.ny = 4, d.nz = 1, d.ncomp = 1;
  for (int c = 0; c <= 1; c++) {
    d.comp_data[c] = static_cast<float *>(mem_malloc(16 * long(sizeof(float))));
    for (int p = 0; p < 16; p++)
      d.comp_data[c][p] = float(p) / 15.0f;
  }
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1;
  o->cur_data = d;
  o->dchannel = o->cchannel = 1;
  o->surface.contours.count = defs.count;
  o->surface.contours.levels = defs.levels;
  o->cur_contours = &o->surface.contours;
  check(gen_2D(o, 0) == 1);
  object_place_polys2(o, o->vertex_count, o->normal_count);
  check(gen_cont_areas(o) == 1);
  check(o->polys2.facet_count >= o->polys.facet_count);
  for (int f = 0; f < o->polys2.facet_count; f++)
    check(o->polys2.facets[f].value >= 0 && o->polys2.facets[f].value <= 1);
  // Contour lines of the same levels: polylines of at least two points on the plane.
  check(gen_cont_lines(o) == 1);
  int run = 0;
  for (int i = 0; i < o->lines.count; i++) {
    const Line &l = o->lines.items[i];
    run = l.connect ? run + 1 : 1;
    check(std::fabs(l.x) <= 1 && std::fabs(l.y) <= 1 && l.colour >= 0 && l.colour <= 1);
    check(i + 1 < o->lines.count && o->lines.items[i + 1].connect ? true : run >= 2);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    ready = true;
    default_scene();
  }
  FILE *f = FOpenMemory(data, size);
  if (!f)
    return 0;
  ContourFile defs;
  defs.count = -7;
  std::string why;
  int ok = read_contour_file(f, &defs, &why);
  FClose(f);
  if (!ok) {
    check(defs.count == -7 && !why.empty());
    return 0;
  }
  check(defs.count >= 0 && defs.count <= MAX_CONTOUR_LEVELS);
  check(int(defs.levels.size()) == defs.count && int(defs.has_colour.size()) == defs.count &&
        defs.colours.size() == 4 * defs.levels.size());
  for (float l : defs.levels)
    check(l >= 0 && l <= 1);
  if (defs.count <= 64) // the cut is cheap enough for the fuzzer's pace
    cut(defs);
  return 0;
}
