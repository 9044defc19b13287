// The device event queue without a window: which devices are queued, order, reset, posted
// newlines, button state, and a wait that sleeps until an event, a descriptor or the timeout.
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Events : public testing::Test {
protected:
  void SetUp() override
  {
    gfx_open_none();
    gfx_qreset();
  }
  void TearDown() override
  {
    for (int d : {GFX_KEYBD, GFX_LEFTMOUSE, GFX_F1KEY})
      gfx_unqdevice(d);
    gfx_qreset();
  }
  static std::vector<GfxEvent> drain()
  {
    std::vector<GfxEvent> got;
    GfxEvent ev;
    while (gfx_qread(&ev))
      got.push_back(ev);
    return got;
  }
};

TEST_F(Events, OnlyQueuedDevicesArriveInOrderButAllAreTracked)
{
  gfx_qdevice(GFX_KEYBD);
  gfx_qdevice(GFX_LEFTMOUSE);
  gfx_events_window(GFX_LEFTMOUSE, 1, 10, 20, 0);
  gfx_events_window(GFX_MIDDLEMOUSE, 1, 11, 21, 0); // not queued
  gfx_events_window(GFX_KEYBD, 'x', 12, 22, GFX_MOD_SHIFT);
  gfx_events_window(GFX_LEFTMOUSE, 0, 13, 23, 0);
  EXPECT_EQ(gfx_qtest(), GFX_LEFTMOUSE);
  std::vector<GfxEvent> got = drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].device, GFX_LEFTMOUSE);
  EXPECT_EQ(got[0].value, 1);
  EXPECT_EQ(got[0].x, 10);
  EXPECT_EQ(got[1].device, GFX_KEYBD);
  EXPECT_EQ(got[1].value, 'x');
  EXPECT_EQ(got[1].modifiers, unsigned(GFX_MOD_SHIFT));
  EXPECT_EQ(got[2].value, 0);
  EXPECT_TRUE(gfx_getbutton(GFX_MIDDLEMOUSE));
  EXPECT_FALSE(gfx_getbutton(GFX_LEFTMOUSE));
  int x, y;
  gfx_mouse_position(&x, &y);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 23);
  gfx_events_window(GFX_MIDDLEMOUSE, 0, 0, 0, 0);
  EXPECT_EQ(gfx_qtest(), 0);
}

TEST_F(Events, PostedNewlineAndResetAndBadDevices)
{
  gfx_qenter(GFX_REDRAW, 1); // entered events arrive whether queued or not
  gfx_post_newline();
  gfx_qenter(0, 5);
  gfx_qenter(GFX_MAX_DEVICE, 5);
  gfx_qdevice(-3);
  EXPECT_FALSE(gfx_isqueued(-3));
  EXPECT_FALSE(gfx_getbutton(99999));
  std::vector<GfxEvent> got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].device, GFX_KEYBD);
  EXPECT_EQ(got[1].value, '\n');
  gfx_qenter(GFX_KEYBD, 'a');
  gfx_qreset();
  EXPECT_EQ(gfx_qlength(), 0);
  GfxEvent ev;
  EXPECT_FALSE(gfx_qread(&ev));
}

TEST_F(Events, FloodKeepsTheNewestEvents)
{
  for (int i = 0; i < 5000; i++)
    gfx_qenter(GFX_KEYBD, i);
  EXPECT_EQ(gfx_qlength(), 4096);
  GfxEvent ev;
  ASSERT_TRUE(gfx_qread(&ev));
  EXPECT_EQ(ev.value, 5000 - 4096);
}

TEST_F(Events, WaitSleepsUntilTimeoutEventOrDescriptor)
{
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  // Nothing happens: the full timeout passes, asleep.
  auto t0 = Clock::now();
  std::clock_t c0 = std::clock();
  EXPECT_EQ(gfx_wait(0.3, -1), 0);
  EXPECT_GE(seconds(t0), 0.29);
  EXPECT_LT(double(std::clock() - c0) / CLOCKS_PER_SEC, 0.05);
  // An event entered by another thread wakes the wait at once.
  t0 = Clock::now();
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gfx_post_newline();
  });
  EXPECT_EQ(gfx_wait(5, -1), GFX_WAIT_EVENT);
  poster.join();
  EXPECT_LT(seconds(t0), 2);
  gfx_qreset();
  // A descriptor that becomes readable (the terminal, in the program) wakes it too.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  t0 = Clock::now();
  std::thread writer([w = fds[1]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ssize_t n = write(w, "l\n", 2);
    (void)n;
  });
  EXPECT_EQ(gfx_wait(5, fds[0]), GFX_WAIT_FD);
  writer.join();
  EXPECT_LT(seconds(t0), 2);
  // Both at once report both.
  gfx_qenter(GFX_KEYBD, 'q');
  EXPECT_EQ(gfx_wait(0, fds[0]), GFX_WAIT_EVENT | GFX_WAIT_FD);
  close(fds[0]);
  close(fds[1]);
}

} // namespace
