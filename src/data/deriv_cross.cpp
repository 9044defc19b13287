// The cross product of two objects' vectors, and the program menu command that asks for it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/deriv.h"
#include "data/filter_util.h"

namespace {

// Physical values of one component, or 0 for a part that counts as absent.
struct Part {
  const float *v = nullptr;
  double lo = 0, width = 0;
  Part() = default;
  Part(const DataSet &d, int c)
      : v(d.comp_data[c]), lo(d.comp_min[c]), width(double(d.comp_max[c]) - d.comp_min[c])
  {
  }
  double operator[](long i) const { return v ? lo + double(v[i]) * width : 0.0; }
};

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
  const bool deep = e.ncomp >= 3;
  const Part a1(d, 1), a2 = make2 ? Part() : Part(d, 2), a3 = make3 || !deep ? Part() : Part(d, 3);
  const Part b1(e, 1), b2(e, 2), b3 = deep ? Part(e, 3) : Part();
  float *c0 = make0 ? new0.get() : d.comp_data[0], *c1 = d.comp_data[1];
  float *c2 = make2 ? new2.get() : d.comp_data[2], *c3 = make3 ? new3.get() : d.comp_data[3];
  // Each index is read whole before it is written: other may be object itself, or share its
  // arrays.
  chan_for_slices(values, [&](long first, long last) {
    for (long i = first; i < last; i++) {
      const double x1 = a1[i], x2 = a2[i], x3 = a3[i], y1 = b1[i], y2 = b2[i], y3 = b3[i];
      const double r1 = x2 * y3 - y2 * x3, r2 = y1 * x3 - x1 * y3, r3 = x1 * y2 - y1 * x2;
      c1[i] = float(r1);
      c2[i] = float(r2);
      c3[i] = float(r3);
      c0[i] = float(std::sqrt(r1 * r1 + r2 * r2 + r3 * r3));
    }
  });
  if (make0)
    d.comp_data[0] = new0.release();
  if (make2)
    d.comp_data[2] = new2.release();
  if (make3)
    d.comp_data[3] = new3.release();
  d.ncomp = std::max(d.ncomp, 3);
  const int comps[] = {0, 1, 2, 3};
  return op_finish(object, comps, 4, who);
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
