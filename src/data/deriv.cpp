// Derivatives along grid directions, and gradient, curl and divergence of grid data built on
// them. A direction's lines are processed in runs of neighbouring lines, so that along y and z
// the innermost loop walks contiguous memory; the runs are spread over the processors.
#include "data/deriv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/data.h"
#include "data/filter_util.h"
#include "data/read_scale.h"

namespace {

// How a pass stores a derivative: into the result, or added to or taken from what is there,
// or taken from 0 (which, unlike a negative scale, gives 0 and not -0 for no change).
enum class Put { set, add, sub, neg };

// Which difference formulas a regular grid takes: derivate's (coordinate -1..1, three-point
// ends) or curl's (t = n - 1, first-order ends). Curvilinear grids always take derivate's.
enum class Scale { derivate, curl };

template <Put P> inline void put(float *o, double v)
{
  if constexpr (P == Put::set)
    *o = float(v);
  else if constexpr (P == Put::add)
    *o = float(double(*o) + v);
  else if constexpr (P == Put::neg)
    *o = float(0.0 - v);
  else
    *o = float(double(*o) - v);
}

// Ranges are gathered row by row while the rows are still in the cache, so that no separate
// scan is needed before the results are normalised.
using Span = ReadRange;

void merge(Span *into, const Span &part)
{
  into->min = std::min(into->min, part.min);
  into->max = std::max(into->max, part.max);
  into->nonfinite += part.nonfinite;
}

// `count` neighbouring lines of a regular grid: point m of line k at f[m * s + k]. h is the
// factor of a central difference; the ends take derivate's three-point formulas, or curl's
// one-sided 2h (f1 - f0). Two points take 2h (f1 - f0) at both, which both forms agree on.
// Each row written is added to r when it is given.
template <Scale S, Put P>
void regular_run(const float *f, float *o, long s, int length, long count, double h, Span *r)
{
  if (length <= 2) {
    for (long k = 0; k < count; k++) {
      double v = length == 1 ? 0.0 : (double(f[s + k]) - double(f[k])) * (2.0 * h);
      put<P>(o + k, v);
      if (length == 2)
        put<P>(o + s + k, v);
    }
    for (int m = 0; r && m < length; m++)
      r->add(o + long(m) * s, count);
    return;
  }
  const long last = long(length - 1) * s;
  for (long k = 0; k < count; k++) {
    const double f0 = f[k], f1 = f[s + k], f2 = f[2 * s + k];
    const double l0 = f[last + k], l1 = f[last - s + k], l2 = f[last - 2 * s + k];
    if constexpr (S == Scale::derivate) {
      put<P>(o + k, (-3.0 * f0 + 4.0 * f1 - f2) * h);
      put<P>(o + last + k, (3.0 * l0 - 4.0 * l1 + l2) * h);
    } else {
      put<P>(o + k, (f1 - f0) * (2.0 * h));
      put<P>(o + last + k, (l0 - l1) * (2.0 * h));
    }
  }
  if (s == 1) { // one line along x: the interior runs along memory
    for (int m = 1; m < length - 1; m++)
      put<P>(o + m, (double(f[m + 1]) - double(f[m - 1])) * h);
    if (r)
      r->add(o, length);
    return;
  }
  if (r) {
    r->add(o, count);
    r->add(o + last, count);
  }
  for (int m = 1; m < length - 1; m++) {
    const float *up = f + long(m + 1) * s, *down = f + long(m - 1) * s;
    float *om = o + long(m) * s;
    for (long k = 0; k < count; k++)
      put<P>(om + k, (double(up[k]) - double(down[k])) * h);
    if (r)
      r->add(om, count);
  }
}

// The quotient (f[j] - f[i]) / (X[j] - X[i]); false when the coordinates are equal.
inline bool quotient(const float *f, const float *x, long i, long j, double *q)
{
  double dx = double(x[j]) - double(x[i]);
  if (dx == 0.0)
    return false;
  *q = (double(f[j]) - double(f[i])) / dx;
  return true;
}

// `count` neighbouring lines of a curvilinear grid, x the coordinates at the same points; the
// derivatives are multiplied by scale.
template <Put P>
void curvilinear_run(const float *f, const float *x, float *o, long s, int length, long count,
                     double scale, Span *r)
{
  for (int m = 0; m < length; m++) {
    const long at = long(m) * s;
    for (long k = 0; k < count; k++) {
      double back = 0, ahead = 0;
      bool has_back = m > 0 && quotient(f, x, at - s + k, at + k, &back);
      bool has_ahead = m < length - 1 && quotient(f, x, at + k, at + s + k, &ahead);
      double v = has_back && has_ahead ? 0.5 * (back + ahead)
                 : has_back            ? back
                 : has_ahead           ? ahead
                                       : 0.0;
      put<P>(o + at + k, v * scale);
    }
    if (r)
      r->add(o + at, count);
  }
}

// The shape of one field: grid size and the steps held one after the other.
struct Field {
  int nx, ny, nz, steps;
  long points() const { return long(nx) * ny * nz; }
};

// Neighbouring lines handled together: enough for long runs along memory, few enough that a
// row is still in the cache when its range is taken.
constexpr long RUN_COLUMNS = 2048;

// One derivative pass along `direction` over every step of f into o. The derivatives are
// multiplied by scale: the width of a component's range turns the derivative of its stored
// values into that of its physical values (the offset drops out). With range, the range of
// the values the pass leaves in o is added to it.
template <Scale S, Put P>
void pass(const float *f, float *o, const float *coords, const Field &g, int direction,
          double scale = 1.0, Span *range = nullptr)
{
  const long points = g.points(), values = points * g.steps;
  const int length = direction == DERIV_X ? g.nx : direction == DERIV_Y ? g.ny : g.nz;
  const long stride = direction == DERIV_X ? 1 : direction == DERIV_Y ? g.nx : long(g.nx) * g.ny;
  if (values < 1 || length < 1)
    return;
  const long block = long(length) * stride, columns = values / length;
  const double h = (S == Scale::derivate ? (length - 1) / 4.0 : double(length - 1)) * scale;
  // Columns are the lines of the direction, numbered so that neighbouring lines of one
  // block (the same outer indices) are neighbours in memory.
  const int slices = chan_slice_count(values);
  std::vector<Span> parts(static_cast<size_t>(slices));
  chan_run_slices(columns, slices, [&](long first, long last, int slice) {
    Span *r = range ? &parts[size_t(slice)] : nullptr;
    while (first < last) {
      long outer = first / stride, inner = first % stride;
      long count = std::min({stride - inner, last - first, RUN_COLUMNS});
      long base = outer * block + inner;
      if (coords)
        curvilinear_run<P>(f + base, coords + base % points, o + base, stride, length, count, scale,
                           r);
      else
        regular_run<S, P>(f + base, o + base, stride, length, count, h, r);
      first += count;
    }
  });
  for (const Span &p : parts)
    if (range)
      merge(range, p);
}

const float *coordinates_of(const DataSet &d, int direction)
{
  return direction == DERIV_X ? d.coord_x : direction == DERIV_Y ? d.coord_y : d.coord_z;
}

// The mapping of utl_scaled onto 0..1: float(double(v) * f + g).
struct Mapping {
  double f, g;
};

// Settles the range of component c, which holds physical values whose range is `found`: taken
// from them when fscale_auto is set (the old one stays when none was finite), else the fixed
// range is kept. Returns the mapping onto 0..1 that chan_renormalise would apply.
Mapping settle(DataSet *d, int c, const Span &found)
{
  if (d->fscale_auto[c] && found.min <= found.max)
    d->comp_min[c] = found.min, d->comp_max[c] = found.max;
  const float lo = d->comp_min[c], hi = d->comp_max[c];
  if (lo == hi)
    return {hi != 0.0f ? 1.0 / double(hi) : 1.0, 0.0};
  const double f = 1.0 / (double(hi) - double(lo));
  return {f, -double(lo) * f};
}

// The lines chan_renormalise prints for component c: the range found when it was taken from
// the data, and the values left out of it.
void report(const DataSet &d, int c, const Span &found, const char *who)
{
  if (d.fscale_auto[c]) {
    float lo, hi;
    found.report(&lo, &hi);
  }
  if (found.nonfinite > 0)
    std::fprintf(stderr, "%s: %ld %s not finite, left out of the range.\n", who, found.nonfinite,
                 found.nonfinite == 1 ? "value is" : "values are");
}

// Writes the lengths of the vectors whose physical parts are parts[0..count) (count 2 or 3)
// into len, and maps each part onto 0..1 in the same pass. Returns the range of the lengths.
Span length_and_normalise(float *len, float *const *parts, int count, const Mapping *maps, long n)
{
  const int slices = chan_slice_count(n);
  std::vector<Span> ranges(static_cast<size_t>(slices));
  float *a = parts[0], *b = parts[1], *c = count > 2 ? parts[2] : nullptr;
  const Mapping ma = maps[0], mb = maps[1], mc = count > 2 ? maps[2] : Mapping{1, 0};
  chan_run_slices(n, slices, [&](long first, long last, int slice) {
    for (long at = first; at < last; at += RUN_COLUMNS) {
      long end = std::min(last, at + RUN_COLUMNS);
      if (c) { // two loops: a test inside would keep the compiler from vectorising
        for (long i = at; i < end; i++) {
          double x = a[i], y = b[i], z = c[i];
          len[i] = float(std::sqrt(x * x + y * y + z * z));
          a[i] = float(x * ma.f + ma.g);
          b[i] = float(y * mb.f + mb.g);
          c[i] = float(z * mc.f + mc.g);
        }
      } else {
        for (long i = at; i < end; i++) {
          double x = a[i], y = b[i];
          len[i] = float(std::sqrt(x * x + y * y));
          a[i] = float(x * ma.f + ma.g);
          b[i] = float(y * mb.f + mb.g);
        }
      }
      ranges[size_t(slice)].add(len + at, end - at);
    }
  });
  Span all;
  for (const Span &r : ranges)
    merge(&all, r);
  return all;
}

// Hands an element mesh to the element module.
int element_form(Object *obj, int (*hook)(Object *), const char *who)
{
  if (!hook) {
    std::fprintf(stderr, "%s: element meshes are not available in this version\n", who);
    return 0;
  }
  return hook(obj);
}

// Components 1..last must be held; the count at least `least`. 0 after a message.
int vector_held(const Object *obj, int least, int last, const char *who)
{
  const DataSet &d = obj->data;
  if (d.ncomp < least || chan_value_count(obj) < 1) {
    std::fprintf(stderr, "%s: object [%d] has [%d] components\n", who, chan_object_index(obj),
                 chan_value_count(obj) < 1 ? 0 : d.ncomp);
    return 0;
  }
  for (int c = 1; c <= last; c++)
    if (!op_has_component(obj, c, who))
      return 0;
  return 1;
}

// Whether `arrays` arrays of n floats can be had; 0 after data_memory_check's message.
int room_for(double arrays, long n, const char *who)
{
  return data_memory_check(arrays * double(n) * sizeof(float), who);
}

} // namespace

// The length and the normalisation of all components come in one pass (data/deriv.h).
int deriv_finish_vector(Object *obj, int count, ReadRange *ranges, const char *who)
{
  DataSet &d = obj->data;
  const long n = chan_value_count(obj);
  Mapping maps[3];
  float *parts[3];
  for (int a = 0; a < count; a++) {
    maps[a] = settle(&d, a + 1, ranges[a + 1]);
    parts[a] = d.comp_data[a + 1];
  }
  ranges[0] = length_and_normalise(d.comp_data[0], parts, count, maps, n);
  settle(&d, 0, ranges[0]);
  read_scale_values(d.comp_data[0], n, d.comp_min[0], d.comp_max[0]);
  for (int c = 0; c <= count; c++)
    report(d, c, ranges[c], who);
  chan_done(obj);
  return 1;
}

void derivate(const Object *, const float *values, float *result, const float *coordinates, int nx,
              int ny, int nz, int steps, int direction)
{
  pass<Scale::derivate, Put::set>(values, result, coordinates, Field{nx, ny, nz, steps}, direction);
}

int gradient(Object *obj)
{
  const char *who = "gradient";
  DataSet &d = obj->data;
  if (d.is_pfile)
    return element_form(obj, elm_gradient_hook, who);
  if (sig_intr)
    return op_interrupted(who);
  if (!op_current(obj, who, true))
    return 0;
  const Field g{d.nx, d.ny, d.nz, obj->step_count};
  const long values = chan_value_count(obj);
  const int dims = g.nz >= 2 ? 3 : 2, c = d.comp;
  // The derivatives go into the arrays of the components they replace where there are such,
  // else into new ones; every new array comes before any value is touched, so that a refusal
  // leaves the object as it was.
  float *out[3] = {};
  int reused = 0;
  for (int k = 0; k <= d.ncomp && k < MAX_SLOTS && reused < dims; k++)
    if (k != c && d.comp_data[k])
      out[reused++] = d.comp_data[k];
  if (!room_for(dims - reused, values, who))
    return 0;
  std::vector<OpArray> fresh;
  for (int a = reused; a < dims; a++) {
    fresh.emplace_back(values);
    if (!(out[a] = fresh.back().get()))
      return 0;
  }
  // Nothing can fail from here on. The derivative of the physical values min + v (max - min)
  // is (max - min) times that of the stored v.
  float *f = d.comp_data[c];
  const double width = double(d.comp_max[c]) - double(d.comp_min[c]);
  Span ranges[4];
  for (int a = 0; a < dims; a++)
    pass<Scale::derivate, Put::set>(f, out[a], coordinates_of(d, a), g, a, width, &ranges[a + 1]);
  for (int k = 0; k <= d.ncomp && k < MAX_SLOTS; k++) {
    float *v = std::exchange(d.comp_data[k], nullptr);
    if (v && v != f && std::find(out, out + dims, v) == out + dims)
      mem_free(v);
  }
  for (OpArray &a : fresh)
    a.release();
  d.comp_data[0] = f; // the input is spent: its array takes the length of the gradient
  for (int a = 0; a < dims; a++)
    d.comp_data[a + 1] = out[a];
  d.ncomp = dims;
  if (d.comp > d.ncomp)
    d.comp = 1;
  return deriv_finish_vector(obj, dims, ranges, who);
}

int curl(Object *obj)
{
  const char *who = "curl";
  DataSet &d = obj->data;
  if (d.is_pfile)
    return element_form(obj, elm_curl_hook, who);
  if (sig_intr)
    return op_interrupted(who);
  if (!vector_held(obj, 2, std::min(d.ncomp, 3), who))
    return 0;
  const Field one{d.nx, d.ny, d.nz, 1};
  const long n = one.points(), values = chan_value_count(obj);
  const bool make3 = d.ncomp < 3, make0 = !d.comp_data[0];
  if (!room_for(2.0 * double(n) / double(values) + make3 + make0, values, who))
    return 0;
  // Copies of one step of components 2 and 3, which are overwritten while still needed.
  OpArray saved2(n), saved3(n);
  OpArray new3 = make3 ? OpArray(values) : OpArray(), new0 = make0 ? OpArray(values) : OpArray();
  if (!saved2.get() || !saved3.get() || (make3 && !new3.get()) || (make0 && !new0.get()))
    return 0;
  // Nothing can fail from here on. Derivatives of the stored values times the widths of their
  // ranges are those of the physical values; a missing component 3 is 0.
  float *c1 = d.comp_data[1], *c2 = d.comp_data[2], *c3 = make3 ? new3.get() : d.comp_data[3];
  if (make3)
    std::fill_n(saved3.get(), n, 0.0f);
  auto width = [&](int c) {
    return c == 3 && make3 ? 1.0 : double(d.comp_max[c]) - double(d.comp_min[c]);
  };
  const double w1 = width(1), w2 = width(2), w3 = width(3);
  const float *cx = d.coord_x, *cy = d.coord_y, *cz = d.coord_z;
  const bool flat = d.nz < 2;
  Span ranges[4];
  for (int s = 0; s < obj->step_count; s++) {
    const long at = long(s) * n;
    std::copy_n(c2 + at, n, saved2.get());
    if (!make3)
      std::copy_n(c3 + at, n, saved3.get());
    const float *F1 = c1 + at, *F2 = saved2.get(), *F3 = saved3.get();
    // c3 = dF2/dx - dF1/dy, c2 = dF1/dz - dF3/dx, c1 = dF3/dy - dF2/dz, in this order: each
    // overwrites a component only the ones before it read. The z-derivatives of a flat grid
    // are 0.
    pass<Scale::curl, Put::set>(F2, c3 + at, cx, one, DERIV_X, w2);
    pass<Scale::curl, Put::sub>(F1, c3 + at, cy, one, DERIV_Y, w1, &ranges[3]);
    if (flat) {
      pass<Scale::curl, Put::neg>(F3, c2 + at, cx, one, DERIV_X, w3, &ranges[2]);
      pass<Scale::curl, Put::set>(F3, c1 + at, cy, one, DERIV_Y, w3, &ranges[1]);
    } else {
      pass<Scale::curl, Put::set>(F1, c2 + at, cz, one, DERIV_Z, w1);
      pass<Scale::curl, Put::sub>(F3, c2 + at, cx, one, DERIV_X, w3, &ranges[2]);
      pass<Scale::curl, Put::set>(F3, c1 + at, cy, one, DERIV_Y, w3);
      pass<Scale::curl, Put::sub>(F2, c1 + at, cz, one, DERIV_Z, w2, &ranges[1]);
    }
  }
  if (make3) {
    d.comp_data[3] = new3.release();
    d.ncomp = 3;
  }
  if (make0)
    d.comp_data[0] = new0.release();
  return deriv_finish_vector(obj, 3, ranges, who);
}

int divergence(Object *obj)
{
  const char *who = "divergence";
  DataSet &d = obj->data;
  if (d.is_pfile)
    return element_form(obj, elm_divergence_hook, who);
  if (sig_intr)
    return op_interrupted(who);
  const bool deep = d.nz >= 2;
  if (!vector_held(obj, 2, deep ? std::min(d.ncomp, 3) : 2, who))
    return 0;
  if (d.ncomp >= MAX_SLOTS - 1) {
    std::fprintf(stderr, "%s: object [%d] has [%d] components, no slot is left for another\n", who,
                 chan_object_index(obj), d.ncomp);
    return 0;
  }
  const Field one{d.nx, d.ny, d.nz, 1};
  const long n = one.points(), values = chan_value_count(obj);
  if (!room_for(1.0, values, who))
    return 0;
  OpArray result(values);
  if (!result.get())
    return 0;
  // The derivatives of the stored values times the widths of their ranges are those of the
  // physical values.
  auto width = [&](int c) { return double(d.comp_max[c]) - double(d.comp_min[c]); };
  const bool with_z = deep && d.ncomp >= 3; // a missing third component counts as 0
  Span range;
  for (int s = 0; s < obj->step_count; s++) {
    if (sig_intr) // nothing of the object has changed yet
      return op_interrupted(who);
    const long at = long(s) * n;
    float *o = result.get() + at;
    pass<Scale::derivate, Put::set>(d.comp_data[1] + at, o, d.coord_x, one, DERIV_X, width(1));
    pass<Scale::derivate, Put::add>(d.comp_data[2] + at, o, d.coord_y, one, DERIV_Y, width(2),
                                    with_z ? nullptr : &range);
    if (with_z)
      pass<Scale::derivate, Put::add>(d.comp_data[3] + at, o, d.coord_z, one, DERIV_Z, width(3),
                                      &range);
  }
  const int c = ++d.ncomp;
  d.comp_data[c] = result.release();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const bool any = range.min <= range.max;
  const ChanRange found{any ? range.min : nan, any ? range.max : nan, range.nonfinite};
  chan_renormalise(obj, c, who, CHAN_RANGE_AUTO, &found);
  chan_done(obj);
  return 1;
}
