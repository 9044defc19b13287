// Off-screen frame time of a lit, colour-mapped 1024 x 1024 grid surface (about 2 million
// triangles) through the render pass: redrawn unchanged (no regeneration, arrays kept on the
// graphics side), and with its arrays rebuilt every frame; and the same mesh drawn by VTK in
// the same run (bench/render_vtk_surface.py, under a private Xvfb when there is no display).
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "render/render.h"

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
  MAX_VERTEX = MAX_NORMAL = N * N; // one quantum: the pools are filled once
  MAX_FACET = (N - 1) * (N - 1);
  MAX_VERTEX_POINTERS = 9 * MAX_FACET;
  default_scene();
  if (gra_initgraphics('b', float(W) / H, W, H, -1, -1) != 'b')
    std::exit(1);
  Object *o = &objs[1];
  o->display_on = 1;
  o->must_load = 0;
  o->changed = 0;
  o->surface.contours.count = 16;
  o->frame_rot[0][0] = -30;
  grow_vertex_pool(o, N * N);
  grow_normal_pool(o, N * N);
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      float x = 2.0f * float(i) / (N - 1) - 1, y = 2.0f * float(j) / (N - 1) - 1;
      float dzdx = 0.75f * std::cos(3 * x) * std::cos(3 * y);
      float dzdy = -0.75f * std::sin(3 * x) * std::sin(3 * y);
      Vector nv{-dzdx, -dzdy, 1};
      vector_normalize(&nv);
      o->vertices[o->vertex_count++] =
          Vertex{x, y, 0.25f * std::sin(3 * x) * std::cos(3 * y), (x + 1) / 2, 0, nullptr, 0};
      o->normals[o->normal_count++] = nv;
    }
  Polygons &p = o->polys;
  p.vertex_count = o->vertex_count;
  p.normal_count = o->normal_count;
  grow_facets(&p, (N - 1) * (N - 1));
  grow_index(&p, 9 * (N - 1) * (N - 1));
  for (int j = 0; j + 1 < N; j++)
    for (int i = 0; i + 1 < N; i++) {
      int a = j * N + i, c[4] = {a, a + 1, a + N + 1, a + N};
      Facet &f = p.facets[p.facet_count++];
      f = Facet{p.index_used + 4, p.index_used, 0, float(i) / (N - 2), {0, 0, 1}};
      for (int k = 0; k < 4; k++)
        p.index[p.index_used + k] = p.index[p.index_used + 4 + k] = c[k];
      p.index[p.index_used + 8] = -1;
      p.index_used += 9;
    }
  o->grid_row_length = N;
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
  for (auto _ : st) {
    FILE *p = popen(cmd.c_str(), "r");
    char line[64] = "";
    if (!p || !std::fgets(line, sizeof line, p)) {
      if (p)
        pclose(p);
      st.SkipWithError("the VTK peer did not run");
      return;
    }
    pclose(p);
    double seconds = std::atof(line);
    if (seconds <= 0) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(seconds);
  }
  st.SetItemsProcessed(st.iterations() * 2L * (N - 1) * (N - 1));
}
BENCHMARK(BM_vtk_surface_same_mesh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
