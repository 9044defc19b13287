// render/shade_cmd.cpp -- the smoothshade and balls commands, and the preparation of atom
// geometry for drawing as balls.
#include "render/render.h"

#include "core/tavix.h"
#include "geometry/geometry.h"
#include "gfx/gfx.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Option names for -s: the parsed index is stored, so 0 is off and 1 is on.
const char *const OFF_ON[] = {"off", "on", nullptr};
// Bounds and defaults passed by pointer to zel_exe_param: objects 1..MAX_OBJECTS - 1 with default
// 1, and quality 1..30 with default 5.
int obj_min1 = 1, obj_max = MAX_OBJECTS - 1, one_int = 1, q_max = 30, q_def = 5;
// Double bounds and defaults: angle -1..90 with default -1, bond cylinder scale -1..1e30 with
// default 0, and ball radius default 1.
double zero = 0, ninety = 90, minus_one = -1, cyl_max = 1e30, one = 1;
const char *const help_obj[] = {"object to change instead of the current objects", nullptr};

// The normalised value of a channel at point p of the working data, 0 when there is none.
float value_at(const DataSet &d, int channel, long p)
{
  // Gives 0 for a negative channel, one past the slot table, or a component with no array, so
  // callers need not check. Point p is not range-checked here; the caller bounds it.
  if (channel < 0 || channel > d.ncomp || channel >= MAX_SLOTS || !d.comp_data[channel])
    return 0.0f;
  return d.comp_data[channel][p];
}

} // namespace

// Always returns 1. With no vertices, no steps or no components, the vertices are left exactly as
// they were.
int gen_balls(Object *obj)
{
  Polygons &p = obj->polys;
  const DataSet &d = obj->cur_data;
  if (!p.vertices || obj->step_count < 1 || d.ncomp < 1)
    return 1;
  // Displacement runs first, so the size and colour values below are written onto the displaced
  // vertices.
  if (gen_displace_vertices)
    gen_displace_vertices(obj);
  // A zero ny or nz counts as 1. For example, nx 10, ny 0 and nz 0 gives 10 points. The product is
  // formed in long so large grids do not overflow int.
  long points = long(d.nx) * std::max(d.ny, 1) * std::max(d.nz, 1);
  // Takes the smaller count so neither array is read past its end. With 12 vertices and 10 points,
  // only vertices 0..9 get new values and 10..11 keep theirs.
  int n = int(std::min<long>(p.vertex_count, points));
  for (int i = 0; i < n; i++) {
    // A negative channel means unset, and that field of the vertex is not touched.
    if (obj->dchannel >= 0)
      p.vertices[i].size_value = value_at(d, obj->dchannel, i);
    if (obj->cchannel >= 0)
      p.vertices[i].value = value_at(d, obj->cchannel, i);
  }
  return 1;
}

// The first call only registers the command and its options. Later calls run it with the values
// the parser wrote into the statics.
int fun_cmd_smoothshade(int, char **)
{
  static int called = 0, object[1], status = 0;
  static double angle[1];
  if (!called) {
    called = 1;
    static const char *const help_a[] = {
        "crease angle in degrees, 0..90: facets meeting at a vertex within it share their",
        "normals; a negative angle keeps the angle set", nullptr};
    static const char *const help_s[] = {"shading model of every object: on smooth, off flat",
                                         nullptr};
    static const char *const help[] = {
        "smooth shading and its crease angle",
        "smoothshade [-o object] [-a angle] [-s off|on]",
        "The vertex normals of the polygons of the given object (else of every current object",
        "whose smooth shading is on) are computed again: at each vertex the normals of the",
        "facets that meet it within the angle are averaged. Weld first to smooth across seams",
        "of separate vertices. -s switches the shading model for all drawing.",
        "SEE ALSO: weld, normals.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &obj_min1, &obj_max,
                      &obj_min1),
        zel_exe_param("-aangle", ZEL_DOUBLE, help_a, nullptr, 1, angle, &minus_one, &ninety,
                      &minus_one),
        zel_exe_param("-sstatus", ZEL_ENUM, help_s, nullptr, 1, &status, OFF_ON, &one_int),
        nullptr);
    return zel_exe_add("smoothshade:graphics", fun_cmd_smoothshade, opts, nullptr, help);
  }
  // The range check does not reject NaN, so a non-finite angle is refused here.
  bool given_angle = zel_exe_given('a');
  if (given_angle && !std::isfinite(angle[0]))
    return zel_out(0, 1, "smoothshade: the angle must be a number of degrees, 0..90");
  // Sets both the stored state and the open graphics, so later drawing and a reopened context
  // agree.
  if (zel_exe_given('s')) {
    gra_state.smooth_shading = status;
    gfx_current()->set_smooth_shading(status != 0);
  }
  // Without -o, -1 is passed, so every current object is visited.
  for (Object *obj : current_objects(zel_exe_given('o') ? object[0] : -1)) {
    // Objects with smooth shading off are skipped, even when named with -o.
    if (!obj->smooth_shade)
      continue;
    // The default -1 (no value) or any negative angle keeps each object's own crease angle.
    if (given_angle && angle[0] >= 0 && float(angle[0]) != obj->smooth_angle)
      obj->smooth_angle = float(angle[0]);
    Polygons &p = obj->polys;
    // With nothing to recompute, the object is not marked changed.
    if (p.facet_count < 1 || !p.vertices)
      continue;
    gen_normals(p.vertices, p.normals, p.facets.data(), p.index.data(), p.vertex_count,
                p.normal_count, p.facet_count, 1, obj->smooth_angle);
    // Marks the object so the next draw regenerates it with the new normals.
    obj->changed = 1;
  }
  // Raised even when no object changed (for example, only -s), so the new shading model is shown.
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_balls(int, char **)
{
  // The values are static because the parser writes each call's option values into them.
  static int called = 0, quality[1], list = 0;
  static double radius[1], cylinder[1];
  if (!called) {
    called = 1;
    static const char *const help_r[] = {
        "ball radius scale; 0 draws no balls, below 0 neither balls nor the size channel", nullptr};
    static const char *const help_c[] = {
        "bond cylinder radius scale; 0 draws bonds as lines, below 0 bonds as tubes as wide",
        "as the atoms' balls times its size", nullptr};
    static const char *const help_q[] = {"display quality 1..30: bond cylinders have 4 * quality",
                                         "sides", nullptr};
    static const char *const help_l[] = {"list the settings of the first current object", nullptr};
    static const char *const help[] = {
        "atoms as balls and bonds as cylinders",
        "balls [-r radius] [-c cylradius] [-q quality] [-l]",
        "Sets the ball display of the current objects. Ball sizes come from the displacement",
        "channel and colours from the colour channel when those are set.",
        "SEE ALSO: dtype, dchannel, cchannel, displace.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-rradius", ZEL_DOUBLE, help_r, nullptr, 1, radius, nullptr, nullptr, &one),
        zel_exe_param("-cylradius", ZEL_DOUBLE, help_c, nullptr, 1, cylinder, &minus_one, &cyl_max,
                      &zero),
        zel_exe_param("-qquality", ZEL_INTEGER, help_q, nullptr, 1, quality, &one_int, &q_max,
                      &q_def),
        zel_exe_param("-llist", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("balls:visual", fun_cmd_balls, opts, nullptr, help);
  }
  // -r has no bounds in the parser, so NaN and infinities are rejected here before any object is
  // changed.
  if ((zel_exe_given('r') && !std::isfinite(radius[0])) ||
      (zel_exe_given('c') && !std::isfinite(cylinder[0])))
    return zel_out(0, 1, "balls: the radius scales must be numbers");
  std::vector<Object *> objects = current_objects();
  for (Object *obj : objects) {
    BallParams &b = obj->balls;
    if (zel_exe_given('r'))
      b.radius_scale = float(radius[0]);
    if (zel_exe_given('c'))
      b.cylinder_scale = float(cylinder[0]);
    if (zel_exe_given('q'))
      b.quality = quality[0];
  }
  // Runs after the loop, so it prints the values just set. Only the first current object is
  // listed.
  if (list && !objects.empty()) {
    const BallParams &b = objects.front()->balls;
    std::printf("\nBALL DISPLAY PARAMETER SETTINGS: \n\n");
    std::printf("ball radius scale factor: %g\n\n", double(b.radius_scale));
    std::printf("cylinder radius scale factor: %g\n\n", double(b.cylinder_scale));
    std::printf("ball display quality: %d\n\n", b.quality);
    std::fflush(stdout);
  }
  // Only the parameters change here. The redraw picks them up.
  GlobalRedrawFlag = 1;
  return 1;
}
