// Particles and arrows on a 128^3 three-component field (a rotation about the z axis plus a
// smooth perturbation, in grid units): 10 000 particles advanced by 10 requests of dt, in
// trilinear field samples per second; arrows at all 2 million points per second. Beside them,
// in the same run, a Python peer times VTK's vtkStreamTracer (fourth-order Runge-Kutta, fixed
// step, the same seeds, as many samples) and vtkHedgeHog on the same field.
#include <benchmark/benchmark.h>

#include "core/tavix.h"
#include "geometry/vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int N = 128, SEEDS = 10000, REQUESTS = 10;
constexpr float OMEGA = 0.02f, WOBBLE = 0.2f;

// The field in real units at grid point (i, j, k), as the peer computes it.
void velocity(int i, int j, int k, float v[3])
{
  const float c = 0.5f * (N - 1), w = 2 * float(M_PI) / N;
  v[0] = -OMEGA * (float(j) - c) + WOBBLE * std::sin(w * float(k));
  v[1] = OMEGA * (float(i) - c) + WOBBLE * std::cos(w * float(i));
  v[2] = WOBBLE * std::sin(w * float(j));
}

// The seeds: a 100 x 100 lattice in x and y around the axis, z on seven levels.
void seed(int s, float p[3])
{
  p[0] = 24 + float(s % 100) * 0.8f;
  p[1] = 24 + float(s / 100) * 0.8f;
  p[2] = 40 + float(s % 7) * 6;
}

Object *field()
{
  static bool made = false;
  Object *o = &objs[1];
  if (made)
    return o;
  made = true;
  default_scene();
  anim.nprocs = std::max(1u, std::thread::hardware_concurrency());
  DataSet &d = o->data;
  long n = long(N) * N * N;
  d.nx = d.ny = d.nz = N, d.ncomp = 3;
  d.x_max = d.y_max = d.z_max = N - 1;
  std::vector<float> real[4];
  for (auto &r : real)
    r.resize(size_t(n));
  for (int k = 0; k < N; k++)
    for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++) {
        size_t p = size_t((long(k) * N + j) * N + i);
        float v[3];
        velocity(i, j, k, v);
        real[1][p] = v[0], real[2][p] = v[1], real[3][p] = v[2];
        real[0][p] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      }
  for (int c = 0; c <= 3; c++) {
    float lo = real[c][0], hi = lo;
    for (float v : real[c])
      lo = std::min(lo, v), hi = std::max(hi, v);
    d.comp_min[c] = lo, d.comp_max[c] = hi;
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
    for (long p = 0; p < n; p++)
      d.comp_data[c][p] = (real[c][size_t(p)] - lo) / (hi - lo);
  }
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1;
  o->step_count = 1;
  o->cur_data = d;
  o->dchannel = -1, o->cchannel = 0;
  o->vectors.floor = -1, o->vectors.ceiling = 2;
  return o;
}

void place_seeds(Object *o)
{
  ParticleParams &p = o->particles;
  for (auto *v : {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    v->assign(SEEDS, 0.0f);
  p.cell.assign(SEEDS, -1);
  for (int s = 0; s < SEEDS; s++) {
    float q[3];
    seed(s, q);
    p.x[size_t(s)] = p.prev_x[size_t(s)] = q[0];
    p.y[size_t(s)] = p.prev_y[size_t(s)] = q[1];
    p.z[size_t(s)] = p.prev_z[size_t(s)] = q[2];
  }
  p.count = SEEDS;
}

long probes_per_run = 0; // set by the particle benchmark, read by the peer's

void BM_particles_advance(benchmark::State &st)
{
  Object *o = field();
  long probes = 0;
  for (auto _ : st) {
    st.PauseTiming();
    place_seeds(o);
    st.ResumeTiming();
    probes = 0;
    for (int r = 0; r < REQUESTS; r++) {
      ParticleAdvance out;
      o->particles.integrate = 1;
      gen_particles_advance(o, 0, &out);
      probes += out.probes;
    }
  }
  probes_per_run = probes;
  st.counters["probes"] = double(probes);
  st.SetItemsProcessed(st.iterations() * probes);
}
BENCHMARK(BM_particles_advance)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_gen_vect(benchmark::State &st)
{
  Object *o = field();
  for (auto _ : st) {
    o->lines.count = 0;
    gen_vect(o);
  }
  st.counters["line_points"] = double(o->lines.count);
  st.SetItemsProcessed(st.iterations() * long(N) * N * N);
}
BENCHMARK(BM_gen_vect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: "hedgehog_seconds tracer_seconds tracer_probes" for a tracer run of `steps` fixed
// steps per seed.
bool vtk_peer(double out[3])
{
  long steps = probes_per_run > 0 ? probes_per_run / (4L * SEEDS) : 100;
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_VECTORS + " " + std::to_string(N) +
                    " " + std::to_string(steps);
  FILE *p = popen(cmd.c_str(), "r");
  char line[256] = "";
  bool got = p && std::fgets(line, sizeof line, p);
  if (p)
    pclose(p);
  return got && std::sscanf(line, "%lf %lf %lf", &out[0], &out[1], &out[2]) == 3 && out[0] > 0;
}

void BM_vtk_stream_tracer(benchmark::State &st)
{
  double t[3];
  for (auto _ : st) {
    if (!vtk_peer(t)) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(t[1]);
  }
  st.counters["probes"] = t[2];
  st.SetItemsProcessed(long(t[2]));
}
BENCHMARK(BM_vtk_stream_tracer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_vtk_hedgehog(benchmark::State &st)
{
  double t[3];
  for (auto _ : st) {
    if (!vtk_peer(t)) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(t[0]);
  }
  st.SetItemsProcessed(long(N) * N * N);
}
BENCHMARK(BM_vtk_hedgehog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
