// bench/peer.h -- a peer program run once per iteration in the same run as our code, its
// printed seconds taken as the benchmark's time (use with UseManualTime).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs cmd; the first line it prints holds seconds separated by blanks, or "none" when the
// peer's library is missing. Figure `which` becomes the iteration time. Returns false after
// skipping the benchmark with the reason.
inline bool bench_run_peer(benchmark::State &st, const std::string &cmd, int which = 0)
{
  for (auto _ : st) {
    FILE *p = popen(cmd.c_str(), "r");
    char line[256] = "";
    if (!p || !std::fgets(line, sizeof line, p)) {
      if (p)
        pclose(p);
      st.SkipWithError("the VTK peer did not run");
      return false;
    }
    pclose(p);
    double seconds = 0;
    char *at = line;
    for (int k = 0; k <= which; k++) {
      char *end;
      seconds = std::strtod(at, &end);
      if (end == at) {
        seconds = 0;
        break;
      }
      at = end;
    }
    if (seconds <= 0) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return false;
    }
    st.SetIterationTime(seconds);
  }
  return true;
}
