// The program at a terminal with its window open: lines typed through a pseudo-terminal
// reach the interpreter with the terminal's own editing, keys in the window submit commands,
// and waiting for a line costs no processor time.
#include "support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// tavix on a pseudo-terminal, with a small window at a known place.
class TavixAtTerminal : public testing::Test {
protected:
  void SetUp() override
  {
    if (!TestXvfb::program_present("Xvfb") || !TestXvfb::program_present("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    xvfb = std::make_unique<TestXvfb>();
    ASSERT_TRUE(xvfb->ok());
    home = std::string(TAVIX_TEST_BINARY_DIR) + "/tools_home";
    std::system(("mkdir -p " + home).c_str());
  }

  // Starts tavix with the terminal type `term` ("dumb": no line editing), with its window or,
  // without one, with -n.
  void start(const char *term, bool window = true)
  {
    stop();
    output.clear();
    std::string program = std::string(TAVIX_TEST_BINARY_DIR) + "/bin/tavix";
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(home.c_str()) != 0)
        _exit(126);
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", term, 1);
      if (window)
        execl(program.c_str(), "tavix", "-s", "200,160", "-o", "100,100",
              static_cast<char *>(nullptr));
      else
        execl(program.c_str(), "tavix", "-n", static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(wait_for("oh gee> ")) << output;
  }

  void TearDown() override { stop(); }

  void stop()
  {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
      close(master);
    pid = -1;
    master = -1;
  }

  void type(const std::string &text)
  {
    ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
  }

  // Reads the terminal until `text` has appeared after `from` or the time runs out.
  bool wait_for(const std::string &text, size_t from = 0, int ms = 10000)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0)
        return false;
      output.append(buf, size_t(n));
    }
    return true;
  }

  double cpu_seconds() const
  {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close_paren = text.rfind(')');
    long utime = 0, stime = 0;
    std::sscanf(text.c_str() + close_paren + 2,
                "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }

  static size_t count(const std::string &s, const std::string &part)
  {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
      n++;
    return n;
  }

  std::unique_ptr<TestXvfb> xvfb;
  std::string home, output;
  pid_t pid = -1;
  int master = -1;
};

TEST_F(TavixAtTerminal, TypedLinesAreEditedAndRunOnce)
{
  for (const char *term : {"dumb", "xterm"}) { // the terminal's own editing, line editing
    SCOPED_TRACE(term);
    start(term);
    size_t from = output.size();
    type("echo hello\r");
    ASSERT_TRUE(wait_for("hello\r\noh gee> ", from)) << output;
    std::string shown = output.substr(from);
    EXPECT_EQ(count(shown, "echo hello"), 1u) << "echoed twice: " << shown;
    EXPECT_EQ(count(shown, "hello\r\n"), 2u) << shown; // the typed line and its output
    // Backspace (the terminal's erase character) takes back what was typed.
    from = output.size();
    type("echo ab\x7f\x7fyes\r");
    ASSERT_TRUE(wait_for("\r\nyes\r\n", from)) << output;
  }
}

TEST_F(TavixAtTerminal, ArrowKeysRecallEarlierLinesAndHistoryStaysTheInterpreters)
{
  start("xterm");
  type("echo first\r");
  ASSERT_TRUE(wait_for("first\r\noh gee> ")) << output;
  type("echo second\r");
  ASSERT_TRUE(wait_for("second\r\noh gee> ")) << output;
  size_t from = output.size();
  type("\x1b[A\x1b[A\r"); // up twice: the first line again
  ASSERT_TRUE(wait_for("first\r\noh gee> ", from)) << output;
  // "!!" reaches the interpreter as typed, which substitutes its own last line.
  from = output.size();
  type("echo !!\r");
  ASSERT_TRUE(wait_for("echo echo first\r\n", from)) << output;
}

TEST_F(TavixAtTerminal, LinesAreEditedWithoutAWindowToo)
{
  start("xterm", false);
  type("echo first\r");
  ASSERT_TRUE(wait_for("first\r\noh gee> ")) << output;
  size_t from = output.size();
  type("echo ab\x7f\x7fyes\r");
  ASSERT_TRUE(wait_for("\r\nyes\r\n", from)) << output;
  from = output.size();
  type("\x1b[A\x1b[A\r"); // up twice: the first line again
  ASSERT_TRUE(wait_for("first\r\noh gee> ", from)) << output;
  // An interrupt abandons the half-typed line and the next line runs.
  from = output.size();
  type("echo never");
  ASSERT_TRUE(wait_for("echo never", from)) << output;
  kill(pid, SIGINT);
  type("\recho next\r");
  ASSERT_TRUE(wait_for("next\r\n", from)) << output;
  EXPECT_EQ(output.find("\r\nnever", from), std::string::npos) << output;
}

TEST_F(TavixAtTerminal, KeysInTheWindowSubmitWhileTheTerminalWaits)
{
  start("xterm");
  size_t from = output.size();
  type("alias object echo picked\r");
  ASSERT_TRUE(wait_for("oh gee> ", from)) << output;
  from = output.size();
  ASSERT_EQ(std::system("xdotool mousemove 200 550 click 1 key F7 >/dev/null 2>&1"), 0);
  ASSERT_TRUE(wait_for("picked 7\r\n", from)) << output;
  // A line half typed at the terminal comes back after the submitted command.
  from = output.size();
  type("echo par");
  ASSERT_TRUE(wait_for("echo par", from)) << output;
  ASSERT_EQ(std::system("xdotool key F2 >/dev/null 2>&1"), 0);
  ASSERT_TRUE(wait_for("picked 2\r\n", from)) << output;
  type("tly\r");
  ASSERT_TRUE(wait_for("\r\npartly\r\n", from)) << output;
  // Characters typed into the window make a line as well.
  from = output.size();
  ASSERT_EQ(std::system("xdotool key e c h o space w i n Return >/dev/null 2>&1"), 0);
  ASSERT_TRUE(wait_for("win\r\n", from)) << output;
}

TEST_F(TavixAtTerminal, WaitingForALineUsesNoProcessorTime)
{
  start("xterm");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LT(cpu_seconds() - before, 0.1) << "the idle loop spins";
  size_t from = output.size();
  type("echo still here\r");
  EXPECT_TRUE(wait_for("still here\r\noh gee> ", from)) << output;
}

} // namespace
