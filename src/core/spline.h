// core/spline.h -- filling the values between knots of a track: straight lines, or the cubic
// spline with zero slope at the first and last knot whose slope system is inverted with
// mtrinv. Plain arrays only, so the key frames of the scene and the knots of the alpha-map
// editor share it.
#ifndef CORE_SPLINE_H
#define CORE_SPLINE_H

#include <vector>

// Replaces track[first + 1 .. last - 1] by the straight line from track[first] to
// track[last]. Nothing happens unless first < last.
void lin_intp(float *track, int first, int last);

// The slope system of a cubic spline through the knots keys[0] < ... < keys[n - 1], with zero
// slope at both ends, inverted once: every track keyed on the same frames is then
// interpolated without solving again.
struct GraSpline {
  std::vector<int> keys;
  std::vector<double> inverse; // n x n, row-major
  // Per inner frame of keys[0] .. keys[n-1] in order, the four Hermite weights of the values
  // and slopes at the two knots around it (the slope weights already times the interval).
  std::vector<double> weights;
};
// Builds the inverse for n >= 2 strictly increasing knots. 0 (with a message on standard
// error) when the knots are fewer than two, not increasing, or the system is singular.
int gra_spline_prepare(GraSpline *spline, const int *keys, int n);
// Replaces track[keys[0] .. keys[n - 1]] by the spline through the values at the knots; the
// knots keep their values, frames outside the knots are untouched.
void gra_spline_apply(const GraSpline &spline, float *track);
// Both steps for one track. 0 when the knots are refused (the track is unchanged).
int cubic_intp(float *track, const int *keys, int n);

#endif
