// core/utl.cpp -- value ranges, scaling, contour levels, angles, picking and the process clock.
#include "core/utl.h"

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/anim.h"
#include "core/matrix.h"
#include "core/mem.h"
#include "core/state.h"
#include "core/utl_chunks.h"
#include "core/vector.h"

namespace {

constexpr int MAX_SLICES = 32;

struct Range {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  long nonfinite = 0;
};

#ifdef __SSE2__
// Folds two sets of four lane minima and maxima into r.
void fold_lanes(const __m128 lo[2], const __m128 hi[2], Range *r)
{
  float l[8], h[8];
  _mm_storeu_ps(l, lo[0]);
  _mm_storeu_ps(l + 4, lo[1]);
  _mm_storeu_ps(h, hi[0]);
  _mm_storeu_ps(h + 4, hi[1]);
  for (int k = 0; k < 8; k++) {
    r->min = l[k] < r->min ? l[k] : r->min;
    r->max = h[k] > r->max ? h[k] : r->max;
  }
}

// The common case of finite values only, eight at a time: plain minimum and maximum, and x - x,
// which is 0 for a finite x and NaN for the others, OR-ed together to tell whether any value
// was not finite. Returns the index reached, or `first` (r untouched) when one was not.
long scan_finite(const float *v, long first, long last, Range *r)
{
  const __m128 up = _mm_set1_ps(r->min), down = _mm_set1_ps(r->max);
  __m128 lo[2] = {up, up}, hi[2] = {down, down}, odd = _mm_setzero_ps();
  long i = first;
  for (; i + 8 <= last; i += 8) {
    __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
    lo[0] = _mm_min_ps(a, lo[0]);
    lo[1] = _mm_min_ps(b, lo[1]);
    hi[0] = _mm_max_ps(a, hi[0]);
    hi[1] = _mm_max_ps(b, hi[1]);
    odd = _mm_or_ps(odd, _mm_or_ps(_mm_sub_ps(a, a), _mm_sub_ps(b, b)));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(odd), _mm_setzero_si128())) != 0xffff)
    return first;
  fold_lanes(lo, hi, r);
  return i;
}

// Eight values at a time, finite or not: a value that is not finite offers +inf to the minimum
// and -inf to the maximum, which change nothing; finite ones are counted per lane (subtracting
// the all-ones mask, -1, adds one). Lane counts are 32-bit: long runs go in parts. Returns the
// index reached; the finite values met are added to *finite.
long scan_lanes(const float *v, long first, long last, Range *r, long *finite)
{
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 top = _mm_set1_ps(std::numeric_limits<float>::max());
  const __m128 up = _mm_set1_ps(r->min), down = _mm_set1_ps(r->max);
  __m128 lo[2] = {up, up}, hi[2] = {down, down};
  auto take = [&](__m128 x, int set, __m128i *count) {
    __m128 ok = _mm_cmple_ps(_mm_and_ps(x, magnitude), top);
    lo[set] = _mm_min_ps(_mm_or_ps(_mm_and_ps(ok, x), _mm_andnot_ps(ok, up)), lo[set]);
    hi[set] = _mm_max_ps(_mm_or_ps(_mm_and_ps(ok, x), _mm_andnot_ps(ok, down)), hi[set]);
    *count = _mm_sub_epi32(*count, _mm_castps_si128(ok));
  };
  long i = first;
  while (last - i >= 8) {
    long end = std::min(last, i + (1L << 30));
    __m128i count[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (; i + 8 <= end; i += 8) {
      take(_mm_loadu_ps(v + i), 0, &count[0]);
      take(_mm_loadu_ps(v + i + 4), 1, &count[1]);
    }
    int32_t c[8];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c), count[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c + 4), count[1]);
    for (int k = 0; k < 8; k++)
      *finite += c[k];
  }
  fold_lanes(lo, hi, r);
  return i;
}
#endif

// Only finite values enter a range: one infinity would stretch it so far that every other value
// maps onto one end. NaN fails the test as well, so every slice order gives the same result as
// one scan.
Range scan(const float *v, long first, long last)
{
  Range r;
  long i = first, finite = 0;
#ifdef __SSE2__
  i = scan_finite(v, first, last, &r);
  finite = i - first;
  if (i == first)
    i = scan_lanes(v, first, last, &r, &finite);
#endif
  for (; i < last; i++) {
    float x = v[i];
    bool ok = std::fabs(x) <= std::numeric_limits<float>::max();
    r.min = ok && x < r.min ? x : r.min;
    r.max = ok && x > r.max ? x : r.max;
    finite += ok;
  }
  r.nonfinite = (last - first) - finite;
  return r;
}

// Folds the ranges of parts, in their order, into one.
Range combine(const Range *part, size_t count)
{
  Range all;
  for (size_t i = 0; i < count; i++) {
    all.min = part[i].min < all.min ? part[i].min : all.min;
    all.max = part[i].max > all.max ? part[i].max : all.max;
    all.nonfinite += part[i].nonfinite;
  }
  if (all.min > all.max) // no finite value at all
    all.min = all.max = std::numeric_limits<float>::quiet_NaN();
  return all;
}

// The scan in exactly `slices` slices, one after the other.
long run_slices(const float *values, long n, int slices, float *min, float *max)
{
  slices = std::clamp(slices, 1, MAX_SLICES);
  Range part[MAX_SLICES];
  auto bounds = [&](int i) { return long(static_cast<long long>(i) * n / slices); };
  for (int i = 0; i < slices; i++)
    part[i] = scan(values, bounds(i), bounds(i + 1));
  Range all = combine(part, size_t(slices));
  *min = all.min;
  *max = all.max;
  return all.nonfinite;
}

} // namespace

long utl_minmax_sliced(const float *values, long n, int slices, float *min, float *max)
{
  if (n < 1)
    return 0;
  return run_slices(values, n, slices, min, max);
}

long utl_minmax_silent(const float *values, long n, float *min, float *max)
{
  if (n < 1 || !values)
    return 0;
  std::vector<Range> parts = utl_chunk_parts<Range>(
      n, [&](long first, long last, Range *part) { *part = scan(values, first, last); });
  Range all = combine(parts.data(), parts.size());
  *min = all.min;
  *max = all.max;
  return all.nonfinite;
}

long utl_minmax_count(const float *values, long n, float *min, float *max)
{
  if (n < 1 || !values) {
    std::fprintf(stderr, "utl_minmax: no values (%ld)\n", n);
    return 0;
  }
  long nonfinite = utl_minmax_silent(values, n, min, max);
  std::fprintf(stderr, "min & max %g %g\n", double(*min), double(*max));
  return nonfinite;
}

void utl_minmax(const float *values, long n, float *min, float *max)
{
  utl_minmax_count(values, n, min, max);
}

void utl_scaled(float *values, long n, float from_min, float from_max, float to_min, float to_max)
{
  double f, g;
  if (from_min == from_max) {
    f = from_max != 0.0f ? double(to_max) / double(from_max) : double(to_max);
    g = 0.0;
  } else {
    f = (double(to_max) - double(to_min)) / (double(from_max) - double(from_min));
    g = double(to_min) - double(from_min) * f;
  }
  for (long i = 0; i < n; i++)
    values[i] = float(double(values[i]) * f + g);
}

float *utl_gen_evenly_spaced(const float *levels, int n)
{
  if (n <= 0)
    return nullptr;
  float *out = static_cast<float *>(mem_malloc(long(n) * long(sizeof(float))));
  if (!out)
    return nullptr;
  for (int i = 0; i < n; i++)
    out[i] = levels ? levels[i] : float(i + 1) / float(n + 1);
  return out;
}

void utl_vector_to_angles(float x0, float y0, float z0, float *x, float *y, float *z)
{
  Vector d;
  vector_make(&d, *x - x0, *y - y0, z0 - *z);
  vector_normalize(&d);
  double a = std::atan2(double(d.y), double(d.z));
  double b = std::atan2(double(d.z) * std::cos(a) + double(d.y) * std::sin(a), double(d.x));
  *x = float(a * 180.0 / M_PI);
  *y = float(b * 180.0 / M_PI);
  *z = 0.0f;
}

int utl_screen_to_world(float sx, float sy, float depth, float *x, float *y, float *z)
{
  const UtlViewport &vp = anim.viewport;
  if (vp.width <= 0 || vp.height <= 0)
    return 0;
  // Row vectors: a world point p reaches clip space as p * CM * view, so the inverse of that
  // product takes normalised device coordinates back.
  double t[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++)
        s += double(CM[i][k]) * double(vp.view[k][j]);
      t[i * 4 + j] = s;
    }
  if (!mtrinv(t, 4))
    return 0;
  double p[4] = {2.0 * (double(sx) - vp.origin_x) / vp.width - 1.0,
                 2.0 * (double(sy) - vp.origin_y) / vp.height - 1.0, double(depth), 1.0};
  double w[4];
  for (int j = 0; j < 4; j++)
    w[j] = p[0] * t[j] + p[1] * t[4 + j] + p[2] * t[8 + j] + p[3] * t[12 + j];
  if (w[3] == 0.0)
    return 0;
  *x = float(w[0] / w[3]);
  *y = float(w[1] / w[3]);
  *z = float(w[2] / w[3]);
  return 1;
}

void utl_measure(float scale)
{
  float x1 = PickPointsX[1], y1 = PickPointsY[1], z1 = PickPointsZ[1];
  float x2 = PickPointsX[2], y2 = PickPointsY[2], z2 = PickPointsZ[2];
  std::fprintf(stderr, "%7g %7g %7g: %7g %7g %7g: %7g %7g %7g\n", double(x1), double(y1),
               double(z1), double(x2), double(y2), double(z2), double(std::fabs(x2 - x1) * scale),
               double(std::fabs(y2 - y1) * scale), double(std::fabs(z2 - z1) * scale));
}

double second()
{
  struct tms t;
  times(&t);
  long ticks = sysconf(_SC_CLK_TCK);
  return double(t.tms_utime) / double(ticks > 0 ? ticks : 100);
}
