// The data writer: a 256^3 grid of 3 channels and 2 steps saved in the native layout (physical
// big-endian floats, 400 MB) beside numpy writing the same physical values with
// astype('>f4').tofile in the same run (bench/export_data_numpy.py, Debian's python3-numpy).
#include "core/tavix.h"
#include "export/save.h"

#include "peer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int N = 256;
constexpr long POINTS = long(N) * N * N;

std::string out_path()
{
  return "/tmp/bench_export_data_" + std::to_string(getpid()) + ".dat";
}

// Object 1: channels 1..3, 2 stored steps, values normalised against their ranges.
void grid()
{
  static bool built = false;
  if (built)
    return;
  built = true;
  default_scene();
  DataSet &d = objs[1].data;
  d.nx = d.ny = d.nz = N;
  d.ncomp = 3;
  for (int c = 1; c <= 3; c++) {
    float *v = static_cast<float *>(mem_malloc(2 * POINTS * long(sizeof(float))));
    d.comp_data[c] = v;
    d.comp_min[c] = -10.0f * float(c), d.comp_max[c] = 10.0f * float(c);
    for (int t = 0; t < 2; t++)
      for (long p = 0; p < POINTS; p++)
        v[t * POINTS + p] = 0.5f + 0.5f * std::sin(float(p) * 0.001f * float(c) + float(t));
  }
  objs[1].step_count = 2;
  objs[1].must_load = 0;
}

void BM_save_native(benchmark::State &st)
{
  grid();
  SaveRequest r;
  r.object = 1;
  r.kind = SAVE_KIND_DATA;
  r.format = SAVE_FORMAT_NATIVE;
  r.channels = {1, 2, 3};
  r.first = 0, r.last = 1, r.inc = 1;
  r.filename = out_path();
  for (auto _ : st) {
    if (!save_data(r)) {
      st.SkipWithError("the writer failed");
      return;
    }
    st.PauseTiming();
    std::remove(r.filename.c_str());
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * 6 * POINTS * 4);
}
BENCHMARK(BM_save_native)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_numpy_tofile(benchmark::State &st)
{
  auto times = bench_peer_times("/usr/bin/python3 " TAVIX_NUMPY_PEER " " + std::to_string(N) +
                                " 3 " + out_path());
  auto it = times.find("native");
  if (it == times.end()) {
    st.SkipWithError("the numpy peer did not run (python3-numpy)");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second.wall);
  st.SetBytesProcessed(st.iterations() * 6 * POINTS * 4);
}
BENCHMARK(BM_numpy_tofile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
