// The sound probe markers in a real window under Xvfb: drawn at their projected pixels over
// the scene, red when on and green when only shown, moved without a scene render, and never
// in a recorded frame.
#include "render/render_fixture.h"
#include "support/xvfb.h"

#include "core/sound_tables.h"
#include "gfx/gfx_image.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Window pixel of object point p through CM and the projection the render pass left.
void project(const float p[3], int *px, int *py)
{
  float q[4] = {p[0], p[1], p[2], 1}, e[4] = {}, c[4] = {};
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 4; k++)
      e[j] += q[k] * CM[k][j];
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 4; k++)
      c[j] += e[k] * anim.viewport.view[k][j];
  *px = int(std::lround((c[0] / c[3] + 1) / 2 * RW));
  *py = int(std::lround((c[1] / c[3] + 1) / 2 * RH));
}

constexpr int X0 = 40, Y0 = 40; // window origin on the screen

// What reached the screen, taken by an outside program.
std::vector<uint32_t> window_pixels()
{
  std::string shot = std::string(TAVIX_TEST_BINARY_DIR) + "/probe_markers_shot.png";
  std::vector<uint32_t> px, window(size_t(RW) * RH);
  int sw, sh;
  if (std::system(("import -window root " + shot + " 2>/dev/null").c_str()) != 0 ||
      !gfx_read_png(shot.c_str(), &px, &sw, &sh) || sw < X0 + RW || sh < Y0 + RH)
    return window;
  for (int y = 0; y < RH; y++)
    for (int x = 0; x < RW; x++)
      window[size_t(y) * RW + x] = px[size_t(Y0 + y) * sw + X0 + x];
  return window;
}

// Whether any pixel within two of (x, y) has the colour: 'r' red, 'g' green.
bool colour_near(const std::vector<uint32_t> &px, int x, int y, char colour)
{
  for (int dy = -2; dy <= 2; dy++)
    for (int dx = -2; dx <= 2; dx++) {
      int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= RW || yy >= RH)
        continue;
      uint32_t p = px[size_t(yy) * RW + xx];
      int r = int(p & 255), g = int(p >> 8 & 255), b = int(p >> 16 & 255);
      if (colour == 'r' && r > 200 && g < 60 && b < 60)
        return true;
      if (colour == 'g' && g > 200 && r < 60 && b < 60)
        return true;
    }
  return false;
}

TEST(ProbeMarkers, DrawnOverTheSceneInTheWindowOnly)
{
  TestXvfb xvfb;
  if (!xvfb.ok())
    GTEST_SKIP() << "Xvfb is not installed";
  default_scene();
  for (int i = 1; i < MAX_OBJECTS; i++)
    objs[i].display_on = 0;
  tc = 0;
  StereoMode = 0;
  fresh_object(); // shown, nothing to draw: it sets the viewing matrix
  ASSERT_EQ(gra_initgraphics(' ', 1.25f, RW, RH, X0, Y0), ' ');
  init_arrays(&snd);
  init_vars(&snd);
  snd.init_done = 1;
  snd.pprobe[0][0] = 0.4f, snd.pprobe[0][1] = 0.3f; // on: red
  snd.pdon[1] = 1;
  snd.pprobe[1][0] = -0.5f, snd.pprobe[1][1] = -0.4f; // shown while off: green
  snd.pprobe[2][0] = 0.6f, snd.pprobe[2][1] = -0.6f;  // neither: not drawn
  snd.pon[2] = snd.pdon[2] = 0;

  scene_ex(objs, 0, 0, 0, 0, 0.2f);
  int x0, y0, x1, y1, x2, y2;
  project(snd.pprobe[0], &x0, &y0);
  project(snd.pprobe[1], &x1, &y1);
  project(snd.pprobe[2], &x2, &y2);
  std::vector<uint32_t> px = window_pixels();
  EXPECT_TRUE(colour_near(px, x0, y0, 'r')) << x0 << "," << y0;
  EXPECT_TRUE(colour_near(px, x1, y1, 'g')) << x1 << "," << y1;
  EXPECT_FALSE(colour_near(px, x2, y2, 'r') || colour_near(px, x2, y2, 'g'));
  // A saved picture is the scene without its markers.
  const uint32_t *kept = gra_probe_kept_scene(RW, RH);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(colour_near(std::vector<uint32_t>(kept, kept + RW * RH), x0, y0, 'r'));

  // A move redraws the kept picture with the markers where they are now.
  snd.pprobe[0][0] = -0.2f;
  int nx, ny;
  project(snd.pprobe[0], &nx, &ny);
  GlobalRedrawFlag = 0;
  gra_probe_markers_refresh();
  EXPECT_EQ(GlobalRedrawFlag, 0) << "the scene was to be rendered again";
  px = window_pixels();
  EXPECT_TRUE(colour_near(px, nx, ny, 'r'));
  EXPECT_FALSE(colour_near(px, x0, y0, 'r'));
  EXPECT_TRUE(colour_near(px, x1, y1, 'g'));

  // A recorded frame has none.
  anim.video_flags = 0;
  scene_ex(objs, 0, 0, 1, 0, 0.2f);
  px = window_pixels();
  EXPECT_FALSE(colour_near(px, nx, ny, 'r'));
  EXPECT_FALSE(colour_near(px, x1, y1, 'g'));
  EXPECT_EQ(gra_probe_kept_scene(RW, RH), nullptr);
  snd.init_done = 0;
  gfx_close();
  gra_forget_buffers();
}

} // namespace
