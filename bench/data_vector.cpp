// bench/data_vector.cpp -- vector calculus on grids: gradient of a 256^3 component (physical
// values, three derivatives, their length, every new component ranged and normalised) beside
// numpy.gradient of the same float32 field plus the length of the result, in the same run
// (bench/data_vector_numpy.py, Debian's python3-numpy); curl and divergence of a
// 256 x 256 x 64 three-component grid and the cross product of two 256^3 vectors, in values
// per second. Each pass starts from the same data: the object is set up again outside the
// timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/deriv.h"
#include "data_bench.h"

namespace {

constexpr int PEER_RUNS = 3;

double field(long p, int n, int c)
{
  long x = p % n, y = p / n % n, z = p / (long(n) * n);
  return std::sin(0.05 * double(x + 7 * c)) * std::cos(0.03 * double(y)) + 0.01 * double(z) +
         double((p * 7919) % 101) / 1010.0;
}

// Normalised copies of the fields, made once per shape: setting an object up is a copy.
struct Fields {
  int nx = 0, ny = 0, nz = 0, comps = 0;
  std::vector<std::vector<float>> stored;
  std::vector<float> lo, hi;
  long points() const { return long(nx) * ny * nz; }
};

const Fields &fields(int nx, int ny, int nz, int comps)
{
  static std::map<std::vector<int>, Fields> made;
  Fields &f = made[{nx, ny, nz, comps}];
  if (!f.stored.empty())
    return f;
  f.nx = nx, f.ny = ny, f.nz = nz, f.comps = comps;
  for (int c = 0; c < comps; c++) {
    std::vector<float> v(size_t(f.points()));
    for (long p = 0; p < f.points(); p++)
      v[size_t(p)] = float(field(p, nx, c));
    auto mm = std::minmax_element(v.begin(), v.end());
    float lo = *mm.first, hi = *mm.second;
    for (float &x : v)
      x = float((double(x) - lo) / (double(hi) - lo));
    f.stored.push_back(std::move(v));
    f.lo.push_back(lo);
    f.hi.push_back(hi);
  }
  return f;
}

// objs[index] holding the fields, component 0 present (its values do not matter here).
Object *scene(int index, const Fields &f)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    bench_open_interpreter();
  }
  Object *obj = &objs[index];
  free_object(obj);
  DataSet &d = obj->data;
  d.nx = f.nx, d.ny = f.ny, d.nz = f.nz;
  d.ncomp = f.comps;
  d.comp = 1;
  obj->step_count = 1;
  for (int c = 0; c <= f.comps; c++) {
    auto *v = static_cast<float *>(mem_malloc(f.points() * long(sizeof(float))));
    const std::vector<float> &src = f.stored[size_t(c == 0 ? 0 : c - 1)];
    std::memcpy(v, src.data(), size_t(f.points()) * sizeof(float));
    d.comp_data[c] = v;
    d.comp_min[c] = f.lo[size_t(c == 0 ? 0 : c - 1)];
    d.comp_max[c] = f.hi[size_t(c == 0 ? 0 : c - 1)];
    d.fscale_auto[c] = 1;
  }
  obj->must_load = 0;
  obj->display_on = 1;
  obj->cur_data = obj->data;
  return obj;
}

// Times op on freshly set up objects; values per second counted over the grid's points.
template <class Setup, class Op>
void timed_passes(benchmark::State &st, long points, Setup setup, Op op)
{
  double cpu = 0;
  for (auto _ : st) {
    setup();
    double c0 = bench_process_seconds();
    auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    bench_silently([&] { ok = op(); });
    auto t1 = std::chrono::steady_clock::now();
    cpu += bench_process_seconds() - c0;
    if (!ok) {
      st.SkipWithError("the operation refused");
      return;
    }
    st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * points);
  st.counters["threads"] = anim.nprocs;
  st.counters["cpu_ms"] = 1e3 * cpu / double(st.iterations());
}

void BM_gradient(benchmark::State &st)
{
  const Fields &f = fields(256, 256, 256, 1);
  timed_passes(
      st, f.points(), [&] { scene(1, f); }, [] { return gradient(&objs[1]); });
}
BENCHMARK(BM_gradient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_curl(benchmark::State &st)
{
  const Fields &f = fields(256, 256, 64, 3);
  timed_passes(
      st, f.points(), [&] { scene(1, f); }, [] { return curl(&objs[1]); });
}
BENCHMARK(BM_curl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_divergence(benchmark::State &st)
{
  const Fields &f = fields(256, 256, 64, 3);
  timed_passes(
      st, f.points(), [&] { scene(1, f); }, [] { return divergence(&objs[1]); });
}
BENCHMARK(BM_divergence)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_cross(benchmark::State &st)
{
  const Fields &f = fields(256, 256, 256, 3);
  scene(2, f);
  timed_passes(
      st, f.points(), [&] { scene(1, f); }, [] { return cross(&objs[1], &objs[2]); });
  free_object(&objs[2]);
}
BENCHMARK(BM_cross)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// numpy.gradient and the length, on the same 256^3 float32 field.
void BM_numpy_gradient(benchmark::State &st)
{
  static const std::map<std::string, BenchPeerTime> times =
      bench_peer_times("/usr/bin/python3 " TAVIX_VECTOR_PEER " 256 " + std::to_string(PEER_RUNS));
  auto it = times.find("gradient");
  if (it == times.end()) {
    st.SkipWithError("the numpy peer did not run (python3-numpy)");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second.wall);
  st.SetItemsProcessed(int64_t(st.iterations()) * 256L * 256 * 256);
  st.counters["cpu_ms"] = 1e3 * it->second.cpu;
}
BENCHMARK(BM_numpy_gradient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
