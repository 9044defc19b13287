// core/anim_tracks.cpp -- the current object and frame lists, parent links, and the edits
// of the per-frame tracks: transformations, times and copies of whole frames.
#include "core/scene.h"

#include "core/tavix.h"

#include <algorithm>

namespace {

// obj's tracks made as long as the scene; false when they could not be.
bool sized(Object *obj)
{
  // object_use either resizes an object's existing tracks or, for an object with no frames yet,
  // resets it to defaults with that many frames.
  object_use(obj, anim.frame_count);
  // alloc_object returns early when an allocation fails and leaves frame_count as it was. A count
  // below the scene's therefore means some scene frame cannot be indexed in these tracks.
  return obj->frame_count >= anim.frame_count;
}

// Any kind other than rotate or translate selects the scale track. The axis is used as an index
// without a check, so callers pass 0..2.
MemArray<float> *transform_track(Object *obj, GraTransformKind kind, int axis)
{
  switch (kind) {
  case GRA_ROTATE:
    return &obj->frame_rot[axis];
  case GRA_TRANSLATE:
    return &obj->frame_trans[axis];
  default:
    return &obj->frame_scale[axis];
  }
}

} // namespace

std::vector<int> gra_current_frames()
{
  std::vector<int> frames;
  // Reads cur_frames up to its -1 terminator and drops entries outside 0..frame_count-1. For
  // example, {2, 9, -1} with 5 frames gives {2}.
  for (int i = 0; i < CUR_FRAMES_SIZE && anim.cur_frames[i] != -1; i++)
    if (anim.cur_frames[i] >= 0 && anim.cur_frames[i] < anim.frame_count)
      frames.push_back(anim.cur_frames[i]);
  return frames;
}

// Stores the given object indices in order, skipping any outside 0..MAX_OBJECTS-1. Each kept
// object gets tracks as long as the scene.
void gra_select_objects(const std::vector<int> &indices)
{
  int n = 0;
  for (int i : indices) {
    if (i < 0 || i >= MAX_OBJECTS)
      continue;
    // At most CUR_OBJECTS_SIZE - 1 indices are kept, so at least one -1 terminator always remains
    // for readers such as current_objects.
    if (n >= CUR_OBJECTS_SIZE - 1)
      break;
    anim.cur_objects[n++] = i;
    object_use(&objs[i], anim.frame_count);
  }
  std::fill(anim.cur_objects + n, anim.cur_objects + CUR_OBJECTS_SIZE, -1);
}

// Negative frames are dropped, but frames past the end grow the scene. For example, {3, 7} makes
// the scene 8 frames long; an empty list gives scene_grow_frames(0), which changes nothing.
void gra_select_frames(const std::vector<int> &indices)
{
  int n = 0, largest = -1;
  for (int f : indices) {
    if (f < 0)
      continue;
    if (n >= CUR_FRAMES_SIZE - 1)
      break;
    anim.cur_frames[n++] = f;
    largest = std::max(largest, f);
  }
  std::fill(anim.cur_frames + n, anim.cur_frames + CUR_FRAMES_SIZE, -1);
  scene_grow_frames(largest + 1);
  // scene_grow_frames resizes displayed objects only when the scene grows. This loop also brings
  // any displayed object whose count differs back to the scene's length, and marks every object
  // changed.
  for (Object &o : objs) {
    if (o.display_on && o.frame_count != anim.frame_count)
      alloc_object(&o, anim.frame_count);
    o.changed = 1;
  }
}

// Walks parent links upward from parent and returns 1 when child is met, that is when linking
// child under parent would close a loop. A negative or out-of-range link, such as -1 on a root,
// ends the walk.
int gra_parent_cycle(int child, int parent)
{
  // At most one step per object: a chain longer than that already loops elsewhere.
  for (int p = parent, steps = 0; p >= 0 && p < MAX_OBJECTS && steps <= MAX_OBJECTS;
       p = objs[p].parent, steps++)
    if (p == child)
      return 1;
  return 0;
}

// Frames are used as track indices without a range check, so they must lie below the scene's frame
// count, as gra_current_frames ensures.
void gra_edit_transform(Object *obj, const std::vector<int> &frames, const GraTransformEdit &e)
{
  if (!sized(obj))
    return;
  for (int f : frames) {
    for (int a = 0; a < 3; a++) {
      if (e.axis >= 0 && a != e.axis)
        continue;
      // With axis 1, value[0] = 5 and relative set, a slot holding 2 becomes 7; the other axes are
      // left alone. With axis -1, each axis takes its own value[a].
      float v = float(e.axis >= 0 ? e.value[0] : e.value[a]);
      float &slot = (*transform_track(obj, e.kind, a))[f];
      slot = e.relative ? slot + v : v;
    }
  }
}

void gra_set_time(Object *obj, const std::vector<int> &frames, int timestep)
{
  if (!sized(obj))
    return;
  // The time is clamped into 0..step_count-1, so with step_count 4 a timestep of 9 stores 3. A
  // step_count of 0 or less makes every time 0.
  int last = std::max(obj->step_count - 1, 0);
  for (int f : frames)
    obj->frame_time[f] = float(std::clamp(timestep, 0, last));
  obj->changed = 1;
}

void gra_copy_object_frame(Object *obj, int from, int to)
{
  // Both frames must lie within the object's tracks; otherwise nothing is copied.
  if (!sized(obj) || from < 0 || to < 0 || from >= obj->frame_count || to >= obj->frame_count)
    return;
  obj->frame_time[to] = obj->frame_time[from];
  for (int a = 0; a < 3; a++) {
    obj->frame_rot[a][to] = obj->frame_rot[a][from];
    obj->frame_scale[a][to] = obj->frame_scale[a][from];
    obj->frame_trans[a][to] = obj->frame_trans[a][from];
  }
  obj->changed = 1;
}

void gra_copy_camera_frame(int from, int to)
{
  // The length of the cam_ratio track is taken as the length of every camera track.
  int n = anim.cam_ratio.size();
  if (from < 0 || to < 0 || from >= n || to >= n)
    return;
  for (int a = 0; a < 3; a++) {
    anim.cam_from[a][to] = anim.cam_from[a][from];
    anim.cam_to[a][to] = anim.cam_to[a][from];
  }
  anim.cam_ratio[to] = anim.cam_ratio[from];
  anim.cam_near[to] = anim.cam_near[from];
  anim.cam_far[to] = anim.cam_far[from];
}
