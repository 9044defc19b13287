// Value-range scan of a large data component: one plain scan against the processor slices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/tavix.h"

namespace {

constexpr long VALUES = 64L << 20; // 64 M floats, a 400^3 grid with a few steps

const std::vector<float> &values()
{
  static const std::vector<float> v = [] {
    std::vector<float> out(static_cast<size_t>(VALUES));
    unsigned s = 12345;
    for (float &f : out) {
      s = s * 1664525u + 1013904223u;
      f = float(s >> 8) / float(1u << 24);
    }
    return out;
  }();
  return v;
}

void BM_minmax_plain(benchmark::State &st)
{
  const auto &v = values();
  float lo, hi;
  for (auto _ : st) {
    utl_minmax_sliced(v.data(), VALUES, 1, &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  st.SetItemsProcessed(st.iterations() * VALUES);
}
BENCHMARK(BM_minmax_plain)->Unit(benchmark::kMillisecond)->UseRealTime();

// utl_minmax as the operations call it: anim.nprocs slices, in threads at this size.
void BM_minmax_sliced(benchmark::State &st)
{
  const auto &v = values();
  anim.nprocs = int(st.range(0));
  float lo, hi;
  for (auto _ : st) {
    utl_minmax(v.data(), VALUES, &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  st.SetItemsProcessed(st.iterations() * VALUES);
}
BENCHMARK(BM_minmax_sliced)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
  // utl_minmax reports every range on standard error; the figures go to standard output.
  if (!std::freopen("/dev/null", "w", stderr))
    return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
