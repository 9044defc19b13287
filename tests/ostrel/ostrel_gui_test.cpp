// Ostrel in a real window under Xvfb, driven with xdotool: maps on standard output as the
// mode says, menu picks, the arrow keys, Escape, and the end mark at Quit.
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class OstrelWindow : public testing::Test {
protected:
  void SetUp() override
  {
    if (!TestXvfb::program_present("xdotool") || !xvfb_.ok())
      GTEST_SKIP() << "no Xvfb or xdotool here";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
  }
  void TearDown() override
  {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
      close(out_);
  }
  void start(int mode)
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      std::string prog = TAVIX_TEST_BINARY_DIR "/bin/Ostrel", m = std::to_string(mode);
      execl(prog.c_str(), "Ostrel", m.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(xdo("search --sync --onlyvisible --name 'Ostrel v0.2' >/dev/null"), 0);
    ASSERT_EQ(xdo("search --onlyvisible --name 'Ostrel v0.2' getwindowgeometry --shell > " +
                  geometry_file()),
              0);
    FILE *f = std::fopen(geometry_file().c_str(), "r");
    char line[64];
    while (f && std::fgets(line, sizeof line, f)) {
      std::sscanf(line, "X=%d", &win_x_);
      std::sscanf(line, "Y=%d", &win_y_);
    }
    if (f)
      std::fclose(f);
  }
  std::string geometry_file() { return testing::TempDir() + "ostrel-geometry"; }
  int xdo(const std::string &args)
  {
    std::string cmd = "timeout 20 xdotool " + args;
    return std::system(cmd.c_str());
  }
  // Moves the pointer over a grid entry (row 0 at the bottom of the 400-pixel grid).
  void point_at(int entry)
  {
    int x = win_x_ + (entry % 16) * 25 + 12, y = win_y_ + 582 - ((entry / 16) * 25 + 12);
    xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  }
  // Everything Ostrel wrote until it has been quiet for `quiet` milliseconds.
  std::string drain(int quiet = 600)
  {
    std::string text;
    auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      struct pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, quiet) <= 0 || Clock::now() > until)
        return text;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0)
        return text;
      text.append(buf, size_t(n));
    }
  }
  // The last complete map in text: its values.
  static std::vector<double> last_map(const std::string &text)
  {
    size_t at = text.rfind("256\n");
    std::vector<double> v;
    if (at == std::string::npos)
      return v;
    const char *p = text.c_str() + at + 4;
    char *end;
    for (int i = 0; i < 256; i++, p = end) {
      double x = std::strtod(p, &end);
      if (end == p)
        break;
      v.push_back(x);
    }
    return v;
  }
  bool exited_within(int seconds)
  {
    for (int i = 0; i < seconds * 20; i++) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Picks a main-menu entry by its place in the menu (0 Reset .. 6 Quit) with the keyboard:
  // the first Down selects the first entry.
  void menu_pick(int place, const char *then = "Return")
  {
    xdo("click 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::string keys;
    for (int i = 0; i <= place; i++)
      keys += " Down";
    xdo("key --delay 80" + keys + " " + then);
  }

  TestXvfb xvfb_;
  pid_t pid_ = -1;
  int out_ = -1;
  int win_x_ = 0, win_y_ = 0;
};

TEST_F(OstrelWindow, ContinuousModeSendsEveryChangeAndTheEndMark)
{
  start(2);
  std::vector<double> first = last_map(drain());
  ASSERT_EQ(first.size(), 256u); // Reset at start-up is a change
  EXPECT_DOUBLE_EQ(first[0], 0);
  EXPECT_NEAR(first[200], 200 / 255.0, 1e-5);
  point_at(100);
  xdo("click 1"); // a knot at 100
  xdo("key --delay 80 Right Right Right Escape");
  std::vector<double> now = last_map(drain());
  ASSERT_EQ(now.size(), 256u);
  EXPECT_NEAR(now[100], 103 / 255.0, 1e-5);
  EXPECT_NEAR(now[50], 51 / 255.0, 1e-5); // the line from 0 at 0 to 103 at 100
  EXPECT_TRUE(waitpid(pid_, nullptr, WNOHANG) == 0) << "Escape must not close the window";
  menu_pick(2, "Right Down Return"); // Generate, Cubic
  now = last_map(drain());
  ASSERT_EQ(now.size(), 256u);
  EXPECT_NEAR(now[100], 103 / 255.0, 1e-5); // the knot keeps its value
  EXPECT_LT(now[10], 5 / 255.0);            // flat at the first knot, unlike the line
  menu_pick(6);                             // Quit
  std::string tail = drain();
  ASSERT_TRUE(exited_within(5));
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail.substr(tail.size() - 2), "0\n");
}

TEST_F(OstrelWindow, RequestedModeSendsOnlyWrittenMaps)
{
  start(1);
  EXPECT_EQ(drain(), ""); // nothing until asked
  point_at(128);
  xdo("click 1");
  EXPECT_EQ(drain(), "");
  menu_pick(4); // Write AlphaMap
  std::vector<double> map = last_map(drain());
  ASSERT_EQ(map.size(), 256u);
  EXPECT_NEAR(map[128], 128 / 255.0, 1e-5);
  menu_pick(6);
  EXPECT_EQ(drain(), "0\n");
  EXPECT_TRUE(exited_within(5));
}

TEST_F(OstrelWindow, StandAloneModeWritesNothing)
{
  start(0);
  point_at(10);
  xdo("click 1");
  menu_pick(6);
  EXPECT_TRUE(exited_within(5));
  EXPECT_EQ(drain(), "");
}

} // namespace
