// The component layer: counts, physical values, renormalisation, the magnitude, and readying
// and finishing an object for a data operation.
#include "data/chan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/tavix.h"
#include "data/chan_slices.h"
#include "data/data.h"
#include "data/read_scale.h"

long chan_point_count(const Object *obj)
{
  // The sizes multiply in long: a 2000 x 2000 x 600 grid, for example, gives 2.4e9 points, more
  // than an int holds.
  const DataSet &d = obj->data;
  if (!d.is_pfile)
    return long(d.nx) * long(d.ny) * long(d.nz);
  // Element meshes count their nodes; polygon data without elements fall through to the vertex
  // count.
  if (d.element_count > 0)
    return d.node_count;
  return obj->polys.vertex_count;
}

long chan_value_count(const Object *obj)
{
  // A negative step count is taken as 0, so such an object reports no values.
  return chan_point_count(obj) * std::max(obj->step_count, 0);
}

int chan_holds_data(const Object *obj)
{
  const DataSet &d = obj->data;
  if (chan_point_count(obj) < 1)
    return 0;
  // Slot 0, the magnitude, counts as data too. The loop stops at MAX_SLOTS even when ncomp says
  // more.
  for (int c = 0; c <= d.ncomp && c < MAX_SLOTS; c++)
    if (d.comp_data[c])
      return 1;
  return 0;
}

void chan_make_physical(Object *obj, int c)
{
  DataSet &d = obj->data;
  float *v = d.comp_data[c];
  // lo and width are taken once, in double. Example: with comp_min -2 and comp_max 6, a stored
  // 0.25 becomes -2 + 0.25 * 8 = 0.
  const double lo = d.comp_min[c], width = double(d.comp_max[c]) - double(d.comp_min[c]);
  chan_for_slices(chan_value_count(obj), [&](long first, long last) {
    for (long i = first; i < last; i++)
      v[i] = float(lo + double(v[i]) * width);
  });
}

ChanRange chan_scan_range(const float *v, long n)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both ends start as NaN, so a scan that finds no finite value returns NaN, and
  // chan_settle_range reads that as "keep the old range".
  ChanRange r{nan, nan, 0};
  r.nonfinite = utl_minmax_silent(v, n, &r.min, &r.max);
  return r;
}

ReadMapping chan_settle_range(Object *obj, int c, int mode, const ChanRange &found)
{
  DataSet &d = obj->data;
  if (d.fscale_auto[c] || mode == CHAN_RANGE_ALWAYS) {
    // This line is printed even when found has NaN ends, that is, when no value was finite.
    std::fprintf(stderr, "min & max %g %g\n", double(found.min), double(found.max)); // as utl_minmax
    if (!std::isnan(found.min)) // with no finite value the old range stays
      d.comp_min[c] = found.min, d.comp_max[c] = found.max;
  }
  // The mapping comes from the range now in force, whether newly found or the fixed one.
  return read_scale_mapping(d.comp_min[c], d.comp_max[c]);
}

void chan_report_nonfinite(const char *who, long nonfinite)
{
  if (nonfinite > 0)
    std::fprintf(stderr, "%s: %ld %s not finite, left out of the range.\n", who, nonfinite,
                 nonfinite == 1 ? "value is" : "values are");
}

long chan_renormalise(Object *obj, int c, const char *who, int mode, const ChanRange *found)
{
  DataSet &d = obj->data;
  float *v = d.comp_data[c];
  long n = chan_value_count(obj);
  if (!v || n < 1)
    return 0;
  // With a fixed range the data are still scanned, but only to count the non-finite values for the
  // report. The min and max of that scan are dropped.
  ChanRange range;
  if (found)
    range = *found;
  else if (d.fscale_auto[c] || mode == CHAN_RANGE_ALWAYS)
    range = chan_scan_range(v, n);
  else
    range = {d.comp_min[c], d.comp_max[c], chan_scan_range(v, n).nonfinite};
  chan_settle_range(obj, c, mode, range);
  // Scaling runs against the settled comp_min and comp_max. With a fixed range, values outside it
  // land outside 0..1.
  read_scale_values(v, n, d.comp_min[c], d.comp_max[c]);
  chan_report_nonfinite(who, range.nonfinite);
  return range.nonfinite;
}

int chan_make_magnitude(Object *obj, const char *who)
{
  DataSet &d = obj->data;
  long n = chan_value_count(obj);
  if (n < 1 || d.ncomp < 1)
    return 0;
  int parts;
  // Examples: a grid with ny 1 gives 1 part; ny 64, nz 1 and ncomp 3 give 2; polygon data with
  // ncomp 5 give 3.
  if (d.is_pfile)
    parts = std::min(d.ncomp, 3);
  else if (d.ny < 2 || d.ncomp < 2)
    parts = 1;
  else
    parts = d.nz > 1 && d.ncomp > 2 ? 3 : 2;
  // The new array is filled before comp_data[0] is freed, so a failed allocation leaves the old
  // magnitude in place.
  auto *mag = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  if (!mag)
    return 0;
  chan_for_slices(n, [&](long first, long last) {
    for (long i = first; i < last; i++) {
      double sum = 0.0;
      for (int c = 1; c <= parts; c++) {
        double x = chan_physical(d, c, d.comp_data[c][i]);
        sum += x * x;
      }
      // With one part the magnitude is |c1|; the sum of squares is used only for two or three
      // parts.
      mag[i] =
          float(parts == 1 ? std::fabs(chan_physical(d, 1, d.comp_data[1][i])) : std::sqrt(sum));
    }
  });
  if (d.comp_data[0])
    mem_free(d.comp_data[0]);
  d.comp_data[0] = mag;
  // mag holds physical values, so it is ranged and normalised like any changed component,
  // following fscale_auto[0].
  chan_renormalise(obj, 0, who);
  return 1;
}

int chan_object_index(const Object *obj)
{
  // The pointer difference gives the slot in objs. Anything outside the array, such as the scratch
  // object, gives -1.
  long i = obj - objs;
  return i >= 0 && i < MAX_OBJECTS ? int(i) : -1;
}

Object *chan_owner(Object *obj)
{
  int owner = obj->data.linked;
  // linked 0 means not linked; an index out of range is treated as not linked too.
  return owner > 0 && owner < MAX_OBJECTS ? &objs[owner] : obj;
}

Object *chan_current_object(const char *who)
{
  int first = anim.cur_objects[0];
  if (first < 0 || first >= MAX_OBJECTS) {
    std::fprintf(stderr, "%s: no current object.\n", who);
    return nullptr;
  }
  return &objs[first];
}

Object *chan_use_object(int index)
{
  Object *obj = &objs[std::clamp(index, 0, MAX_OBJECTS - 1)];
  object_use(obj, anim.frame_count);
  return obj;
}

int chan_prepare(Object *obj, const char *who, int mode)
{
  // A linked object reads its owner's arrays: the owner is the one to bring up to date (its
  // reload links obj again).
  Object *owner = chan_owner(obj);
  // An owner with no file name is not reloaded. A failed load ends the operation; the loader
  // prints its own message.
  if (owner->must_load && owner->file_name[0] && !load_object_files(owner))
    return 0;
  const DataSet &d = obj->data;
  int index = chan_object_index(obj);
  if (d.file_kind == 1 && !d.is_pfile) {
    std::fprintf(stderr, "%s: object [%d] holds a byte grid, can't do.\n", who, index);
    return 0;
  }
  // A linked object is refused only for CHAN_CHANGE; reading its shared values is allowed.
  if (mode == CHAN_CHANGE && d.linked) {
    std::fprintf(stderr, "%s: object [%d] shares the data of object [%d], can't change them.\n",
                 who, index, d.linked);
    return 0;
  }
  return 1;
}

void chan_done(Object *obj)
{
  obj->changed = 1;
  // The working copy takes the whole data-set head, so it points at any arrays the operation
  // replaced.
  obj->cur_data = obj->data;
  int index = chan_object_index(obj);
  // Object 0 and the scratch object (-1) are not re-linked.
  if (index > 0)
    read_relink_all(index);
}
