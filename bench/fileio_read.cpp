// bench/fileio_read.cpp -- reading a 64 MB file through the F* layer: local, and remote over
// loopback from the test file server. Both read the same file in the same chunk sizes, so their
// bytes per second compare directly.
#include "fileio/fileio.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t FILE_BYTES = size_t(64) << 20;

struct Setup {
  fs::path dir;
  pid_t server = -1;
  std::string local_name, remote_name;
};
Setup setup;

bool make_file()
{
  std::string pattern = (fs::temp_directory_path() / "tavix-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return false;
  setup.dir = pattern;
  setup.local_name = (setup.dir / "big").string();
  setup.remote_name = "127.0.0.1:big";
  FILE *f = std::fopen(setup.local_name.c_str(), "wb");
  if (!f)
    return false;
  std::vector<unsigned> block(1 << 16);
  for (size_t done = 0; done < FILE_BYTES; done += block.size() * sizeof(unsigned)) {
    for (size_t i = 0; i < block.size(); i++)
      block[i] = unsigned(done / sizeof(unsigned) + i) * 2654435761u;
    std::fwrite(block.data(), sizeof(unsigned), block.size(), f);
  }
  return std::fclose(f) == 0;
}

// Starts the server on a free port and points the layer at it.
bool start_server()
{
  int out[2];
  if (pipe(out) < 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string root = setup.dir.string();
  char *argv[] = {const_cast<char *>(TAVIX_FILESERVER), const_cast<char *>("-p"),
                  const_cast<char *>("0"), root.data(), nullptr};
  int rc = posix_spawn(&setup.server, TAVIX_FILESERVER, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (rc == 0 && line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 &&
         read(out[0], &c, 1) == 1)
    line.push_back(c);
  close(out[0]);
  size_t at = line.find(" port ");
  if (at == std::string::npos)
    return false;
  FSetPort(std::atoi(line.c_str() + at + 6));
  return true;
}

void read_whole_file(benchmark::State &state, const std::string &name)
{
  size_t chunk = size_t(state.range(0));
  std::vector<char> buffer(chunk);
  for (auto _ : state) {
    FILE *f = FOpen(name.c_str(), "r");
    if (!f) {
      state.SkipWithError("cannot open the file");
      return;
    }
    size_t total = 0, n;
    while ((n = FRead(buffer.data(), 1, chunk, f)) > 0)
      total += n;
    FClose(f);
    if (total != FILE_BYTES) {
      state.SkipWithError("short read");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}

void BM_read_local(benchmark::State &state)
{
  read_whole_file(state, setup.local_name);
}
void BM_read_remote(benchmark::State &state)
{
  read_whole_file(state, setup.remote_name);
}

BENCHMARK(BM_read_local)->Arg(1 << 16)->Arg(1 << 20)->Arg(int(FILE_BYTES))->UseRealTime();
BENCHMARK(BM_read_remote)->Arg(1 << 16)->Arg(1 << 20)->Arg(int(FILE_BYTES))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  int rc = 1;
  if (!make_file() || !start_server()) {
    std::fprintf(stderr, "fileio_read: cannot set up the file or the server\n");
  } else {
    benchmark::RunSpecifiedBenchmarks();
    rc = 0;
  }
  if (setup.server > 0) {
    kill(setup.server, SIGTERM);
    waitpid(setup.server, nullptr, 0);
  }
  std::error_code ec;
  if (!setup.dir.empty())
    fs::remove_all(setup.dir, ec);
  benchmark::Shutdown();
  return rc;
}
