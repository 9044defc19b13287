// The graphics start-up with and without a display: a real window under a private Xvfb shows
// the scene, and without a display the same start-up falls back to off-screen drawing.
#include "render/render_fixture.h"
#include "support/image_compare.h"
#include "support/xvfb.h"

#include "gfx/gfx_image.h"

#include <cstdlib>
#include <string>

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

TEST(GraphicsStartup, WindowUnderXvfbShowsTheScene)
{
  TestXvfb xvfb;
  if (!xvfb.ok())
    GTEST_SKIP() << "Xvfb is not installed";
  box_scene();
  ASSERT_EQ(gra_initgraphics(' ', 1.25f, RW, RH, 50, 50), ' ');
  EXPECT_TRUE(gra_window_open());
  EXPECT_NEAR(CurrentScreenAspect, 1.25f, 0.01f);
  GlobalRedrawFlag = 1;
  EXPECT_EQ(gra_between_lines(), 1);
  EXPECT_EQ(gra_between_lines(), 0);  // nothing changed since
  // What reached the screen, taken by an outside program: the white box lines are there.
  std::string shot = std::string(TAVIX_TEST_BINARY_DIR) + "/render_window_shot.png";
  ASSERT_EQ(std::system(("import -window root " + shot + " 2>/dev/null").c_str()), 0);
  std::vector<uint32_t> px;
  int sw, sh;
  ASSERT_TRUE(gfx_read_png(shot.c_str(), &px, &sw, &sh));
  long white = 0;
  for (uint32_t p : px)
    white += (p & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_GT(white, 200) << "nothing of the scene on the screen";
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
  setenv("DISPLAY", ":9999", 1);  // no server there
  box_scene();
  if (gra_initgraphics(' ', 1.25f, RW, RH, -1, -1) != 'b')
    std::exit(1);
  int w, h;
  gfx_current()->get_size(&w, &h);
  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  std::vector<uint32_t> px(size_t(w) * h);
  gfx_current()->read_pixels(0, 0, w, h, px.data());
  std::exit(w == RW && h == RH && count_non_background(px.data(), w, h, 0xFF000000u) > 200 ? 0
                                                                                           : 2);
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
  EXPECT_FLOAT_EQ(m[0][0], 1.0f / 4);  // overlay x from -2A to 2A
  EXPECT_EQ(gra_between_lines(), 0);
}

}  // namespace
