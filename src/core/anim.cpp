// core/anim.cpp -- scene record defaults and the camera tracks.
#include "core/anim.h"

#include <algorithm>
#include <thread>

Anim anim;

namespace {

constexpr int CAMERA_TRACKS = 9;

// Track numbers 0..8 map to to x, y, z, from x, y, z, near, far, ratio, the order of the two
// default tables; any t above 7 gives cam_ratio.
MemArray<float> *camera_track(Anim *a, int t)
{
  if (t < 3)
    return &a->cam_to[t];
  if (t < 6)
    return &a->cam_from[t - 3];
  return t == 6 ? &a->cam_near : t == 7 ? &a->cam_far : &a->cam_ratio;
}

// Camera of a frame: to x, y, z, from x, y, z, near, far, ratio.
constexpr float FIRST_FRAME_CAMERA[CAMERA_TRACKS] = {0, 0, 0, 0, 0, 7, 0.05f, 20, 1};
// Only near and far differ from the first frame: added frames get 0.01 to 1000 instead of 0.05 to
// 20.
constexpr float LATER_FRAME_CAMERA[CAMERA_TRACKS] = {0, 0, 0, 0, 0, 7, 0.01f, 1000, 1};

void default_lights(Anim *a)
{
  static const float positions[4][4] = {
      {-5, 5, 5, 0}, {5, 5, 5, 0}, {0.01f, -0.01f, 5, 0}, {0, 5, 0, 0}};
  // Lights 0..3 get white colour and the table positions (w 0, so at infinity), lights 4..7 stay
  // zeroed, and only light 0 is on.
  for (int k = 0; k < MAX_LIGHTS; k++) {
    Light &l = a->lights[k];
    l = Light{};
    if (k < 4) {
      std::fill(l.colour, l.colour + 3, 1.0f);
      std::copy(positions[k], positions[k] + 4, l.position);
    }
    l.on = k == 0;
  }
  a->lights_on = 1;
}

void default_materials(Anim *a)
{
  // Property tokens stored as floats: EMISSION 1, AMBIENT 2, DIFFUSE 3, SPECULAR 4,
  // SHININESS 5, ALPHA 7, LMNULL 0.
  static const float gl[21] = {1,    0, 0,    0,    2,    0.2f, 0.2f, 0.2f, 3, 0.8f, 0.8f,
                               0.8f, 4, 0.8f, 0.8f, 0.8f, 5,    50,   7,    1, 0};
  static const float dm[11] = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 50, 1};
  std::copy(gl, gl + 21, a->gl_material);
  std::copy(dm, dm + 11, a->default_material);
}

} // namespace

void alloc_camera(Anim *a, int count, int old_count)
{
  count = std::max(count, 0);
  // Build all nine tracks first so that a failed allocation leaves the old ones whole.
  MemArray<float> fresh[CAMERA_TRACKS];
  for (int t = 0; t < CAMERA_TRACKS; t++) {
    // With count 0 nothing is allocated and every track ends up empty; a failed resize returns
    // before any track is replaced.
    if (count > 0 && !fresh[t].resize(count))
      return;
    const MemArray<float> &old = *camera_track(a, t);
    // keep is also bounded by the old track's real size. Example: old size 3, old_count 5, count 4
    // keeps entries 0..2 and gives entry 3 the later-frame default.
    int keep = std::min({std::max(old_count, 0), old.size(), count});
    for (int f = 0; f < count; f++)
      fresh[t][f] = f < keep ? old[f] : LATER_FRAME_CAMERA[t];
  }
  for (int t = 0; t < CAMERA_TRACKS; t++)
    *camera_track(a, t) = std::move(fresh[t]);
}

void default_anim(Anim *a)
{
  std::fill(a->cur_objects, a->cur_objects + CUR_OBJECTS_SIZE, -1);
  a->cur_objects[0] = 1;
  std::fill(a->cur_frames, a->cur_frames + CUR_FRAMES_SIZE, -1);
  a->cur_frames[0] = 0;
  a->video_flags = a->video_frame = a->video_increment = 0;
  a->frame_count = 1;
  a->clear_screen = 1;
  a->has_texture = a->has_dials = 0;
  default_lights(a);
  default_materials(a);
  a->perspective = 1;
  for (int t = 0; t < CAMERA_TRACKS; t++)
    camera_track(a, t)->reset();
  // After the reset the tracks are empty, so frame 0 first gets the later-frame camera, which the
  // loop below replaces with the first frame's; a failed allocation leaves them empty, and the
  // loop skips them.
  alloc_camera(a, 1, 0);
  for (int t = 0; t < CAMERA_TRACKS; t++)
    if (!camera_track(a, t)->empty())
      (*camera_track(a, t))[0] = FIRST_FRAME_CAMERA[t];
  a->angle_inc = 0.01f;
  a->step_inc = 0.05f;
  a->twist = 0.0f;
  a->stereoeyepos = 0.2f;
  a->stereoeyedist = 6.0f;
  // hardware_concurrency returns 0 when it cannot tell, so at least one processor is kept.
  a->nprocs = std::max(1, int(std::thread::hardware_concurrency()));
  a->ilevel = 0;
  a->saved_origin_x = a->saved_origin_y = a->saved_width = a->saved_height = 0;
  a->window_id = 0;
  a->viewport = UtlViewport{};
  for (int i = 0; i < 4; i++)
    a->viewport.view[i][i] = 1.0f;
}
