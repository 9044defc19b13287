// Synthesis speed: one 1-second block of 24 voices of each waveform kind (sin, box, saw, sin2,
// noise), as times real time, beside numpy's vectorised synthesis of the same block.
#include "sound/snd_out.h"
#include "sound/sound.h"

#include "peer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float SECONDS = 1.0f;

void BM_synth(benchmark::State &st)
{
  int kind = int(st.range(0));
  init_arrays(&snd);
  init_vars(&snd);
  for (int v = 0; v < SND_SLOTS; v++) {
    snd.son[v] = 1;
    snd.soundtype[v] = kind;
    snd.herz[v] = 220 + 20 * v;
    snd.vol[v] = 1.0f / SND_SLOTS;
  }
  for (auto _ : st)
    benchmark::DoNotOptimize(snd_synthesize(snd, SECONDS, SND_RATE, sbuf));
  st.counters["x_realtime"] =
      benchmark::Counter(double(st.iterations()) * SECONDS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_synth)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_synth_numpy(benchmark::State &st)
{
  std::string cmd = std::string("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 ") +
                    TAVIX_SYNTH_PEER + " " + std::to_string(st.range(0)) + " 1 5";
  double total = 0;
  for (auto _ : st) {
    double t = bench_peer_seconds(cmd);
    if (t <= 0) {
      st.SkipWithError("the numpy peer did not run");
      return;
    }
    total += t;
    st.SetIterationTime(t);
  }
  st.counters["x_realtime"] = double(st.iterations()) * SECONDS / total;
}
BENCHMARK(BM_synth_numpy)
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
