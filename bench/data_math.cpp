// bench/data_math.cpp -- the math command on one component of a 256 x 256 x 256 grid with 4
// time steps (67 million values, 268 MB), with "*", "/ c2", "sqrt" and "sin", typed through
// the interpreter as a user would; beside a plain copy of the component array, and beside
// numpy doing the same whole step (physical values, operator, range, normalised float32) on
// the same arrays in the same run (bench/data_math_numpy.py, Debian's python3-numpy).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data_bench.h"

namespace {

constexpr int N = 256;
constexpr int STEPS = 4;
constexpr long VALUES = long(N) * N * N * STEPS;
constexpr int PEER_RUNS = 3;

// Fills slot c with the field both sides use, stored normalised against its range.
void fill(DataSet *d, int c, double (*field)(long))
{
  auto *v = static_cast<float *>(mem_malloc(VALUES * long(sizeof(float))));
  float lo = 1e30f, hi = -1e30f;
  for (long k = 0; k < VALUES; k++) {
    v[k] = float(field(k));
    lo = std::min(lo, v[k]);
    hi = std::max(hi, v[k]);
  }
  for (long k = 0; k < VALUES; k++)
    v[k] = float((double(v[k]) - lo) / (double(hi) - lo));
  d->comp_data[c] = v;
  d->comp_min[c] = lo;
  d->comp_max[c] = hi;
}

double field1(long k)
{
  return 1.0 + double(k % 1000) * 0.001 + double(k / 65536 % 256) * 0.01;
}
double field2(long k)
{
  return 1.0 + double(k % 777) * 0.001;
}

// Object 1 with components 1 and 2, the interpreter open with math registered.
Object *scene()
{
  static Object *obj = nullptr;
  if (obj)
    return obj;
  bench_open_interpreter();
  fun_cmd_math(0, nullptr);
  obj = &objs[1];
  DataSet &d = obj->data;
  d.nx = d.ny = d.nz = N;
  d.ncomp = 2;
  obj->step_count = STEPS;
  fill(&d, 1, field1);
  fill(&d, 2, field2);
  obj->must_load = 0;
  obj->display_on = 1;
  return obj;
}

void BM_math(benchmark::State &st, const char *line)
{
  scene();
  double cpu = bench_process_seconds();
  for (auto _ : st)
    bench_run_line(line);
  st.SetItemsProcessed(int64_t(st.iterations()) * VALUES);
  st.counters["threads"] = anim.nprocs;
  st.counters["cpu_ms"] = 1e3 * (bench_process_seconds() - cpu) / double(st.iterations());
}
BENCHMARK_CAPTURE(BM_math, mul, "math * 1.5")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_math, div_c2, "math / c2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_math, sqrt, "math sqrt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_math, sin, "math sin")->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain block copy of the whole component, the floor for any pass over it.
void BM_copy(benchmark::State &st)
{
  Object *obj = scene();
  std::vector<float> to(static_cast<size_t>(VALUES), 0.0f);
  double cpu = bench_process_seconds();
  for (auto _ : st) {
    std::memcpy(to.data(), obj->data.comp_data[1], size_t(VALUES) * sizeof(float));
    benchmark::DoNotOptimize(to.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * VALUES);
  st.counters["cpu_ms"] = 1e3 * (bench_process_seconds() - cpu) / double(st.iterations());
}
BENCHMARK(BM_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The numpy peer, run once for all operations; wall and processor seconds per operation.
const std::map<std::string, BenchPeerTime> &numpy_times()
{
  static const std::map<std::string, BenchPeerTime> times =
      bench_peer_times("/usr/bin/python3 " TAVIX_NUMPY_PEER " " + std::to_string(VALUES) + " " +
                       std::to_string(PEER_RUNS));
  return times;
}

void BM_numpy(benchmark::State &st, const char *op)
{
  auto it = numpy_times().find(op);
  if (it == numpy_times().end()) {
    st.SkipWithError("the numpy peer did not run (python3-numpy)");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second.wall);
  st.SetItemsProcessed(int64_t(st.iterations()) * VALUES);
  st.counters["cpu_ms"] = 1e3 * it->second.cpu;
}
BENCHMARK_CAPTURE(BM_numpy, mul, "mul")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_numpy, div_c2, "div")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_numpy, sqrt, "sqrt")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_numpy, sin, "sin")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_numpy, copy, "copy")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
