// Loading and setting up a 1000 x 1000 grid (dfile, contours, surface, grid) as whole tavix
// runs, off-screen (-b) beside without graphics (-n), in the same run; each also started on an
// empty script, so the cost of the load itself is the difference. Off-screen nothing is drawn
// before a picture is wanted, so the two loads should cost the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/batch_load_files.h"
#include "run_program.h"

namespace {

constexpr int N = 1000;

// The working directory with the grid file and the two scripts, made once.
const std::filesystem::path &workdir()
{
  static std::filesystem::path dir;
  if (!dir.empty())
    return dir;
  dir = std::filesystem::temp_directory_path() / "tavix-bench-batch-load";
  std::filesystem::create_directories(dir);
  write_batch_load_files(dir, N);
  return dir;
}

int run(const char *mode, const char *script)
{
  setenv("TAVIX_HOME", TAVIX_SHARE_DIR, 1);
  std::string prog = TAVIX_BIN_DIR "/tavix";
  char *const argv[] = {prog.data(), const_cast<char *>(mode), const_cast<char *>(script), nullptr};
  return bench_run_program(prog.c_str(), argv);
}

void tavix_run(benchmark::State &st, const char *mode, const char *script)
{
  std::filesystem::current_path(workdir());
  for (auto _ : st)
    if (run(mode, script) != 0)
      st.SkipWithError("tavix did not exit with status 0");
}

void BM_tavix_n_empty(benchmark::State &st)
{
  tavix_run(st, "-n", "empty.zel");
}
void BM_tavix_n_load_1000x1000(benchmark::State &st)
{
  tavix_run(st, "-n", "load.zel");
}
void BM_tavix_b_empty(benchmark::State &st)
{
  tavix_run(st, "-b", "empty.zel");
}
void BM_tavix_b_load_1000x1000(benchmark::State &st)
{
  tavix_run(st, "-b", "load.zel");
}
BENCHMARK(BM_tavix_n_empty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tavix_n_load_1000x1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tavix_b_empty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_tavix_b_load_1000x1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
