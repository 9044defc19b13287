// The window under a private virtual X server: it opens, draws what off-screen draws, shows on
// the screen, and its key, mouse, redraw and menu events arrive in the device queue.
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "gfx/gfx_image.h"
#include "scenes.h"
#include "support/image_compare.h"
#include "support/xvfb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// SCREEN_H is the virtual screen's height. It turns the window's upward y into the downward screen
// y that xdotool and the screenshot use.
constexpr int SCREEN_H = 768;
constexpr int WX = 100, WY = 100, WW = 200, WH = 160; // origin from the bottom of the screen

// One Xvfb serves the whole suite. Each test opens its own window, and TearDown stops queueing
// every device a test may have queued, so queue settings do not carry into the next test.
class Window : public testing::Test {
protected:
  static void SetUpTestSuite() { xvfb = new TestXvfb(); }
  static void TearDownTestSuite()
  {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override
  {
    // The check for the program comes before ok(), so a machine without Xvfb skips the test
    // instead of failing it.
    if (!TestXvfb::program_present("Xvfb"))
      GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
    GfxWindowRequest req;
    req.width = WW;
    req.height = WH;
    req.x = WX;
    req.y = WY;
    req.title = "tavix test";
    ASSERT_TRUE(gfx_open_window(req));
    g = gfx_current();
    // The queue is emptied once the window is open, so events from opening it do not reach the
    // test.
    gfx_qreset();
  }
  void TearDown() override
  {
    gfx_close();
    for (int d : {GFX_KEYBD, GFX_LEFTMOUSE, GFX_MIDDLEMOUSE, GFX_RIGHTMOUSE, GFX_F1KEY,
                  GFX_LEFTSHIFTKEY, GFX_REDRAW, GFX_ESCKEY, GFX_INPUTCHANGE})
      gfx_unqdevice(d);
  }

  // Screen position (top-left origin, as xdotool counts) of a window point (y upwards).
  static std::string screen_at(int x, int y)
  {
    // For example, window (30, 40) becomes screen x 130 and y 768 - 100 - 1 - 40 = 627.
    return std::to_string(WX + x) + " " + std::to_string(SCREEN_H - WY - 1 - y);
  }
  static int xdotool(const std::string &args)
  {
    // The exit status of the shell command is returned, with 0 meaning xdotool succeeded; its
    // output is discarded.
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
  }
  // Waits for events until `n` have come or 5 seconds pass.
  std::vector<GfxEvent> collect(size_t n)
  {
    std::vector<GfxEvent> got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool waited = false;
    // The waited flag makes the loop run at least once, so collect(0) waits one round and drains
    // whatever is pending. The tests use this to flush pointer-move events.
    while ((got.size() < n || !waited) && std::chrono::steady_clock::now() < until) {
      waited = true;
      // Each round waits up to 0.2 seconds, so the 5-second limit is checked often.
      gfx_wait(0.2, -1);
      GfxEvent ev;
      while (gfx_qread(&ev))
        got.push_back(ev);
    }
    return got;
  }

  static TestXvfb *xvfb;
  Gfx *g = nullptr;
};

TestXvfb *Window::xvfb = nullptr;

TEST_F(Window, OpensAtItsSizeDrawsAndShowsOnTheScreen)
{
  EXPECT_EQ(g->mode(), GfxMode::window);
  int w, h, x, y;
  g->get_size(&w, &h);
  g->get_origin(&x, &y);
  EXPECT_EQ(w, WW);
  EXPECT_EQ(h, WH);
  EXPECT_EQ(x, WX);
  EXPECT_EQ(y, WY);
  g->set_viewport(0, 0, WW, WH);
  g->ortho(0, WW, 0, WH, -1, 1);
  g->clear(1, 0, 0, 1, true);
  const float pos[] = {50, 40, 0, 150, 40, 0, 150, 120, 0, 50, 120, 0};
  const int run[] = {4};
  GfxArrays a;
  a.vertex_count = 4;
  a.positions = pos;
  a.run_count = 1;
  a.run_lengths = run;
  g->set_color(0, 1, 0);
  g->draw_arrays(GfxPrim::polygon, a);
  std::vector<uint32_t> back(size_t(WW) * WH);
  ASSERT_TRUE(g->read_pixels(0, 0, WW, WH, back.data()));
  EXPECT_EQ(back[10], rgb(255, 0, 0));
  // Index 80 * WW + 100 is window pixel (100, 80), the centre of the green square.
  EXPECT_EQ(back[size_t(80) * WW + 100], rgb(0, 255, 0));
  g->swap();
  // What reached the screen, taken by an outside program.
  std::string shot = std::string(TAVIX_TEST_BINARY_DIR) + "/window_shot.png";
  // ImageMagick's import captures the whole root window after the swap, so the test sees what
  // actually reached the screen.
  ASSERT_EQ(std::system(("import -window root " + shot + " 2>/dev/null").c_str()), 0);
  std::vector<uint32_t> px;
  int sw, sh;
  ASSERT_TRUE(gfx_read_png(shot.c_str(), &px, &sw, &sh));
  ASSERT_EQ(sh, SCREEN_H);
  // Counting pixels that are not green, against the full screen, leaves the green area as the
  // remainder: about 100 * 80 = 8000 pixels. The red remainder is 200 * 160 - 8000 = 24000.
  long green = count_non_background(px.data(), sw, sh, rgb(0, 255, 0), 0, 0, sw, sh, 0);
  long red = count_non_background(px.data(), sw, sh, rgb(255, 0, 0), 0, 0, sw, sh, 0);
  EXPECT_NEAR(double(long(sw) * sh - green), 100.0 * 80, 400); // the green square
  EXPECT_NEAR(double(long(sw) * sh - red), WW * WH - 100.0 * 80, 400);
  // The square's centre is where the window's origin says it is.
  EXPECT_EQ(px[size_t(WY + 80) * sw + WX + 100], rgb(0, 255, 0));
}

TEST_F(Window, KeysAndClicksArriveWithTheirDeviceNumbers)
{
  for (int d : {GFX_KEYBD, GFX_LEFTMOUSE, GFX_F1KEY, GFX_LEFTSHIFTKEY})
    gfx_qdevice(d);
  ASSERT_EQ(xdotool("mousemove " + screen_at(30, 40)), 0);
  // collect(0) and the reset that follows drop the events caused by the pointer move, so only the
  // click and keys are counted.
  collect(0);
  gfx_qreset();
  ASSERT_EQ(xdotool("click 1 key a shift+F1"), 0);
  // One click, the character key and shift+F1 give 7 events. The character arrives as a single
  // keyboard event, while the shift and F1 keys each report a press and a release.
  std::vector<GfxEvent> got = collect(7);
  const struct {
    int device, value;
  } want[] = {{GFX_LEFTMOUSE, 1}, {GFX_LEFTMOUSE, 0},    {GFX_KEYBD, 'a'}, {GFX_LEFTSHIFTKEY, 1},
              {GFX_F1KEY, 1},     {GFX_LEFTSHIFTKEY, 0}, {GFX_F1KEY, 0}}; // xdotool's release order
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].device, want[i].device);
    EXPECT_EQ(got[i].value, want[i].value);
  }
  EXPECT_EQ(got[0].x, 30);
  EXPECT_EQ(got[0].y, 40);
  EXPECT_TRUE(got[4].modifiers & GFX_MOD_SHIFT); // F1 with Shift
  EXPECT_FALSE(got[2].modifiers & GFX_MOD_SHIFT);
  // Once the release has been delivered, the button reads as up.
  EXPECT_FALSE(gfx_getbutton(GFX_LEFTMOUSE));
}

TEST_F(Window, DevicesNotQueuedAreNotDeliveredButTracked)
{
  gfx_qdevice(GFX_KEYBD);
  ASSERT_EQ(xdotool("mousemove " + screen_at(60, 60)), 0);
  ASSERT_EQ(xdotool("mousedown 2 key Return"), 0);
  std::vector<GfxEvent> got = collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].device, GFX_KEYBD);
  EXPECT_EQ(got[0].value, '\r');
  // The middle button is not queued, yet its state is still tracked.
  EXPECT_TRUE(gfx_getbutton(GFX_MIDDLEMOUSE)); // held, though not queued
  xdotool("mouseup 2");
  collect(0);
  EXPECT_FALSE(gfx_getbutton(GFX_MIDDLEMOUSE));
  int mx, my;
  // The pointer position is reported in window coordinates even though no mouse device is queued.
  gfx_mouse_position(&mx, &my);
  EXPECT_EQ(mx, 60);
  EXPECT_EQ(my, 60);
}

TEST_F(Window, ResizeAsksForARedraw)
{
  gfx_qdevice(GFX_REDRAW);
  // Draining and resetting first ensures that the REDRAW examined later comes from the resize.
  collect(0);
  gfx_qreset();
  ASSERT_TRUE(g->set_geometry(-1, -1, 240, 180));
  std::vector<GfxEvent> got = collect(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].device, GFX_REDRAW);
  int w, h, x, y;
  g->get_size(&w, &h);
  g->get_origin(&x, &y);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 180);
  EXPECT_EQ(x, WX);
  // The size changes but the origin, counted from the screen bottom, stays at (WX, WY).
  EXPECT_EQ(y, WY); // the lower edge stays where it was
  int v[4];
  g->get_viewport(v);
  EXPECT_EQ(v[2], 240);
  EXPECT_EQ(v[3], 180);
}

TEST_F(Window, WaitWakesOnAWindowEventWithoutSpinning)
{
  gfx_qdevice(GFX_LEFTMOUSE);
  ASSERT_EQ(xdotool("mousemove " + screen_at(20, 20)), 0);
  collect(0);
  gfx_qreset();
  // The trailing & returns control at once, so the click arrives about 0.4 seconds into the wait.
  std::system(("(sleep 0.4; xdotool click 1) >/dev/null 2>&1 &"));
  auto t0 = std::chrono::steady_clock::now();
  std::clock_t c0 = std::clock();
  int r = gfx_wait(5, -1);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  EXPECT_EQ(r, GFX_WAIT_EVENT);
  EXPECT_GT(took, 0.2);
  EXPECT_LT(took, 4);
  // A wait that polled would use CPU time close to the wall time, so staying under half shows the
  // wait blocks.
  EXPECT_LT(cpu, 0.5 * took);
  EXPECT_EQ(gfx_qtest(), GFX_LEFTMOUSE);
}

// Runs an xdotool action in the background, again every 0.3 s while the menu is still up
// (a slow machine may open it late), so that a pop-up can never wait for ever.
static void while_menu_up(const std::string &flag, const std::string &action)
{
  // The flag file exists while a menu may still be open. The background loop stops as soon as the
  // file is gone.
  std::FILE *f = std::fopen(flag.c_str(), "w");
  if (f)
    std::fclose(f);
  // The loop makes up to 30 passes 0.3 seconds apart, about 9 seconds in total, before giving up.
  std::string loop = "(for i in $(seq 30); do sleep 0.3; [ -e " + flag + " ] || exit 0; xdotool " +
                     action + "; done) >/dev/null 2>&1 &";
  std::system(loop.c_str());
}

TEST_F(Window, PopupMenuReturnsTheChosenValue)
{
  ASSERT_EQ(xdotool("mousemove " + screen_at(100, 100)), 0);
  collect(0);
  std::vector<GfxMenuItem> menu = {
      {"first", 11, {}}, {"second", 12, {}}, {"more", 0, {{"inner", 21, {}}}}};
  std::string flag = std::string(TAVIX_TEST_BINARY_DIR) + "/menu_up";
  // The menu opens at the pointer; the first item lies just below and right of it.
  while_menu_up(flag, "mousemove " + std::to_string(WX + 100 + 12) + " " +
                          std::to_string(SCREEN_H - WY - 1 - 100 + 8) + " click 1");
  EXPECT_EQ(g->popup_menu(menu), 11);
  std::remove(flag.c_str());
  // 700 ms is longer than the loop's 0.3-second step, so the old loop exits before the next menu
  // opens and cannot click inside it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the loop sees the flag go
  ASSERT_EQ(xdotool("mousemove " + screen_at(100, 100)), 0);
  while_menu_up(flag, "key Escape");
  EXPECT_EQ(g->popup_menu(menu), -1);
  std::remove(flag.c_str());
  // An empty menu returns -1 with no input needed.
  EXPECT_EQ(g->popup_menu({}), -1);
}

TEST_F(Window, DrawsTheSamePicturesAsOffscreen)
{
  // Resizing to 160 by 160 matches the off-screen frame, so the same baselines apply.
  ASSERT_TRUE(g->set_geometry(-1, -1, 160, 160));
  collect(0);
  const struct {
    const char *name;
    bool (*draw)(Gfx *);
  } cases[] = {
      {"gfx_lit_sphere", [](Gfx *x) { return scene_lit_sphere(x, 160, 160); }},
      {"gfx_overlay", [](Gfx *x) { return scene_overlay(x, 160, 160), true; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // make_current is called before each scene, so every draw and read-back goes to this window's
    // context.
    g->make_current();
    ASSERT_TRUE(c.draw(g));
    std::vector<uint32_t> px(160 * 160);
    ASSERT_TRUE(g->read_pixels(0, 0, 160, 160, px.data()));
    EXPECT_TRUE(compare_with_baseline(c.name, px.data(), 160, 160));
    g->swap();
  }
  // Every cursor shape can be set.
  for (GfxCursor c :
       {GfxCursor::busy, GfxCursor::arrow, GfxCursor::cross, GfxCursor::move, GfxCursor::standard})
    g->set_cursor(c);
}

TEST_F(Window, ZeroSizeMeansNotGivenAndTheAspectIsKept)
{
  // The fixture's window is closed first, because each case opens and closes its own.
  gfx_close();
  const struct {
    const char *what;
    char mode;
    int w, h;
    float aspect;
    int want_w, want_h;
  } cases[] = {
      {"no size, aspect 1.25", ' ', 0, 0, 1.25f, 625, 500},
      {"zero width", ' ', 0, 300, 2.0f, 1000, 500},
      {"negative size", ' ', -4, -4, 1.0f, 500, 500},
      {"fixed size", 'p', 10, 10, 1.25f, GFX_FIXED_WIDTH, GFX_FIXED_HEIGHT},
      {"larger than the screen", ' ', 5000, 4000, 1.25f, 1024, 768},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GfxWindowRequest req;
    req.mode = c.mode;
    req.width = c.w;
    req.height = c.h;
    req.aspect = c.aspect;
    ASSERT_TRUE(gfx_open_window(req));
    int w, h;
    gfx_current()->get_size(&w, &h);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
    gfx_close();
  }
}

} // namespace
