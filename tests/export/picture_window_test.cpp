// The window writer in a real window under a private Xvfb: with another window lying over ours,
// the saved picture is still the scene, not what the screen shows; a recorded frame is that
// frame, not a picture kept from an earlier one.
#include "render/render_fixture.h"
#include "support/image_compare.h"
#include "support/xvfb.h"

#include "core/sound_tables.h"
#include "export/save.h"
#include "gfx/gfx_image.h"
#include "zel/zel_test_util.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

void surface_scene()
{
  default_scene();
  for (int i = 1; i < MAX_OBJECTS; i++)
    objs[i].display_on = 0;
  tc = 0;
  StereoMode = 0;
  Object *o = fresh_object();
  make_grid_surface(o, 9);
  o->surface.contours.count = 8;
  o->frame_rot[0][0] = -30;
}

// The screen's pixels in the window's rectangle at x0, y0 (from the lower left).
std::vector<uint32_t> screen_part(int x0, int y0)
{
  std::string shot = testing::TempDir() + "picture_window_" + std::to_string(getpid()) + ".png";
  std::vector<uint32_t> part, px;
  int sw = 0, sh = 0;
  if (std::system(("import -window root " + shot + " 2>/dev/null").c_str()) != 0 ||
      !gfx_read_png(shot.c_str(), &px, &sw, &sh))
    return part;
  std::remove(shot.c_str());
  part.resize(size_t(RW) * RH);
  for (int y = 0; y < RH; y++)
    for (int x = 0; x < RW; x++)
      part[size_t(y) * RW + x] = px[size_t(y0 + y) * size_t(sw) + size_t(x0 + x)];
  return part;
}

long differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
  long n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    for (int c = 0; c < 24; c += 8)
      if (std::abs(int(a[i] >> c & 255) - int(b[i] >> c & 255)) > 8) {
        n++;
        break;
      }
  return n;
}

TEST(PictureWindow, SavedAndRecordedPicturesAreTheScene)
{
  TestXvfb xvfb;
  if (!xvfb.ok())
    GTEST_SKIP() << "Xvfb is not installed";
  surface_scene();
  ASSERT_EQ(gra_initgraphics('b', 1.25f, RW, RH, -1, -1), 'b');
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  std::vector<uint32_t> offscreen(size_t(RW) * RH);
  gfx_current()->read_pixels(0, 0, RW, RH, offscreen.data());
  gfx_close();
  gra_forget_buffers();
  surface_scene();
  objs[1].frame_rot[2][0] = 60;
  ASSERT_EQ(gra_initgraphics('b', 1.25f, RW, RH, -1, -1), 'b');
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  std::vector<uint32_t> turned(size_t(RW) * RH);
  gfx_current()->read_pixels(0, 0, RW, RH, turned.data());
  gfx_close();
  gra_forget_buffers();

  const int x0 = 50, y0 = 50;
  surface_scene();
  ASSERT_EQ(gra_initgraphics(' ', 1.25f, RW, RH, x0, y0), ' ');
  gra_between_lines();

  // A window of another program over most of ours.
  std::string geometry = "300x150+0-0"; // at the bottom of the screen, as our window
  const char *argv[] = {"xmessage", "-geometry", geometry.c_str(), "-bg", "red",
                        "a window over the scene", nullptr};
  pid_t cover = -1;
  ASSERT_EQ(posix_spawnp(&cover, "xmessage", nullptr, nullptr, const_cast<char **>(argv), environ),
            0);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 50; i++) { // until the cover shows on the screen
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = screen_part(x0, y0);
    if (differing(seen, offscreen) > long(seen.size() / 4))
      break;
  }
  EXPECT_GT(differing(seen, offscreen), long(seen.size() / 4)) << "the cover never showed";

  SaveRequest r;
  r.object = 1;
  r.kind = SAVE_KIND_WINDOW;
  r.format = SAVE_FORMAT_PNG;
  r.filename = testing::TempDir() + "picture_window_" + std::to_string(getpid()) + "_saved.png";
  std::string err;
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(save_window(r), 1);
    err = cap.finish();
  }
  kill(cover, SIGTERM);
  waitpid(cover, nullptr, 0);

  // With a probe marker shown the window keeps each frame's picture for the marker; a recorded
  // frame (drawn into both buffers, without markers) must not be taken from it.
  init_arrays(&snd);
  init_vars(&snd);
  snd.init_done = 1;
  snd.pprobe[0][0] = 0.9f, snd.pprobe[0][1] = 0.9f;
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  EXPECT_NE(gra_probe_kept_scene(RW, RH), nullptr);
  objs[1].frame_rot[2][0] = 60;
  std::string dir = testing::TempDir() + "picture_record_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  anim.video_flags = 4, anim.video_frame = 0, anim.video_increment = 1;
  {
    ZelFdCapture cap(2);
    scene_ex(objs, 0, 0, 1, 0, 0.2f);
  }
  anim.video_flags = 0;
  std::filesystem::current_path(cwd);
  snd.init_done = 0;
  gfx_close();
  gra_forget_buffers();
  std::vector<uint32_t> recorded;
  int rw = 0, rh = 0;
  EXPECT_TRUE(gfx_read_jpeg((dir + "/im.0000.jpg").c_str(), &recorded, &rw, &rh));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rw, RW);
  EXPECT_GT(differing(offscreen, turned), long(turned.size() / 20)) << "the turn changes nothing";
  // JPEG blurs the bands' edges, so the recorded frame is only compared as nearer the frame
  // drawn than the picture kept before it.
  EXPECT_LT(2 * differing(recorded, turned), differing(recorded, offscreen))
      << "the recorded frame is not the frame drawn";

  std::vector<uint32_t> saved;
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_read_png(r.filename.c_str(), &saved, &w, &h)) << err;
  std::remove(r.filename.c_str());
  ASSERT_EQ(w, RW);
  ASSERT_EQ(h, RH);
  EXPECT_GT(count_non_background(saved.data(), RW, RH, 0xFF000000u), 2000) << "blank picture";
  EXPECT_LT(differing(saved, offscreen), long(saved.size() / 200))
      << "the saved picture is not the scene";
}

} // namespace
