// Image objects: building a 1024 x 1024 colour-mapped buffer from a 1024 x 1024 plane turned by
// 30 degrees, in point and in linear sampling, beside VTK's reslice and colour mapping of the
// same plane at the same output size (bench/render_image_vtk.py, same run); and a redraw of the
// unchanged scene beside a bare pixel write of the same buffer.
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "render/img_image.h"
#include "render/render.h"

#include "peer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int N = 1024, W = 1024, H = 1024;
constexpr float TURN = 30.0f;

// Object 1 holds an N x N plane of smooth values shown as an image; the window is W x H at
// aspect 1, and the picture is scaled so that its turned bounding box is W pixels wide.
Object *image_scene()
{
  static bool built = false;
  Object *o = &objs[1];
  if (built)
    return o;
  built = true;
  default_scene();
  if (gra_initgraphics('b', 1.0f, W, H, -1, -1) != 'b') {
    std::fprintf(stderr, "no off-screen graphics here\n");
    std::exit(1);
  }
  img_install();
  DataSet &d = o->data;
  d.nx = d.ny = N, d.nz = 1, d.ncomp = 1;
  long n = long(N) * N;
  for (int c = 0; c <= 1; c++)
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++)
      d.comp_data[0][long(j) * N + i] = d.comp_data[1][long(j) * N + i] =
          0.5f + 0.5f * std::sin(0.02f * float(i)) * std::cos(0.013f * float(j));
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1, sel[1] = 0, sel[2] = 1;
  o->must_load = 0;
  o->display_on = 1;
  o->dtype = DTYPE_IMAGE;
  o->parent = 0;
  o->changed = 1;
  float a = TURN * float(M_PI) / 180.0f;
  float s = 4.0f / (2.0f * (std::cos(a) + std::sin(a))) * (float(W) + 0.5f) / float(W);
  o->frame_rot[2][0] = TURN;
  o->frame_scale[0][0] = o->frame_scale[1][0] = s;
  scene_ex(objs, 0, 0, 0, 0, 0.2f); // the working copy, CM and the first buffer
  return o;
}

void finish_frame()
{
  uint32_t px;
  gfx_current()->read_pixels(0, 0, 1, 1, &px); // waits until the frame is drawn
  benchmark::DoNotOptimize(px);
}

// The build alone: img_gen_image with the object marked changed, CM as the draw left it.
void BM_image_build(benchmark::State &st)
{
  Object *o = image_scene();
  o->image.sampling = int(st.range(0));
  for (auto _ : st) {
    o->changed = 1;
    img_gen_image(o, 0);
    benchmark::DoNotOptimize(o->image.pixels.data());
  }
  st.counters["width"] = o->image.width;
  st.counters["height"] = o->image.height;
  st.SetItemsProcessed(st.iterations() * long(o->image.width) * o->image.height);
}
BENCHMARK(BM_image_build)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("linear")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_vtk_reslice_colours(benchmark::State &st)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_PEER + " " + std::to_string(N) +
                    " " + std::to_string(W) + " " + std::to_string(TURN) + " " +
                    (st.range(0) ? "linear" : "nearest");
  if (!bench_vtk_peer_iterations(st, cmd))
    return;
  st.SetItemsProcessed(st.iterations() * long(W) * W);
}
BENCHMARK(BM_vtk_reslice_colours)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("linear")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A redraw of the unchanged scene: no rebuild, one pixel write.
void BM_image_redraw_unchanged(benchmark::State &st)
{
  Object *o = image_scene();
  o->image.sampling = 1;
  o->changed = 1;
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  finish_frame();
  unsigned long builds = img_build_count;
  for (auto _ : st) {
    scene_ex(objs, 0, 0, 0, 0, 0.2f);
    finish_frame();
  }
  st.counters["rebuilds"] = double(img_build_count - builds);
}
BENCHMARK(BM_image_redraw_unchanged)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The floor: clearing the window and writing the same buffer with nothing else.
void BM_image_bare_write(benchmark::State &st)
{
  Object *o = image_scene();
  const ImageParams &im = o->image;
  Gfx *g = gfx_current();
  for (auto _ : st) {
    gra_initscreen(1);
    g->write_pixels(W / 2 + im.x_position + im.clip[0], H / 2 + im.y_position + im.clip[1],
                    im.clip[2], im.clip[3], im.pixels.data());
    g->swap();
    finish_frame();
  }
}
BENCHMARK(BM_image_bare_write)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
