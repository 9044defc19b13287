// The commands gradient, curl and divergence, on the current object.
#include "core/tavix.h"
#include "data/chan.h"
#include "data/deriv.h"
#include "zel/zel.h"

namespace {

// Reload when needed, the channel refusals, then the operation.
int run_on_current(const char *who, int (*operation)(Object *))
{
  // A null object ends the command with 0; `who` names the command in whatever message
  // chan_current_object prints.
  Object *obj = chan_current_object(who);
  // The && chain keeps the order: chan_prepare runs only once an object exists, and the operation
  // only after a successful preparation with CHAN_CHANGE. A refused preparation therefore never
  // reaches the operation. The result is 1 only when all three steps succeed.
  return obj && chan_prepare(obj, who, CHAN_CHANGE) && operation(obj);
}

} // namespace

// The first call only registers the command and returns what zel_exe_add returns. Every later call
// runs the gradient on the current object; argc and argv are not used.
int fun_cmd_gradient(int, char **)
{
  // Static, so registration happens once: after the first call the flag stays 1 and each call goes
  // straight to run_on_current.
  static int called = 0;
  // Static, null-terminated help text handed to zel_exe_add by pointer; the last line is a usage
  // example.
  static const char *const help[] = {
      "Current channel may be set by the command component.",
      "Replaces the components of the current object by the gradient of its current",
      "component, in physical units: component 1 the x-derivative, component 2 the",
      "y-derivative, component 3 the z-derivative (grids of two planes or more only) and",
      "component 0 the length of the gradient. On a regular grid every axis counts as running",
      "from -1 to 1; on a curvilinear grid (point coordinates, or a grid resampled by rsize)",
      "each direction is differenced against its own coordinates along its own grid lines.",
      "Every time step is differenced on its own, and each new component is ranged and",
      "normalised as after loading. An axis of one point has derivative 0. On an element mesh",
      "the gradient is taken over the elements. A current component above the new count",
      "becomes 1.",
      "  component 2; gradient        gradient of component 2",
      nullptr};
  if (!called) {
    called = 1;
    // Registered under "gradient:data" with null in place of a parameter list, so the command
    // takes no arguments of its own; the component comes from the command component.
    return zel_exe_add("gradient:data", fun_cmd_gradient, nullptr, nullptr, help);
  }
  // The operation is passed as a plain function pointer; "gradient" labels every message on the
  // way.
  return run_on_current("gradient", gradient);
}

int fun_cmd_curl(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "Current channel may be set by the command component.",
      "Replaces components 1 to 3 of the current object by the curl of the vector",
      "(component 1, component 2, component 3), in physical units, every time step on its",
      "own; component 0 becomes its length. On a grid of one plane the z-derivatives are 0.",
      "An object of two components gets a third (taken as 0 before the curl). Components",
      "above 3 keep their values; the four written are ranged and normalised as after",
      "loading. On an element mesh the curl is taken over the elements.",
      nullptr};
  // Same one-time registration as gradient, with its own static flag.
  if (!called) {
    called = 1;
    return zel_exe_add("curl:data", fun_cmd_curl, nullptr, nullptr, help);
  }
  // Curl writes components 0 to 3 and creates component 3 when the object has only two.
  return run_on_current("curl", curl);
}

int fun_cmd_divergence(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "Current channel may be set by the command component.",
      "Appends the divergence of the vector (component 1, component 2, component 3) of the",
      "current object as a new last component, in physical units, every time step on its",
      "own: d1/dx + d2/dy, plus d3/dz on grids of two planes or more (a missing component 3",
      "counts as 0). The other components are not touched. An object with all 49 components",
      "in use is refused. On an element mesh the divergence is taken over the elements.",
      nullptr};
  // Same one-time registration pattern as the other two commands.
  if (!called) {
    called = 1;
    return zel_exe_add("divergence:data", fun_cmd_divergence, nullptr, nullptr, help);
  }
  // Divergence adds a component instead of replacing any, which is why the help text mentions the
  // 49-component limit.
  return run_on_current("divergence", divergence);
}
