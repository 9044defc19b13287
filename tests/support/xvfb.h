// support/xvfb.h -- a private virtual X server for GUI tests: started on a free display
// number, DISPLAY pointed at it, stopped (by its own process id) when the object goes.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class TestXvfb {
public:
  // Starts Xvfb with one 1024x768x24 screen; ok() tells whether it came up. The server
  // picks a free display number itself and reports it through a pipe, so tests running in
  // parallel never race for one.
  TestXvfb()
  {
    if (program_present("Xvfb"))
      start();
  }
  ~TestXvfb()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TestXvfb(const TestXvfb &) = delete;
  TestXvfb &operator=(const TestXvfb &) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string &display() const { return display_; }
  static bool program_present(const char *name)
  {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

private:
  void start()
  {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // A time limit in case the test process dies without stopping the server.
      execlp("timeout", "timeout", "600", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
             "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && poll(&p, 1, 200) >= 0) {
      char c;
      if (!(p.revents & (POLLIN | POLLHUP)))
        continue;
      if (read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }

  pid_t pid_ = -1;
  std::string display_;
};
