// bench/peer.h -- running a peer program of a benchmark (a Python script using VTK, numpy or
// scipy): one that prints its mean seconds per pass on its first line, or one that prints a
// line of times per operation.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// The seconds the peer printed; -1 when it did not run or printed no line, 0 or less as it
// printed them (a peer that cannot work here prints "none").
inline double bench_peer_seconds(const std::string &cmd)
{
  FILE *p = popen(cmd.c_str(), "r");
  char line[64] = "";
  if (!p)
    return -1;
  bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return got ? std::atof(line) : -1;
}

// Runs a VTK peer once per iteration and times the iteration by the seconds it printed. False,
// with the benchmark skipped and the reason given, when the peer did not run or VTK is missing.
inline bool bench_vtk_peer_iterations(benchmark::State &st, const std::string &cmd)
{
  for (auto _ : st) {
    double seconds = bench_peer_seconds(cmd);
    if (seconds <= 0) {
      st.SkipWithError(seconds < 0 ? "the VTK peer did not run"
                                   : "VTK is not available (python3-vtk9)");
      return false;
    }
    st.SetIterationTime(seconds);
  }
  return true;
}

// Wall and processor seconds of a peer's operation.
struct BenchPeerTime {
  double wall, cpu;
};

// Runs a peer command that prints one line "name wall_seconds cpu_seconds" per operation.
// numpy runs as its users run it at its fastest: the machine's OPENBLAS settings unset.
inline std::map<std::string, BenchPeerTime> bench_peer_times(const std::string &command)
{
  std::map<std::string, BenchPeerTime> times;
  std::string cmd =
      "env -u OPENBLAS_L2_SIZE -u OPENBLAS_CORETYPE -u OPENBLAS_NUM_THREADS " + command;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return times;
  char name[32];
  BenchPeerTime t{};
  while (std::fscanf(p, "%31s %lf %lf", name, &t.wall, &t.cpu) == 3)
    times[name] = t;
  pclose(p);
  return times;
}
