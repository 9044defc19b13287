// Derivatives along grid directions, and gradient, curl and divergence of grid data built on
// them. A direction's lines are processed in runs of neighbouring lines, so that along y and z
// the innermost loop walks contiguous memory; the runs are spread over the processors.
#include "data/deriv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/data.h"
#include "data/filter_util.h"

namespace {

// How a pass stores a derivative: into the result, or added to or taken from what is there.
enum class Put { set, add, sub };

// Which difference formulas a regular grid takes: derivate's (coordinate -1..1, three-point
// ends) or curl's (t = n - 1, first-order ends). Curvilinear grids always take derivate's.
enum class Scale { derivate, curl };

template <Put P> inline void put(float *o, double v)
{
  if constexpr (P == Put::set)
    *o = float(v);
  else if constexpr (P == Put::add)
    *o = float(double(*o) + v);
  else
    *o = float(double(*o) - v);
}

// `count` neighbouring lines of a regular grid: point m of line k at f[m * s + k]. h is the
// factor of a central difference; the ends take derivate's three-point formulas, or curl's
// one-sided 2h (f1 - f0). Two points take 2h (f1 - f0) at both, which both forms agree on.
template <Scale S, Put P>
void regular_run(const float *f, float *o, long s, int length, long count, double h)
{
  if (length == 1) {
    for (long k = 0; k < count; k++)
      put<P>(o + k, 0.0);
    return;
  }
  if (length == 2) {
    for (long k = 0; k < count; k++) {
      double v = (double(f[s + k]) - double(f[k])) * (2.0 * h);
      put<P>(o + k, v);
      put<P>(o + s + k, v);
    }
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
    return;
  }
  for (int m = 1; m < length - 1; m++) {
    const float *up = f + long(m + 1) * s, *down = f + long(m - 1) * s;
    float *om = o + long(m) * s;
    for (long k = 0; k < count; k++)
      put<P>(om + k, (double(up[k]) - double(down[k])) * h);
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

// `count` neighbouring lines of a curvilinear grid, x the coordinates at the same points.
template <Put P>
void curvilinear_run(const float *f, const float *x, float *o, long s, int length, long count)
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
      put<P>(o + at + k, v);
    }
  }
}

// The shape of one field: grid size and the steps held one after the other.
struct Field {
  int nx, ny, nz, steps;
  long points() const { return long(nx) * ny * nz; }
};

// One derivative pass along `direction` over every step of f into o.
template <Scale S, Put P>
void pass(const float *f, float *o, const float *coords, const Field &g, int direction)
{
  const long points = g.points(), values = points * g.steps;
  const int length = direction == DERIV_X ? g.nx : direction == DERIV_Y ? g.ny : g.nz;
  const long stride = direction == DERIV_X ? 1 : direction == DERIV_Y ? g.nx : long(g.nx) * g.ny;
  if (values < 1 || length < 1)
    return;
  const long block = long(length) * stride, columns = values / length;
  const double h = S == Scale::derivate ? (length - 1) / 4.0 : double(length - 1);
  // Columns are the lines of the direction, numbered so that neighbouring lines of one
  // block (the same outer indices) are neighbours in memory.
  chan_run_slices(columns, chan_slice_count(values), [&](long first, long last, int) {
    while (first < last) {
      long outer = first / stride, inner = first % stride;
      long count = std::min(stride - inner, last - first);
      long base = outer * block + inner;
      if (coords)
        curvilinear_run<P>(f + base, coords + base % points, o + base, stride, length, count);
      else
        regular_run<S, P>(f + base, o + base, stride, length, count, h);
      first += count;
    }
  });
}

const float *coordinates_of(const DataSet &d, int direction)
{
  return direction == DERIV_X ? d.coord_x : direction == DERIV_Y ? d.coord_y : d.coord_z;
}

// Physical values of `count` values of component c from value index `first` into out.
void physical_into(const DataSet &d, int c, long first, long count, float *out)
{
  const float *v = d.comp_data[c] + first;
  const double lo = d.comp_min[c], width = double(d.comp_max[c]) - double(d.comp_min[c]);
  chan_for_slices(count, [&](long a, long b) {
    for (long i = a; i < b; i++)
      out[i] = float(lo + double(v[i]) * width);
  });
}

// o[i] = the length of (a[i], b[i], c[i]) over n values; c may be null.
void length_into(float *o, const float *a, const float *b, const float *c, long n)
{
  chan_for_slices(n, [&](long first, long last) {
    for (long i = first; i < last; i++) {
      double x = a[i], y = b[i], z = c ? double(c[i]) : 0.0;
      o[i] = float(std::sqrt(x * x + y * y + z * z));
    }
  });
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
  const int dims = g.nz >= 2 ? 3 : 2;
  // Every array comes before the component is touched: a refusal leaves it as it was.
  if (!room_for(dims, values, who))
    return 0;
  std::vector<OpArray> out;
  for (int a = 0; a < dims; a++) {
    out.emplace_back(values);
    if (!out.back().get())
      return 0;
  }
  const int c = d.comp;
  chan_make_physical(obj, c);
  float *f = d.comp_data[c];
  for (int a = 0; a < dims; a++)
    derivate(obj, f, out[size_t(a)].get(), coordinates_of(d, a), g.nx, g.ny, g.nz, g.steps, a);
  // The input is spent: its array takes the length of the gradient.
  length_into(f, out[0].get(), out[1].get(), dims == 3 ? out[2].get() : nullptr, values);
  d.comp_data[c] = nullptr;
  for (int k = 0; k <= d.ncomp && k < MAX_SLOTS; k++)
    if (d.comp_data[k]) {
      mem_free(d.comp_data[k]);
      d.comp_data[k] = nullptr;
    }
  d.comp_data[0] = f;
  for (int a = 0; a < dims; a++)
    d.comp_data[a + 1] = out[size_t(a)].release();
  d.ncomp = dims;
  if (d.comp > d.ncomp)
    d.comp = 1;
  const int comps[] = {0, 1, 2, 3};
  return op_finish(obj, comps, dims + 1, who);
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
  if (!room_for(3.0 * double(n) / double(values) + make3 + make0, values, who))
    return 0;
  OpArray field[3] = {OpArray(n), OpArray(n), OpArray(n)};
  OpArray new3 = make3 ? OpArray(values) : OpArray(), new0 = make0 ? OpArray(values) : OpArray();
  if (!field[0].get() || !field[1].get() || !field[2].get() || (make3 && !new3.get()) ||
      (make0 && !new0.get()))
    return 0;
  if (make3)
    std::fill_n(field[2].get(), n, 0.0f);
  float *comp[3] = {d.comp_data[1], d.comp_data[2], make3 ? new3.get() : d.comp_data[3]};
  const float *cx = d.coord_x, *cy = d.coord_y, *cz = d.coord_z;
  const bool flat = d.nz < 2;
  for (int s = 0; s < obj->step_count; s++) {
    const long at = long(s) * n;
    for (int k = 0; k < (make3 ? 2 : 3); k++)
      physical_into(d, k + 1, at, n, field[k].get());
    const float *F1 = field[0].get(), *F2 = field[1].get(), *F3 = field[2].get();
    float *c1 = comp[0] + at, *c2 = comp[1] + at, *c3 = comp[2] + at;
    // c1 = dF3/dy - dF2/dz, c2 = dF1/dz - dF3/dx, c3 = dF2/dx - dF1/dy; z-derivatives of a
    // flat grid are 0.
    pass<Scale::curl, Put::set>(F3, c1, cy, one, DERIV_Y);
    if (flat) {
      std::fill_n(c2, n, 0.0f);
    } else {
      pass<Scale::curl, Put::sub>(F2, c1, cz, one, DERIV_Z);
      pass<Scale::curl, Put::set>(F1, c2, cz, one, DERIV_Z);
    }
    pass<Scale::curl, Put::sub>(F3, c2, cx, one, DERIV_X);
    pass<Scale::curl, Put::set>(F2, c3, cx, one, DERIV_X);
    pass<Scale::curl, Put::sub>(F1, c3, cy, one, DERIV_Y);
  }
  if (make3) {
    d.comp_data[3] = new3.release();
    d.ncomp = 3;
  }
  if (make0)
    d.comp_data[0] = new0.release();
  length_into(d.comp_data[0], d.comp_data[1], d.comp_data[2], d.comp_data[3], values);
  const int comps[] = {0, 1, 2, 3};
  return op_finish(obj, comps, 4, who);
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
  if (!room_for(1.0 + double(n) / double(values), values, who))
    return 0;
  OpArray scratch(n), result(values);
  if (!scratch.get() || !result.get())
    return 0;
  float *f = scratch.get();
  for (int s = 0; s < obj->step_count; s++) {
    if (sig_intr) // nothing of the object has changed yet
      return op_interrupted(who);
    const long at = long(s) * n;
    float *o = result.get() + at;
    physical_into(d, 1, at, n, f);
    pass<Scale::derivate, Put::set>(f, o, d.coord_x, one, DERIV_X);
    physical_into(d, 2, at, n, f);
    pass<Scale::derivate, Put::add>(f, o, d.coord_y, one, DERIV_Y);
    if (deep && d.ncomp >= 3) { // a missing third component counts as 0
      physical_into(d, 3, at, n, f);
      pass<Scale::derivate, Put::add>(f, o, d.coord_z, one, DERIV_Z);
    }
  }
  const int c = ++d.ncomp;
  d.comp_data[c] = result.release();
  return op_finish(obj, &c, 1, who);
}
