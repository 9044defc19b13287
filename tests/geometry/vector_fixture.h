// geometry/vector_fixture.h -- vector data built in code: components given in real units per
// grid point and time step, stored normalised as the loader stores them, on regular grids or
// on curvilinear grids with coordinates given per point.
#pragma once

#include "geometry/vectors.h"
#include "geometry_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using Vec3 = std::array<float, 3>;
using VecFn = std::function<Vec3(float x, float y, float z, int step)>;
using PointFn = std::function<Vec3(int i, int j, int k)>;

// Object 1 of a fresh scene with ncomp (2 or 3) components of field(x, y, z, step), sampled at
// the points' box coordinates: the grid indices, or coords(i, j, k) for a curvilinear grid.
// Component 0 is the magnitude; every component is normalised to its range.
inline Object *vector_object(int nx, int ny, int nz, int ncomp, const VecFn &field, int steps = 1,
                             const PointFn &coords = nullptr, int dtype = DTYPE_PARTICLES)
{
  default_scene();
  Object *o = &objs[1];
  load_grid(
      o, nx, ny, nz, [](int, int, int) { return 0.0f; }, dtype);
  DataSet &d = o->data;
  long n = long(nx) * ny * nz;
  for (int c = 0; c <= 1; c++)
    mem_free(d.comp_data[c]);
  d.ncomp = ncomp;
  o->step_count = steps;
  std::vector<Vec3> pos(static_cast<size_t>(n));
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++)
        pos[size_t((long(k) * ny + j) * nx + i)] =
            coords ? coords(i, j, k) : Vec3{float(i), float(j), float(k)};
  std::vector<std::vector<float>> real(size_t(ncomp + 1), std::vector<float>(size_t(n * steps)));
  for (int s = 0; s < steps; s++)
    for (long p = 0; p < n; p++) {
      Vec3 v = field(pos[size_t(p)][0], pos[size_t(p)][1], pos[size_t(p)][2], s);
      float m2 = 0;
      for (int c = 1; c <= ncomp; c++) {
        real[size_t(c)][size_t(s * n + p)] = v[size_t(c - 1)];
        m2 += v[size_t(c - 1)] * v[size_t(c - 1)];
      }
      real[0][size_t(s * n + p)] = std::sqrt(m2);
    }
  for (int c = 0; c <= ncomp; c++) {
    auto [lo, hi] = std::minmax_element(real[size_t(c)].begin(), real[size_t(c)].end());
    d.comp_min[c] = *lo, d.comp_max[c] = *hi;
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * steps * long(sizeof(float))));
    float span = *hi - *lo;
    for (long p = 0; p < n * steps; p++)
      d.comp_data[c][p] = span != 0 ? (real[size_t(c)][size_t(p)] - *lo) / span : 0.0f;
  }
  float lo[3] = {0, 0, 0}, hi[3] = {float(nx - 1), float(ny - 1), float(nz - 1)};
  if (coords) {
    float *arrays[3];
    for (int a = 0; a < 3; a++) {
      lo[a] = hi[a] = pos[0][size_t(a)];
      for (const Vec3 &p : pos)
        lo[a] = std::min(lo[a], p[size_t(a)]), hi[a] = std::max(hi[a], p[size_t(a)]);
      arrays[a] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
      for (long p = 0; p < n; p++) // stored centred and doubled, as the loader keeps them
        arrays[a][p] = 2 * (pos[size_t(p)][size_t(a)] - 0.5f * (lo[a] + hi[a]));
    }
    d.coord_x = arrays[0], d.coord_y = arrays[1], d.coord_z = arrays[2];
  }
  d.x_min = lo[0], d.x_max = hi[0], d.y_min = lo[1], d.y_max = hi[1];
  d.z_min = lo[2], d.z_max = hi[2];
  o->cur_data = d;
  return o;
}

// Gives obj the particles at the positions, as a particle file would.
inline void set_particles(Object *obj, const std::vector<Vec3> &at)
{
  ParticleParams &p = obj->particles;
  for (std::vector<float> *v :
       {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    v->clear();
  p.cell.assign(at.size(), -1);
  for (const Vec3 &a : at) {
    p.x.push_back(a[0]), p.y.push_back(a[1]), p.z.push_back(a[2]);
    p.prev_x.push_back(a[0]), p.prev_y.push_back(a[1]), p.prev_z.push_back(a[2]);
    p.value.push_back(0), p.prev_value.push_back(0);
  }
  p.count = int(at.size());
}

inline Vec3 particle_at(const Object *obj, int k)
{
  const ParticleParams &p = obj->particles;
  return {p.x[size_t(k)], p.y[size_t(k)], p.z[size_t(k)]};
}

// Requests and runs `requests` advances starting at data time `time`.
inline void advance(Object *obj, int requests, float time = 0)
{
  for (int r = 0; r < requests; r++) {
    obj->particles.integrate = 1;
    gen_particles_advance(obj, time + float(r) * obj->particles.dt);
  }
}
