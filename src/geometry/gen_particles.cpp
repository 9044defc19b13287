// geometry/gen_particles.cpp -- massless particles: the Runge-Kutta step, the advance of every
// particle over one interval with step doubling, and the positions and trace segments the
// render pass draws.
#include "geometry/geometry.h"
#include "geometry/vectors.h"

#include "core/tavix.h"
#include "data/chan_slices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Steps below this are taken as they are: the field cannot be followed more finely.
constexpr float STEP_FLOOR = 1e-6f;
// Below this many particles per extra thread, threads cost more than they save.
constexpr int PARTICLES_PER_THREAD = 64;

// One fourth-order Runge-Kutta update of coordinate p along one axis, the other coordinates
// fixed; at(t, p) samples the axis's component.
template <class F> float rk4(F at, float t, float h, float p)
{
  float h2 = 0.5f * h;
  float k1 = at(t, p);
  float k2 = at(t + h2, p + h2 * k1);
  float k3 = at(t + h2, p + h2 * k2);
  float k4 = at(t + h, p + h * k3);
  return p + h * (k1 / 6 + k2 / 3 + k3 / 3 + k4 / 6);
}

float normalised(const VectField &f, int c, float v)
{
  if (c < 0 || c > f.ncomp)
    return 0;
  float lo = f.cmin[c], span = f.cmax[c] - f.cmin[c];
  float n = span != 0 ? (v - lo) / span : f.cmax[c] != 0 ? v / f.cmax[c] : v;
  return std::isfinite(n) ? n : 0.0f;
}

bool inside(const VectField &f, int dims, float x, float y, float z)
{
  return dims == 3 ? vect_in_box(f, x, y, z) : vect_in_box_2D(f, x, y);
}

struct Advance {
  const VectField *f;
  int dims, colour;
  float time, dt, tol;
};

// Field values one Runge-Kutta step interpolates: four per axis.
constexpr int PROBES_PER_STEP = 4 * 3;

// Advances particle k over the interval. Returns 1 when it moved, 2 when its step fell below
// the floor (it keeps the position reached), 0 when it stays where it is. Adds the field
// values it interpolated to *probes.
int advance_one(const Advance &a, int k, float *px, float *py, float *pz, float *value,
                long *probes)
{
  const VectField &f = *a.f;
  float x = *px, y = *py, z = *pz;
  if (!inside(f, a.dims, x, y, z) || (f.cell && f.cell[k] == -2))
    return 0;
  int result = 0;
  float elapsed = 0, dummy = 0;
  while (elapsed < a.dt - a.tol) {
    float h = a.dt - elapsed, t = a.time + elapsed;
    bool floor = false;
    for (;;) {
      float x1 = x, y1 = y, z1 = z, x2 = x, y2 = y, z2 = z;
      if (a.dims == 3) {
        eval_3D(f, k, x1, y1, z1, t, h, -1, dummy);
        eval_3D(f, k, x2, y2, z2, t, 0.5f * h, -1, dummy);
        eval_3D(f, k, x2, y2, z2, t + 0.5f * h, 0.5f * h, -1, dummy);
      } else {
        eval_2D(f, k, x1, y1, t, h, -1, dummy);
        eval_2D(f, k, x2, y2, t, 0.5f * h, -1, dummy);
        eval_2D(f, k, x2, y2, t + 0.5f * h, 0.5f * h, -1, dummy);
      }
      *probes += 3 * (a.dims == 3 ? PROBES_PER_STEP : PROBES_PER_STEP * 2 / 3);
      bool finite = std::isfinite(x2) && std::isfinite(y2) && std::isfinite(z2);
      if (std::fabs(x1 - x2) < a.tol && std::fabs(y1 - y2) < a.tol && std::fabs(z1 - z2) < a.tol) {
        x = x2, y = y2, z = z2;
        elapsed += h;
        break;
      }
      h *= 0.5f;
      if (h < STEP_FLOOR) {
        if (finite) // a field of NaN leaves the particle where it was
          x = x2, y = y2, z = z2;
        floor = true;
        break;
      }
    }
    result = 1;
    if (floor) {
      result = 2;
      break;
    }
    if (!inside(f, a.dims, x, y, z) || (f.cell && f.cell[k] == -2))
      break;
  }
  *px = x, *py = y, *pz = z;
  if (result && a.colour >= 0) {
    float v = a.dims == 3 ? lin_int_3D(f, k, a.colour, a.time + a.dt, x, y, z)
                          : lin_int_2D(f, k, a.colour, a.time + a.dt, x, y);
    *value = normalised(f, a.colour, v);
    ++*probes;
  }
  return result;
}

// The number of particles every array holds.
int particle_count(const ParticleParams &p)
{
  size_t n = size_t(std::max(p.count, 0));
  for (const std::vector<float> *v :
       {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    n = std::min(n, v->size());
  return int(std::min(n, p.cell.size()));
}

// Locates the particles of a curvilinear grid not yet located, all in one sweep of the cells.
void locate_new(const VectField &f, int dims, ParticleParams &p, int n)
{
  std::vector<float> q[3];
  bool any = false;
  for (int a = 0; a < 3; a++)
    q[a].assign(size_t(n), NAN);
  const std::vector<float> *pos[3] = {&p.x, &p.y, &p.z};
  for (int k = 0; k < n; k++) {
    if (p.cell[size_t(k)] != -1 || !inside(f, dims, p.x[size_t(k)], p.y[size_t(k)], p.z[size_t(k)]))
      continue;
    any = true;
    for (int a = 0; a < dims; a++)
      q[a][size_t(k)] = 2.0f * ((*pos[a])[size_t(k)] - 0.5f * (f.box_min[a] + f.box_max[a]));
  }
  if (!any)
    return;
  if (dims == 3)
    inside3dgrp_(f.coord[0], f.coord[1], f.coord[2], f.nx, f.ny, f.nz, q[0].data(), q[1].data(),
                 q[2].data(), p.cell.data(), n);
  else
    inside2dgrp_(f.coord[0], f.coord[1], f.nx, f.ny, q[0].data(), q[1].data(), p.cell.data(), n);
}

} // namespace

void eval_3D(const VectField &f, int particle, float &x, float &y, float &z, float t, float h,
             int colour, float &value)
{
  x = rk4([&](float tt, float p) { return lin_int_3D(f, particle, 1, tt, p, y, z); }, t, h, x);
  y = rk4([&](float tt, float p) { return lin_int_3D(f, particle, 2, tt, x, p, z); }, t, h, y);
  z = rk4([&](float tt, float p) { return lin_int_3D(f, particle, 3, tt, x, y, p); }, t, h, z);
  value = colour >= 0 ? lin_int_3D(f, particle, colour, t + h, x, y, z) : 0.0f;
}

// The step is h in data time, as in 3-D (whatever the interval it is part of).
void eval_2D(const VectField &f, int particle, float &x, float &y, float t, float h, int colour,
             float &value)
{
  x = rk4([&](float tt, float p) { return lin_int_2D(f, particle, 1, tt, p, y); }, t, h, x);
  y = rk4([&](float tt, float p) { return lin_int_2D(f, particle, 2, tt, x, p); }, t, h, y);
  value = colour >= 0 ? lin_int_2D(f, particle, colour, t + h, x, y) : 0.0f;
}

int gen_particles_advance(Object *obj, float time, ParticleAdvance *out)
{
  ParticleParams &p = obj->particles;
  if (out)
    *out = ParticleAdvance{};
  int n = particle_count(p);
  if (n < 1)
    return 0;
  VectField f;
  bool grid = vect_field(obj, &f, p.cell.data()) != 0;
  int dims = grid && f.nz < 2 ? 2 : 3;
  if (!grid || f.ncomp < dims || !f.comp[1] || !f.comp[2] || (dims == 3 && !f.comp[3])) {
    if (p.integrate || obj->changed)
      std::fputs(grid ? "particles: can't do with scalar data.\n"
                      : "particles: can't do without grid data.\n",
                 stderr);
    p.integrate = 0;
    return 0;
  }
  if (!p.integrate)
    return 1;
  p.integrate = 0;
  bool curvilinear = f.coord[0] && f.coord[1] && (dims == 2 || f.coord[2]);
  if (curvilinear)
    locate_new(f, dims, p, n);
  if (!curvilinear)
    f.cell = nullptr; // regular cells come from the position alone
  Advance a{&f, dims, obj->cchannel, time, p.dt, p.tolerance};
  std::vector<unsigned char> result(static_cast<size_t>(n), 0);
  int slices = std::clamp(std::min(anim.nprocs, n / PARTICLES_PER_THREAD), 1, 32);
  std::vector<long> probes(static_cast<size_t>(slices), 0);
  // Every particle's last positions first: an interrupted advance leaves the particles it did
  // not reach standing, with no segment to draw.
  p.prev_x = p.x, p.prev_y = p.y, p.prev_z = p.z, p.prev_value = p.value;
  chan_run_slices(n, slices, [&](long first, long last, int slice) {
    for (long k = first; k < last && !sig_intr; k++) {
      size_t i = size_t(k);
      result[i] = (unsigned char)advance_one(a, int(k), &p.x[i], &p.y[i], &p.z[i], &p.value[i],
                                             &probes[size_t(slice)]);
    }
  });
  ParticleAdvance summary;
  for (long c : probes)
    summary.probes += c;
  for (unsigned char r : result) {
    summary.moved += r != 0;
    summary.floor_hits += r == 2;
  }
  if (summary.floor_hits) // once for the whole advance, however many particles it concerns
    std::fputs("For Your record: stepping didn't succeed.\n", stderr);
  if (out)
    *out = summary;
  return 1;
}

void gen_particles_mapped(const Object *obj, std::vector<float> *prev, std::vector<float> *cur,
                          std::vector<unsigned char> *keep)
{
  const ParticleParams &p = obj->particles;
  int n = particle_count(p);
  prev->assign(size_t(3 * std::max(n, 0)), 0.0f);
  cur->assign(size_t(3 * std::max(n, 0)), 0.0f);
  keep->assign(size_t(std::max(n, 0)), 0);
  VectField f;
  if (n < 1 || !vect_field(obj, &f, nullptr))
    return;
  int dims = f.nz < 2 ? 2 : 3;
  // The box's largest extent spans -1..1 (surfaces use point counts here; the box is what
  // particle positions are given in).
  float ext[3], factor[3], largest = 0;
  for (int a = 0; a < 3; a++) {
    ext[a] = f.box_max[a] - f.box_min[a];
    largest = std::max(largest, ext[a]);
  }
  for (int a = 0; a < 3; a++)
    factor[a] = largest > 0 && ext[a] > 0 ? ext[a] / largest : 0.0f;
  auto map = [&](int a, float v) {
    return factor[a] > 0 ? (2 * (v - f.box_min[a]) / ext[a] - 1) * factor[a] : 0.0f;
  };
  for (int k = 0; k < n; k++) {
    size_t i = size_t(k);
    if (p.cell[i] == -2 || !inside(f, dims, p.x[i], p.y[i], p.z[i]) ||
        !inside(f, dims, p.prev_x[i], p.prev_y[i], p.prev_z[i]))
      continue;
    (*keep)[i] = 1;
    const float from[3] = {p.prev_x[i], p.prev_y[i], dims == 3 ? p.prev_z[i] : 0.0f};
    const float to[3] = {p.x[i], p.y[i], dims == 3 ? p.z[i] : 0.0f};
    for (int a = 0; a < 3; a++) {
      (*prev)[3 * i + size_t(a)] = dims == 2 && a == 2 ? 0.0f : map(a, from[a]);
      (*cur)[3 * i + size_t(a)] = dims == 2 && a == 2 ? 0.0f : map(a, to[a]);
    }
  }
}

int gen_particles_trace(Object *obj)
{
  std::vector<float> prev, cur;
  std::vector<unsigned char> keep;
  gen_particles_mapped(obj, &prev, &cur, &keep);
  const ParticleParams &p = obj->particles;
  long shown = std::count(keep.begin(), keep.end(), 1);
  if (shown == 0)
    return 1;
  if (!grow_lines(&obj->lines, int(2 * shown)))
    return 0;
  auto colour = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  for (size_t i = 0; i < keep.size(); i++) {
    if (!keep[i])
      continue;
    add_vector(obj, prev[3 * i], prev[3 * i + 1], prev[3 * i + 2], colour(p.prev_value[i]), 0);
    add_vector(obj, cur[3 * i], cur[3 * i + 1], cur[3 * i + 2], colour(p.value[i]), 1);
  }
  return 1;
}
