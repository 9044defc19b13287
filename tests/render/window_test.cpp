// The graphics start-up with and without a display: a real window under a private Xvfb shows
// the scene, and without a display the same start-up falls back to off-screen drawing.
#include "render/render_fixture.h"
#include "support/image_compare.h"
#include "support/xvfb.h"

#include "gfx/gfx_events.h"
#include "gfx/gfx_image.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void box_scene()
{
  default_scene();
  for (int i = 1; i < MAX_OBJECTS; i++)
    objs[i].display_on = 0;
  objs[0].box_on = 1;
  tc = 0;
  StereoMode = 0;
}

// The box, and a lit banded surface turned towards the viewer.
void surface_scene()
{
  box_scene();
  Object *o = fresh_object();
  make_grid_surface(o, 9);
  o->surface.contours.count = 8;
  o->frame_rot[0][0] = -30;
}

TEST(GraphicsStartup, WindowUnderXvfbShowsWhatOffscreenDraws)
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

  const int x0 = 50, y0 = 50;
  surface_scene();
  ASSERT_EQ(gra_initgraphics(' ', 1.25f, RW, RH, x0, y0), ' ');
  EXPECT_TRUE(gra_window_open());
  EXPECT_NEAR(CurrentScreenAspect, 1.25f, 0.01f);
  EXPECT_EQ(gra_between_lines(), 1); // the new object is drawn
  EXPECT_EQ(gra_between_lines(), 0); // nothing changed since
  // What reached the screen, taken by an outside program, is what off-screen drew.
  std::string shot = std::string(TAVIX_TEST_BINARY_DIR) + "/render_window_shot.png";
  ASSERT_EQ(std::system(("import -window root " + shot + " 2>/dev/null").c_str()), 0);
  std::vector<uint32_t> px;
  int sw, sh;
  ASSERT_TRUE(gfx_read_png(shot.c_str(), &px, &sw, &sh));
  ASSERT_GE(sw, x0 + RW);
  std::vector<uint32_t> window(size_t(RW) * RH);
  for (int y = 0; y < RH; y++)
    for (int x = 0; x < RW; x++)
      window[size_t(y) * RW + x] = px[size_t(y0 + y) * sw + x0 + x];
  EXPECT_GT(count_non_background(window.data(), RW, RH, 0xFF000000u), 2000) << "blank window";
  long differ = 0;
  for (size_t i = 0; i < window.size(); i++)
    for (int c = 0; c < 24; c += 8)
      if (std::abs(int(window[i] >> c & 255) - int(offscreen[i] >> c & 255)) > 8) {
        differ++;
        break;
      }
  EXPECT_LT(differ, long(window.size() / 200)) << "the window differs from off-screen";

  // Waiting for a terminal line keeps the window served: a redraw request is drawn, and the
  // wait ends as soon as the line can be read.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\n", 1), 1);
  gfx_qenter(GFX_REDRAW, 1);
  GlobalRedrawFlag = 0;
  gra_serve_until_input(fds[0]);
  EXPECT_EQ(GlobalRedrawFlag, 0);
  close(fds[0]);
  close(fds[1]);

  int w, h;
  EXPECT_EQ(gra_window(300, 200, -1, -1, 0), 1);
  gfx_current()->get_size(&w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  EXPECT_NEAR(CurrentScreenAspect, 1.5f, 0.01f);
  gfx_close();
  gra_forget_buffers();
}

// Exits 0 when the start-up without a display draws the scene off-screen at the asked size.
void fall_back_and_draw()
{
  setenv("DISPLAY", ":9999", 1); // no server there
  box_scene();
  if (gra_initgraphics(' ', 1.25f, RW, RH, -1, -1) != 'b')
    std::exit(1);
  int w, h;
  gfx_current()->get_size(&w, &h);
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  std::vector<uint32_t> px(size_t(w) * h);
  gfx_current()->read_pixels(0, 0, w, h, px.data());
  std::exit(w == RW && h == RH && count_non_background(px.data(), w, h, 0xFF000000u) > 200 ? 0 : 2);
}

TEST(GraphicsStartup, NoDisplayFallsBackToOffscreenWithOneMessage)
{
  // A fresh process: a display this process opened before stays open for its life.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fall_back_and_draw(), testing::ExitedWithCode(0),
              "gra_initgraphics: no window \\(cannot open display :9999\\), drawing off-screen\n");
}

TEST(GraphicsStartup, NoGraphicsModeStillBuildsTheMaps)
{
  for (ColourMap &c : Cmap)
    c = ColourMap();
  EXPECT_EQ(gra_initgraphics('n', 2.0f, 0, 0, -1, -1), 'n');
  EXPECT_FLOAT_EQ(CurrentScreenAspect, 2.0f);
  EXPECT_EQ(Cmap[8].count, 1536);
  EXPECT_FLOAT_EQ(m[0][0], 1.0f / 4); // overlay x from -2A to 2A
  EXPECT_EQ(gra_between_lines(), 0);
}

} // namespace
