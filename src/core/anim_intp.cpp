// core/anim_intp.cpp -- filling the frames between key frames: every transformation track of
// the current objects and the camera, straight lines between consecutive keys or one cubic
// spline over all keys (core/spline.h); times always straight.
#include "core/scene.h"

#include "core/tavix.h"

namespace {

// Every per-frame track an interpolation of the given object fills with the spline or the
// straight lines; the time track is handled apart (always straight lines).
std::vector<float *> shape_tracks(Object *o)
{
  std::vector<float *> t;
  for (int a = 0; a < 3; a++) {
    t.push_back(o->frame_rot[a].data());
    t.push_back(o->frame_trans[a].data());
    t.push_back(o->frame_scale[a].data());
  }
  return t;
}

std::vector<float *> camera_tracks()
{
  std::vector<float *> t;
  for (int a = 0; a < 3; a++) {
    t.push_back(anim.cam_to[a].data());
    t.push_back(anim.cam_from[a].data());
  }
  t.push_back(anim.cam_near.data());
  t.push_back(anim.cam_far.data());
  t.push_back(anim.cam_ratio.data());
  return t;
}

void lin_between_keys(float *track, const int *keys, int n)
{
  for (int k = 0; k + 1 < n; k++)
    lin_intp(track, keys[k], keys[k + 1]);
}

} // namespace

int gra_interpolate(int degree, const int *keys, int n, const char **why)
{
  const char *dummy;
  if (!why)
    why = &dummy;
  if (n < 2) {
    *why = "at least two key frames are needed";
    return 0;
  }
  for (int j = 0; j < n; j++) {
    if (keys[j] < 0 || keys[j] >= anim.frame_count) {
      *why = "a key frame lies beyond the last frame";
      return 0;
    }
    if (j > 0 && keys[j] <= keys[j - 1]) {
      *why = "key frames must be given in increasing order";
      return 0;
    }
  }
  GraSpline spline;
  if (degree > 1 && !gra_spline_prepare(&spline, keys, n)) {
    *why = "the spline cannot be solved";
    return 0;
  }
  auto fill = [&](float *track) {
    if (degree > 1)
      gra_spline_apply(spline, track);
    else
      lin_between_keys(track, keys, n);
  };
  for (Object *o : current_objects()) {
    object_use(o, anim.frame_count);
    if (o->frame_count < anim.frame_count)
      continue; // the tracks could not be made long enough
    for (float *t : shape_tracks(o))
      fill(t);
    lin_between_keys(o->frame_time.data(), keys, n);
    o->changed = 1;
  }
  if (anim.cam_ratio.size() >= anim.frame_count)
    for (float *t : camera_tracks())
      fill(t);
  GlobalRedrawFlag = 1;
  return 1;
}
