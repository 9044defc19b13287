// geometry/weld_cmd.cpp -- the weld and normals commands: merging the close vertices of the
// current objects' polygons, and the length of the facet-normal needles.
#include "geometry/geometry.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Bounds and default for the -o option of normals: object numbers from 1 to MAX_OBJECTS - 1, with
// 1 as the default.
int obj_min1 = 1, obj_max = MAX_OBJECTS - 1;
// Variables rather than literals, so their addresses can be passed to zel_exe_param as limits and
// defaults.
double zero = 0, one = 1;
const char *const help_obj[] = {"object to change instead of the current objects", nullptr};

} // namespace

// The first call only registers the command and returns what zel_exe_add gives. Each later call
// runs the weld, with the resolution taken from resolution[0], the storage handed to
// zel_exe_param.
int fun_cmd_weld(int, char **)
{
  // Static flag, so the registration happens once, on the first call.
  static int called = 0;
  static double resolution[1];
  if (!called) {
    called = 1;
    static const char *const help_r[] = {
        "vertices this close are merged, in the object's normalised units (the longest axis",
        "of the data spans 2); 0 merges only vertices at the same position", nullptr};
    static const char *const help[] = {
        "merge close vertices of the current objects",
        "weld [resolution]",
        "Vertices of the polygons within the resolution of each other are merged: facets that",
        "used a merged vertex use the vertex that takes it, so smoothing then averages the",
        "normals across the seam. The merged vertices stay in the vertex pool, so welding",
        "again reports them again (with 0 vertex pointers). Isosurfaces and other geometry",
        "built from grids are rebuilt unwelded when they are regenerated.",
        "SEE ALSO: smoothshade, normals.",
        nullptr};
    ZelParam *pars = zel_exe_param("resolution", ZEL_DOUBLE, help_r, nullptr, 1, resolution, &zero,
                                   nullptr, &zero);
    return zel_exe_add("weld:graphics", fun_cmd_weld, nullptr, pars, help);
  }
  // Rejects NaN and infinities as well as negative values; a plain `< 0` test would let NaN
  // through, because every comparison with NaN is false.
  if (!std::isfinite(resolution[0]) || resolution[0] < 0)
    return zel_out(0, 1, "weld: the resolution must be a number, 0 or more");
  // Stays 1 unless a weld0 call fails. A failure does not stop the loop, so the later objects are
  // still welded.
  int rc = 1;
  for (Object *obj : current_objects()) {
    Polygons &p = obj->polys;
    std::printf("Welding...");
    std::fflush(stdout);
    int welded = 0, pointers = 0;
    // An object missing vertices, facets or index is skipped, yet still reports "Welded 0
    // vertices". The resolution is narrowed to float for weld0.
    if (p.vertices && p.facets.data() && p.index.data() &&
        !weld0(p.vertices, p.facets.data(), p.index.data(), p.vertex_count, p.facet_count,
               float(resolution[0]), &welded, &pointers))
      rc = 0;
    std::printf("done\n");
    std::printf("Welded %d vertices, and %d vertex pointers.\n", welded, pointers);
    std::fflush(stdout);
    // Only an object that actually lost vertices or pointers is marked changed; with a resolution
    // of 0 and no duplicates, nothing is marked.
    if (welded > 0 || pointers > 0)
      obj->changed = 1;
  }
  return rc;
}

// Follows the same register-then-run pattern as weld. With -o, only the given object is set;
// otherwise current_objects(-1) stands for the current objects.
int fun_cmd_normals(int, char **)
{
  static int called = 0, object[1];
  static double scale[1];
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"needle length scale; 0 switches the needles off",
                                         nullptr};
    static const char *const help[] = {
        "facet normal needles", "normals [-o object] [scale]",
        "Each facet of the polygons gets a line from its centre along its normal, 0.0667 *",
        "scale long. SEE ALSO: smoothshade, weld.", nullptr};
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &obj_min1,
                                &obj_max, &obj_min1);
    ZelParam *pars =
        zel_exe_param("scale", ZEL_DOUBLE, help_s, nullptr, 1, scale, nullptr, nullptr, &one);
    return zel_exe_add("normals:graphics", fun_cmd_normals, o, pars, help);
  }
  // Any finite scale is accepted, negative ones included; only NaN and infinities are refused.
  if (!std::isfinite(scale[0]))
    return zel_out(0, 1, "normals: the scale must be a number");
  for (Object *obj : current_objects(zel_exe_given('o') ? object[0] : -1)) {
    obj->normals_scale = float(scale[0]);
    obj->changed = 1;
  }
  return 1;
}
