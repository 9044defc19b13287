// The arithmetic commands: math, clamp, abs and rgbtobw.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/tavix.h"
#include "data/chan.h"
#include "zel/zel.h"

namespace {

// Reads the math argument: "c" followed by a component number (digits only), or a real
// number; the whole text must be used. Returns 0 when it is neither.
int parse_math_arg(const char *text, ChanMathArg *arg)
{
  // "c" must be followed by digits only, so "c" and "c2x" are refused while "c07" means component
  // 7. A number of MAX_SLOTS or more is stored as MAX_SLOTS.
  if (text[0] == 'c') {
    const char *digits = text + 1;
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits))
      return 0;
    long c = std::strtol(digits, nullptr, 10);
    arg->comp = c < MAX_SLOTS ? int(c) : MAX_SLOTS; // too large: no such channel
    return 1;
  }
  char *end = nullptr;
  double x = std::strtod(text, &end);
  // strtod skips leading blanks, so a leading space is refused explicitly: " 2" and "2 " fail,
  // while "2e3" and "-0.5" are accepted.
  if (end == text || *end != '\0' || std::isspace((unsigned char)text[0]))
    return 0;
  arg->number = x;
  return 1;
}

// Reports a component the object does not hold. 0 when c is there.
int missing_channel(const Object *obj, int c)
{
  const DataSet &d = obj->data;
  // Component 0 up to ncomp inclusive is allowed, as long as its array exists; an object with no
  // components has none.
  if (d.ncomp >= 1 && c >= 0 && c <= d.ncomp && d.comp_data[c])
    return 0;
  std::fprintf(stderr, "MATH: no such channel [%d].\n", c);
  return 1;
}

} // namespace

int fun_cmd_math(int, char **)
{
  static int called = 0;
  // The minimum, maximum and default are passed to the interpreter along with the option, so -c is
  // limited to 0..49.
  static int channel[1], channel_min = 0, channel_max = 49, channel_def = 0;
  static int index[1], index_min = 0, index_max = 1073741824, index_def = 0;
  static int oper = 0;
  static char *arg_text = nullptr;
  static const char *const help_c[] = {"component to change (else the current component)", nullptr};
  static const char *const help_i[] = {
      "change only the value of this index (all time steps counted, x fastest)", nullptr};
  static const char *const help_oper[] = {"the operator, one of the words listed below", nullptr};
  static const char *const help_arg[] = {
      "a number, or cN for the values of component N at the same index", nullptr};
  static const char *const help[] = {
      "arithmetic on a component of the current object",
      "Changes every value of the current component (or of component -c) of the current",
      "object, over all time steps, in physical units and double precision; then finds the",
      "component's range again (unless fscale fixed it) and scales it back to 0..1. With -i only",
      "the value of that index changes. x is the value, y the argument:",
      "  =  y            +  x+y          -  x-y          *  x*y          /  x/y",
      "  ^  x to the y   pow  y to the x min  smaller    max  larger",
      "  abs floor ceil sqrt sin cos tan acos asin atan exp ln log (base 10) int (towards 0)",
      "  rand  uniform random number in [0, 1), one sequence for the whole run",
      "The operators = + - * / ^ pow min max need the argument. Values that come out infinite",
      "or not a number (a division by zero) are counted and left out of the range.",
      "Command lines: a line 'math = 2' is an assignment to the variable math, and a lone '-'",
      "ends the options, so write",
      "  math -c 1 = 2        set component 1 to 2",
      "  math - - 2           subtract 2 (the first '-' ends the options)",
      "  math - = 2           set the current component to 2",
      "  math / c2            divide the current component by component 2",
      "  math -i 10 + 1       add 1 to the value of index 10 only",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-cchannel", ZEL_INTEGER, help_c, nullptr, 1, channel,
                                         &channel_min, &channel_max, &channel_def),
                           zel_exe_param("-iindex", ZEL_INTEGER, help_i, nullptr, 1, index,
                                         &index_min, &index_max, &index_def),
                           nullptr);
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("oper", ZEL_ENUM, help_oper, nullptr, -1, &oper, chan_math_names, nullptr),
        zel_exe_param("arg", ZEL_STRING, help_arg, nullptr, 1, &arg_text), nullptr);
    return zel_exe_add("math:data", fun_cmd_math, opts, pars, help);
  }
  if (sig_intr)
    return 0;
  Object *obj = chan_current_object("MATH");
  if (!obj)
    return 0;
  ChanMathArg arg;
  // An argument, when given, must parse even for an operator that ignores it. Without one, only
  // operators numbered MATH_BINARY_COUNT or above may run, so the operators that need an argument
  // come first in chan_math_names.
  if (arg_text && arg_text[0]) {
    if (!parse_math_arg(arg_text, &arg)) {
      std::fprintf(stderr, "MATH: bad argument [%s].\n", arg_text);
      return 0;
    }
  } else if (oper < MATH_BINARY_COUNT) {
    std::fprintf(stderr, "MATH: argument missing.\n");
    return 0;
  }
  if (!chan_prepare(obj, "MATH", CHAN_CHANGE))
    return 0;
  // The target component is resolved only after chan_prepare has accepted the object.
  int target = zel_exe_given('c') ? channel[0] : obj->data.comp;
  if (missing_channel(obj, target))
    return 0;
  // -1 stands for every value; an -i index must be below chan_value_count, which counts all time
  // steps.
  long at = -1;
  if (zel_exe_given('i')) {
    if (index[0] >= chan_value_count(obj)) {
      std::fprintf(stderr, "MATH: index out of range [%d]\n", index[0]);
      return 0;
    }
    at = index[0];
  }
  // A component argument is checked against the same object, just like the target.
  if (arg.comp >= 0 && missing_channel(obj, arg.comp))
    return 0;
  chan_math(obj, target, oper, arg, at);
  return 1;
}

int fun_cmd_clamp(int, char **)
{
  static int called = 0;
  static double limits[2];
  static const char *const help_min[] = {"lowest physical value kept", nullptr};
  static const char *const help_max[] = {"highest physical value kept", nullptr};
  static const char *const help[] = {
      "clamp the current component to a range",
      "Raises every physical value of the current component of each current object below min",
      "to min and lowers every value above max to max, then finds the range again (unless",
      "fscale fixed it) and scales the component back to 0..1.", nullptr};
  if (!called) {
    called = 1;
    ZelParam *pars = zel_exe_link_param(zel_exe_param("min", ZEL_DOUBLE, help_min, nullptr, -1,
                                                      &limits[0], nullptr, nullptr, nullptr),
                                        zel_exe_param("max", ZEL_DOUBLE, help_max, nullptr, -1,
                                                      &limits[1], nullptr, nullptr, nullptr),
                                        nullptr);
    return zel_exe_add("clamp:data", fun_cmd_clamp, nullptr, pars, help);
  }
  double lo = limits[0], hi = limits[1];
  // Written as a negated test, so a NaN limit is refused as well as a reversed range.
  if (!(lo <= hi)) {
    std::fprintf(stderr, "CLAMP: min [%g] above max [%g], can't do.\n", lo, hi);
    return 0;
  }
  int all = 1;
  for (Object *obj : current_objects()) {
    // An interrupt stops at once and returns 0; objects already clamped keep their new values.
    if (sig_intr)
      return 0;
    if (!chan_prepare(obj, "CLAMP", CHAN_CHANGE)) {
      all = 0;
      continue;
    }
    const DataSet &d = obj->data;
    // An object without components is skipped and does not count as a failure.
    if (d.ncomp < 1)
      continue;
    int c = d.comp;
    if (c < 0 || c > d.ncomp || !d.comp_data[c]) {
      std::fprintf(stderr, "CLAMP: no such channel [%d].\n", c);
      all = 0;
      continue;
    }
    chan_clamp(obj, c, lo, hi);
  }
  return all;
}

int fun_cmd_abs(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "absolute values of the current component",
      "Replaces every value of the current component of the current object by its absolute",
      "physical value, then finds the range again (unless fscale fixed it) and scales the",
      "component back to 0..1.", nullptr};
  if (!called) {
    called = 1;
    return zel_exe_add("abs:data", fun_cmd_abs, nullptr, nullptr, help);
  }
  Object *obj = chan_current_object("ABS");
  // Only the current object is changed; each step runs only if the one before it succeeded.
  return obj && chan_prepare(obj, "ABS", CHAN_CHANGE) && FAbs(obj);
}

int fun_cmd_rgbtobw(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "grey component of an RGB image",
      "Makes component 4 of the current object the grey value 0.299 r + 0.587 g + 0.114 b of",
      "components 1 to 3 (red, green, blue), ranged from its own values. Components 4 and up",
      "are replaced. The object must hold grid data with at least three components.", nullptr};
  if (!called) {
    called = 1;
    return zel_exe_add("rgbtobw:image", fun_cmd_rgbtobw, nullptr, nullptr, help);
  }
  Object *obj = chan_current_object("RGBTOBW");
  return obj && chan_prepare(obj, "RGBTOBW", CHAN_CHANGE) && chan_rgbtobw(obj);
}
