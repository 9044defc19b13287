// Speed of the sound probes: the area test of an aerial probe over a million points beside
// numpy's vectorised version of the same test, and a probe drag through the event loop over
// the 2-million-triangle scene beside the key-frame drag of the same scene (a probe move puts
// the kept picture back with the markers; it does not render the scene). The drags need a
// window: run under xvfb-run when there is no display.
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "render/render.h"
#include "sound/sound.h"
#include "tools/tools.h"

#include "peer.h"
#include "wave_scene.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int POINTS = 1000000, N = 1024, W = 800, H = 640;

void quiet_stderr()
{
  static bool done = false;
  if (!done && !std::freopen("/dev/null", "w", stderr))
    std::exit(1);
  done = true;
}

void BM_area_test(benchmark::State &st)
{
  quiet_stderr(); // the voice lines
  default_scene();
  Object *o = &objs[1];
  DataSet &d = o->data;
  d.is_pfile = 1;
  d.ncomp = 1;
  d.node_count = POINTS;
  o->must_load = 0;
  d.coord_x = static_cast<float *>(mem_malloc(POINTS * sizeof(float)));
  d.coord_y = static_cast<float *>(mem_malloc(POINTS * sizeof(float)));
  d.comp_data[0] = static_cast<float *>(mem_malloc(POINTS * sizeof(float)));
  d.comp_data[1] = static_cast<float *>(mem_malloc(POINTS * sizeof(float)));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int j = 0; j < POINTS; j++) {
    d.coord_x[j] = u(rng), d.coord_y[j] = u(rng);
    d.comp_data[0][j] = d.comp_data[1][j] = (d.coord_x[j] + 1) / 2;
  }
  init_arrays(&snd);
  init_vars(&snd);
  snd.pr_type[0] = 2, snd.sensit_type[0] = 2;
  snd.pprobe[0][0] = 0.1f, snd.pprobe[0][1] = -0.2f;
  snd.angle[0] = 30;
  for (auto _ : st)
    benchmark::DoNotOptimize(check_points(&snd, o));
  st.SetItemsProcessed(st.iterations() * POINTS);
  free_object(o);
}
BENCHMARK(BM_area_test)->Unit(benchmark::kMillisecond);

void BM_area_test_numpy(benchmark::State &st)
{
  std::string cmd = std::string("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 ") +
                    TAVIX_NUMPY_PEER + " " + std::to_string(POINTS) + " 20";
  for (auto _ : st) {
    double seconds = bench_peer_seconds(cmd);
    if (seconds <= 0) {
      st.SkipWithError("the numpy peer did not run");
      return;
    }
    st.SetIterationTime(seconds);
  }
  st.SetItemsProcessed(st.iterations() * POINTS);
}
BENCHMARK(BM_area_test_numpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The scene in a window, drawn once; the left button held down.
struct DragScene {
  int fds[2] = {-1, -1};
  FILE *terminal = nullptr;
  DragScene()
  {
    quiet_stderr();
    bench_wave_scene(N, W, H, ' ');
    init_arrays(&snd);
    init_vars(&snd);
    snd.init_done = 1;
    snd_hooks.markers = gra_probe_markers_refresh;
    tool_hooks.sound_probe_drag = snd_probe_drag;
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    if (pipe(fds) != 0)
      std::exit(1);
    terminal = fdopen(fds[0], "r");
    setvbuf(terminal, nullptr, _IONBF, 0);
    gfx_events_window(GFX_LEFTMOUSE, 1, pointer_x, 100, 0);
    tool_hooks.forms = move_pointer;
  }
  ~DragScene()
  {
    tool_hooks.forms = nullptr;
    std::fclose(terminal);
    close(fds[1]);
    gfx_close();
  }
  // One pass of the event loop: the pointer moves 10 pixels, the owner of the mouse acts.
  void pass()
  {
    if (write(fds[1], "\n", 1) != 1)
      std::exit(1);
    char line[64];
    int n = 0;
    graph_edit(terminal, line, sizeof line, &n, objs);
    uint32_t px;
    gfx_current()->read_pixels(0, 0, 1, 1, &px, true); // waits until the frame is shown
    benchmark::DoNotOptimize(px);
  }
  static inline int pointer_x = 100;
  static void move_pointer(int *)
  {
    pointer_x = pointer_x > 600 ? 100 : pointer_x + 10;
    gfx_events_pointer(pointer_x, 100);
  }
};

void BM_keyframe_drag(benchmark::State &st)
{
  DragScene scene;
  SoundProbeMouseOn = 0;
  for (auto _ : st)
    scene.pass();
  st.counters["window"] = gfx_current()->mode() == GfxMode::window;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_keyframe_drag)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_probe_drag(benchmark::State &st)
{
  DragScene scene;
  SoundProbeMouseOn = 1;
  for (auto _ : st)
    scene.pass();
  SoundProbeMouseOn = 0;
  st.counters["window"] = gfx_current()->mode() == GfxMode::window;
  st.counters["probe_x"] = snd.pprobe[0][0];
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_probe_drag)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
