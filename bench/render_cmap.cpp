// Map work against numpy in the same run: fscale over 256^3 values times 4 steps (back to
// data units and normalised again), and parsing one editor map of 256 values or 256 colour
// triples as text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/tavix.h"
#include "peer.h"
#include "render/gra_cmap_io.h"
#include "render/gra_maps.h"

namespace {

// 256^3 * 4 = 67 108 864 floats.
constexpr long VALUES = 256L * 256 * 256 * 4;

std::vector<float> &values()
{
  // Built once, with a fixed seed, into [0, 1) using the same generator step as elsewhere.
  static std::vector<float> v = [] {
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

void use_cores()
{
  // Uses at least one process even when hardware_concurrency returns 0.
  anim.nprocs = int(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_fscale_fixed_range(benchmark::State &st)
{
  use_cores();
  auto &v = values();
  for (auto _ : st) {
    // lo and hi are reset on every iteration because gra_fscale_values receives them by pointer.
    float lo = 0, hi = 40;
    gra_fscale_values(v.data(), VALUES, 10, 20, 0, &lo, &hi);
    // Keeps the writes into v from being optimised away.
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * VALUES);
}
BENCHMARK(BM_fscale_fixed_range)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_fscale_automatic(benchmark::State &st)
{
  use_cores();
  auto &v = values();
  // stderr stays redirected to /dev/null for the rest of the process; it is never restored.
  std::FILE *quiet = std::freopen("/dev/null", "w", stderr); // the range report
  for (auto _ : st) {
    float lo = 0, hi = 0;
    gra_fscale_values(v.data(), VALUES, 10, 20, 1, &lo, &hi);
    benchmark::ClobberMemory();
  }
  (void)quiet;
  st.SetItemsProcessed(st.iterations() * VALUES);
}
BENCHMARK(BM_fscale_automatic)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string editor_text(int per)
{
  // A first line giving the count 256, then 256 lines of per values each.
  std::string t = "256\n";
  char word[32];
  for (int i = 0; i < 256; i++) {
    for (int k = 0; k < per; k++) {
      // Only the first value on a line has no leading space. For example, i = 2, k = 1 prints
      // 4/255, about 0.0156863.
      std::snprintf(word, sizeof word, k ? " %g" : "%g", double((i * (k + 1)) % 256) / 255.0);
      t += word;
    }
    t += "\n";
  }
  return t;
}

void BM_parse_editor_map(benchmark::State &st)
{
  int per = int(st.range(0));
  std::string text = editor_text(per);
  long values = 0;
  for (auto _ : st) {
    // A new parser each iteration; the callback only adds up how many values it received.
    MapStreamParser p(per, 4096, false,
                      [&](std::vector<float> &v, int) { values += long(v.size()); });
    p.feed(text.data(), text.size());
    benchmark::DoNotOptimize(values);
  }
  st.SetItemsProcessed(st.iterations() * 256 * per);
}
BENCHMARK(BM_parse_editor_map)->Arg(1)->Arg(3);

// Runs the numpy peer and reports its mean time as this benchmark's time.
void run_peer(benchmark::State &st, const std::string &args, long items)
{
  // numpy at its fastest: without the OpenBLAS settings this machine keeps for old builds.
  std::string cmd = std::string("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 ") +
                    TAVIX_NUMPY_PEER + " " + args;
  for (auto _ : st) {
    double seconds = bench_peer_seconds(cmd);
    // Covers both a peer that did not run (-1) and one that printed 0 or "none".
    if (seconds <= 0) {
      st.SkipWithError("the numpy peer did not run (python3-numpy)");
      return;
    }
    st.SetIterationTime(seconds);
  }
  st.SetItemsProcessed(st.iterations() * items);
}

void BM_numpy_fscale_two_affine_passes(benchmark::State &st)
{
  run_peer(st, "fscale " + std::to_string(VALUES), VALUES);
}
BENCHMARK(BM_numpy_fscale_two_affine_passes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_numpy_fromstring_editor_map(benchmark::State &st)
{
  int per = int(st.range(0));
  // Argument 3 selects the colour-triple parse, anything else the alpha parse; the items are 256
  // values times per.
  run_peer(st, per == 3 ? "parse colour" : "parse alpha", 256L * per);
}
BENCHMARK(BM_numpy_fromstring_editor_map)->Arg(1)->Arg(3)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
