// Arithmetic on components: the math operators, clamp, abs and the grey value of an RGB set.
// Every operation works on physical values in double precision, writes the results back as
// floats while it gathers their range, and then renormalises the component.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

// v[i] = f(x, y) over all n values, x the physical value of v[i] and y that of arg[i] (or the
// number y when arg is null); returns the range of the results.
template <class F>
ChanRange map_values(float *v, long n, Physical x, const float *arg, Physical y, double number, F f)
{
  ChanRange all{};
  all.nonfinite = chan_reduce_slices(
      n,
      [&](long first, long last, ChanRange *part) {
        SliceRange r;
        if (arg) {
          for (long i = first; i < last; i++) {
            float out = float(f(x(v[i]), y(arg[i])));
            v[i] = out;
            r.add(out);
          }
        } else {
          for (long i = first; i < last; i++) {
            float out = float(f(x(v[i]), number));
            v[i] = out;
            r.add(out);
          }
        }
        r.store(part);
      },
      &all.min, &all.max);
  return all;
}

// n values through one operator. Each case instantiates the loop with its own
// operator so that the compiler sees the arithmetic inline.
ChanRange map_op(int op, float *v, long n, Physical x, const float *arg, Physical y, double num)
{
#define TAVIX_MATH_CASE(OP, EXPR)                                                                  \
  case OP:                                                                                         \
    return map_values(v, n, x, arg, y, num, [](double x_, double y_) {                             \
      (void)x_, (void)y_;                                                                          \
      return EXPR;                                                                                 \
    });
  switch (op) {
    TAVIX_MATH_CASE(MATH_SET, y_)
    TAVIX_MATH_CASE(MATH_ADD, x_ + y_)
    TAVIX_MATH_CASE(MATH_SUB, x_ - y_)
    TAVIX_MATH_CASE(MATH_MUL, x_ * y_)
    TAVIX_MATH_CASE(MATH_DIV, x_ / y_)
    TAVIX_MATH_CASE(MATH_POWER, std::pow(x_, y_))
    TAVIX_MATH_CASE(MATH_POWER_OF, std::pow(y_, x_))
    TAVIX_MATH_CASE(MATH_MIN, y_ < x_ ? y_ : x_)
    TAVIX_MATH_CASE(MATH_MAX, y_ < x_ ? x_ : y_)
    TAVIX_MATH_CASE(MATH_ABS, x_ > 0 ? x_ : -x_)
    TAVIX_MATH_CASE(MATH_FLOOR, std::floor(x_))
    TAVIX_MATH_CASE(MATH_CEIL, std::ceil(x_))
    TAVIX_MATH_CASE(MATH_SQRT, std::sqrt(x_))
    TAVIX_MATH_CASE(MATH_SIN, std::sin(x_))
    TAVIX_MATH_CASE(MATH_COS, std::cos(x_))
    TAVIX_MATH_CASE(MATH_TAN, std::tan(x_))
    TAVIX_MATH_CASE(MATH_ACOS, std::acos(x_))
    TAVIX_MATH_CASE(MATH_ASIN, std::asin(x_))
    TAVIX_MATH_CASE(MATH_ATAN, std::atan(x_))
    TAVIX_MATH_CASE(MATH_EXP, std::exp(x_))
    TAVIX_MATH_CASE(MATH_LN, std::log(x_))
    TAVIX_MATH_CASE(MATH_LOG, std::log10(x_))
    TAVIX_MATH_CASE(MATH_INT, std::trunc(x_))
  default:
    break;
  }
#undef TAVIX_MATH_CASE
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
  } else {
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
                               Physical(d, c), 0.0, [lo, hi](double x, double) {
                                 return x < lo ? lo : x > hi ? hi : x;
                               });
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
                               Physical(d, c), 0.0, [](double x, double) { return std::fabs(x); });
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
