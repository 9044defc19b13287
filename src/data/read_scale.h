// data/read_scale.h -- value ranges gathered while a grid is read, and the mapping of a
// component onto 0..1 spread over the processors.
#ifndef DATA_READ_SCALE_H
#define DATA_READ_SCALE_H

#include <limits>

// The range of the finite values seen so far, as utl_minmax takes it: NaN and the infinities
// are counted in nonfinite and never enter it; a range that saw nothing finite reports NaN for
// both ends.
struct ReadRange {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  long nonfinite = 0;
  void add(const float *v, long n);
  // The same for the absolute values of v.
  void add_abs(const float *v, long n);
  // The range found, then "min & max %g %g" on standard error, as utl_minmax reports it.
  void report(float *lo, float *hi) const;
};

// Turns n big-endian floats at v into the machine's order in place and adds them to r, and
// their absolute values to abs_r when it is given: one pass over a chunk just read.
void read_swap_gather(float *v, long n, ReadRange *r, ReadRange *abs_r);

// The mapping of utl_scaled from [from_min, from_max] onto [0, 1]: v -> float(double(v) f + g)
// (an empty range divides by from_max, or by 1 when that is 0).
struct ReadMapping {
  double f, g;
};
ReadMapping read_scale_mapping(float from_min, float from_max);

// Maps n values from [from_min, from_max] onto [0, 1] exactly as utl_scaled does (an empty
// range divides by from_max, or by 1 when that is 0), shared by the processors for large
// arrays. Every value is computed alike whatever the slicing.
void read_scale_values(float *values, long n, float from_min, float from_max);

// The same for values, and at once the absolute values of the unscaled values mapped from
// [abs_min, abs_max] into abs_out: one pass where two would read the array again.
void read_scale_with_abs(float *values, float *abs_out, long n, float from_min, float from_max,
                         float abs_min, float abs_max);

#endif
