// sound/sound_fixture.h -- grids and point sets built in code for the sound tests, and a
// fresh sound state.
#pragma once

#include "core/tavix.h"
#include "sound/sound.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

// Object `index` as an nx x ny x nz grid of `steps` steps with `ncomp` components; component
// c at (i, j, k) of step s is f(c, i, j, k, s) (component 0 too). The object is current, shown
// at frame 0 with time `time`.
inline Object *make_grid(int nx, int ny, int nz, int steps, int ncomp,
                         const std::function<float(int, int, int, int, int)> &f, float time = 0,
                         int index = 1)
{
  Object *o = &objs[index];
  default_object(o, 1);
  DataSet &d = o->data;
  d.nx = nx, d.ny = ny, d.nz = nz;
  d.ncomp = ncomp;
  long n = long(nx) * ny * nz;
  for (int c = 0; c <= ncomp; c++) {
    d.comp_data[c] = static_cast<float *>(mem_malloc(size_t(n * steps) * sizeof(float)));
    for (int s = 0; s < steps; s++)
      for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
          for (int i = 0; i < nx; i++)
            d.comp_data[c][s * n + i + nx * (j + ny * k)] = f(c, i, j, k, s);
  }
  o->step_count = steps;
  o->frame_time[0] = time;
  o->must_load = 0;
  o->display_on = 1;
  anim.cur_objects[0] = index;
  anim.cur_objects[1] = -1;
  return o;
}

// Object `index` holding n points at (xs[j], ys[j]) with one component: value[j].
inline Object *make_points(int n, const float *xs, const float *ys, const float *values,
                           int index = 1)
{
  Object *o = &objs[index];
  default_object(o, 1);
  DataSet &d = o->data;
  d.is_pfile = 1;
  d.ncomp = 1;
  d.node_count = n;
  auto copy = [n](const float *v) {
    float *a = static_cast<float *>(mem_malloc(size_t(n > 0 ? n : 1) * sizeof(float)));
    if (n > 0)
      std::memcpy(a, v, size_t(n) * sizeof(float));
    return a;
  };
  d.coord_x = copy(xs);
  d.coord_y = copy(ys);
  d.comp_data[0] = copy(values);
  d.comp_data[1] = copy(values);
  o->must_load = 0;
  anim.cur_objects[0] = index;
  anim.cur_objects[1] = -1;
  return o;
}

// An orthographic projection into anim.viewport.view (row-vector layout).
inline void set_ortho(float l, float r, float b, float t, float n, float f)
{
  float(&v)[4][4] = anim.viewport.view;
  for (auto &row : v)
    for (float &x : row)
      x = 0;
  v[0][0] = 2 / (r - l), v[1][1] = 2 / (t - b), v[2][2] = -2 / (f - n);
  v[3][0] = -(r + l) / (r - l), v[3][1] = -(t + b) / (t - b), v[3][2] = -(f + n) / (f - n);
  v[3][3] = 1;
}

class SoundTest : public testing::Test {
protected:
  void SetUp() override
  {
    default_scene();
    snd = SoundTables{};
    init_arrays(&snd);
    init_vars(&snd);
    snd.init_done = 1;
    snd_hooks = SoundHooks{};
    FlyMapMode = 0;
    sig_intr = 0;
  }
};
