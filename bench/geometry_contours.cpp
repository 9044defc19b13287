// Generation of a 1024 x 1024 height surface (two triangles per cell, normals), of its 10
// contour bands and of its contour lines (joined polylines), in triangles of the surface per
// second; and VTK's vtkBandedPolyDataContourFilter and vtkContourFilter on the same triangles
// and levels, and vtkFlyingEdges2D on the same field as image data (VTK's pick for contour
// lines of a grid), run by a Python peer in the same run.
#include <benchmark/benchmark.h>

#include "height_field.h"
#include "core/tavix.h"
#include "geometry/geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int N = 1024, LEVELS = 10, VTK_RUNS = 3;
constexpr long TRIANGLES = 2L * (N - 1) * (N - 1);

// Object 1 holding the field 0.5 + 0.4 sin(6x) cos(5y) over -1..1, as the peer computes it.
Object *field()
{
  static bool made = false;
  Object *o = &objs[1];
  if (made)
    return o;
  made = true;
  bench_height_field(N);
  o->surface.contours.count = LEVELS;
  o->cur_contours = &o->surface.contours;
  return o;
}

// Empties the pools as the render pass does before it regenerates.
void empty(Object *o)
{
  for (Polygons *p : {&o->polys, &o->polys2}) {
    p->vertex_count = p->normal_count = p->facet_count = p->index_used = 0;
    p->grid_blocks.clear();
  }
  o->vertex_count = o->normal_count = 0;
  o->lines.count = 0;
  object_place_polys2(o, 0, 0);
}

void surface(Object *o)
{
  empty(o);
  gen_2D(o, 0);
  object_place_polys2(o, o->vertex_count, o->normal_count);
}

void BM_gen_surface(benchmark::State &st)
{
  Object *o = field();
  for (auto _ : st)
    surface(o);
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_gen_surface)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bands alone, cut from a surface made once (what VTK's filter is given).
void BM_gen_cont_areas(benchmark::State &st)
{
  Object *o = field();
  surface(o);
  int vertices = o->vertex_count, normals = o->normal_count;
  for (auto _ : st) {
    o->vertex_count = vertices, o->normal_count = normals;
    gen_cont_areas(o);
  }
  st.counters["pieces"] = double(o->polys2.facet_count);
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_gen_cont_areas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gen_cont_lines(benchmark::State &st)
{
  Object *o = field();
  surface(o);
  for (auto _ : st) {
    o->lines.count = 0;
    gen_cont_lines(o);
  }
  int polylines = 0;
  for (int i = 0; i < o->lines.count; i++)
    polylines += o->lines.items[i].connect == 0;
  st.counters["points"] = double(o->lines.count);
  st.counters["polylines"] = double(polylines);
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_gen_cont_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Surface and bands together, as a regeneration of a changed surface does.
void BM_gen_surface_and_bands(benchmark::State &st)
{
  Object *o = field();
  for (auto _ : st) {
    surface(o);
    gen_cont_areas(o);
  }
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_gen_surface_and_bands)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the VTK peer once; `which` 0 reports its banding time, 1 its line time on triangles, 2
// its flying-edges time on image data.
void vtk_peer(benchmark::State &st, int which)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_CONTOURS + " " +
                    std::to_string(N) + " " + std::to_string(LEVELS) + " " +
                    std::to_string(VTK_RUNS);
  for (auto _ : st) {
    FILE *p = popen(cmd.c_str(), "r");
    char line[128] = "";
    if (!p || !std::fgets(line, sizeof line, p)) {
      if (p)
        pclose(p);
      st.SkipWithError("the VTK peer did not run");
      return;
    }
    pclose(p);
    double seconds[3] = {0, 0, 0};
    if (std::sscanf(line, "%lf %lf %lf", &seconds[0], &seconds[1], &seconds[2]) != 3 ||
        seconds[which] <= 0) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(seconds[which]);
  }
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}

void BM_vtk_banded_contour_filter(benchmark::State &st)
{
  vtk_peer(st, 0);
}
BENCHMARK(BM_vtk_banded_contour_filter)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_vtk_contour_filter(benchmark::State &st)
{
  vtk_peer(st, 1);
}
BENCHMARK(BM_vtk_contour_filter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_vtk_flying_edges_2d(benchmark::State &st)
{
  vtk_peer(st, 2);
}
BENCHMARK(BM_vtk_flying_edges_2d)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
