// Loop speed reference and expression speed.
//
// The reference loops (bench/tcl/*.tcl: counting with an arithmetic assignment, setting and
// reading variables, calling a user function, building a line of text, choosing between two
// branches; 100000 passes each, every one written both at the top level of the script and
// inside a procedure, Tcl's fastest form) are run by tclsh as a child
// process and timed by the processor time the child used (user and system, from wait4), which
// stays steady on a loaded machine and compares with the processor time of in-process
// benchmarks; the start-up of tclsh, timed with an empty script beside each run, is
// subtracted, so the figures are loop passes per second of the loop alone. The same loops in zel
// (bench/zel/*.zel) run in-process: each is included and run through the read-execute loop,
// timed by the processor time of this process, and its result variable is checked.
//
// Expressions: typical right-hand sides of assignment lines, tokenised and evaluated through
// zel_math_value as the read-execute loop does, and a stored tree evaluated again as a
// condition is at every pass of a loop.
#include "zel/zel.h"
#include "zel/zel_math.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int LOOP_PASSES = 100000;

std::string script_path(const char *name)
{
  return std::string(TAVIX_BENCH_TCL_DIR) + "/" + name + ".tcl";
}

// Runs tclsh on a script; the processor seconds it used, or a negative value when it failed. The
// script's output is compared with expected when given, otherwise thrown away.
double run_tclsh(const std::string &script, const char *expected)
{
  int out[2];
  if (pipe(out) != 0)
    return -1.0;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return -1.0;
  }
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execlp("tclsh", "tclsh", script.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid)
    return -1.0;
  double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  if (expected && output != expected)
    return -1.0;
  return seconds;
}

void BM_tclsh_startup(benchmark::State &st)
{
  for (auto _ : st) {
    double seconds = run_tclsh(script_path("empty"), nullptr);
    if (seconds < 0) {
      st.SkipWithError("tclsh cannot be run");
      return;
    }
    st.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_tclsh_startup)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every iteration runs the empty script next to the loop script, so that the start-up
// subtracted was measured under the same load as the loop.
void tclsh_loop(benchmark::State &st, const char *name, const char *expected)
{
  double startup_total = 0.0;
  for (auto _ : st) {
    double startup = run_tclsh(script_path("empty"), nullptr);
    double seconds = run_tclsh(script_path(name), expected);
    if (startup < 0 || seconds < 0) {
      st.SkipWithError("tclsh cannot be run, failed or printed an unexpected result");
      return;
    }
    startup_total += startup;
    st.SetIterationTime(std::max(seconds - startup, 1e-6));
  }
  st.SetItemsProcessed(st.iterations() * LOOP_PASSES);
  st.counters["startup_ms"] = 1e3 * startup_total / double(std::max<int64_t>(st.iterations(), 1));
}
// Each loop twice: written at the top level of the script, and inside a procedure, where Tcl
// compiles it with local variables (its users' fastest form).
#define TCL_LOOP(name, expected)                                                                   \
  BENCHMARK_CAPTURE(tclsh_loop, name, #name, expected)                                             \
      ->UseManualTime()                                                                            \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(tclsh_loop, name##_proc, #name "_proc", expected)                              \
      ->UseManualTime()                                                                            \
      ->Unit(benchmark::kMillisecond)
TCL_LOOP(count, "9999900000\n");
TCL_LOOP(variables, "99999 99999\n");
TCL_LOOP(function, "4999950000\n");
TCL_LOOP(strings, "row 99999 col 9 = 7\n");
TCL_LOOP(branch, "166666\n");

void quiet(int, const char *) {}

void open_interpreter()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  zel_open(0, nullptr, "");
  zel_user_output(quiet);
  zel_variable_set("x", "12.5");
  zel_variable_set("i", "4711");
  zel_variable_set("a", "3");
  zel_variable_set("b", "-7.25");
  zel_variable_set("c", "100");
}

double process_seconds()
{
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

int no_input(char *, int, int, int)
{
  return 0;
}

// Runs one zel loop script to its end; its result variable must hold expected.
void zel_loop(benchmark::State &st, const char *name, const char *variable, const char *expected)
{
  open_interpreter();
  zel_user_input(no_input);
  std::string include = std::string("< ") + TAVIX_BENCH_ZEL_DIR + "/" + name + ".zel";
  for (auto _ : st) {
    zel_variable_unset(variable);
    double start = process_seconds();
    zel_file_input(include.c_str());
    while (zel_cmd(0)) {
    }
    st.SetIterationTime(std::max(process_seconds() - start, 1e-6));
    const char *value = zel_variable_get(variable);
    if (!value || std::string(value) != expected) {
      st.SkipWithError("the zel loop did not compute the expected result");
      return;
    }
  }
  st.SetItemsProcessed(st.iterations() * LOOP_PASSES);
}
BENCHMARK_CAPTURE(zel_loop, count, "count", "x", "9999900000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zel_loop, variables, "variables", "c", "99999 99999")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zel_loop, function, "function", "s", "4999950000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zel_loop, strings, "strings", "text", "row 99999 col 9 = 7")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zel_loop, branch, "branch", "n", "166666")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const char *const assignment_lines[] = {
    "x + i * 2",
    "(a + b) / 2 - c % 7",
    "sqrt(x * x + b * b) > 1 and i < 100000",
    "-a ^ 2 + 3 * (b - 1) / (c + 1)",
};

// One assignment right-hand side as the loop handles it: tokenise, split, build, evaluate.
void BM_zel_math_value(benchmark::State &st)
{
  open_interpreter();
  const char *line = assignment_lines[st.range(0)];
  double sum = 0.0;
  for (auto _ : st) {
    ZelToken *tokens = zel_token_parse(line);
    double value = 0.0;
    zel_math_value(tokens, &value);
    zel_token_delete(tokens, 1);
    sum += value;
  }
  benchmark::DoNotOptimize(sum);
  st.SetItemsProcessed(st.iterations());
  st.SetLabel(line);
}
BENCHMARK(BM_zel_math_value)->DenseRange(0, 3);

// A stored tree evaluated again, as the condition of a loop is at every pass.
void BM_zel_math_evaluate(benchmark::State &st)
{
  open_interpreter();
  const char *line = assignment_lines[st.range(0)];
  ZelToken *tokens = zel_token_parse(line);
  ZelMath *tree = nullptr;
  zel_math_build(tokens, &tree);
  zel_token_delete(tokens, 1);
  double sum = 0.0;
  for (auto _ : st)
    sum += zel_math_evaluate(tree);
  benchmark::DoNotOptimize(sum);
  zel_math_delete(tree);
  st.SetItemsProcessed(st.iterations());
  st.SetLabel(line);
}
BENCHMARK(BM_zel_math_evaluate)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
