// Writing the triangle file of a 1024 x 1024 height surface (two triangles per cell, one
// normal per vertex) to a file, in triangles per second; and VTK's vtkPolyDataWriter writing
// the same points, normals and triangles as an ASCII legacy file, run by a Python peer in the
// same run.
#include <benchmark/benchmark.h>

#include "height_field.h"
#include "peer.h"
#include "core/tavix.h"
#include "export/export.h"
#include "geometry/geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int N = 1024, VTK_RUNS = 3;
constexpr long TRIANGLES = 2L * (N - 1) * (N - 1);

// Object 1 holding the surface of 0.5 + 0.4 sin(6x) cos(5y) over -1..1, as the peer computes
// it, with data coordinates -1..1 (the vertices are written as they are).
Object *surface()
{
  static bool made = false;
  Object *o = &objs[1];
  if (made)
    return o;
  made = true;
  bench_height_field(N);
  DataSet &d = o->data;
  d.x_min = d.y_min = d.z_min = -1;
  d.x_max = d.y_max = d.z_max = 1;
  o->cur_data = d;
  gen_2D(o, 0);
  object_place_polys2(o, o->vertex_count, o->normal_count);
  return o;
}

std::string temp_name()
{
  char name[] = "/tmp/bench_triXXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0)
    close(fd);
  return name;
}

void BM_tri_write(benchmark::State &st)
{
  Object *o = surface();
  std::string name = temp_name();
  for (auto _ : st) {
    FILE *f = std::fopen(name.c_str(), "w");
    if (!f || !stl_write_stream(o, f)) {
      st.SkipWithError("the triangle file could not be written");
      if (f)
        std::fclose(f);
      break;
    }
    std::fclose(f);
  }
  std::remove(name.c_str());
  st.counters["facets"] = double(o->polys.facet_count);
  st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_tri_write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_vtk_polydata_writer_ascii(benchmark::State &st)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_TRI + " " + std::to_string(N) +
                    " " + std::to_string(VTK_RUNS);
  if (bench_vtk_peer_iterations(st, cmd))
    st.SetItemsProcessed(st.iterations() * TRIANGLES);
}
BENCHMARK(BM_vtk_polydata_writer_ascii)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
