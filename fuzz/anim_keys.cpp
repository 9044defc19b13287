// fuzz/anim_keys.cpp -- the first byte picks the degree, every further pair of bytes is one
// key frame and the value set on it; the keys go to the interpolation of a 64-frame scene as
// given (in any order, repeated, beyond the last frame). An accepted list must keep the key
// values and leave only numbers; a refused one must change nothing.
#include "core/scene.h"
#include "core/tavix.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

constexpr int FRAMES = 64;

void check(bool ok)
{
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    ready = true;
    default_scene();
    scene_grow_frames(FRAMES);
    gra_select_objects({1});
  }
  if (size < 1)
    return 0;
  int degree = 1 + data[0] % 3;
  std::vector<int> keys;
  Object *o = &objs[1];
  for (int f = 0; f < FRAMES; f++)
    o->frame_rot[0][f] = 0;
  for (size_t i = 1; i + 1 < size && keys.size() < 99; i += 2) {
    int key = data[i] % 80; // some beyond the last frame
    keys.push_back(key);
    if (key < FRAMES)
      o->frame_rot[0][key] = float(data[i + 1]) - 128;
  }
  std::vector<float> before(o->frame_rot[0].begin(), o->frame_rot[0].end());
  const char *why = nullptr;
  if (gra_interpolate(degree, keys.data(), int(keys.size()), &why)) {
    for (int k : keys)
      check(o->frame_rot[0][k] == before[size_t(k)]);
    for (int f = 0; f < FRAMES; f++)
      check(std::isfinite(o->frame_rot[0][f]));
  } else {
    check(why != nullptr);
    for (int f = 0; f < FRAMES; f++)
      check(o->frame_rot[0][f] == before[size_t(f)]);
  }
  return 0;
}
