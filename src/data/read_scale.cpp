// Ranges and the mapping onto 0..1 of the grid reader.
#include "data/read_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "core/tavix.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// minps and maxps give their second operand when either is NaN, which is what the scalar
// "v < lo ? v : lo" does: NaN never enters the range.
template <bool absolute> void add_range(const float *v, long n, float *min, float *max)
{
  float lo = *min, hi = *max;
  long i = 0;
#ifdef __SSE2__
  if (n >= 8) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
    for (; i + 4 <= n; i += 4) {
      __m128 x = _mm_loadu_ps(v + i);
      if (absolute)
        x = _mm_and_ps(x, mask);
      vlo = _mm_min_ps(x, vlo);
      vhi = _mm_max_ps(x, vhi);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, vlo);
    _mm_storeu_ps(h, vhi);
    for (int k = 0; k < 4; k++) {
      lo = l[k] < lo ? l[k] : lo;
      hi = h[k] > hi ? h[k] : hi;
    }
  }
#endif
  for (; i < n; i++) {
    float x = absolute ? std::fabs(v[i]) : v[i];
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  *min = lo, *max = hi;
}

} // namespace

void ReadRange::add(const float *v, long n)
{
  add_range<false>(v, n, &min, &max);
}
void ReadRange::add_abs(const float *v, long n)
{
  add_range<true>(v, n, &min, &max);
}

#ifdef __SSE2__
// Folds four lane ranges into r. A lane that saw only NaN still holds +inf and -inf, which
// leave r as it is.
static void merge_lanes(__m128 lo, __m128 hi, ReadRange *r)
{
  float l[4], h[4];
  _mm_storeu_ps(l, lo);
  _mm_storeu_ps(h, hi);
  for (int k = 0; k < 4; k++) {
    r->min = l[k] < r->min ? l[k] : r->min;
    r->max = h[k] > r->max ? h[k] : r->max;
  }
}
#endif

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
  if (n >= 8) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lo = _mm_set1_ps(r->min), hi = _mm_set1_ps(r->max);
    __m128 alo = _mm_set1_ps(abs_r ? abs_r->min : 0.0f);
    __m128 ahi = _mm_set1_ps(abs_r ? abs_r->max : 0.0f);
    for (; i + 4 <= n; i += 4) {
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
      // Swap the two 16-bit halves of each word, then the two bytes of each half.
      w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xb1), 0xb1);
      w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
      __m128 x = _mm_castsi128_ps(w);
      _mm_storeu_ps(v + i, x);
      lo = _mm_min_ps(x, lo);
      hi = _mm_max_ps(x, hi);
      if (abs_r) {
        __m128 a = _mm_and_ps(x, mask);
        alo = _mm_min_ps(a, alo);
        ahi = _mm_max_ps(a, ahi);
      }
    }
    merge_lanes(lo, hi, r);
    if (abs_r)
      merge_lanes(alo, ahi, abs_r);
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
  if (min > max) // nothing but NaN
    *lo = *hi = std::numeric_limits<float>::quiet_NaN();
  std::fprintf(stderr, "min & max %g %g\n", double(*lo), double(*hi));
}

namespace {

// Below this many values per extra thread, starting threads costs more than it saves.
constexpr long THREAD_MIN_VALUES = 1L << 20;

// The factor and offset of utl_scaled for a mapping onto 0..1.
struct Map {
  double f, g;
  Map(float from_min, float from_max)
  {
    if (from_min == from_max) {
      f = from_max != 0.0f ? 1.0 / double(from_max) : 1.0;
      g = 0.0;
    } else {
      f = 1.0 / (double(from_max) - double(from_min));
      g = 0.0 - double(from_min) * f;
    }
  }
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

void scale_slices(float *values, float *abs_out, long n, Map m, Map ma)
{
  int slices = std::clamp(anim.nprocs, 1, 32);
  if (slices < 2 || n / slices < THREAD_MIN_VALUES) {
    scale_part(values, n, m, abs_out, ma);
    return;
  }
  auto bound = [&](int i) { return long(static_cast<long long>(i) * n / slices); };
  auto part = [&](int i) {
    long at = bound(i);
    scale_part(values + at, bound(i + 1) - at, m, abs_out ? abs_out + at : nullptr, ma);
  };
  std::vector<std::thread> workers;
  for (int i = 1; i < slices; i++) {
    try {
      workers.emplace_back(part, i);
    } catch (const std::system_error &) { // no thread to be had: this one does the slice
      part(i);
    }
  }
  part(0);
  for (auto &w : workers)
    w.join();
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
