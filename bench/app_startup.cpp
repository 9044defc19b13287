// Start-up of Quillet (registering every command and loading every manual page) and of
// tavix -n on an empty script, each as a whole process from exec to exit.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "run_program.h"

static void BM_quillet_startup(benchmark::State &st)
{
  setenv("TAVIX_HOME", TAVIX_SHARE_DIR, 1);
  char prog[] = TAVIX_BIN_DIR "/Quillet";
  char line[] = "";
  char *const argv[] = {prog, line, nullptr};
  for (auto _ : st)
    if (bench_run_program(prog, argv) != 0)
      st.SkipWithError("Quillet did not exit with status 0");
}
BENCHMARK(BM_quillet_startup)->Unit(benchmark::kMillisecond);

static void BM_quillet_man_all(benchmark::State &st)
{
  setenv("TAVIX_HOME", TAVIX_SHARE_DIR, 1);
  char prog[] = TAVIX_BIN_DIR "/Quillet";
  char line[] = "man -a";
  char *const argv[] = {prog, line, nullptr};
  for (auto _ : st)
    if (bench_run_program(prog, argv) != 0)
      st.SkipWithError("Quillet did not exit with status 0");
}
BENCHMARK(BM_quillet_man_all)->Unit(benchmark::kMillisecond);

static void BM_tavix_empty_script(benchmark::State &st)
{
  setenv("TAVIX_HOME", TAVIX_SHARE_DIR, 1);
  char prog[] = TAVIX_BIN_DIR "/tavix";
  char flag[] = "-n";
  char script[] = "/dev/null";
  char *const argv[] = {prog, flag, script, nullptr};
  for (auto _ : st)
    if (bench_run_program(prog, argv) != 0)
      st.SkipWithError("tavix did not exit with status 0");
}
BENCHMARK(BM_tavix_empty_script)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
