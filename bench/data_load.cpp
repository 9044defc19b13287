// bench/data_load.cpp -- loading a 256 x 256 x 256 single-component grid file (64 MB of floats)
// into an object, against a plain sequential read of the same file into a fresh buffer. Both
// run on the warm page cache in one run, so their bytes per second compare directly. The load
// also reports the peak resident size of the program and the size of the arrays the object
// ends up holding (the component and its magnitude).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/tavix.h"
#include "data/data.h"
#include "data_bench.h"
#include "fileio/fileio.h"
#include "zel/zel.h"

namespace fs = std::filesystem;

namespace {

constexpr int N = 256;
constexpr long VALUES = long(N) * N * N;

std::string file_name;

// Writes the grid file once: a smooth field with negative and positive values.
const std::string &grid_file()
{
  if (!file_name.empty())
    return file_name;
  file_name = (fs::temp_directory_path() / "tavix-bench-grid.dat").string();
  FILE *f = std::fopen(file_name.c_str(), "wb");
  std::fprintf(f, "bench grid\n%d %d %d 1 1 0\nstep 0\n", N, N, N);
  std::vector<unsigned char> plane(size_t(N) * N * 4);
  for (int k = 0; k < N; k++) {
    for (int n = 0; n < N * N; n++) {
      float v = float(n % N - 128) * 0.5f + float(n / N) - float(k) * 0.25f;
      uint32_t w;
      std::memcpy(&w, &v, 4);
      for (int b = 0; b < 4; b++)
        plane[size_t(n) * 4 + size_t(b)] = (unsigned char)(w >> (24 - 8 * b));
    }
    std::fwrite(plane.data(), 1, plane.size(), f);
  }
  std::fclose(f);
  return file_name;
}

void BM_load_grid(benchmark::State &st)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    zel_open(0, nullptr, "");
    zel_user_output(bench_quiet);
    default_scene();
  }
  Object *obj = &objs[1];
  object_set_file_name(obj, grid_file().c_str());
  // Warms the page cache. The object is emptied first: a load over data keeps the old arrays
  // until the new ones are read, which would double the peak.
  free_object(obj);
  bench_silently([&] { load_object_files(obj, 1); });
  for (auto _ : st) {
    st.PauseTiming();
    free_object(obj); // the timed load starts from an empty object, as a first dfile does
    st.ResumeTiming();
    int ok = 0;
    bench_silently([&] { ok = load_object_files(obj, 1); });
    if (!ok)
      st.SkipWithError("load failed");
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  st.counters["held_MB"] = double(obj->data.ncomp + 1) * double(VALUES) * 4.0 / (1 << 20);
  st.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
  st.SetBytesProcessed(int64_t(st.iterations()) * VALUES * 4);
}

void BM_plain_read(benchmark::State &st)
{
  const std::string &name = grid_file();
  long size = long(fs::file_size(name));
  for (auto _ : st) {
    FILE *f = FOpen(name.c_str(), "r");
    auto *buffer = static_cast<char *>(std::malloc(size_t(size)));
    size_t got = FRead(buffer, 1, size_t(size), f);
    benchmark::DoNotOptimize(buffer[got / 2]);
    std::free(buffer);
    FClose(f);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * VALUES * 4);
}

} // namespace

BENCHMARK(BM_load_grid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_read)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
