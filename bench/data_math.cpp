// bench/data_math.cpp -- the math command on one component of a 256 x 256 x 256 grid with 4
// time steps (67 million values, 268 MB), with "*", "/ c2", "sqrt" and "sin", typed through
// the interpreter as a user would; beside a plain copy of the component array, and beside
// numpy doing the same whole step (physical values, operator, range, normalised float32) on
// the same arrays in the same run (bench/data_math_numpy.py, Debian's python3-numpy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "zel/zel.h"

namespace {

constexpr int N = 256;
constexpr int STEPS = 4;
constexpr long VALUES = long(N) * N * N * STEPS;
constexpr int PEER_RUNS = 3;

void quiet(int, const char *) {}
int no_input(char *, int, int, int)
{
  return 0;
}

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
  zel_open(0, nullptr, "");
  zel_user_output(quiet);
  zel_user_input(no_input);
  default_scene();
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

// Runs one command line with the range lines sent to /dev/null.
void run_line(const char *line)
{
  std::fflush(stderr);
  int saved = dup(2);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  close(null_fd);
  zel_file_input(line);
  int argc;
  char **argv;
  while (zel_user_cmd(&argc, &argv)) {
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
}

// Processor time of the whole process, every thread counted: on a machine shared with other
// work it compares the work done where wall times mostly measure the waiting.
double process_seconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_math(benchmark::State &st, const char *line)
{
  scene();
  double cpu = process_seconds();
  for (auto _ : st)
    run_line(line);
  st.SetItemsProcessed(int64_t(st.iterations()) * VALUES);
  st.counters["threads"] = anim.nprocs;
  st.counters["cpu_ms"] = 1e3 * (process_seconds() - cpu) / double(st.iterations());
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
  double cpu = process_seconds();
  for (auto _ : st) {
    std::memcpy(to.data(), obj->data.comp_data[1], size_t(VALUES) * sizeof(float));
    benchmark::DoNotOptimize(to.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * VALUES);
  st.counters["cpu_ms"] = 1e3 * (process_seconds() - cpu) / double(st.iterations());
}
BENCHMARK(BM_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The numpy peer, run once for all operations; wall and processor seconds per operation.
struct PeerTime {
  double wall, cpu;
};
const std::map<std::string, PeerTime> &numpy_times()
{
  static std::map<std::string, PeerTime> times;
  static bool ran = false;
  if (ran)
    return times;
  ran = true;
  // numpy as its users run it at its fastest: the machine's OPENBLAS settings unset.
  std::string cmd = "env -u OPENBLAS_L2_SIZE -u OPENBLAS_CORETYPE -u OPENBLAS_NUM_THREADS "
                    "/usr/bin/python3 " TAVIX_NUMPY_PEER " " +
                    std::to_string(VALUES) + " " + std::to_string(PEER_RUNS);
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return times;
  char name[32];
  PeerTime t{};
  while (std::fscanf(p, "%31s %lf %lf", name, &t.wall, &t.cpu) == 3)
    times[name] = t;
  pclose(p);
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
