// Frame time of the ray caster on the Marschner-Lobb test volume (128 and 256 points a side,
// bytes and floats), 400 by 400 pixels, trilinear sampling, one sample per grid spacing
// along the view direction, unlit, opacity 0 up to value 128/255 then rising linearly to 0.6
// at 255; at one thread and at every core. Beside it the same volume, view and transfer
// function through VTK's fixed-point ray caster in the same run
// (bench/render_volume_vtk.py), and the textured slices beside VTK's smart mapper on Mesa.
// Besides the frame time each reports cpu_ms, the processor time of a frame over all threads:
// on a busy machine the frame times of both sides swell with the load, the processor times
// much less.
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "render/gra_cmap.h"
#include "render/gra_maps.h"
#include "render/render.h"
#include "render/vlm.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int W = 400, H = 400;
constexpr float TURN_X = 30, TURN_Y = -20;

// The Marschner-Lobb function over -1..1 (f_M 6, alpha 0.25), 0..1.
double marschner_lobb(double x, double y, double z)
{
  const double pi = M_PI, fm = 6, alpha = 0.25;
  double r = std::sqrt(x * x + y * y);
  double rho = std::cos(2 * pi * fm * std::cos(pi * r / 2));
  return (1 - std::sin(pi * z / 2) + alpha * (1 + rho)) / (2 * (1 + alpha));
}

struct Volume {
  int n = 0;
  std::vector<float> floats;
  std::vector<uint8_t> bytes;
};

const Volume &volume(int n)
{
  static Volume v[2];
  Volume &m = v[n == 256];
  if (m.n == n)
    return m;
  m.n = n;
  m.floats.resize(size_t(n) * n * n);
  m.bytes.resize(m.floats.size());
  for (int k = 0; k < n; k++)
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
        size_t p = (size_t(k) * n + j) * n + i;
        double f = marschner_lobb(2.0 * i / (n - 1) - 1, 2.0 * j / (n - 1) - 1,
                                  2.0 * k / (n - 1) - 1);
        m.bytes[p] = uint8_t(std::lround(f * 255));
        m.floats[p] = float(m.bytes[p]) / 255.0f; // the same values in both kinds
      }
  return m;
}

std::vector<float> transfer()
{
  std::vector<float> a(256);
  for (int i = 0; i < 256; i++)
    a[size_t(i)] = i <= 128 ? 0.0f : 0.6f * float(i - 128) / 127.0f;
  return a;
}

// The frame of object 1 holding the volume: orthographic window -2..2, eye at z = 7, the
// volume turned by TURN_X and TURN_Y degrees; samples one grid spacing apart in depth.
VlmFrame make_frame(int n, bool bytes)
{
  default_scene();
  gra_lcmap();
  anim.lights_on = 0;
  Object *o = &objs[1];
  default_object(o, 1);
  const Volume &v = volume(n);
  DataSet &d = o->cur_data;
  d.nx = d.ny = d.nz = n;
  d.ncomp = 1;
  d.file_kind = bytes;
  d.axis_x[0] = d.axis_y[0] = d.axis_z[0] = -1;
  float *data = bytes ? reinterpret_cast<float *>(const_cast<uint8_t *>(v.bytes.data()))
                      : const_cast<float *>(v.floats.data());
  d.comp_data[1] = data;
  d.comp_data[0] = bytes ? nullptr : data;
  o->volume.cchannel = 1;
  o->volume.ochannel = 1;
  o->volume.sample_type = 1;
  o->volume.width = W, o->volume.height = H;
  std::vector<float> a = transfer();
  gra_amap_set(o, a.data(), int(a.size()));
  Gfx m;
  m.ortho(-2, 2, -2, 2, 0.05f, 20);
  float from[3] = {0, 0, 7}, to[3] = {0, 0, 0};
  m.lookat(from, to, 0);
  m.rotate(TURN_X, 'x');
  m.rotate(TURN_Y, 'y');
  VlmView view;
  m.get_matrix(view.model_view);
  m.get_projection(view.projection);
  view.viewport_w = W, view.viewport_h = H;
  VlmFrame f;
  std::string why;
  o->volume.samples = 2;
  vlm_setup(o, view, &f, &why);
  // One sample per grid spacing (2 / (n - 1) in the cube) over the depth range.
  o->volume.samples = int(std::ceil((f.z_front - f.z_back) * (n - 1) / 2)) + 1;
  vlm_setup(o, view, &f, &why);
  d.comp_data[0] = d.comp_data[1] = nullptr; // the arrays belong to the bench
  return f;
}

void BM_vlm_cast(benchmark::State &st)
{
  int n = int(st.range(0)), bytes = int(st.range(1)), threads = int(st.range(2));
  if (threads == 0)
    threads = int(std::max(1u, std::thread::hardware_concurrency()));
  VlmFrame f = make_frame(n, bytes);
  std::vector<uint8_t> rgb(size_t(3) * W * H);
  std::clock_t cpu = std::clock();
  for (auto _ : st) {
    vlm_cast(f, rgb.data(), threads);
    benchmark::DoNotOptimize(rgb.data());
  }
  st.counters["cpu_ms"] =
      1e3 * double(std::clock() - cpu) / CLOCKS_PER_SEC / double(std::max<int64_t>(st.iterations(), 1));
  st.counters["threads"] = threads;
  st.counters["samples"] = f.samples;
  st.SetItemsProcessed(st.iterations() * W * H);
}
BENCHMARK(BM_vlm_cast)
    ->ArgNames({"n", "bytes", "threads"})
    ->ArgsProduct({{128, 256}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string peer_command(const char *method, int n, int bytes, int threads)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_VOLUME_PEER + " " + method +
                    " " + std::to_string(n) + " " + (bytes ? "bytes" : "floats") + " " +
                    std::to_string(threads) + " " + std::to_string(W) + " " + std::to_string(H);
  if (!std::getenv("DISPLAY"))
    cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' " + cmd;
  return cmd;
}

// Runs the peer once per iteration, timed by the wall seconds it printed; its processor
// seconds go to cpu_ms.
void run_peer(benchmark::State &st, const std::string &cmd)
{
  double cpu = 0;
  for (auto _ : st) {
    double wall = -1, c = 0;
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char line[96] = "";
      if (std::fgets(line, sizeof line, p) && std::sscanf(line, "%lf %lf", &wall, &c) < 1)
        wall = 0; // "none": VTK cannot render here
      pclose(p);
    }
    if (wall <= 0) {
      st.SkipWithError(wall < 0 ? "the VTK peer did not run"
                                : "VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(wall);
    cpu += c;
  }
  st.counters["cpu_ms"] = 1e3 * cpu / double(std::max<int64_t>(st.iterations(), 1));
}

// VTK's fixed-point ray caster, sample distance one grid spacing, same view and function.
void BM_vtk_fixed_point(benchmark::State &st)
{
  int n = int(st.range(0)), bytes = int(st.range(1)), threads = int(st.range(2));
  if (threads == 0)
    threads = int(std::max(1u, std::thread::hardware_concurrency()));
  st.counters["threads"] = threads;
  run_peer(st, peer_command("raycast", n, bytes, threads));
  st.SetItemsProcessed(st.iterations() * W * H);
}
BENCHMARK(BM_vtk_fixed_point)
    ->ArgNames({"n", "bytes", "threads"})
    ->ArgsProduct({{128, 256}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The textured slices through the render pass off-screen (Mesa), against VTK's smart mapper
// on the same Mesa.
void BM_vlm_slices(benchmark::State &st)
{
  int n = int(st.range(0));
  if (!gfx_open_offscreen(W, H)) {
    st.SkipWithError("no off-screen OpenGL here");
    return;
  }
  make_frame(n, true);
  Object *o = &objs[1];
  const Volume &v = volume(n);
  o->data = o->cur_data;
  o->data.comp_data[1] = reinterpret_cast<float *>(const_cast<uint8_t *>(v.bytes.data()));
  o->data.is_pfile = 0;
  o->data.file_kind = 1;
  o->must_load = 0;
  o->display_on = 1;
  o->dtype = DTYPE_VOLUME;
  o->volume.algorithm = 1;
  o->frame_rot[0][0] = TURN_X;
  o->frame_rot[1][0] = TURN_Y;
  anim.perspective = 0;
  gra_generators.vlm_draw_volume = vlm_draw_volume;
  CurrentScreenAspect = 1;
  uint32_t px;
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  for (auto _ : st) {
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    gfx_current()->read_pixels(0, 0, 1, 1, &px);
    benchmark::DoNotOptimize(px);
  }
  o->data.comp_data[1] = nullptr;
  o->cur_data.comp_data[1] = nullptr;
  gfx_close();
}
BENCHMARK(BM_vlm_slices)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_vtk_smart_mapper(benchmark::State &st)
{
  run_peer(st, peer_command("smart", int(st.range(0)), 1, 1));
}
BENCHMARK(BM_vtk_smart_mapper)->Arg(128)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
