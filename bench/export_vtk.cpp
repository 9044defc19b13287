// Time to write a 256^3 grid of three components (with the magnitude, four float arrays, 256 MiB)
// as a VTK XML image file with raw appended data, physical values restored from the stored
// normalised ones on the way; beside it VTK's vtkXMLImageDataWriter writing the same four
// arrays, uncompressed and appended, into the same directory in the same run
// (bench/export_vtk_image.py).
#include "core/tavix.h"
#include "export/save.h"

#include "peer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int N = 256;

// A directory of the run's own, removed at exit.
struct BenchDir {
  std::string path;
  BenchDir()
  {
    char tmpl[] = "/tmp/bench_export_vtk_XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "";
  }
  ~BenchDir()
  {
    if (!path.empty())
      std::filesystem::remove_all(path);
  }
};

const std::string &bench_dir()
{
  static BenchDir dir;
  return dir.path;
}

// Object 1 holding the grid: components c = 10 c + 5 sin(0.001 c p), stored normalised.
void make_grid(std::vector<std::vector<float>> *arrays)
{
  default_scene();
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.nx = d.ny = d.nz = N;
  d.ncomp = 3;
  d.x_max = d.y_max = d.z_max = N - 1;
  size_t n = size_t(N) * N * N;
  arrays->assign(4, std::vector<float>(n));
  for (size_t p = 0; p < n; p++) {
    double sum = 0;
    for (int c = 1; c <= 3; c++) {
      double v = 10.0 * c + 5.0 * std::sin(double(p) * 0.001 * c);
      (*arrays)[size_t(c)][p] = float(v);
      sum += v * v;
    }
    (*arrays)[0][p] = float(std::sqrt(sum));
  }
  for (int c = 0; c <= 3; c++) {
    std::vector<float> &a = (*arrays)[size_t(c)];
    float lo = a[0], hi = a[0];
    for (float v : a)
      lo = std::min(lo, v), hi = std::max(hi, v);
    for (float &v : a)
      v = (v - lo) / (hi - lo);
    d.comp_min[c] = lo, d.comp_max[c] = hi;
    d.comp_data[c] = a.data();
  }
  o->must_load = 0;
}

void BM_save_vtk_image(benchmark::State &st)
{
  std::vector<std::vector<float>> arrays;
  make_grid(&arrays);
  SaveRequest r;
  r.object = 1;
  r.kind = SAVE_KIND_VTKGRID;
  r.channels = {1, 2, 3};
  r.filename = bench_dir() + "/tavix.vti";
  for (auto _ : st)
    if (!save_vtk_grid(r)) {
      st.SkipWithError("the file was not written");
      break;
    }
  st.SetBytesProcessed(int64_t(st.iterations()) * 4 * 4 * N * N * N);
  std::remove(r.filename.c_str());
  for (int c = 0; c <= 3; c++)
    objs[1].data.comp_data[c] = nullptr; // the arrays belong to the bench
}
BENCHMARK(BM_save_vtk_image)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_vtk_xml_image_writer(benchmark::State &st)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_IMAGE_WRITER + " " +
                    std::to_string(N) + " " + bench_dir();
  if (bench_vtk_peer_iterations(st, cmd))
    st.SetBytesProcessed(int64_t(st.iterations()) * 4 * 4 * N * N * N);
}
BENCHMARK(BM_vtk_xml_image_writer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
