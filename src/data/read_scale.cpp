// Ranges and the mapping onto 0..1 of the grid reader.
#include "data/read_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/tavix.h"
#include "core/utl_chunks.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr float FLOAT_TOP = std::numeric_limits<float>::max();

bool finite(float x)
{
  return std::fabs(x) <= FLOAT_TOP; // false for NaN as well
}

#ifdef __SSE2__
// One vector of values into the lane ranges: only finite lanes take part (a lane that is not
// finite offers +inf to the minimum and -inf to the maximum, which change nothing); finite
// lanes are counted in `count` (each adds -1 through the all-ones mask, so the sum is negated).
inline void lanes_add(__m128 x, __m128 *lo, __m128 *hi, __m128i *count)
{
  const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 top = _mm_set1_ps(FLOAT_TOP);
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 ok = _mm_cmple_ps(_mm_and_ps(x, mask), top);
  *lo = _mm_min_ps(_mm_or_ps(_mm_and_ps(ok, x), _mm_andnot_ps(ok, inf)), *lo);
  *hi = _mm_max_ps(
      _mm_or_ps(_mm_and_ps(ok, x), _mm_andnot_ps(ok, _mm_xor_ps(inf, _mm_set1_ps(-0.0f)))), *hi);
  *count = _mm_add_epi32(*count, _mm_castps_si128(ok));
}

// Folds four lane ranges and the lane counts of finite values into r; `n` values were seen.
// A lane that saw nothing finite still holds +inf and -inf, which leave r as it is.
void merge_lanes(__m128 lo, __m128 hi, __m128i count, long n, ReadRange *r)
{
  float l[4], h[4];
  int32_t c[4];
  _mm_storeu_ps(l, lo);
  _mm_storeu_ps(h, hi);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(c), count);
  long finite_seen = 0;
  for (int k = 0; k < 4; k++) {
    r->min = l[k] < r->min ? l[k] : r->min;
    r->max = h[k] > r->max ? h[k] : r->max;
    finite_seen -= c[k];
  }
  r->nonfinite += n - finite_seen;
}
#endif

template <bool absolute> void add_range(const float *v, long n, ReadRange *r)
{
  long i = 0;
#ifdef __SSE2__
  // Lane counts are 32-bit: long arrays go in parts that cannot overflow them.
  constexpr long PART = 1L << 30;
  while (n - i >= 8) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 vlo = _mm_set1_ps(r->min), vhi = _mm_set1_ps(r->max);
    __m128i count = _mm_setzero_si128();
    long start = i, end = std::min(n, i + PART);
    for (; i + 4 <= end; i += 4) {
      __m128 x = _mm_loadu_ps(v + i);
      if (absolute)
        x = _mm_and_ps(x, mask);
      lanes_add(x, &vlo, &vhi, &count);
    }
    merge_lanes(vlo, vhi, count, i - start, r);
  }
#endif
  for (; i < n; i++) {
    float x = absolute ? std::fabs(v[i]) : v[i];
    bool ok = finite(x);
    r->min = ok && x < r->min ? x : r->min;
    r->max = ok && x > r->max ? x : r->max;
    r->nonfinite += !ok;
  }
}

} // namespace

void ReadRange::add(const float *v, long n)
{
  add_range<false>(v, n, this);
}
void ReadRange::add_abs(const float *v, long n)
{
  add_range<true>(v, n, this);
}

void read_swap_gather(float *v, long n, ReadRange *r, ReadRange *abs_r)
{
  if constexpr (std::endian::native == std::endian::big) {
    r->add(v, n);
    if (abs_r)
      abs_r->add_abs(v, n);
    return;
  }
  long i = 0;
#ifdef __SSE2__
  // Callers hand over chunks far below the 2^31 values a lane count holds.
  if (n >= 8) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lo = _mm_set1_ps(r->min), hi = _mm_set1_ps(r->max);
    __m128 alo = _mm_set1_ps(abs_r ? abs_r->min : 0.0f);
    __m128 ahi = _mm_set1_ps(abs_r ? abs_r->max : 0.0f);
    __m128i count = _mm_setzero_si128(), acount = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
      // Swap the two 16-bit halves of each word, then the two bytes of each half.
      w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xb1), 0xb1);
      w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
      __m128 x = _mm_castsi128_ps(w);
      _mm_storeu_ps(v + i, x);
      lanes_add(x, &lo, &hi, &count);
      if (abs_r)
        lanes_add(_mm_and_ps(x, mask), &alo, &ahi, &acount);
    }
    merge_lanes(lo, hi, count, i, r);
    if (abs_r)
      merge_lanes(alo, ahi, acount, i, abs_r);
  }
#endif
  auto *w = reinterpret_cast<uint32_t *>(v);
  for (long k = i; k < n; k++)
    w[k] = __builtin_bswap32(w[k]);
  r->add(v + i, n - i);
  if (abs_r)
    abs_r->add_abs(v + i, n - i);
}

void ReadRange::report(float *lo, float *hi) const
{
  *lo = min, *hi = max;
  if (min > max) // nothing finite
    *lo = *hi = std::numeric_limits<float>::quiet_NaN();
  std::fprintf(stderr, "min & max %g %g\n", double(*lo), double(*hi));
}

ReadMapping read_scale_mapping(float from_min, float from_max)
{
  if (from_min == from_max)
    return {from_max != 0.0f ? 1.0 / double(from_max) : 1.0, 0.0};
  double f = 1.0 / (double(from_max) - double(from_min));
  return {f, 0.0 - double(from_min) * f};
}

namespace {

// The factor and offset of utl_scaled for a mapping onto 0..1.
struct Map : ReadMapping {
  Map(float from_min, float from_max) : ReadMapping(read_scale_mapping(from_min, from_max)) {}
};

// float(double(v) * f + g) for every value, two doubles at a time where the machine can; with
// abs_out, the same of |v| with the second mapping first.
void scale_part(float *v, long n, Map m, float *abs_out, Map ma)
{
  long i = 0;
#ifdef __SSE2__
  const __m128d vf = _mm_set1_pd(m.f), vg = _mm_set1_pd(m.g);
  const __m128d af = _mm_set1_pd(ma.f), ag = _mm_set1_pd(ma.g);
  const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  auto map4 = [](__m128 x, __m128d f, __m128d g) {
    __m128d a = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(x), f), g);
    __m128d b = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), f), g);
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
  };
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(v + i);
    if (abs_out)
      _mm_storeu_ps(abs_out + i, map4(_mm_and_ps(x, mask), af, ag));
    _mm_storeu_ps(v + i, map4(x, vf, vg));
  }
#endif
  for (; i < n; i++) {
    if (abs_out)
      abs_out[i] = float(double(std::fabs(v[i])) * ma.f + ma.g);
    v[i] = float(double(v[i]) * m.f + m.g);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TAVIX_SCALE_AVX2 1
// scale_part eight values at a time, for processors with AVX2: the same operations, each
// rounded as in the plain loop (no fused multiply-add), so the values are the same.
__attribute__((target("avx2"))) void scale_part_avx2(float *v, long n, Map m, float *abs_out,
                                                     Map ma)
{
  const __m256d vf = _mm256_set1_pd(m.f), vg = _mm256_set1_pd(m.g);
  const __m256d af = _mm256_set1_pd(ma.f), ag = _mm256_set1_pd(ma.g);
  const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  long i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(v + i);
    if (abs_out) {
      __m256d a = _mm256_cvtps_pd(_mm_and_ps(x, mask));
      _mm_storeu_ps(abs_out + i, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(a, af), ag)));
    }
    __m256d d = _mm256_cvtps_pd(x);
    _mm_storeu_ps(v + i, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(d, vf), vg)));
  }
  _mm256_zeroupper(); // the plain code that follows must not pay for the upper halves
  scale_part(v + i, n - i, m, abs_out ? abs_out + i : nullptr, ma);
}
#endif

void scale_slices(float *values, float *abs_out, long n, Map m, Map ma)
{
#ifdef TAVIX_SCALE_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
  utl_run_chunks(n, [&](long first, long last, long) {
    float *abs_part = abs_out ? abs_out + first : nullptr;
#ifdef TAVIX_SCALE_AVX2
    if (avx2) {
      scale_part_avx2(values + first, last - first, m, abs_part, ma);
      return;
    }
#endif
    (void)avx2;
    scale_part(values + first, last - first, m, abs_part, ma);
  });
}

} // namespace

void read_scale_values(float *values, long n, float from_min, float from_max)
{
  Map m(from_min, from_max);
  scale_slices(values, nullptr, n, m, m);
}

void read_scale_with_abs(float *values, float *abs_out, long n, float from_min, float from_max,
                         float abs_min, float abs_max)
{
  scale_slices(values, abs_out, n, Map(from_min, from_max), Map(abs_min, abs_max));
}
