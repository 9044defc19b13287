// core/utl.h -- value ranges, scaling, contour levels, angles, picking and the process clock.
#ifndef CORE_UTL_H
#define CORE_UTL_H

#include <cmath>

// Minimum and maximum of the finite values among n, then "min & max %g %g\n" on standard error.
// Large arrays are scanned in chunks by up to anim.nprocs threads (core/utl_chunks.h); the
// result is always that of one plain scan. NaN and the infinities are passed over (both results
// are NaN when no value is finite). With n below 1 nothing is read: an error line, results left
// as they were.
void utl_minmax(const float *values, long n, float *min, float *max);

// utl_minmax that also returns how many of the values were passed over as not finite.
long utl_minmax_count(const float *values, long n, float *min, float *max);

// utl_minmax_count without the report: for ranges the user is not told of.
long utl_minmax_silent(const float *values, long n, float *min, float *max);

// The same scan without the report, in exactly `slices` slices (1..32; 1 is the plain scan).
// Returns the number of values that are not finite.
long utl_minmax_sliced(const float *values, long n, int slices, float *min, float *max);

// Maps every value linearly so that from_min goes to to_min and from_max to to_max. When the
// from range is empty the factor is to_max / from_max (to_max when from_max is 0) with no offset.
void utl_scaled(float *values, long n, float from_min, float from_max, float to_min, float to_max);

// A new array of n levels (free with mem_free): a copy of levels when given, else
// (i + 1) / (n + 1) for i = 0..n-1. Null when n is 0 or less.
float *utl_gen_evenly_spaced(const float *levels, int n);

// Direction angles of the point (x, y, z) seen from (x0, y0, z0), in degrees: on return x and
// y hold the two angles and z holds 0.
void utl_vector_to_angles(float x0, float y0, float z0, float *x, float *y, float *z);

// World coordinates of window pixel (sx, sy) at normalised depth `depth`, through CM and the
// viewport the render pass left in anim.viewport. Returns 0 (outputs untouched) when the
// viewport has no size or the combined matrix cannot be inverted.
int utl_screen_to_world(float sx, float sy, float depth, float *x, float *y, float *z);

// One measurement line on standard error: picked points 1 and 2 (PickPoints entries 1 and 2)
// and their absolute coordinate differences multiplied by scale.
void utl_measure(float scale);

// Processor (user) time of the program in seconds.
double second();

// Whether all n values are numbers: the table's range checks let a "nan" through.
inline bool gra_all_finite(const double *v, int n)
{
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]))
      return false;
  return true;
}

#endif
