// The commands fft, ifft and correlate, on the current component of the current object.
#include "core/tavix.h"
#include "data/chan.h"
#include "data/fft.h"
#include "zel/zel.h"

// The first call registers fft; later calls transform the current component of the current object.
int fun_cmd_fft(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "Fourier transform of the current component",
      "Replaces the components of the current object by the Fourier transform of its current",
      "component, every time step on its own, in physical units and divided by the number of",
      "points: component 1 holds the real parts, component 2 the imaginary parts and component",
      "0 the modulus. The spectrum is centred: along an axis of n points the zero frequency",
      "lies at index n/2 (rounded down), so it sits in the middle of the grid. A grid of one",
      "plane is transformed in two dimensions, a line of points in one. ifft transforms back.",
      nullptr};
  if (!called) {
    called = 1;
    return zel_exe_add("fft:data", fun_cmd_fft, nullptr, nullptr, help);
  }
  // Messages from here on are labelled "FFT", in capitals, not with the command name.
  Object *obj = chan_current_object("FFT");
  // chan_prepare runs only when an object exists, and fft_forward only after it; fft_forward
  // leaves the object with two components plus component 0.
  return obj && chan_prepare(obj, "FFT", CHAN_CHANGE) && fft_forward(obj);
}

int fun_cmd_ifft(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "inverse Fourier transform of a spectrum",
      "Takes components 1 and 2 of the current object as the real and imaginary parts of a",
      "centred spectrum, as fft leaves them, and replaces them by the real part of the inverse",
      "transform: fft followed by ifft gives the component back. The object is left with one",
      "component; component 0 holds its absolute values.",
      nullptr};
  if (!called) {
    called = 1;
    return zel_exe_add("ifft:data", fun_cmd_ifft, nullptr, nullptr, help);
  }
  Object *obj = chan_current_object("IFFT");
  // fft_inverse refuses an object with fewer than two components, since it reads components 1 and
  // 2 as the real and imaginary parts.
  return obj && chan_prepare(obj, "IFFT", CHAN_CHANGE) && fft_inverse(obj);
}

int fun_cmd_correlate(int, char **)
{
  static int called = 0;
  // chan is a one-element static array that zel_exe_param fills, so the last value given persists
  // between calls. Its bounds (0 to 49) and default (0) are passed by address. fft_correlate
  // refuses a chan above ncomp or one with no array: chan 5 on a three-component object gives "no
  // such channel [5]".
  static int chan[1], chan_min = 0, chan_max = 49, chan_def = 0;
  static const char *const help_chan[] = {"the component to correlate with", nullptr};
  static const char *const help[] = {
      "cross-correlation of two components",
      "Replaces the current component a of the current object by its circular",
      "cross-correlation with component chan (b), every time step on its own, in physical",
      "units:",
      "  c(m) = 1/N * sum over j of a(j) * b(j + m)      (N points, indices modulo each axis)",
      "Zero lag lies at index n - n/2 (n/2 rounded down) along an axis of n points, the middle",
      "of an even axis; a peak at zero lag + s means b is a shifted by s. The other components",
      "stay as they are.",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *pars = zel_exe_param("chan", ZEL_INTEGER, help_chan, nullptr, -1, chan, &chan_min,
                                   &chan_max, &chan_def);
    // Unlike fft and ifft, correlate registers a parameter list (the chan parameter).
    return zel_exe_add("correlate:data", fun_cmd_correlate, nullptr, pars, help);
  }
  Object *obj = chan_current_object("Correlation");
  // chan[0] is read afresh on each run, after any new value has been stored.
  return obj && chan_prepare(obj, "Correlation", CHAN_CHANGE) && fft_correlate(obj, chan[0]);
}
