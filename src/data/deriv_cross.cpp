// The cross product of two objects' vectors, and the program menu command that asks for it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/deriv.h"
#include "data/filter_util.h"
#include "data/read_scale.h"

namespace {

// Physical values of one component: lo + v * width.
struct Part {
  const float *v = nullptr;
  double lo = 0, width = 0;
  Part() = default;
  Part(const DataSet &d, int c)
      : v(d.comp_data[c]), lo(d.comp_min[c]), width(double(d.comp_max[c]) - d.comp_min[c])
  {
  }
  double operator[](long i) const { return lo + double(v[i]) * width; }
};

// c = a x b over values first..last in physical units, with the parts that count as absent
// (a2, a3, b3 when the template says so) taken as 0; the ranges of c1..c3 are added to r.
// Each index is read whole before it is written: b may be a itself, or share its arrays.
template <bool A2, bool A3, bool B3>
void cross_values(const Part *a, const Part *b, float *const *c, long first, long last,
                  ReadRange *r)
{
  for (long at = first; at < last; at += 4096) {
    const long end = std::min(last, at + 4096);
    for (long i = at; i < end; i++) {
      const double x1 = a[0][i], x2 = A2 ? a[1][i] : 0.0, x3 = A3 ? a[2][i] : 0.0;
      const double y1 = b[0][i], y2 = b[1][i], y3 = B3 ? b[2][i] : 0.0;
      c[0][i] = float(x2 * y3 - y2 * x3);
      c[1][i] = float(y1 * x3 - x1 * y3);
      c[2][i] = float(x1 * y2 - y1 * x2);
    }
    for (int k = 0; k < 3; k++)
      r[k].add(c[k] + at, end - at);
  }
}

// The refusals, each naming both objects. 1 when the cross product can be taken.
int cross_fits(const Object *object, const Object *other, const char *who)
{
  const int a = chan_object_index(object), b = chan_object_index(other);
  for (const Object *o : {object, other})
    if (!chan_holds_data(o) || o->data.ncomp < 1) {
      std::fprintf(stderr, "%s: object [%d] holds no data, no cross product of [%d] and [%d].\n",
                   who, chan_object_index(o), a, b);
      return 0;
    }
  long pa = chan_point_count(object), pb = chan_point_count(other);
  if (pa != pb || object->step_count != other->step_count) {
    std::fprintf(stderr,
                 "%s: objects [%d] and [%d] differ in size ([%ld] and [%ld] points, [%d] and [%d] "
                 "time steps), can't do.\n",
                 who, a, b, pa, pb, object->step_count, other->step_count);
    return 0;
  }
  if (other->data.ncomp < 2) {
    std::fprintf(stderr,
                 "%s: object [%d] has [%d] components, too few for a cross product of [%d] "
                 "and [%d].\n",
                 who, b, other->data.ncomp, a, b);
    return 0;
  }
  for (const Object *o : {object, other})
    for (int c = 1; c <= std::min(o->data.ncomp, 3); c++)
      if (!op_has_component(o, c, who))
        return 0;
  return 1;
}

} // namespace

int cross(Object *object, Object *other)
{
  const char *who = "cross";
  if (!cross_fits(object, other, who))
    return 0;
  if (sig_intr)
    return op_interrupted(who);
  DataSet &d = object->data;
  const DataSet &e = other->data;
  const long values = chan_value_count(object);
  const bool make2 = d.ncomp < 2, make3 = d.ncomp < 3, make0 = !d.comp_data[0];
  if (!data_memory_check(double(make2 + make3 + make0) * double(values) * sizeof(float), who))
    return 0;
  OpArray new2 = make2 ? OpArray(values) : OpArray(), new3 = make3 ? OpArray(values) : OpArray(),
          new0 = make0 ? OpArray(values) : OpArray();
  if ((make2 && !new2.get()) || (make3 && !new3.get()) || (make0 && !new0.get()))
    return 0;
  // Without a third part of the other vector, the object's own third part is left out too.
  const bool deep = e.ncomp >= 3, has2 = !make2, has3 = !make3 && deep;
  const Part a[3] = {Part(d, 1), has2 ? Part(d, 2) : Part(), has3 ? Part(d, 3) : Part()};
  const Part b[3] = {Part(e, 1), Part(e, 2), deep ? Part(e, 3) : Part()};
  float *const c[3] = {d.comp_data[1], make2 ? new2.get() : d.comp_data[2],
                       make3 ? new3.get() : d.comp_data[3]};
  auto kernel = has2   ? (has3   ? cross_values<true, true, true>
                          : deep ? cross_values<true, false, true>
                                 : cross_values<true, false, false>)
                : deep ? cross_values<false, false, true>
                       : cross_values<false, false, false>;
  const int slices = chan_slice_count(values);
  std::vector<std::array<ReadRange, 3>> parts(static_cast<size_t>(slices));
  chan_run_slices(values, slices, [&](long first, long last, int slice) {
    kernel(a, b, c, first, last, parts[size_t(slice)].data());
  });
  ReadRange ranges[4];
  for (const auto &p : parts)
    for (int k = 0; k < 3; k++) {
      ranges[k + 1].min = std::min(ranges[k + 1].min, p[size_t(k)].min);
      ranges[k + 1].max = std::max(ranges[k + 1].max, p[size_t(k)].max);
      ranges[k + 1].nonfinite += p[size_t(k)].nonfinite;
    }
  if (make0)
    d.comp_data[0] = new0.release();
  if (make2)
    d.comp_data[2] = new2.release();
  if (make3)
    d.comp_data[3] = new3.release();
  d.ncomp = std::max(d.ncomp, 3);
  return deriv_finish_vector(object, 3, ranges, who);
}

int cross_menu(int other)
{
  if (other < 0 || other >= MAX_OBJECTS) {
    std::fprintf(stderr, "cross: no object [%d]; objects are numbered 0 to %d.\n", other,
                 MAX_OBJECTS - 1);
    return 0;
  }
  Object *object = chan_current_object("cross");
  if (!object)
    return 0;
  Object *with = &objs[other];
  return chan_prepare(object, "cross", CHAN_CHANGE) && chan_prepare(with, "cross", CHAN_READ) &&
         cross(object, with);
}
