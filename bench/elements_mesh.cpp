// Loading a text element file of 50 x 50 x 50 8-node bricks (every face cut into triangles
// around an added centre, normals smoothed) and the gradient of its field, in elements per
// second; and a Python peer in the same run: VTK reading the same mesh as a legacy file and
// making every element face into triangles with normals (shrink 1.0, surface, triangles,
// normals), and VTK's gradient filter on it.
#include <benchmark/benchmark.h>

#include "peer.h"

#include "core/tavix.h"
#include "elements/elements.h"
#include "fileio/fileio.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int N = 50; // bricks per axis
constexpr long ELEMENTS = long(N) * N * N;

void quiet(int, const char *) {}

double field(double x, double y, double z)
{
  return std::sin(0.2 * x) * y + 0.01 * z * z;
}

// Writes the mesh once as an element file and as a legacy VTK file; returns the folder.
const std::string &mesh_files()
{
  static std::string dir;
  if (!dir.empty())
    return dir;
  char tmpl[] = "/tmp/tavix_bench_elements_XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("bench_elements_mesh: mkdtemp");
    std::exit(1);
  }
  dir = tmpl;
  std::atexit([] {
    for (const char *name : {"/bricks.poly", "/bricks.vtk"})
      std::remove((dir + name).c_str());
    rmdir(dir.c_str());
  });
  const int P = N + 1;
  auto at = [&](int i, int j, int k) { return (k * P + j) * P + i; };
  FILE *poly = std::fopen((dir + "/bricks.poly").c_str(), "w");
  FILE *vtk = std::fopen((dir + "/bricks.vtk").c_str(), "w");
  std::fprintf(poly, "%d %ld 1 1 0\n", P * P * P, ELEMENTS);
  std::fprintf(vtk,
               "# vtk DataFile Version 3.0\nbricks\nASCII\nDATASET UNSTRUCTURED_GRID\n"
               "POINTS %d float\n",
               P * P * P);
  std::string values;
  char buf[96];
  for (int k = 0; k < P; k++)
    for (int j = 0; j < P; j++)
      for (int i = 0; i < P; i++) {
        double x = i + 0.2 * std::sin(0.3 * j), y = j + 0.2 * std::cos(0.2 * k), z = k;
        std::snprintf(buf, sizeof buf, "%.6g %.6g %.6g\n", x, y, z);
        std::fputs(buf, poly);
        std::fputs(buf, vtk);
        std::snprintf(buf, sizeof buf, "%.7g\n", field(x, y, z));
        values += buf;
      }
  std::fprintf(vtk, "CELLS %ld %ld\n", ELEMENTS, ELEMENTS * 9);
  for (int k = 0; k < N; k++)
    for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++) {
        int c[8] = {
            at(i, j, k),     at(i + 1, j, k),     at(i + 1, j + 1, k),     at(i, j + 1, k),
            at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
        std::fprintf(poly, "0 808 %d %d %d %d %d %d %d %d\n", c[0], c[1], c[2], c[3], c[4], c[5],
                     c[6], c[7]);
        std::fprintf(vtk, "8 %d %d %d %d %d %d %d %d\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                     c[7]);
      }
  std::fputs(values.c_str(), poly);
  std::fprintf(vtk, "CELL_TYPES %ld\n", ELEMENTS);
  for (long e = 0; e < ELEMENTS; e++)
    std::fputs("12\n", vtk);
  std::fprintf(vtk, "POINT_DATA %d\nSCALARS f float 1\nLOOKUP_TABLE default\n%s", P * P * P,
               values.c_str());
  std::fclose(poly);
  std::fclose(vtk);
  return dir;
}

void setup()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  zel_open(0, nullptr, "");
  zel_user_output(quiet);
  default_scene();
  elm_initialize();
}

// Reads the element file into object 1 with the progress lines sent away.
int load(Object *o)
{
  FILE *f = FOpen((mesh_files() + "/bricks.poly").c_str(), "r");
  if (!f)
    return 0;
  object_set_file_name(o, "bricks.poly");
  std::fflush(stderr);
  int saved = dup(2);
  FILE *null = std::freopen("/dev/null", "w", stderr);
  int ok = read_polys(o, f);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  (void)null;
  FClose(f);
  return ok;
}

void BM_read_polys_bricks(benchmark::State &st)
{
  setup();
  mesh_files();
  Object *o = &objs[1];
  for (auto _ : st)
    if (!load(o)) {
      st.SkipWithError("the element file could not be read");
      return;
    }
  st.counters["triangles"] = double(o->polys.facet_count);
  st.SetItemsProcessed(st.iterations() * ELEMENTS);
}
BENCHMARK(BM_read_polys_bricks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_elm_gradient_bricks(benchmark::State &st)
{
  setup();
  Object *o = &objs[1];
  if (o->data.element_count != ELEMENTS && !load(o)) {
    st.SkipWithError("the element file could not be read");
    return;
  }
  for (auto _ : st) {
    o->data.comp = 1;
    elm_gradient(o);
  }
  st.SetItemsProcessed(st.iterations() * ELEMENTS);
}
BENCHMARK(BM_elm_gradient_bricks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Runs the VTK peer once for `what` ("faces" or "gradient") and takes its mean seconds.
void vtk_peer(benchmark::State &st, const char *what)
{
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_ELEMENTS + " " + mesh_files() +
                    "/bricks.vtk " + what + " 3";
  for (auto _ : st) {
    double seconds = bench_peer_seconds(cmd);
    if (seconds <= 0) {
      st.SkipWithError(seconds < 0 ? "the VTK peer did not run"
                                   : "VTK is not available (python3-vtk9)");
      return;
    }
    st.SetIterationTime(seconds);
  }
  st.SetItemsProcessed(st.iterations() * ELEMENTS);
}

void BM_vtk_read_and_faces(benchmark::State &st)
{
  vtk_peer(st, "faces");
}
BENCHMARK(BM_vtk_read_and_faces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_vtk_gradient_filter(benchmark::State &st)
{
  vtk_peer(st, "gradient");
}
BENCHMARK(BM_vtk_gradient_filter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
