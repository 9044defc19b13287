// render/vlm_cmd.cpp -- the volume command: settings of the volume display type of every
// current object, and their listing.
#include "render/vlm.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>

namespace {

// Null-ended name lists for the two ZEL_ENUM options. A name's position is the value stored, so
// "linear" gives sample_type 1, which list_settings prints as linear, and "polygon" gives
// algorithm 1, which vlm_draw_volume sends to the textured-slice method.
const char *const SAMPLE_TYPES[] = {"point", "linear", nullptr};
const char *const ALGORITHMS[] = {"raycast", "polygon", nullptr};

// Prints one object's settings to stdout and flushes. Any sample_type other than 1 is printed as
// "point", and the algorithm and the threshold's use are not shown.
void list_settings(const VolumeParams &v)
{
  std::printf("\nVOLUME RENDERING PARAMETER SETTINGS: \n\n");
  std::printf("\tImage size: %d %d\n", v.width, v.height);
  std::printf("\tSampletype: %s\n", v.sample_type == 1 ? "linear" : "point");
  std::printf("\tNumber of samples: %d\n", v.samples);
  std::printf("\tFloor, Ceiling & Threshold: %g %g %g\n", double(v.floor), double(v.ceiling),
              double(v.threshold));
  std::printf("\tWrite image to a file: %s\n\n", v.write_file ? "TRUE" : "FALSE");
  std::fflush(stdout);
}

} // namespace

// The first call only registers the command and returns what zel_exe_add returns; every later call
// runs the command. The arguments are not read: the option values arrive in the static variables
// that the option table points at.
int fun_cmd_volume(int, char **)
{
  // These are static because their addresses are handed to zel_exe_param, and the parser writes
  // into them on each later call. They must outlive this function.
  static int called = 0, file = 0, list = 0, sample_type = 0, algorithm = 0;
  static int xdim[1], ydim[1], samples[1];
  static double floor_[1], ceiling[1], threshold[1];
  // The limits and defaults are also passed by address, so they need static storage as well.
  static double zero = 0, one = 1;
  static int one_i = 1, size_max = 100000, zero_i = 0, samples_def = 20;
  if (!called) {
    called = 1;
    static const char *const help_f[] = {"lowest value shown (0..1)", nullptr};
    static const char *const help_c[] = {"highest value shown (0..1)", nullptr};
    static const char *const help_t[] = {"threshold, kept and listed (the ray caster does not",
                                         "use it)", nullptr};
    static const char *const help_x[] = {"width of the rendered image in pixels (until one is",
                                         "given: 200)", nullptr};
    static const char *const help_y[] = {"height of the rendered image (until one is given:",
                                         "the width times the window's height over its width)",
                                         nullptr};
    static const char *const help_n[] = {"samples along each ray", nullptr};
    static const char *const help_s[] = {"point: the nearest grid point below the sample;",
                                         "linear: trilinear between the 8 corners", nullptr};
    static const char *const help_F[] = {"write each picture to vol.NNNN.jpg (NNNN the frame",
                                         "number) as well as to the window; a volume command",
                                         "without -F (other than -l alone) turns this off",
                                         nullptr};
    static const char *const help_a[] = {"raycast: software rays through a small image;",
                                         "polygon: textured slices drawn by the graphics",
                                         nullptr};
    static const char *const help_l[] = {"list the settings of the first current object",
                                         nullptr};
    static const char *const help[] = {
        "volume rendering parameters",
        "The volume display type (dtype volume) shows a 3-D grid as a cloud: each sample",
        "takes its colour from the colour map by the colour channel (cchannel) and its",
        "opacity from the alpha map (amap) by the opacity channel (ochannel); with lights",
        "on it is shaded with the data gradient as normal. Values outside floor..ceiling",
        "and values whose alpha-map entry is 0 are not seen. While a mouse button or the",
        "left control key is held a small unlit preview is drawn. SEE ALSO: amap, cmap,",
        "cscale, axis, dtype.",
        nullptr};
    // Each option's first letter after the dash is the letter later tested with zel_exe_given. The
    // doubles are limited to 0..1, and the sizes and sample count to 1..100000.
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-fFloor", ZEL_DOUBLE, help_f, nullptr, 1, floor_, &zero, &one, &zero),
        zel_exe_param("-cCeiling", ZEL_DOUBLE, help_c, nullptr, 1, ceiling, &zero, &one, &one),
        zel_exe_param("-tThreshold", ZEL_DOUBLE, help_t, nullptr, 1, threshold, &zero, &one,
                      &zero),
        zel_exe_param("-xxdim", ZEL_INTEGER, help_x, nullptr, 1, xdim, &one_i, &size_max,
                      nullptr),
        zel_exe_param("-yydim", ZEL_INTEGER, help_y, nullptr, 1, ydim, &one_i, &size_max,
                      nullptr),
        zel_exe_param("-nAlongRay", ZEL_INTEGER, help_n, nullptr, 1, samples, &one_i, &size_max,
                      &samples_def),
        zel_exe_param("-sSampleType", ZEL_ENUM, help_s, nullptr, 1, &sample_type, SAMPLE_TYPES,
                      &zero_i),
        zel_exe_param("-FFileFlag", ZEL_BOOLEAN, help_F, nullptr, 1, &file),
        zel_exe_param("-aAlgorithm", ZEL_ENUM, help_a, nullptr, 1, &algorithm, ALGORITHMS,
                      &zero_i),
        zel_exe_param("-llist", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    // Once registered under "volume:visual" with this function as handler, `called` stays 1, so
    // later calls skip this block.
    return zel_exe_add("volume:visual", fun_cmd_volume, opts, nullptr, help);
  }
  // The check runs whether or not -f, -c or -t was given, because the statics keep earlier values.
  // A non-finite value stops the command before any object is changed.
  for (double *v : {floor_, ceiling, threshold})
    if (!std::isfinite(*v))
      return zel_out(0, 1, "volume: floor, ceiling and threshold must be numbers 0..1");
  std::vector<Object *> objects = current_objects();
  // The -l flag is taken from whether it was given on this call, not from the static left by a
  // previous call.
  list = zel_exe_given('l');
  bool list_only = list;
  // Listing alone needs -l and none of the other nine letters. "volume -l" only lists, while
  // "volume -l -n 40" updates every object and then lists.
  for (const char *c = "fctxynsFa"; *c; c++)
    list_only = list_only && !zel_exe_given(*c);
  // Skipping the update loop matters: the loop always rewrites write_file, so a list-only call
  // would otherwise turn file writing off.
  if (!list_only)
    for (Object *obj : objects) {
      VolumeParams &v = obj->volume;
      // A copy taken before the changes, so the redraw is requested only when a setting really
      // changed.
      VolumeParams before = v;
      if (zel_exe_given('f'))
        v.floor = float(floor_[0]);
      if (zel_exe_given('c'))
        v.ceiling = float(ceiling[0]);
      if (zel_exe_given('t'))
        v.threshold = float(threshold[0]);
      if (zel_exe_given('x'))
        v.width = xdim[0];
      if (zel_exe_given('y'))
        v.height = ydim[0];
      if (zel_exe_given('n'))
        v.samples = samples[0];
      if (zel_exe_given('s'))
        v.sample_type = sample_type;
      if (zel_exe_given('a'))
        v.algorithm = algorithm;
      // This is set on every update, so any update without -F turns writing off.
      v.write_file = zel_exe_given('F') ? 1 : 0;
      // The threshold is not compared, so changing only -t never requests a redraw.
      if (before.floor != v.floor || before.ceiling != v.ceiling || before.width != v.width ||
          before.height != v.height || before.samples != v.samples ||
          before.sample_type != v.sample_type || before.algorithm != v.algorithm ||
          before.write_file != v.write_file)
        GlobalRedrawFlag = 1;
    }
  // Only the first current object is listed, and nothing is printed when there are no current
  // objects.
  if (list && !objects.empty())
    list_settings(objects[0]->volume);
  // The command reports success even when no object was current.
  return 1;
}
