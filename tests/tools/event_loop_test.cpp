// The event loop in a real window under a private X server, driven by xdotool: mouse drags
// edit the current key frame in truncated steps, keys submit lines, fly mode steers the
// camera, and the interaction level "as requested" keeps the picture still.
#include "tools/tool_internal.h"
#include "tools/tools.h"

#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/xvfb.h"
#include "zel/zel_state.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SCREEN_H = 768;
constexpr int WX = 100, WY = 100, WW = 200, WH = 160; // origin from the bottom of the screen

int xdotool(const std::string &args)
{
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

// Screen position (top-left origin, as xdotool counts) of a window point (y upwards).
std::string screen_at(int x, int y)
{
  return std::to_string(WX + x) + " " + std::to_string(SCREEN_H - WY - 1 - y);
}

// Lets the window system deliver what xdotool did: the events reach the device queue.
void settle()
{
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    gfx_qtest();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class EventLoop : public testing::Test {
protected:
  static void SetUpTestSuite() { xvfb = new TestXvfb(); }
  static void TearDownTestSuite()
  {
    delete xvfb;
    xvfb = nullptr;
  }

  void SetUp() override
  {
    if (!TestXvfb::program_present("Xvfb") || !TestXvfb::program_present("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
    default_scene();
    for (int i = 2; i < MAX_OBJECTS; i++)
      objs[i].display_on = 0;
    make_grid_surface(fresh_object(1), 5);
    StereoMode = 0;
    FlyMode = FlyMapMode = 0;
    angle1 = angle2 = 0;
    tool_mouse = ToolMouse{};
    ASSERT_EQ(gra_initgraphics(' ', 1.25f, WW, WH, WX, WY), ' ');
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    in = fdopen(fds[0], "r");
    setvbuf(in, nullptr, _IONBF, 0);
    terminal = fds[1];
    tool_queue_devices();
    // A click gives the window the keyboard focus.
    ASSERT_EQ(xdotool("mousemove " + screen_at(WW / 2, WH / 2) + " click 1"), 0);
    settle();
    gfx_qreset();
    zel_.pending.clear();
    zel_.pending_head = 0;
  }

  void TearDown() override
  {
    if (!in)
      return;
    xdotool("mouseup 1 mouseup 2 keyup shift");
    settle();
    gfx_close();
    gra_forget_buffers();
    std::fclose(in);
    close(terminal);
    zel_.pending.clear();
    zel_.pending_head = 0;
    FlyMode = FlyMapMode = 0;
    anim.ilevel = 0;
  }

  // One turn. With `type_newline` the terminal holds a newline before it starts; otherwise a
  // newline arrives after 5 seconds so that a turn that misses its end cannot hang the test.
  int turn(bool type_newline)
  {
    settle();
    if (type_newline) {
      EXPECT_EQ(write(terminal, "\n", 1), 1);
    }
    std::atomic<bool> over{false};
    std::thread guard([&] {
      for (int i = 0; i < 100 && !over; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!over) {
        ADD_FAILURE() << "the turn did not end by itself";
        EXPECT_EQ(write(terminal, "\n", 1), 1);
      }
    });
    char buf[256];
    int n = 0;
    int r = graph_edit(in, buf, sizeof buf, &n, objs);
    over = true;
    guard.join();
    line.assign(buf, size_t(n));
    return r;
  }

  std::vector<std::string> pending() const
  {
    return {zel_.pending.begin() + long(zel_.pending_head), zel_.pending.end()};
  }

  static TestXvfb *xvfb;
  FILE *in = nullptr;
  int terminal = -1;
  std::string line;
};

TestXvfb *EventLoop::xvfb = nullptr;

TEST_F(EventLoop, DragsEditTheKeyFrameInTruncatedSteps)
{
  const struct {
    const char *what;
    int button, dx, dy; // pixels, y upwards
    bool shift;
    int track; // 0 translation, 1 rotation
    float want[3];
  } cases[] = {
      {"4 pixels right: 0.8 units truncate to 0", 1, 4, 0, false, 0, {0, 0, 0}},
      {"10 pixels right: 2 units", 1, 10, 0, false, 0, {0.08f, 0, 0}},
      {"13 pixels up: 2.6 units, 2 kept", 1, 0, 13, false, 0, {0, 0.08f, 0}},
      {"shift, 10 pixels up: towards the viewer", 1, 0, 10, true, 0, {0, 0, 0.08f}},
      {"shift, 10 pixels down: away", 1, 0, -10, true, 0, {0, 0, -0.08f}},
      {"middle, 10 pixels right: turn about y", 2, 10, 0, false, 1, {0, 5, 0}},
      {"middle, 20 pixels up: turn about x", 2, 0, 20, false, 1, {-10, 0, 0}},
      {"middle, shift, 5 pixels left: turn about z", 2, -5, 0, true, 1, {0, 0, -5}},
  };
  const int x0 = 60, y0 = 60;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    tool_reset_key_frame(1, 0);
    ASSERT_EQ(xdotool("mousemove " + screen_at(x0, y0)), 0);
    settle();
    gfx_qreset();
    std::string b = std::to_string(c.button);
    ASSERT_EQ(xdotool(std::string(c.shift ? "keydown shift " : "") + "mousedown " + b +
                      " mousemove " + screen_at(x0 + c.dx, y0 + c.dy)),
              0);
    ASSERT_EQ(turn(true), 1);
    EXPECT_EQ(line, "\n");
    const MemArray<float> *track = c.track == 0 ? objs[1].frame_trans : objs[1].frame_rot;
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(track[i][0], c.want[i], 1e-5) << "axis " << i;
    EXPECT_FLOAT_EQ(objs[1].frame_scale[0][0], 1);
    xdotool("mouseup " + b + (c.shift ? " keyup shift" : ""));
    settle();
    gfx_qreset();
    tool_mouse = ToolMouse{};
  }
}

TEST_F(EventLoop, KeysInTheWindowBuildTheLineOrSubmitCommands)
{
  const struct {
    const char *keys;
    const char *line;
    std::vector<std::string> submitted;
  } cases[] = {
      {"F7", "\n", {"object 7"}},
      {"F1", "\n", {"object 1"}},
      {"F12", "\n", {"object 12"}},
      {"Escape", "\n", {"stereo off"}},
      {"d t BackSpace BackSpace BackSpace p Return", "p\n", {}},
      {"x F5", "x\n", {"object 5"}}, // the submitted newline ends the line typed so far
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(xdotool(std::string("key ") + c.keys), 0);
    EXPECT_EQ(turn(false), 1);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(pending(), c.submitted);
    zel_.pending.clear();
    zel_.pending_head = 0;
  }
}

TEST_F(EventLoop, ShiftFunctionKeysResetAndSwitchModes)
{
  objs[1].frame_rot[1][0] = 40;
  objs[1].frame_scale[2][0] = 3;
  anim.cam_from[0][0] = 2;
  ASSERT_EQ(xdotool("key shift+F3 shift+F2"), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_FLOAT_EQ(objs[1].frame_rot[1][0], 0);
  EXPECT_FLOAT_EQ(objs[1].frame_scale[2][0], 1);
  EXPECT_FLOAT_EQ(anim.cam_from[0][0], 0);
  EXPECT_FLOAT_EQ(anim.cam_from[2][0], 7);
  EXPECT_TRUE(pending().empty());

  // Fly-map mode: on submits the perspective camera and twists it; off puts it back.
  ASSERT_EQ(xdotool("key shift+F4"), 0);
  EXPECT_EQ(turn(false), 1);
  EXPECT_EQ(FlyMapMode, 1);
  EXPECT_FLOAT_EQ(anim.twist, 90);
  EXPECT_EQ(pending(), std::vector<std::string>{"camera -p on"});
  anim.cam_to[1][0] = 5;
  ASSERT_EQ(xdotool("key shift+F4"), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_EQ(FlyMapMode, 0);
  EXPECT_FLOAT_EQ(anim.twist, 0);
  EXPECT_FLOAT_EQ(anim.cam_to[1][0], 0);
}

TEST_F(EventLoop, ArrowKeysTuneTheStereoEyesOnRelease)
{
  const struct {
    const char *key;
    float pos, dist;
  } cases[] = {
      {"Left", 0.025f, 0},
      {"Right", -0.025f, 0},
      {"Up", 0, 0.5f},
      {"Down", 0, -0.5f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    float pos = anim.stereoeyepos, dist = anim.stereoeyedist;
    ASSERT_EQ(xdotool(std::string("key ") + c.key), 0);
    ASSERT_EQ(turn(true), 1);
    EXPECT_NEAR(anim.stereoeyepos - pos, c.pos, 1e-6);
    EXPECT_NEAR(anim.stereoeyedist - dist, c.dist, 1e-6);
  }
}

TEST_F(EventLoop, DialZeroSetsTheTimeOfTheEditedFrame)
{
  objs[1].step_count = 5;
  objs[1].changed = 0;
  gfx_qenter(GFX_DIAL0, 3);
  ASSERT_EQ(turn(true), 1);
  EXPECT_FLOAT_EQ(objs[1].frame_time[0], 3);
  gfx_qenter(GFX_DIAL0, 9); // beyond the last time step
  ASSERT_EQ(turn(true), 1);
  EXPECT_FLOAT_EQ(objs[1].frame_time[0], 4);
}

TEST_F(EventLoop, FlyModeStepsTheCameraAlongItsHeading)
{
  ASSERT_EQ(xdotool("key shift+F1"), 0);
  ASSERT_EQ(turn(true), 1);
  ASSERT_EQ(FlyMode, 1);
  // One click of the left button is one step forward of the step increment.
  ASSERT_EQ(xdotool("mousemove " + screen_at(50, 50) + " click 1"), 0);
  ASSERT_EQ(turn(true), 1);
  const float from[3] = {0, 0, 6.95f}, to[3] = {0, 0, -0.05f};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(anim.cam_from[i][0], from[i], 1e-5);
    EXPECT_NEAR(anim.cam_to[i][0], to[i], 1e-5);
  }
  // The middle button steps back; an arrow turns the heading by the angle increment and
  // keeps the eye where it is.
  ASSERT_EQ(xdotool("click 2"), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_NEAR(anim.cam_from[2][0], 7, 1e-5);
  ASSERT_EQ(xdotool("key Right"), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_NEAR(angle1, 0.01f, 1e-6);
  EXPECT_NEAR(anim.cam_from[2][0], 7, 1e-5);
  EXPECT_NEAR(anim.cam_to[0][0], -7 * std::sin(0.01f), 1e-5);
  // A drag in fly mode edits no key frame; Shift-F1 leaves fly mode.
  EXPECT_FLOAT_EQ(objs[1].frame_trans[0][0], 0);
  ASSERT_EQ(xdotool("key shift+F1"), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_EQ(FlyMode, 0);
}

TEST_F(EventLoop, AsRequestedLevelDrawsNothingWhateverTheMouseDoes)
{
  anim.ilevel = 1;
  objs[1].changed = 1;
  ASSERT_EQ(xdotool("mousemove " + screen_at(60, 60)), 0);
  settle();
  gfx_qreset();
  ASSERT_EQ(xdotool("mousedown 1 mousemove " + screen_at(90, 60)), 0);
  ASSERT_EQ(turn(true), 1);
  EXPECT_EQ(objs[1].changed, 1) << "the object was regenerated for a redraw";
  EXPECT_FLOAT_EQ(objs[1].frame_trans[0][0], 0);
  xdotool("mouseup 1");
  settle();
  gfx_qreset();
  tool_mouse = ToolMouse{};
  // As soon as possible again: the pending change is drawn in the next turn.
  anim.ilevel = 0;
  ASSERT_EQ(turn(true), 1);
  EXPECT_EQ(objs[1].changed, 0);
}

} // namespace
