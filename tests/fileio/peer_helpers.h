// fileio/peer_helpers.h -- what the remote file tests run against: a temporary tree, the real
// file server as a child process, and a canned peer that plays back fixed reply bytes.
#ifndef TESTS_FILEIO_PEER_HELPERS_H
#define TESTS_FILEIO_PEER_HELPERS_H

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
  TempDir()
  {
    std::string pattern = (fs::temp_directory_path() / "tavix-fileio-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~TempDir()
  {
    std::error_code ec;
    if (!path_.empty())
      fs::remove_all(path_, ec);
  }
  const fs::path &path() const { return path_; }
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  void write(const std::string &name, const std::string &bytes) const
  {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string &name) const
  {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  fs::path path_;
};

// The tavix_fileserver program as a child process, stopped when this goes.
class ServerProcess {
public:
  ~ServerProcess() { stop(); }

  // Starts the server on address:port (0 picks a free port) and waits at most ten seconds for
  // its first line. Returns the port it listens on, 0 on failure.
  // Further options go before the root; max_files above 0 limits the server's descriptors.
  int start(const fs::path &root, const char *address = "127.0.0.1", int port = 0,
            bool writable = false, std::vector<std::string> options = {}, int max_files = 0)
  {
    int out[2];
    if (pipe(out) < 0)
      return 0;
    std::string port_text = std::to_string(port), root_text = root.string();
    std::vector<char *> argv = {const_cast<char *>(TAVIX_FILESERVER), const_cast<char *>("-a"),
                                const_cast<char *>(address), const_cast<char *>("-p"),
                                port_text.data()};
    if (writable)
      argv.push_back(const_cast<char *>("-w"));
    for (std::string &o : options)
      argv.push_back(o.data());
    argv.push_back(root_text.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server must not outlive a test that crashed: it would hold the test runner's
      // output open and keep it waiting.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent)
        _exit(1);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (max_files > 0) { // the descriptors the server counts on are only its own
        close_range(3, ~0U, 0);
        rlimit files{rlim_t(max_files), rlim_t(max_files)};
        setrlimit(RLIMIT_NOFILE, &files);
      }
      execv(TAVIX_FILESERVER, argv.data());
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      pid_ = -1;
      close(out[0]);
      return 0;
    }
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 &&
           read(out[0], &c, 1) == 1)
      line.push_back(c);
    close(out[0]);
    size_t at = line.find(" port ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
  }

  pid_t pid() const { return pid_; }

  void stop()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

inline void append_word(std::string *s, int32_t w)
{
  uint32_t v = uint32_t(w);
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  s->append(b, 4);
}

inline int32_t word_at(const std::string &s, size_t at)
{
  auto u = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
  return int32_t(u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3));
}

// A peer on 127.0.0.1 that accepts one client, sends it fixed reply bytes at once and then
// records everything the client sends until the client closes. With hang_up it closes the
// connection right after the replies; otherwise it keeps it open, silent.
class CannedPeer {
public:
  explicit CannedPeer(std::string replies, bool hang_up = true)
  {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ||
        listen(listener_, 4) < 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&sa), &len) < 0)
      return;
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this, replies = std::move(replies), hang_up] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1)
        return;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0)
        return;
      if (!replies.empty())
        send(fd, replies.data(), replies.size(), MSG_NOSIGNAL);
      if (hang_up)
        shutdown(fd, SHUT_WR);
      char buf[4096];
      pollfd q{fd, POLLIN, 0};
      while (poll(&q, 1, 10000) == 1) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
          break;
        received_.append(buf, size_t(n));
      }
      close(fd);
    });
  }
  ~CannedPeer()
  {
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      close(listener_);
  }
  int port() const { return port_; }
  // Everything the client sent; waits for the client to close first.
  const std::string &received()
  {
    if (thread_.joinable())
      thread_.join();
    return received_;
  }

private:
  int listener_ = -1, port_ = 0;
  std::thread thread_;
  std::string received_;
};

#endif
