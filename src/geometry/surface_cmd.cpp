// geometry/surface_cmd.cpp -- the commands that steer surfaces and contours: surface,
// contours, sgrid, grid, axis, plane and cartesian. They change settings of the current
// objects (or of the one named with -o) and mark them changed; the render pass regenerates.
#include "geometry/geometry.h"

#include "core/tavix.h"
#include "fileio/fileio.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Called by refresh() after the surface, contours, axis and plane commands; while it is null they
// change settings without anything being refreshed. The sgrid, grid and cartesian commands never
// call it.
void (*gen_refresh_hook)() = nullptr;

namespace {

// Index 0 ("null") is the default, so a zero value means the switch was not given and the setting
// is left as it is; 1 is off and 2 is on.
const char *const NULL_OFF_ON[] = {"null", "off", "on", nullptr};
// The chosen index picks the selection array: 0 is axis_x, 1 is axis_y, 2 is axis_z.
const char *const AXES[] = {"x", "y", "z", nullptr};
// The chosen index picks plane_xy (0), plane_xz (1) or plane_yz (2).
const char *const PLANES[] = {"xy", "xz", "yz", nullptr};
// Their addresses are handed to zel_exe_param as lower bound, upper bound and default, so they
// live at namespace scope rather than on a function's stack.
int zero_i = 0, one_i = 1, minus_one = -1, inc_max = 10000, sel_max = 10000;
// The highest object index accepted for -o.
int obj_max = MAX_OBJECTS - 1;

const char *const help_obj[] = {"object to change instead of the current objects", nullptr};
const char *const help_onoff[] = {"on or off (not given: left as it is)", nullptr};

// The objects a command acts on, each brought into being when it was never used.
std::vector<Object *> targets(int object)
{
  // -o counts only when it was given; otherwise -1 asks for the current objects. The surface,
  // contours, sgrid and grid commands pass -1 themselves, so for them the result is -1 either way.
  std::vector<Object *> list = current_objects(zel_exe_given('o') ? object : -1);
  // An object that was never used, or that lacks the parameters of display type 0, is set up for
  // the current frame count. The commands can then write settings into it right away.
  for (Object *obj : list)
    if (obj->frame_count == 0 || !obj->dtype_params[0])
      object_use(obj, anim.frame_count);
  return list;
}

void refresh()
{
  if (gen_refresh_hook)
    gen_refresh_hook();
}

// A free word after the declared ones, read as a finite number. Returns 0 when absent, 1 with
// *value set, -1 when the word is not a number.
int free_number(int argc, char **argv, double *value)
{
  // argv[0] is taken to be the command word, and only argv[1] is looked at; later words are
  // ignored.
  if (argc < 2)
    return 0;
  char *end = nullptr;
  double v = std::strtod(argv[1], &end);
  // The whole word must parse. "2.5" gives 1, while "2x", an empty word, "inf" and "nan" give -1.
  if (end == argv[1] || *end != '\0' || !std::isfinite(v))
    return -1;
  *value = v;
  return 1;
}

// A material counts when its opacity is not exactly 1.0, so 0.999 counts as transparent.
int count_transparent(const Polygons &p)
{
  int n = 0;
  for (const Material &m : p.materials)
    n += m.opacity != 1.0f;
  return n;
}

} // namespace

// The first call only registers the command and returns what zel_exe_add returns. Every later call
// runs it, with the static option variables filled from the command line.
int fun_cmd_surface(int argc, char **argv)
{
  static int called = 0, list = 0;
  static double z_scale[1], z_def = 1.0;
  if (!called) {
    called = 1;
    static const char *const help_z[] = {"height scale of the displacement channel", nullptr};
    static const char *const help_l[] = {"list the settings of the first current object", nullptr};
    static const char *const help[] = {
        "surface display parameters",
        "surface [-z z-scale] [-l] [height]: a number after the options sets the height scale",
        "of the current display type (the line height of contour lines), as scene scripts",
        "write it.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-zz-scale", ZEL_DOUBLE, help_z, nullptr, 1, z_scale, nullptr, nullptr,
                      &z_def),
        zel_exe_param("-llist", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("surface:visual", fun_cmd_surface, opts, nullptr, help);
  }
  // Stays 0 and is ignored when no free number follows; has_height says whether it was given.
  double height = 0;
  int has_height = free_number(argc, argv, &height);
  // Rejects a non-finite -z value or a free word that is not a number before any object is
  // touched.
  if ((zel_exe_given('z') && !std::isfinite(z_scale[0])) || has_height < 0)
    return zel_out(0, 1, "surface: the z-scale must be a number");
  std::vector<Object *> objects = targets(-1);
  for (Object *obj : objects) {
    // Slot 0 carries -z into the surface z-scale. Slot 1 carries the free number into contour line
    // height for contour objects, else into the same z-scale. Slot 1 is applied second, so
    // "surface -z 2 3" leaves a surface object at z-scale 3. A contour object ends with z-scale 2
    // and line height 3.
    float *scales[2] = {zel_exe_given('z') ? &obj->surface.z_scale : nullptr,
                        has_height == 0                ? nullptr
                        : obj->dtype == DTYPE_CONTOURS ? &obj->contlin.line_height
                                                       : &obj->surface.z_scale};
    float values[2] = {float(z_scale[0]), float(height)};
    for (int k = 0; k < 2; k++)
      if (scales[k] && *scales[k] != values[k]) {
        *scales[k] = values[k];
        obj->changed = 1;
      }
  }
  // Prints the first target's value after this call's changes are applied.
  if (list && !objects.empty()) {
    std::printf("\nSURFACE DISPLAY PARAMETER SETTINGS: \n\n");
    std::printf("Surface z-scale: %g\n\n", double(objects[0]->surface.z_scale));
    std::fflush(stdout);
  }
  // Runs even when no object changed.
  refresh();
  return 1;
}

// There are two paths. Without -f, count[0] evenly spaced levels replace any stored ones. With -f,
// the levels, and optionally their colours, come from a contour file.
int fun_cmd_contours(int argc, char **argv)
{
  // The level count is held to 0..MAX_CONTOUR_LEVELS through count_max.
  static int called = 0, count[1], count_max = MAX_CONTOUR_LEVELS;
  static char *file = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_f[] = {
        "contour definition file: a line \"count has_materials\", then per level a line",
        "\"level [red green blue opacity]\" (level 0..1)", nullptr};
    static const char *const help_n[] = {"number of evenly spaced levels", nullptr};
    static const char *const help[] = {
        "contour levels of the current display type",
        "contours [-f file] [n] [opacity]: n evenly spaced levels; the display type's material",
        "takes the opacity (default 1), as scene scripts write it.", nullptr};
    ZelParam *opts = zel_exe_param("-fFileName", ZEL_STRING, help_f, nullptr, 1, &file);
    ZelParam *pars =
        zel_exe_param("n", ZEL_INTEGER, help_n, nullptr, 1, count, &zero_i, &count_max, &zero_i);
    return zel_exe_add("contours:visual", fun_cmd_contours, opts, pars, help);
  }
  if (!zel_exe_given('f')) {
    double opacity = 1.0;
    // A missing opacity leaves it at 1.0, so "contours 5" also resets the material to opaque.
    // Values outside 0..1 are refused before any object changes.
    if (free_number(argc, argv, &opacity) < 0 || opacity < 0 || opacity > 1)
      return zel_out(0, 1, "contours: the opacity must be a number 0..1");
    // Only the current display type's parameters change, and every target is marked changed
    // whether or not a value differs.
    for (Object *obj : targets(-1)) {
      DisplayParams *dp = obj->dtype_params[obj->dtype];
      dp->contours.count = count[0];
      dp->contours.levels.clear();
      dp->contours.has_materials = 0;
      dp->material.opacity = float(opacity);
      obj->changed = 1;
    }
    refresh();
    return 1;
  }
  // A missing file name falls to the same message, printed with an empty name.
  FILE *f = file ? FOpen(file, "r") : nullptr;
  if (!f)
    return zel_out(0, 1, "contours: Can't open file %s", file ? file : "");
  ContourFile defs;
  std::string why;
  // The file is read once, before any object is touched. A read failure therefore leaves every
  // object as it was.
  int ok = read_contour_file(f, &defs, &why);
  FClose(f);
  if (!ok)
    return zel_out(0, 1, "contours: %s: %s", file, why.c_str());
  for (Object *obj : targets(-1)) {
    DisplayParams *dp = obj->dtype_params[obj->dtype];
    dp->contours.count = defs.count;
    dp->contours.has_materials = defs.has_materials;
    dp->contours.levels = defs.levels;
    obj->polys.contour_has_materials = defs.has_materials;
    // Only isosurfaces take the file's colours into their polygon materials. Level i writes
    // material i for at most MAX_MATERIALS levels, and only for levels with has_colour set.
    if (obj->dtype == DTYPE_ISOSURFACE) { // level i draws in material i
      for (int i = 0; i < defs.count && i < MAX_MATERIALS; i++) {
        if (!defs.has_colour[size_t(i)])
          continue;
        Material &m = obj->polys.materials[i];
        for (int c = 0; c < 3; c++)
          m.diffuse[c] = defs.colours[size_t(4 * i + c)];
        m.opacity = defs.colours[size_t(4 * i + 3)];
      }
      // The opacities may have just changed, so the count of transparent materials is rebuilt from
      // all materials.
      obj->polys.transparent_count = count_transparent(obj->polys);
    }
    obj->changed = 1;
  }
  refresh();
  return 1;
}

int fun_cmd_sgrid(int, char **)
{
  // x_inc and y_inc take 1..inc_max with a default of 1.
  static int called = 0, x_inc[1], y_inc[1], onoff = 0;
  if (!called) {
    called = 1;
    static const char *const help_x[] = {"draw every x-increment-th column", nullptr};
    static const char *const help_y[] = {"draw every y-increment-th row", nullptr};
    static const char *const help[] = {
        "surface grid lines of every display type",
        "sgrid [-x inc] [-y inc] [on|off|0|1]: 0 and 1 stand for off and on; numbers after",
        "the switch (scene scripts write the increments there) change nothing.", nullptr};
    // Index 0 means not given. 1 and 3 ("off", "0") switch off, and 2 and 4 ("on", "1") switch on,
    // which is what the test below checks.
    static const char *const SWITCH_WORDS[] = {"null", "off", "on", "0", "1", nullptr};
    ZelParam *opts = zel_exe_link_param(zel_exe_param("-xx-increment", ZEL_INTEGER, help_x, nullptr,
                                                      1, x_inc, &one_i, &inc_max, &one_i),
                                        zel_exe_param("-yy-increment", ZEL_INTEGER, help_y, nullptr,
                                                      1, y_inc, &one_i, &inc_max, &one_i),
                                        nullptr);
    ZelParam *pars =
        zel_exe_param("onoff", ZEL_ENUM, help_onoff, nullptr, 1, &onoff, SWITCH_WORDS, &zero_i);
    return zel_exe_add("sgrid:graphics", fun_cmd_sgrid, opts, pars, help);
  }
  for (Object *obj : targets(-1)) {
    // Unlike the other commands, this writes into the parameters of every display type, not only
    // the current one. Switching type therefore keeps the grid setting.
    for (DisplayParams *dp : obj->dtype_params) {
      if (zel_exe_given('x'))
        dp->sgrid.x_inc = x_inc[0];
      if (zel_exe_given('y'))
        dp->sgrid.y_inc = y_inc[0];
      if (onoff)
        dp->sgrid.on = onoff == 2 || onoff == 4;
    }
    // The object is marked changed even when no option was given; no refresh hook is called here.
    obj->changed = 1;
  }
  return 1;
}

int fun_cmd_grid(int, char **)
{
  // inc holds one increment per axis, each as a one-element array the parser fills.
  static int called = 0, inc[3][1], onoff = 0;
  static double scale[1], scale_def = 0;
  if (!called) {
    called = 1;
    static const char *const help_i[] = {"draw every increment-th grid line of that axis", nullptr};
    static const char *const help_s[] = {"displacement scale kept with the grid", nullptr};
    static const char *const help[] = {"grid lines of the whole data grid", nullptr};
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-xx-increment", ZEL_INTEGER, help_i, nullptr, 1, inc[0],
                                         &one_i, &inc_max, &one_i),
                           zel_exe_param("-yy-increment", ZEL_INTEGER, help_i, nullptr, 1, inc[1],
                                         &one_i, &inc_max, &one_i),
                           zel_exe_param("-zz-increment", ZEL_INTEGER, help_i, nullptr, 1, inc[2],
                                         &one_i, &inc_max, &one_i),
                           zel_exe_param("-sdisplace-scale", ZEL_DOUBLE, help_s, nullptr, 1, scale,
                                         nullptr, nullptr, &scale_def),
                           nullptr);
    ZelParam *pars =
        zel_exe_param("onoff", ZEL_ENUM, help_onoff, nullptr, 1, &onoff, NULL_OFF_ON, &zero_i);
    return zel_exe_add("grid:graphics", fun_cmd_grid, opts, pars, help);
  }
  if (zel_exe_given('s') && !std::isfinite(scale[0]))
    return zel_out(0, 1, "grid: the displace scale must be a number");
  for (Object *obj : targets(-1)) {
    // Left alone when no switch word was given; 1 turns the grid off and 2 turns it on.
    if (onoff)
      obj->grid_on = onoff == 2;
    for (int a = 0; a < 3; a++)
      if (zel_exe_given("xyz"[a]))
        obj->grid_inc[a] = inc[a][0];
    if (zel_exe_given('s'))
      obj->grid_displace_scale = float(scale[0]);
  }
  // No object is marked changed; a full redraw is requested instead.
  GlobalRedrawFlag = 1; // the grid is drawn from the data on every frame
  return 1;
}

int fun_cmd_axis(int, char **)
{
  static int called = 0, object[1], inc[1], axis = 0, lo[1], hi[1];
  if (!called) {
    called = 1;
    static const char *const help_i[] = {"take every increment-th point (0 counts as 1)", nullptr};
    static const char *const help_a[] = {"the axis", nullptr};
    static const char *const help_min[] = {"first index (-1: the whole axis)", nullptr};
    static const char *const help_max[] = {"last index", nullptr};
    static const char *const help[] = {"grid points shown along an axis", nullptr};
    // Here -o accepts 0..obj_max with a default of 0, while plane and cartesian start at 1.
    ZelParam *opts = zel_exe_link_param(zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1,
                                                      object, &zero_i, &obj_max, &zero_i),
                                        zel_exe_param("-iincrement", ZEL_INTEGER, help_i, nullptr,
                                                      1, inc, &zero_i, &inc_max, &one_i),
                                        nullptr);
    // min and max take -1..sel_max with -1 as default, so neither given selects the whole axis.
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("axis", ZEL_ENUM, help_a, nullptr, -1, &axis, AXES, &zero_i),
        zel_exe_param("min", ZEL_INTEGER, help_min, nullptr, 1, lo, &minus_one, &sel_max,
                      &minus_one),
        zel_exe_param("max", ZEL_INTEGER, help_max, nullptr, 1, hi, &minus_one, &sel_max,
                      &minus_one),
        nullptr);
    return zel_exe_add("axis:visual", fun_cmd_axis, opts, pars, help);
  }
  // A last index below the first is raised to the first. So "axis x 5 3" and "axis x 5" both
  // select only index 5.
  int max = hi[0] < lo[0] ? lo[0] : hi[0];
  for (Object *obj : targets(object[0])) {
    DataSet &d = obj->data;
    // Each selection is three ints: first index, last index, increment.
    int *sel = axis == 0 ? d.axis_x : axis == 1 ? d.axis_y : d.axis_z;
    d.last_axis = axis;
    sel[0] = lo[0];
    sel[1] = max;
    // Without -i the axis keeps its previous increment; the plane command always writes one.
    if (zel_exe_given('i'))
      sel[2] = inc[0];
    obj->changed = 1;
  }
  refresh();
  return 1;
}

int fun_cmd_plane(int, char **)
{
  static int called = 0, object[1], inc[1], plane = 0, lo[1], hi[1];
  if (!called) {
    called = 1;
    static const char *const help_i[] = {"take every increment-th plane (0 counts as 1)", nullptr};
    static const char *const help_p[] = {"the plane kind", nullptr};
    static const char *const help_min[] = {"first plane (-1: this plane kind is not shown)",
                                           nullptr};
    static const char *const help_max[] = {"last plane", nullptr};
    static const char *const help[] = {"grid planes shown of a plane kind", nullptr};
    ZelParam *opts = zel_exe_link_param(zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1,
                                                      object, &one_i, &obj_max, &one_i),
                                        zel_exe_param("-iincrement", ZEL_INTEGER, help_i, nullptr,
                                                      1, inc, &zero_i, &inc_max, &one_i),
                                        nullptr);
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("plane", ZEL_ENUM, help_p, nullptr, -1, &plane, PLANES, &zero_i),
        zel_exe_param("min", ZEL_INTEGER, help_min, nullptr, 1, lo, &minus_one, &sel_max, &zero_i),
        zel_exe_param("max", ZEL_INTEGER, help_max, nullptr, 1, hi, &minus_one, &sel_max, &zero_i),
        nullptr);
    return zel_exe_add("plane:visual", fun_cmd_plane, opts, pars, help);
  }
  // Same rule as for axes: a last plane below the first becomes the first.
  int max = hi[0] < lo[0] ? lo[0] : hi[0];
  for (Object *obj : targets(object[0])) {
    DataSet &d = obj->data;
    int *sel = plane == 0 ? d.plane_xy : plane == 1 ? d.plane_xz : d.plane_yz;
    d.last_plane = plane;
    sel[0] = lo[0];
    sel[1] = max;
    // Written on every call, whether or not -i was given.
    sel[2] = inc[0];
    obj->changed = 1;
  }
  refresh();
  return 1;
}

int fun_cmd_cartesian(int, char **)
{
  static int called = 0, object[1];
  static double factor[1];
  if (!called) {
    called = 1;
    static const char *const help_f[] = {
        "0 places grid points at their index positions, 1 at their defined coordinates,",
        "values between interpolate", nullptr};
    static const char *const help[] = {"blend of index and defined grid positions", nullptr};
    ZelParam *opts = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &one_i,
                                   &obj_max, &one_i);
    // The factor has no range here. Non-finite values are the only ones refused below, so values
    // beyond 0..1 pass through as given.
    ZelParam *pars =
        zel_exe_param("factor", ZEL_DOUBLE, help_f, nullptr, -1, factor, nullptr, nullptr, nullptr);
    return zel_exe_add("cartesian:visual", fun_cmd_cartesian, opts, pars, help);
  }
  if (!std::isfinite(factor[0]))
    return zel_out(0, 1, "cartesian: the factor must be a number");
  for (Object *obj : targets(object[0])) {
    // Only the blend and the changed mark are set; no refresh hook is called.
    obj->cartesian_blend = float(factor[0]);
    obj->changed = 1;
  }
  return 1;
}
