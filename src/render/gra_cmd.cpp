// render/gra_cmd.cpp -- the graphics commands: window, background, fog, doubleside, lights,
// light, lwidth, linesmooth, display, clearscreen, box, ilevel, and play, which renders a
// range of frames. Handlers change records and ask for a redraw; they never draw themselves.
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "data/data.h"
#include "gfx/gfx.h"
#include "zel/zel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Value names for ZEL_ENUM parameters; the enum stores the index of the chosen name. With OFF_ON,
// "off" is 0 and "on" is 1. With NULL_OFF_ON, 0 means the value was not given and the handlers
// leave the setting alone, 1 means off and 2 means on.
const char *const OFF_ON[] = {"off", "on", nullptr};
const char *const NULL_OFF_ON[] = {"null", "off", "on", nullptr};
// These bounds and defaults are passed by address to zel_exe_param. Object numbers run from
// obj_min1 to obj_max, except where obj_min0 is the lower bound (box). obj_min0 also serves as the
// default index for the enums.
int obj_min1 = 1, obj_min0 = 0, obj_max = MAX_OBJECTS - 1;
// These bound colour components to 0..1 and give their defaults.
double zero = 0, one = 1;



// The objects a -o command acts on: the one given, else the current object list.
std::vector<Object *> targets(int object)
{
  // -1 is passed whenever -o is absent, so a number left in the static parameter by an earlier use
  // of the same command never picks the objects.
  return current_objects(zel_exe_given('o') ? object : -1);
}

// Help lines shared by several commands.
const char *const help_obj[] = {"object to change instead of the current objects", nullptr};
const char *const help_status[] = {"off or on", nullptr};

} // namespace

int fun_cmd_linesmooth(int, char **)
{
  // Every handler has two phases. The first call registers the command and binds its parameters to
  // these statics, returning the zel_exe_add result. Later calls run after zel has parsed a
  // command line into the statics.
  static int called = 0, smoother = 0, status = 0;
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"smoother lines", nullptr};
    static const char *const help[] = {"antialiased lines on/off",
                                       "With -s the lines are smoothed with the nicest quality.",
                                       nullptr};
    ZelParam *opts = zel_exe_param("-ssmoother", ZEL_BOOLEAN, help_s, nullptr, 1, &smoother);
    ZelParam *pars =
        zel_exe_param("status", ZEL_ENUM, help_status, nullptr, 1, &status, OFF_ON, &obj_min0);
    return zel_exe_add("linesmooth:graphics", fun_cmd_linesmooth, opts, pars, help);
  }
  // For example, "linesmooth -s on" gives status 1 and smoother 1, which selects
  // GFX_SMOOTH_SMOOTHER. "linesmooth off" gives 0 whatever -s says. The value is kept in gra_state
  // and also passed to the current backend.
  gra_state.line_smooth = status ? (smoother ? GFX_SMOOTH_SMOOTHER : GFX_SMOOTH_ON) : 0;
  gfx_current()->set_line_smooth(gra_state.line_smooth);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_window(int, char **)
{
  // -s defaults to 1 1 and each size is bounded to 1..gra_state.screen_max.
  static int called = 0, size[2], origin[2], size_def[2] = {1, 1};
  static double aspect[1];
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"window size x y in pixels", nullptr};
    static const char *const help_o[] = {"window origin x y in screen pixels", nullptr};
    static const char *const help_a[] = {"aspect ratio: the width becomes height * aspect",
                                         nullptr};
    static const char *const help[] = {"resize or move the graphics window",
                                       "Without -a the aspect becomes width / height.", nullptr};
    ZelParam *s = zel_exe_param("-ssize", ZEL_INTEGER, help_s, nullptr, 2, size, &obj_min1,
                                &gra_state.screen_max, size_def);
    ZelParam *o = zel_exe_param("-oorigo", ZEL_INTEGER, help_o, nullptr, 2, origin, nullptr,
                                nullptr, nullptr);
    ZelParam *a = zel_exe_param("-aaspect", ZEL_DOUBLE, help_a, nullptr, 1, aspect, nullptr,
                                nullptr, nullptr);
    return zel_exe_add("window:graphics", fun_cmd_window, zel_exe_link_param(s, o, a, nullptr),
                       nullptr, help);
  }
  // asp stays 0 when -a is absent, which per the help text makes the aspect width / height.
  float asp = 0;
  if (zel_exe_given('a')) {
    // The aspect must be finite and in (0, 100]; a NaN fails isfinite. The error goes out through
    // zel_out, whose result is returned.
    if (!std::isfinite(aspect[0]) || aspect[0] <= 0 || aspect[0] > 100)
      return zel_out(0, 1, "window: bad aspect %g", aspect[0]);
    asp = float(aspect[0]);
  }
  // Absent options are passed as 0 for the size and -1 for the origin. For example, "window -s 640
  // 480" calls gra_window(640, 480, -1, -1, 0).
  return gra_window(zel_exe_given('s') ? size[0] : 0, zel_exe_given('s') ? size[1] : 0, zel_exe_given('o') ? origin[0] : -1,
                    zel_exe_given('o') ? origin[1] : -1, asp);
}

int fun_cmd_ilevel(int, char **)
{
  static int called = 0, level = 0;
  if (!called) {
    called = 1;
    static const char *const names[] = {"asap", "asreq", nullptr};
    static const char *const help_l[] = {"asap or asreq", nullptr};
    static const char *const help[] = {
        "Set picture update level. Possible values to level are asap",
        "(redraw after every change) and asreq (only the play command draws).", nullptr};
    ZelParam *pars = zel_exe_param("level", ZEL_ENUM, help_l, nullptr, 1, &level, names, &obj_min0);
    return zel_exe_add("ilevel:graphics", fun_cmd_ilevel, nullptr, pars, help);
  }
  // Index 0 is asap and 1 is asreq. No redraw is requested, because only the time of later drawing
  // changes.
  anim.ilevel = level;
  return 1;
}

int fun_cmd_lights(int, char **)
{
  static int called = 0, status = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"lighting on/off", nullptr};
    ZelParam *pars =
        zel_exe_param("status", ZEL_ENUM, help_status, nullptr, 1, &status, OFF_ON, &obj_min0);
    return zel_exe_add("lights:graphics", fun_cmd_lights, nullptr, pars, help);
  }
  // setup_lights reads this at every render pass; when it is off, that pass also disables backface
  // culling.
  anim.lights_on = status;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_light(int, char **)
{
  // index_max bounds the light number to 0..MAX_LIGHTS-1, so anim.lights[index[0]] stays inside
  // the array. Colour defaults to white.
  static int called = 0, local = 0, index[1], onoff = 0, index_max = MAX_LIGHTS - 1;
  static double position[3], colour[3], colour_def[3] = {1, 1, 1};
  if (!called) {
    called = 1;
    static const char *const names[] = {"local", "infinite", nullptr};
    static const char *const help_p[] = {"light position x y z", nullptr};
    static const char *const help_c[] = {"light colour r g b, each 0..1", nullptr};
    static const char *const help_l[] = {"local or infinite light", nullptr};
    static const char *const help_i[] = {"light number 0..7", nullptr};
    static const char *const help_n[] = {"switch the light on or off", nullptr};
    static const char *const help[] = {"edit one light", "Lights are placed in eye coordinates.",
                                       nullptr};
    ZelParam *p = zel_exe_param("-pposition", ZEL_DOUBLE, help_p, nullptr, 3, position, nullptr,
                                nullptr, nullptr);
    ZelParam *c =
        zel_exe_param("-ccolor", ZEL_DOUBLE, help_c, nullptr, 3, colour, &zero, &one, colour_def);
    ZelParam *l =
        zel_exe_param("-llocal/infinite", ZEL_ENUM, help_l, nullptr, 1, &local, names, &obj_min0);
    ZelParam *i = zel_exe_param("index", ZEL_INTEGER, help_i, nullptr, 1, index, &obj_min0,
                                &index_max, &obj_min0);
    ZelParam *n =
        zel_exe_param("onoff", ZEL_ENUM, help_n, nullptr, 1, &onoff, NULL_OFF_ON, &obj_min0);
    return zel_exe_add("light:graphics", fun_cmd_light, zel_exe_link_param(p, c, l, nullptr),
                       zel_exe_link_param(i, n, nullptr), help);
  }
  // Both vectors are checked before any field changes, so a NaN leaves the whole light untouched.
  if ((zel_exe_given('c') && !gra_all_finite(colour, 3)) || (zel_exe_given('p') && !gra_all_finite(position, 3)))
    return zel_out(0, 1, "light: values must be numbers");
  // Only the parts whose options were given are written into the stored light.
  Light &lt = anim.lights[index[0]];
  if (zel_exe_given('c'))
    for (int k = 0; k < 3; k++)
      lt.colour[k] = float(colour[k]);
  if (zel_exe_given('p')) {
    for (int k = 0; k < 3; k++)
      lt.position[k] = float(position[k]);
  }
  // Sets the fourth (w) position component: local gives 1, infinite gives 0. setup_lights copies
  // all four components to the backend.
  if (zel_exe_given('l'))
    lt.position[3] = local == 0 ? 1.0f : 0.0f;
  // 0 (not given) keeps lt.on, 1 (off) stores 0 and 2 (on) stores 1.
  if (onoff)
    lt.on = onoff == 2;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_display(int, char **)
{
  static int called = 0, object[1], status = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"show or hide objects", nullptr};
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &obj_min1,
                                &obj_max, &obj_min1);
    ZelParam *pars =
        zel_exe_param("status", ZEL_ENUM, help_status, nullptr, 1, &status, OFF_ON, &obj_min0);
    return zel_exe_add("display:graphics", fun_cmd_display, o, pars, help);
  }
  for (Object *obj : targets(object[0])) {
    // An object that is being switched on from off is passed to object_use with anim.frame_count
    // first. An object already shown is not passed again.
    if (status && !obj->display_on)
      object_use(obj, anim.frame_count);
    obj->display_on = status;
  }
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_box(int, char **)
{
  static int called = 0, object[1], status = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"draw the object box on/off", nullptr};
    // Unlike the other object commands, box admits object 0. draw_frame_objects draws that
    // object's box with its own transform, even though object 0 is never drawn as an object.
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &obj_min0,
                                &obj_max, &obj_min0);
    ZelParam *pars =
        zel_exe_param("status", ZEL_ENUM, help_status, nullptr, 1, &status, OFF_ON, &obj_min0);
    return zel_exe_add("box:graphics", fun_cmd_box, o, pars, help);
  }
  for (Object *obj : targets(object[0]))
    obj->box_on = status;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_doubleside(int, char **)
{
  static int called = 0, object[1], status = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"double-sided polygons on/off",
                                       "If set on draw polygons twice reversing normals.", nullptr};
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &obj_min1,
                                &obj_max, &obj_min1);
    ZelParam *pars =
        zel_exe_param("status", ZEL_ENUM, help_status, nullptr, 1, &status, OFF_ON, &obj_min0);
    return zel_exe_add("doubleside:graphics", fun_cmd_doubleside, o, pars, help);
  }
  for (Object *obj : targets(object[0]))
    obj->double_side = status;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_background(int, char **)
{
  // r, g and b are the -r, -g and -b flags; they choose which components a call changes.
  static int called = 0, r = 0, g = 0, b = 0;
  static double red[1], green[1], blue[1];
  if (!called) {
    called = 1;
    static const char *const help_r[] = {"set only red (from the first value)", nullptr};
    static const char *const help_g[] = {"set only green (from the first value)", nullptr};
    static const char *const help_b[] = {"set only blue (from the first value)", nullptr};
    static const char *const help_v[] = {"colour component 0..1", nullptr};
    static const char *const help[] = {"background colour", nullptr};
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-r", ZEL_BOOLEAN, help_r, nullptr, 1, &r),
                           zel_exe_param("-g", ZEL_BOOLEAN, help_g, nullptr, 1, &g),
                           zel_exe_param("-b", ZEL_BOOLEAN, help_b, nullptr, 1, &b), nullptr);
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("red", ZEL_DOUBLE, help_v, nullptr, 1, red, &zero, &one, &zero),
        zel_exe_param("green", ZEL_DOUBLE, help_v, nullptr, 1, green, &zero, &one, &zero),
        zel_exe_param("blue", ZEL_DOUBLE, help_v, nullptr, 1, blue, &zero, &one, &zero), nullptr);
    return zel_exe_add("background:graphics", fun_cmd_background, opts, pars, help);
  }
  // All three values are checked even when a flag means only the first is used.
  if (!gra_all_finite(red, 1) || !gra_all_finite(green, 1) || !gra_all_finite(blue, 1))
    return zel_out(0, 1, "background: values must be numbers");
  float c[3] = {0, 0, 0};
  // c starts from colour-map entry (0, 0), the same entry DefColor writes below, so components not
  // selected keep their current values.
  gra_cmap_entry(0, 0, c);
  // With flags, every selected component takes the first value: "background -g 0.5" changes only
  // green, to 0.5. Without flags the three values are used in order: "background 1 0 0" gives red.
  if (r || g || b) {
    if (r)
      c[0] = float(red[0]);
    if (g)
      c[1] = float(red[0]);
    if (b)
      c[2] = float(red[0]);
  } else {
    c[0] = float(red[0]);
    c[1] = float(green[0]);
    c[2] = float(blue[0]);
  }
  DefColor(0, 0, c[0], c[1], c[2]);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_clearscreen(int, char **)
{
  // def = 1 makes "on" the default status.
  static int called = 0, status = 0, def = 1;
  if (!called) {
    called = 1;
    static const char *const names[] = {"off", "on", "now", nullptr};
    static const char *const help_s[] = {"off, on or now", nullptr};
    static const char *const help[] = {"Clear screen between frames on/off.",
                                       "now clears the picture at once.", nullptr};
    ZelParam *pars = zel_exe_param("status", ZEL_ENUM, help_s, nullptr, 1, &status, names, &def);
    return zel_exe_add("clearscreen:graphics", fun_cmd_clearscreen, nullptr, pars, help);
  }
  // "now" (index 2) clears once and swaps so the cleared picture shows. It changes neither
  // anim.clear_screen nor GlobalRedrawFlag, so the picture stays cleared until something asks for
  // a redraw.
  if (status == 2) {
    gra_initscreen(2);
    gfx_current()->swap();
    return 1;
  }
  anim.clear_screen = status;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_lwidth(int, char **)
{
  static int called = 0;
  static double scale[1];
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"line width in pixels", nullptr};
    static const char *const help[] = {"line width", nullptr};
    // The lower bound is 0 and there is no upper bound here; the default is 1. gra_set_lwidth
    // checks the value itself.
    ZelParam *pars =
        zel_exe_param("scale", ZEL_DOUBLE, help_s, nullptr, 1, scale, &zero, nullptr, &one);
    return zel_exe_add("lwidth:graphics", fun_cmd_lwidth, nullptr, pars, help);
  }
  if (!gra_set_lwidth(float(scale[0]))) // says itself what is wrong
    return 0;
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_fog(int, char **)
{
  static int called = 0, onoff = 0;
  static double near_[1], far_[1], colour[3];
  // Defaults are near 4, far 9 and a black fog.
  static double near_def = 4, far_def = 9, colour_def[3] = {0, 0, 0};
  if (!called) {
    called = 1;
    static const char *const help_n[] = {"distance where the fog begins", nullptr};
    static const char *const help_f[] = {"distance where the fog is complete", nullptr};
    static const char *const help_c[] = {"fog colour r g b, each 0..1", nullptr};
    static const char *const help_o[] = {"on or off; not given: unchanged", nullptr};
    static const char *const help[] = {"fog", "Linear fog in eye distance from near to far.",
                                       nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-nNear", ZEL_DOUBLE, help_n, nullptr, 1, near_, nullptr, nullptr, &near_def),
        zel_exe_param("-fFar", ZEL_DOUBLE, help_f, nullptr, 1, far_, nullptr, nullptr, &far_def),
        zel_exe_param("-cColor", ZEL_DOUBLE, help_c, nullptr, 3, colour, &zero, &one, colour_def),
        nullptr);
    ZelParam *pars =
        zel_exe_param("onoff", ZEL_ENUM, help_o, nullptr, 1, &onoff, NULL_OFF_ON, &obj_min0);
    return zel_exe_add("fog:graphics", fun_cmd_fog, opts, pars, help);
  }
  if (zel_exe_given('c') && !gra_all_finite(colour, 3))
    return zel_out(0, 1, "fog: values must be numbers");
  // An option that is absent falls back to the stored value, so "fog -f 12" keeps the old near
  // distance. The pair is then checked as a whole.
  float n = zel_exe_given('n') ? float(near_[0]) : gra_state.fog_near;
  float f = zel_exe_given('f') ? float(far_[0]) : gra_state.fog_far;
  // near == far would give a range of zero width, so it is refused. near > far is accepted.
  if (!std::isfinite(n) || !std::isfinite(f) || n == f)
    return zel_out(0, 1, "fog: bad range %g .. %g (near and far must differ)", double(n),
                   double(f));
  // gra_state keeps the values even with no graphics mode. The backend gets them only when a mode
  // is active.
  gra_state.fog_near = n;
  gra_state.fog_far = f;
  if (zel_exe_given('c'))
    for (int k = 0; k < 3; k++)
      gra_state.fog_colour[k] = float(colour[k]);
  // Same rule as light: 0 leaves fog_on alone, 1 turns it off and 2 turns it on.
  if (onoff)
    gra_state.fog_on = onoff == 2;
  if (gfx_current()->mode() != GfxMode::none)
    gfx_current()->set_fog(gra_state.fog_on, n, f, gra_state.fog_colour);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_play(int, char **)
{
  // Bounds: increment 1..10000 with default 1; min and max each -1..10000 with default -1.
  static int called = 0, increment[1], range[2], inc_min = 1, lim_min = -1, lim_max = 10000,
             inc_max = 10000;
  if (!called) {
    called = 1;
    static const char *const help_i[] = {"frame increment", nullptr};
    static const char *const help_r[] = {"first frame (-1: frame 0)", nullptr};
    static const char *const help_m[] = {"last frame (-1: the last one)", nullptr};
    static const char *const help[] = {"render a frame range",
                                       "Without parameters every frame is shown.", nullptr};
    ZelParam *i = zel_exe_param("-iincrement", ZEL_INTEGER, help_i, nullptr, 1, increment, &inc_min,
                                &inc_max, &inc_min);
    ZelParam *pars = zel_exe_link_param(zel_exe_param("min", ZEL_INTEGER, help_r, nullptr, 1,
                                                      &range[0], &lim_min, &lim_max, &lim_min),
                                        zel_exe_param("max", ZEL_INTEGER, help_m, nullptr, 1,
                                                      &range[1], &lim_min, &lim_max, &lim_min),
                                        nullptr);
    return zel_exe_add("play:anim", fun_cmd_play, i, pars, help);
  }
  // Examples: a plain "play" gives lo = hi = -1. hi then becomes frame_count-1 and scene_ex starts
  // at max(-1, 0) = 0. "play 5 2" raises hi to 5, so one frame is drawn. "play -i 2 0 9" draws
  // frames 0, 2, 4, 6 and 8.
  int inc = std::max(increment[0], 1), lo = range[0], hi = range[1];
  if (hi < 0)
    hi = anim.frame_count - 1;
  if (hi < lo)
    hi = lo;
  // Objects that are shown but still marked must_load get their files read first;
  // set_working_fields skips must_load objects, so they would not be drawn otherwise. Object 0 is
  // skipped, and an interrupt stops the loading.
  for (int k = 1; k < MAX_OBJECTS && !sig_intr; k++)
    if (objs[k].display_on && objs[k].must_load)
      load_object_files(&objs[k]);
  // inc is at least 1, so scene_ex treats this as a recording run (record = step != 0).
  scene_ex(objs, std::max(lo, 0), hi, inc, StereoMode, anim.stereoeyepos);
  return 1;
}
