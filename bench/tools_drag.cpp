// Delay from a mouse drag to the redrawn frame: one pass of the event loop (a left drag of 10
// pixels held over a 1024 x 1024 grid surface of about 2 million lit triangles, off-screen)
// that turns the motion into a key-frame translation and draws the frame, until its pixels
// can be read.
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "render/render.h"
#include "tools/tools.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int N = 1024, W = 800, H = 640;

// Object 1: an N x N grid surface z = 0.25 sin 3x cos 3y with exact normals, colour value
// along x, 16 texture bands.
void build_scene()
{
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
      Vector nv{-0.75f * std::cos(3 * x) * std::cos(3 * y),
                0.75f * std::sin(3 * x) * std::sin(3 * y), 1};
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

int pointer_x = 100;

// The motion arrives as the pass begins, where the loop serves the panels.
void move_pointer(int *)
{
  pointer_x += 10;
  gfx_events_pointer(pointer_x, 100);
}

void BM_drag_to_frame(benchmark::State &st)
{
  build_scene();
  scene_ex(objs, 0, 0, 0, 0, 0.2f); // the first draw puts the arrays on the graphics side
  int fds[2];
  if (pipe(fds) != 0)
    std::exit(1);
  FILE *terminal = fdopen(fds[0], "r");
  setvbuf(terminal, nullptr, _IONBF, 0);
  gfx_events_window(GFX_LEFTMOUSE, 1, pointer_x, 100, 0); // the button goes down
  tool_hooks.forms = move_pointer;
  char line[64];
  for (auto _ : st) {
    if (write(fds[1], "\n", 1) != 1) // ends the turn after its first pass
      std::exit(1);
    int n = 0;
    graph_edit(terminal, line, sizeof line, &n, objs);
    uint32_t px;
    gfx_current()->read_pixels(0, 0, 1, 1, &px); // waits until the frame is drawn
    benchmark::DoNotOptimize(px);
  }
  st.counters["x_moved"] = objs[1].frame_trans[0][0];
  st.SetItemsProcessed(st.iterations());
  tool_hooks.forms = nullptr;
  std::fclose(terminal);
  close(fds[1]);
}
BENCHMARK(BM_drag_to_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame drawn by the render pass alone: what the loop adds is the difference.
void BM_frame_alone(benchmark::State &st)
{
  for (auto _ : st) {
    objs[1].frame_trans[0][0] += 0.08f;
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    uint32_t px;
    gfx_current()->read_pixels(0, 0, 1, 1, &px);
    benchmark::DoNotOptimize(px);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_frame_alone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
