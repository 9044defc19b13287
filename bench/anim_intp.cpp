// Key frames: the time to fill every track of 64 objects and the camera over 10000 frames from
// a few key frames, linearly and with the cubic spline; and the time to record 100 frames of a
// small interpolated scene off-screen as numbered JPEG pictures.
#include "core/scene.h"
#include "core/tavix.h"
#include "render/render.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FRAMES = 10000, RECORDED = 100, W = 320, H = 256;

// Every object current and keyed on `keys` frames spread over the scene.
std::vector<int> keyed_scene(int keys)
{
  default_scene();
  scene_grow_frames(FRAMES);
  std::vector<int> all;
  for (int i = 0; i < MAX_OBJECTS; i++)
    all.push_back(i);
  gra_select_objects(all);
  std::vector<int> key;
  for (int k = 0; k < keys; k++)
    key.push_back(int(long(k) * (FRAMES - 1) / (keys - 1)));
  for (int i = 0; i < MAX_OBJECTS; i++)
    for (int f : key) {
      objs[i].frame_rot[1][f] = float(f % 360);
      objs[i].frame_trans[0][f] = float(i) * 0.01f * float(f % 7);
      objs[i].frame_time[f] = float(f) / 100;
    }
  for (int f : key)
    anim.cam_from[0][f] = float(f % 11);
  return key;
}

void BM_intp_all_tracks(benchmark::State &st)
{
  int degree = int(st.range(0)), keys = int(st.range(1));
  std::vector<int> key = keyed_scene(keys);
  for (auto _ : st) {
    const char *why = nullptr;
    if (!gra_interpolate(degree, key.data(), keys, &why))
      st.SkipWithError(why);
    benchmark::DoNotOptimize(objs[63].frame_rot[1][FRAMES / 2]);
  }
  // Ten tracks per object and nine camera tracks, one value per frame each.
  st.SetItemsProcessed(st.iterations() * int64_t(MAX_OBJECTS * 10 + 9) * FRAMES);
  st.SetLabel("track values");
}
BENCHMARK(BM_intp_all_tracks)
    ->ArgNames({"degree", "keys"})
    ->Args({1, 5})
    ->Args({3, 5})
    ->Args({3, 99})
    ->Unit(benchmark::kMillisecond);

// Two boxed squares below object 0, object 1 turning over the recorded frames.
void small_scene()
{
  default_scene();
  if (gra_initgraphics('b', float(W) / H, W, H, -1, -1) != 'b')
    std::exit(1);
  scene_grow_frames(RECORDED);
  for (int i : {1, 2}) {
    Object *o = &objs[i];
    object_use(o, anim.frame_count);
    o->display_on = 1;
    o->must_load = 0;
    o->changed = 0;
    o->box_on = 1;
    o->data.is_pfile = 1;
    grow_vertex_pool(o, 4);
    grow_normal_pool(o, 1);
    const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &p : c)
      o->vertices[o->vertex_count++] = Vertex{p[0], p[1], 0, 0.5f, 0, nullptr, 0};
    o->normals[o->normal_count++] = Vector{0, 0, 1};
    Polygons &poly = o->polys;
    poly.vertex_count = o->vertex_count;
    poly.normal_count = o->normal_count;
    grow_facets(&poly, 1);
    grow_index(&poly, 9);
    Facet &f = poly.facets[poly.facet_count++];
    f.normal_list = 0;
    f.vertex_list = 4;
    for (int k : {0, 0, 0, 0, 0, 1, 2, 3, -1})
      poly.index[poly.index_used++] = k;
  }
  objs[2].parent = 1;
  objs[2].frame_trans[0][0] = objs[2].frame_trans[0][RECORDED - 1] = 1.5f;
  objs[1].frame_rot[1][RECORDED - 1] = 180;
  gra_select_objects({1, 2});
  const int keys[] = {0, RECORDED - 1};
  gra_interpolate(3, keys, 2, nullptr);
}

void BM_record_frames(benchmark::State &st)
{
  small_scene();
  std::filesystem::path here = std::filesystem::current_path();
  char dir[] = "/tmp/bench_animXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) {
    st.SkipWithError("no scratch directory");
    return;
  }
  anim.video_flags = 4;
  anim.video_increment = 1;
  // Every recorded frame says so on the error stream: keep that out of the report.
  std::fflush(stderr);
  int saved = dup(2), null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0)
    dup2(null_fd, 2);
  for (auto _ : st) {
    anim.video_frame = 0;
    scene_ex(objs, 0, RECORDED - 1, 1, 0, 0.2f);
  }
  std::fflush(stderr);
  if (saved >= 0)
    dup2(saved, 2), close(saved);
  if (null_fd >= 0)
    close(null_fd);
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
  st.SetItemsProcessed(st.iterations() * RECORDED);
  st.SetLabel("recorded frames");
}
BENCHMARK(BM_record_frames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
