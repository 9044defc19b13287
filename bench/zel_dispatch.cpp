// Commands dispatched per second through the read-execute loop: a script of simple command
// lines, each a registered command with two options and a parameter.
#include "zel/zel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

int flag, count[1], count_min = 0, count_max = 1000, count_def = 1;
char *word;

int fun_bench(int, char **)
{
  return flag + count[0] + (word ? 1 : 0);
}

int no_input(char *, int, int, int)
{
  return 0;
}

void open_once()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  zel_open(0, nullptr, "");
  zel_user_input(no_input);
  zel_variable_set("message", "off"); // the end-of-input note after each script
  static const char *const h[] = {"benchmark command", nullptr};
  ZelParam *opts = zel_exe_link_param(zel_exe_param("-fflag", ZEL_BOOLEAN, h, nullptr, 1, &flag),
                                      zel_exe_param("-ncount", ZEL_INTEGER, h, nullptr, 1, count,
                                                    &count_min, &count_max, &count_def),
                                      nullptr);
  ZelParam *pars = zel_exe_param("word", ZEL_STRING, h, nullptr, 1, &word);
  zel_exe_add("benchcmd:bench", fun_bench, opts, pars, h);
}

void BM_zel_dispatch(benchmark::State &st)
{
  open_once();
  const int lines = int(st.range(0));
  const std::string line = "benchcmd -f -n 42 word";
  for (auto _ : st) {
    for (int i = 0; i < lines; i++)
      zel_file_input(line.c_str());
    int argc;
    char **argv;
    while (zel_user_cmd(&argc, &argv)) {
    }
  }
  benchmark::DoNotOptimize(zel_variable_get("rc"));
  st.SetItemsProcessed(st.iterations() * lines);
}
BENCHMARK(BM_zel_dispatch)->Arg(100)->Arg(1000);

// The same lines with a variable reference and two commands per line.
void BM_zel_dispatch_substituted(benchmark::State &st)
{
  open_once();
  zel_variable_set("bench_count", "7");
  const int lines = int(st.range(0));
  const std::string line = "benchcmd -n $bench_count a; benchcmd -f b";
  for (auto _ : st) {
    for (int i = 0; i < lines; i++)
      zel_file_input(line.c_str());
    int argc;
    char **argv;
    while (zel_user_cmd(&argc, &argv)) {
    }
  }
  st.SetItemsProcessed(st.iterations() * lines * 2);
}
BENCHMARK(BM_zel_dispatch_substituted)->Arg(1000);

} // namespace
BENCHMARK_MAIN();
