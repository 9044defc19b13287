// core/trans_cmd.cpp -- rotate, translate and scale: the transformation of the current
// objects (or the one given with -o) on every current frame. Nothing is regenerated: the
// render pass applies the tracks when it draws.
#include "core/scene.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstring>

namespace {

// Bounds and defaults are passed to the parser by address, so they live at namespace scope. -o
// accepts 0..MAX_OBJECTS-1 and defaults to 0.
int zero_i = 0, obj_max = MAX_OBJECTS - 1;
// Unset values default to 0 for rotate and translate, and to 1 for scale.
double zero_d = 0, one_d = 1;

// The option and parameter storage of one of the three commands.
struct TransformCommand {
  // The text before ':' is the command word used in messages.
  const char *name;      // "rotate:trans" ...
  const char *params[3]; // parameter names
  GraTransformKind kind;
  double *def; // parameter default
  // The parser writes into these through the addresses given in declare. Each holds a single
  // element because every parameter is declared with a count of 1.
  int relative = 0, x = 0, y = 0, z = 0, all = 0, object[1] = {0};
  double value[3][1] = {};
};

// One instance per command, kept between calls.
TransformCommand rotate_cmd{"rotate:trans", {"x_angle", "y_angle", "z_angle"}, GRA_ROTATE, &zero_d};
TransformCommand translate_cmd{
    "translate:trans", {"x_translation", "y_translation", "z_translation"}, GRA_TRANSLATE, &zero_d};
TransformCommand scale_cmd{"scale:trans", {"x_scale", "y_scale", "z_scale"}, GRA_SCALE, &one_d};

int declare(TransformCommand &c, ZelHandler handler)
{
  static const char *const help_r[] = {"add to the current values", nullptr};
  static const char *const help_x[] = {"set only x, from the first value", nullptr};
  static const char *const help_y[] = {"set only y, from the first value", nullptr};
  static const char *const help_z[] = {"set only z, from the first value", nullptr};
  static const char *const help_a[] = {"the first value for all three", nullptr};
  static const char *const help_o[] = {"object to change instead of the current objects", nullptr};
  static const char *const help_v[] = {"value", nullptr};
  ZelParam *opts =
      zel_exe_link_param(zel_exe_param("-rrelative", ZEL_BOOLEAN, help_r, nullptr, 1, &c.relative),
                         zel_exe_param("-x", ZEL_BOOLEAN, help_x, nullptr, 1, &c.x),
                         zel_exe_param("-y", ZEL_BOOLEAN, help_y, nullptr, 1, &c.y),
                         zel_exe_param("-z", ZEL_BOOLEAN, help_z, nullptr, 1, &c.z),
                         zel_exe_param("-oobject", ZEL_INTEGER, help_o, nullptr, 1, c.object,
                                       &zero_i, &obj_max, &zero_i),
                         nullptr);
  // Only scale gets -a, which is linked in front of the other options.
  if (c.kind == GRA_SCALE)
    opts = zel_exe_link_param(zel_exe_param("-aall", ZEL_BOOLEAN, help_a, nullptr, 1, &c.all), opts,
                              nullptr);
  ZelParam *pars = nullptr;
  // Built from z back to x, each new parameter linked in front of the earlier ones, so the list
  // reads x, y, z.
  for (int k = 2; k >= 0; k--) {
    ZelParam *p = zel_exe_param(c.params[k], ZEL_DOUBLE, help_v, nullptr, 1, c.value[k], nullptr,
                                nullptr, c.def);
    pars = pars ? zel_exe_link_param(p, pars, nullptr) : p;
  }
  static const char *const help_rot[] = {
      "rotate objects (degrees about x, then y, then z)",
      "On every current frame; -x, -y or -z set one angle from the first value.", nullptr};
  static const char *const help_tr[] = {
      "move objects (in the parent's frame)",
      "On every current frame; -x, -y or -z set one component from the first value.", nullptr};
  static const char *const help_sc[] = {
      "scale objects", "On every current frame; -x, -y or -z set one factor from the first value,",
      "-a uses the first value for all three; -r adds to the factors.", nullptr};
  const char *const *help = c.kind == GRA_ROTATE      ? help_rot
                            : c.kind == GRA_TRANSLATE ? help_tr
                                                      : help_sc;
  return zel_exe_add(c.name, handler, opts, pars, help);
}

int run(TransformCommand &c)
{
  // A 'o' in the options of this call is the only sign that -o was given, since c.object[0] holds
  // 0 either way.
  const char *options = zel_exe_options(nullptr);
  GraTransformEdit e;
  e.kind = c.kind;
  e.relative = c.relative != 0;
  // The first of -x, -y, -z given wins: with -x and -z together, axis is 0.
  e.axis = c.x ? 0 : c.y ? 1 : c.z ? 2 : -1;
  for (int k = 0; k < 3; k++)
    e.value[k] = c.value[k][0];
  // With -a, y and z take the first value. An axis option still limits the edit to value[0].
  if (c.kind == GRA_SCALE && c.all)
    e.value[1] = e.value[2] = e.value[0];
  // Only the values the edit will use are checked. For "scale -y 2", just value[0] = 2 is checked.
  // A value that is not finite stops the command before any object changes.
  int used = e.axis >= 0 ? 1 : 3;
  for (int k = 0; k < used; k++)
    if (!std::isfinite(e.value[k]))
      return zel_out(0, 1, "%.*s: values must be numbers", int(std::strcspn(c.name, ":")), c.name);
  // Read once, so every object gets the same frame list.
  std::vector<int> frames = gra_current_frames();
  bool one = std::strchr(options, 'o') != nullptr;
  // -1 asks for the current object list; with -o, only the given object is edited.
  for (Object *obj : current_objects(one ? c.object[0] : -1))
    gra_edit_transform(obj, frames, e);
  // The render pass applies the tracks when it draws, so a redraw is enough.
  GlobalRedrawFlag = 1;
  return 1;
}

} // namespace

int fun_cmd_rotate(int, char **)
{
  // The first call registers the command with this function as its handler and returns the result
  // of registration. Later calls run the command from the values the parser stored, so argc and
  // argv go unused.
  static int called = 0;
  if (!called) {
    called = 1;
    return declare(rotate_cmd, fun_cmd_rotate);
  }
  return run(rotate_cmd);
}

int fun_cmd_translate(int, char **)
{
  static int called = 0;
  if (!called) {
    called = 1;
    return declare(translate_cmd, fun_cmd_translate);
  }
  return run(translate_cmd);
}

int fun_cmd_scale(int, char **)
{
  static int called = 0;
  if (!called) {
    called = 1;
    return declare(scale_cmd, fun_cmd_scale);
  }
  return run(scale_cmd);
}
