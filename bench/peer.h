// bench/peer.h -- running a peer program of a benchmark (a Python script using VTK or numpy)
// that prints its mean seconds per pass on its first line.
#pragma once

#include <cstdio>
#include <cstdlib>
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
