// Copying components between objects (ccopy) and sharing one object's data with another
// (link).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/data.h"

namespace {

struct MemFree {
  void operator()(float *p) const { mem_free(p); }
};
using FloatBlock = std::unique_ptr<float, MemFree>;

// A fresh copy of n values, copied in slices (a plain block copy per slice).
FloatBlock copy_values(const float *from, long n)
{
  FloatBlock to(static_cast<float *>(mem_malloc(n * long(sizeof(float)))));
  if (to)
    chan_for_slices(n, [&](long first, long last) {
      std::memcpy(to.get() + first, from + first, size_t(last - first) * sizeof(float));
    });
  return to;
}

// No geometry at all: no grid points, no mesh nodes, no polygon vertices.
bool has_no_geometry(const Object *obj)
{
  const DataSet &d = obj->data;
  return long(d.nx) * d.ny * d.nz == 0 && d.node_count == 0 && obj->polys.vertex_count == 0;
}

} // namespace

int chan_copy(Object *src, Object *dst, int from, int to, int count)
{
  const DataSet &s = src->data;
  if (src->step_count <= 0)
    return 1;
  if (s.ncomp < 1 || from < 0 || from > s.ncomp || !s.comp_data[from]) {
    std::fprintf(stderr, "CCOPY: no such channel [%d]\n", from);
    return 0;
  }
  bool take_geometry = has_no_geometry(dst);
  bool no_components = take_geometry || dst->data.ncomp < 1;
  if (!take_geometry && chan_point_count(dst) != chan_point_count(src)) {
    std::fprintf(stderr, "CCOPY: geometries differ, can't do.\n");
    return 0;
  }
  if (!no_components && dst->step_count != src->step_count) {
    std::fprintf(stderr, "CCOPY: time steps differ, can't do.\n");
    return 0;
  }

  // Slots: an object without components is filled from slot 1; otherwise a slot beyond the
  // next free one becomes the next free one.
  int start = no_components ? 1 : to > dst->data.ncomp && to != 1 ? dst->data.ncomp + 1 : to;
  int copies = std::min(count, s.ncomp - from + 1);
  if (start + copies - 1 >= MAX_SLOTS) {
    copies = MAX_SLOTS - start;
    std::fprintf(stderr, "CCOPY: no slot past %d, %d component%s copied.\n", MAX_SLOTS - 1,
                 std::max(copies, 0), copies == 1 ? "" : "s");
    if (copies < 1)
      return 0;
  }

  // Every copy is made before the destination changes: a slot may be one of the sources.
  long n = chan_value_count(src);
  std::vector<FloatBlock> blocks;
  std::vector<float> mins, maxs;
  for (int k = 0; k < copies; k++) {
    int c = from + k;
    if (!s.comp_data[c]) {
      std::fprintf(stderr, "CCOPY: no such channel [%d]\n", c);
      return 0;
    }
    blocks.push_back(copy_values(s.comp_data[c], n));
    if (!blocks.back())
      return 0;
    mins.push_back(s.comp_min[c]);
    maxs.push_back(s.comp_max[c]);
  }

  if (take_geometry)
    obj_copy_geometry(src, dst);
  DataSet &d = dst->data;
  if (no_components && d.comp_data[0]) { // a magnitude of no components is made anew
    mem_free(d.comp_data[0]);
    d.comp_data[0] = nullptr;
  }
  dst->step_count = src->step_count;
  for (int k = 0; k < copies; k++) {
    int slot = start + k;
    if (d.comp_data[slot])
      mem_free(d.comp_data[slot]);
    d.comp_data[slot] = blocks[size_t(k)].release();
    d.comp_min[slot] = mins[size_t(k)];
    d.comp_max[slot] = maxs[size_t(k)];
    d.ncomp = std::max(d.ncomp, slot);
  }
  if (no_components)
    chan_make_magnitude(dst, "CCOPY");
  alloc_object(dst, anim.frame_count);
  dst->display_on = 1;
  dst->must_load = 0; // a reload would read the file over the copies
  chan_done(dst);
  return 1;
}

int fun_cmd_link_doit(int object, int source)
{
  if (object < 0 || object >= MAX_OBJECTS || source < 0 || source >= MAX_OBJECTS)
    return 0;
  Object *target = &objs[object];
  int owner = source;
  for (int hops = 0; hops < MAX_OBJECTS && objs[owner].data.linked > 0; hops++)
    owner = objs[owner].data.linked;
  if (source == object || owner == object) {
    std::fprintf(stderr, "LINK: can't link object [%d] to itself.\n", object);
    return 0;
  }
  Object *src = &objs[owner];
  if (owner == 0 || !chan_holds_data(src)) {
    // Nothing to share (the owner was emptied, or the link is to object 0): the target lets
    // go of what it held.
    free_data(&target->data);
    target->cur_data = target->data;
    target->changed = 1;
    read_relink_all(object); // whatever shared target's own arrays lets go too
    return 0;
  }

  object_use(target, anim.frame_count);
  free_data(&target->data); // only the link when target borrowed its arrays
  target->data = src->data;
  if (src->data.is_pfile)
    obj_copy_polys(src, target);
  alloc_object(target, anim.frame_count);
  target->display_on = 1;
  target->changed = 1;
  target->must_load = 0;
  target->data.linked = owner;
  target->step_count = src->step_count;
  target->cur_data = target->data;
  // Objects that shared target's own arrays follow it to the new owner.
  for (int i = 0; i < MAX_OBJECTS; i++)
    if (i != object && objs[i].data.linked == object)
      fun_cmd_link_doit(i, owner);
  return 1;
}
