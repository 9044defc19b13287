// The commands filter, median, convolve and timeav, on the current component of the current
// object.
#include <cstdio>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/filter.h"
#include "zel/zel.h"

// On the first call the command is only registered, and the result of zel_exe_add is returned.
// Every later call runs the window with the values held in the static arrays that the parameters
// were bound to.
int fun_cmd_filter(int, char **)
{
  static int called = 0;
  // high and low are one-element arrays to match the count of 1 given to zel_exe_param with their
  // addresses; high_def and low_def supply 1.0 and 0.0 when an option is left out.
  static double high[1], high_def = 1.0, low[1], low_def = 0.0;
  static int name = 0;
  static const char *const help_s[] = {"higher scale: half-width of box, strength of gauss, outer",
                                       "radius of circle", nullptr};
  static const char *const help_r[] = {"lower scale: inner radius of circle", nullptr};
  static const char *const help_name[] = {"box, gauss or circle", nullptr};
  static const char *const help[] = {
      "window the current component",
      "Multiplies every value of the current component of the current object, in every time",
      "step, by a window over the point's position. Along an axis of n points index i stands",
      "at 2i/n - 1 (an axis of one point at 0), so the middle of an even axis, where fft puts",
      "the zero frequency, is 0. With x, y, z the position of a point:",
      "  box     keeps the value where -s <= x, y, z <= s, else 0",
      "  gauss   value * e^(-s (x^2 + y^2 + z^2)); prints the step count, nz, ny and nx first",
      "  circle  0 where the distance sqrt(x^2 + y^2 + z^2) is above s or below r, else value",
      "The component's range is then found again (unless fscale fixed it).",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-shigher", ZEL_DOUBLE, help_s, nullptr, 1, high, nullptr, nullptr,
                      &high_def),
        zel_exe_param("-rlower", ZEL_DOUBLE, help_r, nullptr, 1, low, nullptr, nullptr, &low_def),
        nullptr);
    // The count of -1 and the list filter_window_names make name an index into that list, and
    // filter_window takes it as its window.
    ZelParam *pars = zel_exe_param("name", ZEL_ENUM, help_name, nullptr, -1, &name,
                                   filter_window_names, nullptr);
    return zel_exe_add("filter:data", fun_cmd_filter, opts, pars, help);
  }
  // Both scales are checked before the current object is looked up, so a non-finite scale returns
  // 0 with nothing prepared or changed.
  if (!gra_all_finite(high, 1) || !gra_all_finite(low, 1)) {
    std::fprintf(stderr, "FILTER: the scales must be numbers.\n");
    return 0;
  }
  // Each step of the chain runs only when the one before succeeded. The window is applied only to
  // an object that exists and that chan_prepare accepted for a change.
  Object *obj = chan_current_object("FILTER");
  return obj && chan_prepare(obj, "FILTER", CHAN_CHANGE) &&
         filter_window(obj, name, high[0], low[0]);
}

int fun_cmd_median(int, char **)
{
  static int called = 0;
  // widths receives the -x, -y and -z options and width the positional width. All of them are
  // bounded to 1..1000 and default to 1.
  static int widths[3], width[1], w_min = 1, w_max = 1000, w_def = 1;
  static const char *const help_x[] = {"filter width along x", nullptr};
  static const char *const help_y[] = {"filter width along y", nullptr};
  static const char *const help_z[] = {"filter width along z", nullptr};
  static const char *const help_w[] = {"filter width along every axis not given", nullptr};
  static const char *const help[] = {
      "median filter of the current component",
      "Replaces every value of the current component of the current object, in every time",
      "step, by the median of the window of width points along each axis centred on it. -x,",
      "-y and -z give one axis another width; an even width is raised by one. Near the edges",
      "the window is clamped: a point outside the grid counts as the nearest edge point. The",
      "median of W values is the one at place W/2 (rounded down, from 0) in order.",
      "  median 3            3 x 3 x 3 points",
      "  median -z 1 5       5 x 5 points in each plane",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_link_param(zel_exe_param("-xwidth_x", ZEL_INTEGER, help_x, nullptr, 1,
                                                      &widths[0], &w_min, &w_max, &w_def),
                                        zel_exe_param("-ywidth_y", ZEL_INTEGER, help_y, nullptr, 1,
                                                      &widths[1], &w_min, &w_max, &w_def),
                                        zel_exe_param("-zwidth_z", ZEL_INTEGER, help_z, nullptr, 1,
                                                      &widths[2], &w_min, &w_max, &w_def),
                                        nullptr);
    ZelParam *pars =
        zel_exe_param("width", ZEL_INTEGER, help_w, nullptr, -1, width, &w_min, &w_max, &w_def);
    return zel_exe_add("median:data", fun_cmd_median, opts, pars, help);
  }
  // An axis whose option letter was given takes that option's width; every other axis takes the
  // positional width. So "median -z 1 5" gives 5, 5, 1.
  int w[3];
  const char letters[3] = {'x', 'y', 'z'};
  for (int a = 0; a < 3; a++) {
    w[a] = zel_exe_given(letters[a]) ? widths[a] : width[0];
    // w is at least 1, so w % 2 is 0 or 1 and only even widths grow. For example, 4 becomes 5, 3
    // stays 3, and the maximum 1000 becomes 1001.
    w[a] += 1 - w[a] % 2; // an even width is raised by one
  }
  Object *obj = chan_current_object("MEDIAN");
  return obj && chan_prepare(obj, "MEDIAN", CHAN_CHANGE) &&
         med_median_filter(obj, w[0], w[1], w[2]);
}

int fun_cmd_convolve(int, char **)
{
  static int called = 0;
  // kernel_file holds the string the parameter stores. It is handed unchanged to smt_convolve,
  // which opens and reads the file.
  static char *kernel_file = nullptr;
  static const char *const help_file[] = {"the kernel file (host:path reads it from a file server)",
                                          nullptr};
  static const char *const help[] = {
      "convolve the current component with a kernel",
      "Convolves every time step of the current component of the current object with the",
      "kernel of a text file. Its first line holds the kernel sizes along x, y and z, each odd;",
      "then come sx * sy * sz numbers in free format, x running fastest, then y, then z. The",
      "sum of the numbers is printed; unless it is 0 (within 1e-4) every number is divided by",
      "it, so a kernel of positive weights keeps the mean. The value at a point becomes the sum",
      "of k(a, b, c) times the value at (x - a, y - b, z - c), with a, b, c from -size/2 to",
      "size/2 and indices outside the grid taken at the nearest edge point.",
      "  3 1 1",
      "  1 2 1          smooths along x (the sum 4 is printed)",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *pars = zel_exe_param("kernel_file", ZEL_STRING, help_file, nullptr, -1, &kernel_file);
    return zel_exe_add("convolve:data", fun_cmd_convolve, nullptr, pars, help);
  }
  // The kernel file is not touched unless there is a current object that chan_prepare accepted.
  Object *obj = chan_current_object("CONVOLVE");
  return obj && chan_prepare(obj, "CONVOLVE", CHAN_CHANGE) && smt_convolve(obj, kernel_file);
}

int fun_cmd_timeav(int, char **)
{
  static int called = 0;
  // The lower bound of 0 lets the parser accept widths 0 and 1, which the command treats as no
  // average.
  static int width[1], w_min = 0, w_max = 1000, w_def = 1;
  static const char *const help_w[] = {"number of time steps averaged (0 and 1: none)", nullptr};
  static const char *const help[] = {
      "moving average over time steps",
      "Replaces the value of the current component of the current object at every point and",
      "time step t by the mean over steps t to t + width - 1; the last width - 1 steps, where",
      "the window would pass the last step, take the mean up to the last step. A width of 1",
      "changes nothing; the object must hold at least width steps.",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *pars =
        zel_exe_param("width", ZEL_INTEGER, help_w, nullptr, -1, width, &w_min, &w_max, &w_def);
    return zel_exe_add("timeav:data", fun_cmd_timeav, nullptr, pars, help);
  }
  // A width below 2 returns success before any object is looked up, so it succeeds even with no
  // current object. smt_timeav is only ever given widths of at least 2.
  if (width[0] < 2)
    return 1;
  Object *obj = chan_current_object("TIMEAV");
  return obj && chan_prepare(obj, "TIMEAV", CHAN_CHANGE) && smt_timeav(obj, width[0]);
}
