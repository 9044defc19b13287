// bench/data_bench.h -- what the data benchmarks share: a quiet interpreter, command lines run
// with the progress and range lines sent away, and the processor time of the whole process.
// Peers' times are read through peer.h.
#pragma once

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/tavix.h"
#include "peer.h"
#include "zel/zel.h"

inline void bench_quiet(int, const char *) {}
inline int bench_no_input(char *, int, int, int)
{
  return 0;
}

// Opens the interpreter with nothing printed or read, and the scene at its defaults.
inline void bench_open_interpreter()
{
  zel_open(0, nullptr, "");
  zel_user_output(bench_quiet);
  zel_user_input(bench_no_input);
  default_scene();
}

// Runs fn with the error stream sent to /dev/null.
template <class F> void bench_silently(F fn)
{
  std::fflush(stderr);
  int saved = dup(2);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  close(null_fd);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
}

// Runs one command line as a user would type it, silently.
inline void bench_run_line(const char *line)
{
  bench_silently([&] {
    zel_file_input(line);
    int argc;
    char **argv;
    while (zel_user_cmd(&argc, &argv)) {
    }
  });
}

// Processor time of the whole process, every thread counted: on a machine shared with other
// work it compares the work done where wall times mostly measure the waiting.
inline double bench_process_seconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
