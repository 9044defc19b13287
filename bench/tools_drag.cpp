// Delay from a mouse drag to the redrawn frame: one pass of the event loop (a left drag of 10
// pixels held over a 1024 x 1024 grid surface of about 2 million lit triangles, off-screen)
// that turns the motion into a key-frame translation and draws the frame, until its pixels
// can be read.
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "render/render.h"
#include "tools/tools.h"

#include "wave_scene.h"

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
  bench_wave_scene(N, W, H);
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
