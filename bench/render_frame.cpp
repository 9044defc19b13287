// Off-screen frame time of a lit, colour-mapped 1024 x 1024 grid surface (about 2 million
// triangles) through the render pass: redrawn unchanged (no regeneration, arrays kept on the
// graphics side), and with its arrays rebuilt every frame; and the same mesh drawn by VTK in
// the same run (bench/render_vtk_surface.py, under a private Xvfb when there is no display).
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "render/render.h"

#include "wave_scene.h"

#include "peer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int N = 1024, W = 800, H = 640, VTK_FRAMES = 20;

// Builds object 1 once: an N x N grid surface z = 0.25 sin 3x cos 3y with exact normals,
// colour value along x, 16 texture bands, turned 30 degrees towards the viewer.
void build_scene()
{
  static bool built = false;
  if (built)
    return;
  built = true;
  bench_wave_scene(N, W, H);
}

void finish_frame()
{
  uint32_t px;
  gfx_current()->read_pixels(0, 0, 1, 1, &px); // waits until the frame is drawn
  benchmark::DoNotOptimize(px);
}

void BM_render_surface_unchanged(benchmark::State &st)
{
  build_scene();
  scene_ex(objs, 0, 0, 0, 0, 0.2f); // the first draw builds the arrays
  finish_frame();
  unsigned serial = gra_geometry_serial(&objs[1]);
  for (auto _ : st) {
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    finish_frame();
  }
  st.counters["regenerations"] = double(gra_geometry_serial(&objs[1]) - serial);
  st.SetItemsProcessed(st.iterations() * 2L * (N - 1) * (N - 1));
}
BENCHMARK(BM_render_surface_unchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_render_surface_arrays_rebuilt(benchmark::State &st)
{
  build_scene();
  Material &spare = objs[1].polys.materials[MAX_MATERIALS - 1];
  for (auto _ : st) {
    spare.shininess = spare.shininess == 1 ? 2 : 1; // an unused material: the arrays go stale
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    finish_frame();
  }
  st.SetItemsProcessed(st.iterations() * 2L * (N - 1) * (N - 1));
}
BENCHMARK(BM_render_surface_arrays_rebuilt)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Runs the VTK peer once and reports its mean frame time as this benchmark's time.
void BM_vtk_surface_same_mesh(benchmark::State &st)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_PEER + " " + std::to_string(N) +
                    " " + std::to_string(VTK_FRAMES) + " " + std::to_string(W) + " " +
                    std::to_string(H);
  if (!std::getenv("DISPLAY"))
    cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' " + cmd;
  if (!bench_vtk_peer_iterations(st, cmd))
    return;
  st.SetItemsProcessed(st.iterations() * 2L * (N - 1) * (N - 1));
}
BENCHMARK(BM_vtk_surface_same_mesh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
