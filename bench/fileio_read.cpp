// bench/fileio_read.cpp -- reading a 64 MB file through the F* layer: local, and remote over
// loopback from the test file server. Both read the same file in the same chunk sizes, so their
// bytes per second compare directly.
#include "fileio/fileio.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 64 << 20 is 67,108,864 bytes. Every reader checks its total against this count, and the largest
// chunk argument passes it through int, which it fits.
constexpr size_t FILE_BYTES = size_t(64) << 20;

// Shared state that main fills through make_file and start_server before any benchmark runs. main
// later uses dir and server for cleanup, which is why server starts at -1.
struct Setup {
  fs::path dir;
  pid_t server = -1;
  std::string local_name, remote_name;
};
Setup setup;

// Makes a fresh temporary directory and writes FILE_BYTES into it in blocks of 65,536 unsigned
// words. Each word is its index in the file times 2654435761, wrapped to unsigned. remote_name
// names the same file relative to the directory the server is given. Returns false if the
// directory or file cannot be made or the close fails.
bool make_file()
{
  std::string pattern = (fs::temp_directory_path() / "tavix-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern holds the created name
  // afterwards.
  if (!mkdtemp(pattern.data()))
    return false;
  setup.dir = pattern;
  setup.local_name = (setup.dir / "big").string();
  setup.remote_name = "127.0.0.1:big";
  FILE *f = std::fopen(setup.local_name.c_str(), "wb");
  if (!f)
    return false;
  std::vector<unsigned> block(1 << 16);
  // done counts bytes. With 4-byte unsigned each block is 256 KiB, and 64 MiB is exactly 256
  // blocks, so the file ends at FILE_BYTES.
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
  // The child's stdout becomes the pipe's write end. The parent closes its own copy so that its
  // reads see end-of-file if the child exits without printing.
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
  // Reads the first line one byte at a time, waiting up to 10 s per byte. It stops on a spawn
  // failure, a timeout or end-of-file, and then the missing " port " makes start_server fail.
  while (rc == 0 && line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 &&
         read(out[0], &c, 1) == 1)
    line.push_back(c);
  close(out[0]);
  size_t at = line.find(" port ");
  if (at == std::string::npos)
    return false;
  // The number starts 6 characters past the match, just after " port ". FSetPort aims the layer's
  // host:name opens at that port.
  FSetPort(std::atoi(line.c_str() + at + 6));
  return true;
}

// range(0) is the chunk size. A total other than FILE_BYTES ends the run with an error, so a
// truncated read cannot report a high rate.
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

// The ceiling for the remote reads: the same byte count streamed over one loopback TCP
// connection from memory, with no protocol and no file behind it.
void BM_loopback_tcp(benchmark::State &state)
{
  // Binding to port 0 lets the kernel choose. getsockname writes the chosen port back into sa,
  // which the client then connects to.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &len);
  size_t chunk = size_t(state.range(0));
  std::vector<char> buffer(chunk);
  for (auto _ : state) {
    // A new thread per iteration accepts one connection and sends FILE_BYTES from memory, trimming
    // the last piece with min. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE.
    std::thread sender([listener, chunk] {
      int fd = accept(listener, nullptr, nullptr);
      std::vector<char> bytes(chunk, 'x');
      for (size_t sent = 0; fd >= 0 && sent < FILE_BYTES;) {
        ssize_t k = send(fd, bytes.data(), std::min(chunk, FILE_BYTES - sent), MSG_NOSIGNAL);
        if (k <= 0)
          break;
        sent += size_t(k);
      }
      close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    size_t total = 0;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) {
      ssize_t k;
      // MSG_WAITALL makes each recv wait for a whole chunk unless the stream ends. The loop ends
      // when recv returns 0 after the sender closes.
      while ((k = recv(fd, buffer.data(), chunk, MSG_WAITALL)) > 0)
        total += size_t(k);
    }
    close(fd);
    // The join comes before the check so the sender is finished before the next iteration accepts
    // on the same listener.
    sender.join();
    if (total != FILE_BYTES) {
      state.SkipWithError("short transfer");
      break;
    }
  }
  close(listener);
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

// Chunks of 64 KiB, 1 MiB and the whole file in one read. The loopback ceiling has no whole-file
// case.
BENCHMARK(BM_read_local)->Arg(1 << 16)->Arg(1 << 20)->Arg(int(FILE_BYTES))->UseRealTime();
BENCHMARK(BM_read_remote)->Arg(1 << 16)->Arg(1 << 20)->Arg(int(FILE_BYTES))->UseRealTime();
BENCHMARK(BM_loopback_tcp)->Arg(1 << 16)->Arg(1 << 20)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  int rc = 1;
  // Benchmarks run only when both the file and the server are set up. The cleanup below runs
  // either way.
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
