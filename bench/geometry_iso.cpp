// Isosurfaces of four standard fields (sphere distance, tangle, blobs, Marschner-Lobb) at 128^3
// and 256^3: gen_3D on an object as the render pass calls it (one thread, then every core),
// and facet_3D alone (serial, no welding); in voxels and triangles per second. A Python peer
// contours the same fields with vtkFlyingEdges3D and vtkMarchingCubes, on one thread (VTK's
// Sequential backend) and on every core, in the same run.
#include <benchmark/benchmark.h>

#include "core/tavix.h"
#include "geometry/gen_iso.h"
#include "geometry/geometry.h"

#include "peer.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int VTK_RUNS = 3;
const char *const FIELDS[4] = {"sphere", "tangle", "blobs", "mlobb"};
const float LEVELS[4] = {0.25f, 0.041f, 0.2f, 0.5f};

// Coordinates are in -1..1. Case 0 is distance over 2, so level 0.25 is the sphere of radius 0.5.
// Case 1 at the origin gives 20/200 = 0.1. Case 2 halves a sum of three Gaussians. The default
// case at the origin has r = 0 and rho = cos(12π) = 1, giving (1 + 0.5) / 2.5 = 0.6.
float field_value(int which, float x, float y, float z)
{
  switch (which) {
  case 0:
    return std::sqrt(x * x + y * y + z * z) / 2;
  case 1: {
    float a = 3 * x, b = 3 * y, c = 3 * z;
    return (a * a * a * a - 5 * a * a + b * b * b * b - 5 * b * b + c * c * c * c - 5 * c * c +
            20) /
           200;
  }
  case 2: {
    const float centres[3][3] = {{-0.3f, -0.2f, 0.0f}, {0.35f, 0.1f, -0.2f}, {0.0f, 0.4f, 0.35f}};
    float v = 0;
    for (const auto &c : centres)
      v += std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2])) /
                    0.08f);
    return v / 2;
  }
  default: {
    float r = std::sqrt(x * x + y * y);
    float rho = std::cos(2 * float(M_PI) * 6 * std::cos(float(M_PI) * r / 2));
    return (1 - std::sin(float(M_PI) * z / 2) + 0.25f * (1 + rho)) / (2 * 1.25f);
  }
  }
}

// Object 1 holding field `which` on an n^3 grid (one field is kept at a time).
Object *field_object(int which, int n)
{
  // Only the last (which, n) pair is cached. Any other request resets the scene and object and
  // refills the grid, and at 256^3 that is 64 MiB of floats.
  static int made_which = -1, made_n = 0;
  Object *o = &objs[1];
  if (made_which == which && made_n == n)
    return o;
  default_scene();
  default_object(o, 1);
  made_which = which, made_n = n;
  DataSet &d = o->data;
  d.nx = d.ny = d.nz = n, d.ncomp = 1;
  long points = long(n) * n * n;
  float *v = static_cast<float *>(mem_malloc(points * long(sizeof(float))));
  d.comp_data[0] = d.comp_data[1] = v;
  // Maps index 0..n-1 onto -1..1, which needs n > 1. For n = 128, i = 0 gives -1 and i = 127 gives
  // 1.
  auto c = [n](int i) { return 2.0f * float(i) / float(n - 1) - 1.0f; };
  for (int k = 0; k < n; k++)
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++)
        v[(long(k) * n + j) * n + i] = field_value(which, c(i), c(j), c(k));
  d.comp_data[0] = nullptr; // one array, owned through slot 1
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1;
  // cur_data is copied after the grid is filled so that it carries comp_data[1]; BM_facet_3D reads
  // the values from there.
  o->cur_data = d;
  o->dtype = DTYPE_ISOSURFACE;
  o->dchannel = o->cchannel = 1;
  o->isosurface.contours.levels = {LEVELS[which]};
  o->isosurface.contours.count = 1;
  o->cur_contours = &o->isosurface.contours;
  o->cur_polys = &o->polys;
  return o;
}

// Zeroes the pool and object counts so every gen_3D call starts from zero counts.
void empty(Object *o)
{
  o->polys.vertex_count = o->polys.normal_count = o->polys.facet_count = o->polys.index_used = 0;
  o->vertex_count = o->normal_count = 0;
}

void BM_gen_3D(benchmark::State &st)
{
  int which = int(st.range(0)), n = int(st.range(1)), threads = int(st.range(2));
  Object *o = field_object(which, n);
  // A thread argument of 0 keeps the current nprocs; 1 forces one thread. The value is restored
  // after the loop so later benchmarks see the original.
  int saved = anim.nprocs;
  anim.nprocs = threads > 0 ? threads : saved;
  for (auto _ : st) {
    empty(o);
    gen_3D(o);
  }
  anim.nprocs = saved;
  // Voxels are grid cells: n = 128 gives 127^3 = 2,048,383. kIsRate divides the summed count by
  // the elapsed time.
  long voxels = long(n - 1) * (n - 1) * (n - 1);
  st.counters["voxels/s"] =
      benchmark::Counter(double(voxels) * double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles/s"] = benchmark::Counter(
      double(o->polys.facet_count) * double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles"] = double(o->polys.facet_count);
  st.SetLabel(std::string(FIELDS[which]) + (threads == 1 ? " 1 thread" : " all cores"));
}

void BM_facet_3D(benchmark::State &st)
{
  int which = int(st.range(0)), n = int(st.range(1));
  Object *o = field_object(which, n);
  float level = LEVELS[which];
  IsoState s;
  init_3D(&s, nullptr, nullptr, MAX_VERTEX, MAX_FACET);
  int triangles = 0;
  for (auto _ : st) {
    // Only the counts are reset, so capacity grown in earlier iterations is kept for later ones.
    s.vertex_count = s.triangle_count = 0;
    int r = facet_3D(&s, n, n, n, o->cur_data.comp_data[1], nullptr, &level, 1, nullptr, nullptr,
                     nullptr, 1, 0, nullptr, nullptr);
    while (r == 0) { // as gen_3D: grow the full buffer by a quantum and go on
      if (s.vertices_full) {
        s.vertices = static_cast<IsoVertex *>(mem_realloc(
            s.vertices, long(s.vertex_capacity + MAX_VERTEX) * long(sizeof(IsoVertex))));
        s.vertex_capacity += MAX_VERTEX;
      }
      if (s.triangles_full) {
        s.triangles = static_cast<IsoTriangle *>(mem_realloc(
            s.triangles, long(s.triangle_capacity + MAX_FACET) * long(sizeof(IsoTriangle))));
        s.triangle_capacity += MAX_FACET;
      }
      r = facet_3D(&s, n, n, n, o->cur_data.comp_data[1], nullptr, &level, 1, nullptr, nullptr,
                   nullptr, 1, 1, nullptr, nullptr);
    }
    // The count from the last iteration is used for the triangle rate.
    triangles = s.triangle_count;
  }
  reset_3D(&s);
  long voxels = long(n - 1) * (n - 1) * (n - 1);
  st.counters["voxels/s"] =
      benchmark::Counter(double(voxels) * double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles/s"] =
      benchmark::Counter(double(triangles) * double(st.iterations()), benchmark::Counter::kIsRate);
  st.SetLabel(FIELDS[which]);
}

// The peer's times, run once for every field and size.
const std::map<std::string, BenchPeerTime> &vtk_times()
{
  // The static is initialised on the first call, so the peer runs once for all four fields at both
  // sizes and every BM_vtk case reads from this one map.
  static std::map<std::string, BenchPeerTime> times =
      bench_peer_times(std::string("/usr/bin/python3 ") + TAVIX_VTK_ISO + " " +
                       std::to_string(VTK_RUNS) + " 128 256");
  return times;
}

void BM_vtk(benchmark::State &st, const char *kind, const char *backend)
{
  int which = int(st.range(0)), n = int(st.range(1));
  // For example, kind "mc", backend "smp", field 2 and n 256 give "mc_smp_blobs_256". A missing
  // key makes the case skip with an error.
  std::string name =
      std::string(kind) + "_" + backend + "_" + FIELDS[which] + "_" + std::to_string(n);
  auto it = vtk_times().find(name);
  // With Iterations(1) this loop runs once, and the peer's wall time becomes the manual time.
  for (auto _ : st) {
    if (it == vtk_times().end()) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(it->second.wall);
  }
  long voxels = long(n - 1) * (n - 1) * (n - 1);
  st.counters["voxels/s"] =
      benchmark::Counter(double(voxels) * double(st.iterations()), benchmark::Counter::kIsRate);
  st.SetLabel(std::string(FIELDS[which]) +
              (std::string(backend) == "seq" ? " 1 thread" : " all cores"));
}

// Sizes are the outer loop and fields the inner, giving 8 argument sets, or 16 when each is also
// run with thread arguments 1 and 0. Every change of field or size makes field_object rebuild.
void field_args(benchmark::internal::Benchmark *b, bool threads)
{
  for (int n : {128, 256})
    for (int f = 0; f < 4; f++) {
      if (threads) {
        b->Args({f, n, 1});
        b->Args({f, n, 0});
      } else {
        b->Args({f, n});
      }
    }
}

BENCHMARK(BM_gen_3D)->Apply([](auto *b) { field_args(b, true); }) -> Unit(benchmark::kMillisecond)
    -> UseRealTime();
BENCHMARK(BM_facet_3D)->Apply([](auto *b) {
                        field_args(b, false);
                      }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK_CAPTURE(BM_vtk, flying_edges_3d_1_thread, "fe3d", "seq")
    ->Apply([](auto *b) { field_args(b, false); }) -> Unit(benchmark::kMillisecond)
        -> UseManualTime() -> Iterations(1);
BENCHMARK_CAPTURE(BM_vtk, flying_edges_3d_all_cores, "fe3d", "smp")
    ->Apply([](auto *b) { field_args(b, false); }) -> Unit(benchmark::kMillisecond)
        -> UseManualTime() -> Iterations(1);
BENCHMARK_CAPTURE(BM_vtk, marching_cubes_1_thread, "mc", "seq")
    ->Apply([](auto *b) { field_args(b, false); }) -> Unit(benchmark::kMillisecond)
        -> UseManualTime() -> Iterations(1);
BENCHMARK_CAPTURE(BM_vtk, marching_cubes_all_cores, "mc", "smp")
    ->Apply([](auto *b) { field_args(b, false); }) -> Unit(benchmark::kMillisecond)
        -> UseManualTime() -> Iterations(1);

} // namespace

BENCHMARK_MAIN();
