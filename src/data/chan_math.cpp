// Arithmetic on components: the math operators, clamp, abs and the grey value of an RGB set.
// Every operation works on physical values in double precision, writes the results back as
// floats while it gathers their range, and then renormalises the component.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"

const char *const chan_math_names[] = {"=",   "+",    "-",    "*",     "/",    "^",    "pow",
                                       "min", "max",  "abs",  "floor", "ceil", "sqrt", "sin",
                                       "cos", "tan",  "acos", "asin",  "atan", "exp",  "ln",
                                       "log", "rand", "int",  nullptr};

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// The physical value of a stored value of one component: min + v * (max - min).
struct Physical {
  double min, width;
  Physical(const DataSet &d, int c)
      : min(d.comp_min[c]), width(double(d.comp_max[c]) - double(d.comp_min[c]))
  {
  }
  double operator()(float v) const { return min + double(v) * width; }
};

// Ranges of one slice, kept in registers while the slice is written.
struct SliceRange {
  float lo = INF, hi = -INF;
  long nonfinite = 0;
  void add(float r)
  {
    bool finite = std::isfinite(r);
    nonfinite += !finite;
    lo = finite && r < lo ? r : lo;
    hi = finite && r > hi ? r : hi;
  }
  void store(ChanRange *out) const
  {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    *out = lo > hi ? ChanRange{nan, nan, nonfinite} : ChanRange{lo, hi, nonfinite};
  }
};

#ifdef __SSE2__
// The same range over four lanes, kept cheap for the common case of finite results: minps and
// maxps with the new value first pass over NaN, and infinities are only counted here. A slice
// that met any non-finite value has its range found again from the finite values.
struct LaneRange {
  __m128 lo = _mm_set1_ps(INF), hi = _mm_set1_ps(-INF);
  __m128i bad = _mm_setzero_si128();
  void add(__m128 r)
  {
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    __m128i nonfinite = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(r), exponent), exponent);
    bad = _mm_sub_epi32(bad, nonfinite); // all ones is -1
    lo = _mm_min_ps(r, lo);
    hi = _mm_max_ps(r, hi);
  }
  void fold(SliceRange *r) const
  {
    float l[4], h[4];
    int b[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b), bad);
    for (int k = 0; k < 4; k++) {
      r->lo = l[k] < r->lo ? l[k] : r->lo;
      r->hi = h[k] > r->hi ? h[k] : r->hi;
      r->nonfinite += b[k];
    }
  }
};
#endif

// An operator on physical values: one() for a single value; operators the processor can do two
// at a time also have vec(), which must give exactly what one() gives.
template <class F> struct ScalarOp {
  static constexpr bool vector = false, wide = false;
  F f;
  double one(double x, double y) const { return f(x, y); }
};
template <class F> ScalarOp<F> scalar_op(F f)
{
  return ScalarOp<F>{f};
}

#if defined(__x86_64__) && defined(__GNUC__)
// Operators of correctly rounded arithmetic also run four doubles at a time on processors with
// AVX2 (no fused multiply-add: every rounding stays that of the plain loop).
#define TAVIX_MATH_AVX2 1
#define TAVIX_WIDE_OP(VEC)                                                                         \
  static constexpr bool wide = true;                                                               \
  __attribute__((target("avx2"))) __m256d wide_vec(__m256d x, __m256d y) const                     \
  {                                                                                                \
    (void)x, (void)y;                                                                              \
    return VEC;                                                                                    \
  }
const bool cpu_avx2 = __builtin_cpu_supports("avx2");
#else
#define TAVIX_WIDE_OP(VEC) static constexpr bool wide = false;
#endif

#ifdef __SSE2__
#define TAVIX_VECTOR_OP(NAME, ONE, VEC, WIDE)                                                      \
  struct NAME {                                                                                    \
    static constexpr bool vector = true;                                                           \
    TAVIX_WIDE_OP(WIDE)                                                                            \
    double one(double x, double y) const                                                           \
    {                                                                                              \
      (void)x, (void)y;                                                                            \
      return ONE;                                                                                  \
    }                                                                                              \
    __m128d vec(__m128d x, __m128d y) const                                                        \
    {                                                                                              \
      (void)x, (void)y;                                                                            \
      return VEC;                                                                                  \
    }                                                                                              \
  };
#else
#define TAVIX_VECTOR_OP(NAME, ONE, VEC, WIDE)                                                      \
  struct NAME {                                                                                    \
    static constexpr bool vector = false;                                                          \
    static constexpr bool wide = false;                                                            \
    double one(double x, double y) const                                                           \
    {                                                                                              \
      (void)x, (void)y;                                                                            \
      return ONE;                                                                                  \
    }                                                                                              \
  };
#endif

// minpd(a, b) is a < b ? a : b and maxpd(a, b) is a > b ? a : b, NaN giving b: the same
// choices as the scalar forms.
TAVIX_VECTOR_OP(OpSet, y, y, y)
TAVIX_VECTOR_OP(OpAdd, x + y, _mm_add_pd(x, y), _mm256_add_pd(x, y))
TAVIX_VECTOR_OP(OpSub, x - y, _mm_sub_pd(x, y), _mm256_sub_pd(x, y))
TAVIX_VECTOR_OP(OpMul, x *y, _mm_mul_pd(x, y), _mm256_mul_pd(x, y))
TAVIX_VECTOR_OP(OpDiv, x / y, _mm_div_pd(x, y), _mm256_div_pd(x, y))
TAVIX_VECTOR_OP(OpMin, y < x ? y : x, _mm_min_pd(y, x), _mm256_min_pd(y, x))
TAVIX_VECTOR_OP(OpMax, x > y ? x : y, _mm_max_pd(x, y), _mm256_max_pd(x, y))
TAVIX_VECTOR_OP(OpAbs, std::fabs(x), _mm_andnot_pd(_mm_set1_pd(-0.0), x),
                _mm256_andnot_pd(_mm256_set1_pd(-0.0), x))
TAVIX_VECTOR_OP(OpSqrt, std::sqrt(x), _mm_sqrt_pd(x), _mm256_sqrt_pd(x))
#undef TAVIX_VECTOR_OP
#undef TAVIX_WIDE_OP

#if defined(__SSE2__) && defined(TAVIX_HAVE_MVEC)
// The C library's vector maths, two doubles at a time, or four on processors with AVX2 (its
// x86-64 vector function names). A single value goes through the function the whole array
// goes through, so no result depends on where a chunk of the array begins or ends.
extern "C" {
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_tan(__m128d);
__m128d _ZGVbN2v_acos(__m128d);
__m128d _ZGVbN2v_asin(__m128d);
__m128d _ZGVbN2v_atan(__m128d);
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_log(__m128d);
__m128d _ZGVbN2v_log10(__m128d);
__m128d _ZGVbN2vv_pow(__m128d, __m128d);
#ifdef TAVIX_MATH_AVX2
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4v_tan(__m256d);
__m256d _ZGVdN4v_acos(__m256d);
__m256d _ZGVdN4v_asin(__m256d);
__m256d _ZGVdN4v_atan(__m256d);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_log(__m256d);
__m256d _ZGVdN4v_log10(__m256d);
__m256d _ZGVdN4vv_pow(__m256d, __m256d);
#endif
}
#ifdef TAVIX_MATH_AVX2
// The four-wide form EXPR of x and y, as map_wide takes it and for one value.
#define TAVIX_LIBM_WIDE(EXPR)                                                                      \
  static constexpr bool wide = true;                                                               \
  __attribute__((target("avx2"))) static __m256d call_wide(__m256d x, __m256d y)                   \
  {                                                                                                \
    (void)x, (void)y;                                                                              \
    return EXPR;                                                                                   \
  }                                                                                                \
  __attribute__((target("avx2"))) __m256d wide_vec(__m256d x, __m256d y) const                     \
  {                                                                                                \
    return call_wide(x, y);                                                                        \
  }                                                                                                \
  __attribute__((target("avx2"))) static double wide_one(double x, double y)                       \
  {                                                                                                \
    double r = _mm256_cvtsd_f64(call_wide(_mm256_set1_pd(x), _mm256_set1_pd(y)));                 \
    _mm256_zeroupper();                                                                            \
    return r;                                                                                      \
  }
#define TAVIX_ONE_WIDE_FIRST                                                                       \
  if (cpu_avx2)                                                                                    \
    return wide_one(x, y);
#else
#define TAVIX_LIBM_WIDE(EXPR) static constexpr bool wide = false;
#define TAVIX_ONE_WIDE_FIRST
#endif
#define TAVIX_LIBM_OP(NAME, FN)                                                                    \
  struct NAME {                                                                                    \
    static constexpr bool vector = true;                                                           \
    static __m128d narrow(__m128d x, __m128d) { return _ZGVbN2v_##FN(x); }                         \
    TAVIX_LIBM_WIDE(_ZGVdN4v_##FN(x))                                                              \
    double one(double x, double y) const                                                           \
    {                                                                                              \
      TAVIX_ONE_WIDE_FIRST                                                                         \
      return _mm_cvtsd_f64(narrow(_mm_set1_pd(x), _mm_set1_pd(y)));                               \
    }                                                                                              \
    __m128d vec(__m128d x, __m128d y) const { return narrow(x, y); }                               \
  };
// x to the power y, or y to the power x when swapped.
template <bool swapped> struct PowOp {
  static constexpr bool vector = true;
  static __m128d narrow(__m128d x, __m128d y)
  {
    return swapped ? _ZGVbN2vv_pow(y, x) : _ZGVbN2vv_pow(x, y);
  }
  TAVIX_LIBM_WIDE(swapped ? _ZGVdN4vv_pow(y, x) : _ZGVdN4vv_pow(x, y))
  double one(double x, double y) const
  {
    TAVIX_ONE_WIDE_FIRST
    return _mm_cvtsd_f64(narrow(_mm_set1_pd(x), _mm_set1_pd(y)));
  }
  __m128d vec(__m128d x, __m128d y) const { return narrow(x, y); }
};
#else
#define TAVIX_LIBM_OP(NAME, FN)                                                                    \
  struct NAME {                                                                                    \
    static constexpr bool vector = false, wide = false;                                            \
    double one(double x, double) const { return std::FN(x); }                                      \
  };
template <bool swapped> struct PowOp {
  static constexpr bool vector = false, wide = false;
  double one(double x, double y) const { return swapped ? std::pow(y, x) : std::pow(x, y); }
};
#endif
TAVIX_LIBM_OP(OpSin, sin)
TAVIX_LIBM_OP(OpCos, cos)
TAVIX_LIBM_OP(OpTan, tan)
TAVIX_LIBM_OP(OpAcos, acos)
TAVIX_LIBM_OP(OpAsin, asin)
TAVIX_LIBM_OP(OpAtan, atan)
TAVIX_LIBM_OP(OpExp, exp)
TAVIX_LIBM_OP(OpLn, log)
TAVIX_LIBM_OP(OpLog, log10)
#undef TAVIX_LIBM_OP
#undef TAVIX_LIBM_WIDE
#undef TAVIX_ONE_WIDE_FIRST

#ifdef TAVIX_MATH_AVX2
// The loop of map_values eight values at a time for the operators that have wide_vec, from
// value i while eight remain; the range and count of the results go into r. Returns the index
// reached. The same roundings as the narrower loops, so the same values.
template <class Op>
__attribute__((target("avx2"))) long map_wide(float *v, long i, long last, Physical x,
                                              const float *arg, Physical y, double number,
                                              const ReadMapping *scale, SliceRange *r, Op op)
{
  const __m256d xa = _mm256_set1_pd(x.min), xb = _mm256_set1_pd(x.width);
  const __m256d ya = _mm256_set1_pd(y.min), yb = _mm256_set1_pd(y.width);
  const __m256d yn = _mm256_set1_pd(number);
  const __m256d mf = _mm256_set1_pd(scale ? scale->f : 1.0);
  const __m256d mg = _mm256_set1_pd(scale ? scale->g : 0.0);
  const __m256i exponent = _mm256_set1_epi32(0x7f800000);
  __m256 lo = _mm256_set1_ps(INF), hi = _mm256_set1_ps(-INF);
  __m256i bad = _mm256_setzero_si256();
  for (; i + 8 <= last; i += 8) {
    __m256d x0 = _mm256_add_pd(xa, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(v + i)), xb));
    __m256d x1 = _mm256_add_pd(xa, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(v + i + 4)), xb));
    __m256d y0 = yn, y1 = yn;
    if (arg) {
      y0 = _mm256_add_pd(ya, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(arg + i)), yb));
      y1 = _mm256_add_pd(ya, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(arg + i + 4)), yb));
    }
    __m128 o0 = _mm256_cvtpd_ps(op.wide_vec(x0, y0)), o1 = _mm256_cvtpd_ps(op.wide_vec(x1, y1));
    __m256 out = _mm256_set_m128(o1, o0);
    // Infinities and NaN have every exponent bit set; minps and maxps with the new value first
    // pass over NaN, and a slice that met any such value is ranged again by the caller.
    bad = _mm256_sub_epi32(
        bad, _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(out), exponent), exponent));
    lo = _mm256_min_ps(out, lo);
    hi = _mm256_max_ps(out, hi);
    if (scale) {
      o0 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(o0), mf), mg));
      o1 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(o1), mf), mg));
    }
    _mm_storeu_ps(v + i, o0);
    _mm_storeu_ps(v + i + 4, o1);
  }
  float l[8], h[8];
  int b[8];
  _mm256_storeu_ps(l, lo);
  _mm256_storeu_ps(h, hi);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(b), bad);
  _mm256_zeroupper(); // the plain code that follows must not pay for the upper halves
  for (int k = 0; k < 8; k++) {
    r->lo = l[k] < r->lo ? l[k] : r->lo;
    r->hi = h[k] > r->hi ? h[k] : r->hi;
    r->nonfinite += b[k];
  }
  return i;
}
#endif

// v[i] = op(x, y) over all n values, x the physical value of v[i] and y that of arg[i] (or the
// number when arg is null), in chunks shared by the processors; returns the range of the
// results. With `scale` each result is written already mapped onto 0..1 (float(double(r) f +
// g), as read_scale_values would map it afterwards) and only the count of the results that are
// not finite is returned.
template <class Op>
ChanRange map_values(float *v, long n, Physical x, const float *arg, Physical y, double number,
                     Op op, const ReadMapping *scale = nullptr)
{
  const ReadMapping m = scale ? *scale : ReadMapping{1.0, 0.0};
  auto scaled = [&](float r) { return scale ? float(double(r) * m.f + m.g) : r; };
  auto run = [&](long i, long last, SliceRange *r) {
    bool narrow = true; // after the wide loop only the plain one, whose one() is the wide form
#ifdef TAVIX_MATH_AVX2
    if constexpr (Op::wide) {
      if (cpu_avx2) {
        i = map_wide(v, i, last, x, arg, y, number, scale, r, op);
        narrow = false;
      }
    }
#endif
#ifdef __SSE2__
    LaneRange lanes;
    if (!narrow) {
    } else if constexpr (Op::vector) {
      const __m128d xa = _mm_set1_pd(x.min), xb = _mm_set1_pd(x.width);
      const __m128d ya = _mm_set1_pd(y.min), yb = _mm_set1_pd(y.width);
      const __m128d yn = _mm_set1_pd(number);
      const __m128d mf = _mm_set1_pd(m.f), mg = _mm_set1_pd(m.g);
      auto physical = [](__m128 s, __m128d a, __m128d b, __m128d *low, __m128d *high) {
        *low = _mm_add_pd(a, _mm_mul_pd(_mm_cvtps_pd(s), b));
        *high = _mm_add_pd(a, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), b));
      };
      // One loop with the argument component and one without, so neither tests for it.
      auto loop = [&](auto with_arg) {
        for (; i + 4 <= last; i += 4) {
          __m128d x0, x1, y0 = yn, y1 = yn;
          physical(_mm_loadu_ps(v + i), xa, xb, &x0, &x1);
          if constexpr (decltype(with_arg)::value)
            physical(_mm_loadu_ps(arg + i), ya, yb, &y0, &y1);
          __m128 out = _mm_movelh_ps(_mm_cvtpd_ps(op.vec(x0, y0)), _mm_cvtpd_ps(op.vec(x1, y1)));
          lanes.add(out);
          if (scale) {
            __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(out), mf), mg);
            __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(out, out)), mf), mg);
            out = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
          }
          _mm_storeu_ps(v + i, out);
        }
      };
      if (arg)
        loop(std::true_type{});
      else
        loop(std::false_type{});
    } else {
      for (; i + 4 <= last; i += 4) {
        float out[4];
        for (int k = 0; k < 4; k++)
          out[k] = float(op.one(x(v[i + k]), arg ? y(arg[i + k]) : number));
        lanes.add(_mm_loadu_ps(out));
        for (int k = 0; k < 4; k++)
          v[i + k] = scaled(out[k]);
      }
    }
    lanes.fold(r);
#endif
    for (; i < last; i++) {
      float out = float(op.one(x(v[i]), arg ? y(arg[i]) : number));
      v[i] = scaled(out);
      r->add(out);
    }
  };
  ChanRange all{};
  all.nonfinite = chan_reduce_slices(
      n,
      [&](long first, long last, ChanRange *part) {
        SliceRange r;
        run(first, last, &r);
        r.store(part);
        if (part->nonfinite > 0 && !scale) // infinities may have entered the lanes' range
          part->nonfinite = utl_minmax_sliced(v + first, last - first, 1, &part->min, &part->max);
      },
      &all.min, &all.max);
  return all;
}

// n values through one operator, with map_values' `scale` (never for rand).
ChanRange map_op(int op, float *v, long n, Physical x, const float *arg, Physical y, double num,
                 const ReadMapping *scale = nullptr)
{
  auto map = [&](auto o) { return map_values(v, n, x, arg, y, num, o, scale); };
  switch (op) {
  case MATH_SET:
    return map(OpSet{});
  case MATH_ADD:
    return map(OpAdd{});
  case MATH_SUB:
    return map(OpSub{});
  case MATH_MUL:
    return map(OpMul{});
  case MATH_DIV:
    return map(OpDiv{});
  case MATH_POWER:
    return map(PowOp<false>{});
  case MATH_POWER_OF:
    return map(PowOp<true>{});
  case MATH_MIN:
    return map(OpMin{});
  case MATH_MAX:
    return map(OpMax{});
  case MATH_ABS:
    return map(OpAbs{});
  case MATH_FLOOR:
    return map(scalar_op([](double a, double) { return std::floor(a); }));
  case MATH_CEIL:
    return map(scalar_op([](double a, double) { return std::ceil(a); }));
  case MATH_SQRT:
    return map(OpSqrt{});
  case MATH_SIN:
    return map(OpSin{});
  case MATH_COS:
    return map(OpCos{});
  case MATH_TAN:
    return map(OpTan{});
  case MATH_ACOS:
    return map(OpAcos{});
  case MATH_ASIN:
    return map(OpAsin{});
  case MATH_ATAN:
    return map(OpAtan{});
  case MATH_EXP:
    return map(OpExp{});
  case MATH_LN:
    return map(OpLn{});
  case MATH_LOG:
    return map(OpLog{});
  case MATH_INT:
    return map(scalar_op([](double a, double) { return std::trunc(a); }));
  default:
    break;
  }
  // rand: one sequence in index order, so it stays on this thread.
  SliceRange r;
  for (long i = 0; i < n; i++) {
    float out = float(drand48());
    v[i] = out;
    r.add(out);
  }
  ChanRange all;
  r.store(&all);
  return all;
}

} // namespace

namespace {

// The whole component in one pass, results written already normalised, when its range is fixed
// (fscale_auto off) and so known beforehand. Returns the count of results that are not finite,
// or -1 when the range has to be found from the results first.
long math_in_one_pass(Object *obj, int c, int op, const ChanMathArg &arg, const float *argv)
{
  DataSet &d = obj->data;
  if (op == MATH_RAND || d.fscale_auto[c])
    return -1;
  Physical x(d, c), y(d, arg.comp >= 0 ? arg.comp : c);
  ReadMapping m = chan_settle_range(obj, c, CHAN_RANGE_AUTO, {d.comp_min[c], d.comp_max[c], 0});
  long nonfinite =
      map_op(op, d.comp_data[c], chan_value_count(obj), x, argv, y, arg.number, &m).nonfinite;
  chan_report_nonfinite("MATH", nonfinite);
  return nonfinite;
}

} // namespace

long chan_math(Object *obj, int c, int op, const ChanMathArg &arg, long index)
{
  DataSet &d = obj->data;
  float *v = d.comp_data[c];
  const float *argv = arg.comp >= 0 ? d.comp_data[arg.comp] : nullptr;
  Physical x(d, c), y(d, arg.comp >= 0 ? arg.comp : c);
  long nonfinite;
  if (index >= 0) {
    map_op(op, v + index, 1, x, argv ? argv + index : nullptr, y, arg.number);
    // Every other value is still normalised: bring them to physical units too, so that the
    // component is renormalised as one.
    float changed = v[index];
    chan_make_physical(obj, c);
    v[index] = changed;
    nonfinite = chan_renormalise(obj, c, "MATH");
  } else if ((nonfinite = math_in_one_pass(obj, c, op, arg, argv)) < 0) {
    ChanRange found = map_op(op, v, chan_value_count(obj), x, argv, y, arg.number);
    nonfinite = chan_renormalise(obj, c, "MATH", CHAN_RANGE_AUTO, &found);
  }
  chan_done(obj);
  return nonfinite;
}

void chan_clamp(Object *obj, int c, double lo, double hi)
{
  DataSet &d = obj->data;
  ChanRange found = map_values(d.comp_data[c], chan_value_count(obj), Physical(d, c), nullptr,
                               Physical(d, c), 0.0, scalar_op([lo, hi](double x, double) {
                                 return x < lo ? lo : x > hi ? hi : x;
                               }));
  chan_renormalise(obj, c, "CLAMP", CHAN_RANGE_AUTO, &found);
  chan_done(obj);
}

int FAbs(Object *obj)
{
  DataSet &d = obj->data;
  int c = d.comp;
  if (c < 0 || c > d.ncomp || !d.comp_data[c]) {
    std::fprintf(stderr, "ABS: no such channel [%d].\n", c);
    return 0;
  }
  ChanRange found = map_values(d.comp_data[c], chan_value_count(obj), Physical(d, c), nullptr,
                               Physical(d, c), 0.0, OpAbs{});
  chan_renormalise(obj, c, "ABS", CHAN_RANGE_AUTO, &found);
  chan_done(obj);
  return 1;
}

int chan_rgbtobw(Object *obj)
{
  DataSet &d = obj->data;
  if (d.is_pfile || d.ncomp < 3 || !d.comp_data[1] || !d.comp_data[2] || !d.comp_data[3]) {
    std::fprintf(stderr,
                 "RGBTOBW: object [%d] holds no red, green and blue components of grid data.\n",
                 chan_object_index(obj));
    return 0;
  }
  long n = chan_value_count(obj);
  auto *grey = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  if (!grey)
    return 0;
  const float *r = d.comp_data[1], *g = d.comp_data[2], *b = d.comp_data[3];
  ChanRange found{};
  found.nonfinite = chan_reduce_slices(
      n,
      [&](long first, long last, ChanRange *part) {
        SliceRange range;
        for (long i = first; i < last; i++) {
          grey[i] = float(0.299 * double(r[i]) + 0.587 * double(g[i]) + 0.114 * double(b[i]));
          range.add(grey[i]);
        }
        range.store(part);
      },
      &found.min, &found.max);
  // Components 4 and up give way to the grey one; none is left behind unreachable.
  for (int c = 4; c < MAX_SLOTS; c++) {
    if (d.comp_data[c])
      mem_free(d.comp_data[c]);
    d.comp_data[c] = nullptr;
  }
  d.comp_data[4] = grey;
  d.ncomp = 4;
  if (d.comp > d.ncomp)
    d.comp = d.ncomp;
  chan_renormalise(obj, 4, "RGBTOBW", CHAN_RANGE_ALWAYS, &found);
  chan_done(obj);
  return 1;
}
