// core/spline.h -- the cubic spline through knots with zero slope at both ends: its slope
// system, inverted once with mtrinv, and the values between the knots. Key-frame tracks and
// the alpha-map editor's fills share it.
#ifndef CORE_SPLINE_H
#define CORE_SPLINE_H

#include <vector>

// The slope system of a cubic spline through the knots keys[0] < ... < keys[n - 1], with zero
// slope at both ends, inverted once: every track keyed on the same knots is then interpolated
// without solving again.
struct UtlSpline {
  std::vector<int> keys;
  std::vector<double> inverse; // n x n, row-major
  // Per inner point of keys[0] .. keys[n-1] in order, the four Hermite weights of the values
  // and slopes at the two knots around it (the slope weights already times the interval).
  std::vector<double> weights;
};
// Builds the inverse for n >= 2 strictly increasing knots. 0 (with a message on standard
// error) when the knots are fewer than two, not increasing, or the system is singular.
int utl_spline_prepare(UtlSpline *spline, const int *keys, int n);
// Replaces track[keys[0] .. keys[n - 1]] by the spline through the values at the knots; the
// knots keep their values, points outside the knots are untouched.
void utl_spline_apply(const UtlSpline &spline, float *track);
// Both steps for one track. 0 when the knots are refused (the track is unchanged).
int cubic_intp(float *track, const int *keys, int n);

#endif
