// Off-screen drawing: read-back packing, lighting, banding, lines, fog, pixel rectangles,
// text, the matrix stack and bad settings, checked on real pixels from Mesa's llvmpipe.
#include "gfx/gfx.h"
#include "scenes.h"
#include "support/image_compare.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Every fixture context is W by H, and grab and at index a buffer of exactly W * H words, so a
// frame of any other size needs its own buffer and indexing, as the resize test does with 64 by
// 32.
constexpr int W = 160, H = 160;

// Each test gets a fresh off-screen context with a full-frame viewport and depth testing on, and
// TearDown closes it again; g is the current context while the test runs and is not deleted here.
class Offscreen : public testing::Test {
protected:
  void SetUp() override
  {
    // The ASSERT ends the test in SetUp when no off-screen OpenGL context can be made, so no test
    // body runs against a missing context.
    ASSERT_TRUE(gfx_open_offscreen(W, H)) << "no off-screen OpenGL (EGL on Mesa) here";
    g = gfx_current();
    g->set_viewport(0, 0, W, H);
    g->set_depth_test(true);
  }
  void TearDown() override { gfx_close(); }

  // A failed read is recorded as a test failure, but the buffer is still returned. Its words hold
  // red in the low byte and alpha in the high byte (see rgb), and row 0 is the bottom row of the
  // frame.
  std::vector<uint32_t> grab()
  {
    std::vector<uint32_t> px(size_t(W) * H);
    EXPECT_TRUE(g->read_pixels(0, 0, W, H, px.data()));
    return px;
  }
  // Row-major with y counted from the bottom: for example (27, 33) reads index 33 * 160 + 27 =
  // 5307.
  uint32_t at(const std::vector<uint32_t> &px, int x, int y) { return px[size_t(y) * W + x]; }
  // The camera of the scenes: 30 degrees, looking from z = 7 at the origin.
  void camera()
  {
    // The aspect is 1 because W equals H. The eye sits at z = 7, so objects near the origin lie
    // well inside the near 1 and far 20 range. lookat is applied to an identity matrix, so no
    // earlier transform is mixed into the camera.
    g->perspective(30, 1, 1, 20);
    const float from[3] = {0, 0, 7}, to[3] = {0, 0, 0};
    g->load_matrix(gfx_matrix_identity().m);
    g->lookat(from, to, 0);
  }
  void overlay()
  {
    // One unit is one pixel with the origin at the bottom left, and geometry at z = 0 lies inside
    // the -1..1 depth range.
    g->ortho(0, W, 0, H, -1, 1);
    g->load_matrix(gfx_matrix_identity().m);
  }

  Gfx *g = nullptr;
};

// Each clear colour must read back as one packed word at two opposite corners. Pure red (1, 0, 0)
// gives 0xFF0000FF, which shows red in the low byte and full alpha in the high byte.
TEST_F(Offscreen, ReadBackPacksRedInLowBitsRowZeroAtBottom)
{
  const struct {
    float r, g, b;
    uint32_t word;
  } cases[] = {{1, 0, 0, 0xFF0000FFu},
               {0, 1, 0, 0xFF00FF00u},
               {0, 0, 1, 0xFFFF0000u},
               {1, 1, 1, 0xFFFFFFFFu}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    g->clear(c.r, c.g, c.b, 1, true);
    std::vector<uint32_t> px = grab();
    EXPECT_EQ(at(px, 0, 0), c.word);
    EXPECT_EQ(at(px, W - 1, H - 1), c.word);
  }
  // A rectangle written with distinct rows reads back unchanged and in the same row order.
  std::vector<uint32_t> rect(8 * 4);
  // The 32 words are all distinct, and blue steps by 60 per row of 8 (0, 60, 120, 180), so reading
  // the rows back in flipped order would change the result.
  for (int i = 0; i < 32; i++)
    rect[i] = rgb(i * 8, 255 - i * 8, (i / 8) * 60);
  g->clear(0, 0, 0, 1, true);
  g->write_pixels(20, 30, 8, 4, rect.data());
  std::vector<uint32_t> back(32);
  ASSERT_TRUE(g->read_pixels(20, 30, 8, 4, back.data()));
  EXPECT_EQ(back, rect);
  std::vector<uint32_t> px = grab();
  // rect[31] is row 3, column 7 of the rectangle, so it lands at (20 + 7, 30 + 3) = (27, 33).
  EXPECT_EQ(at(px, 20, 30), rect[0]); // row 0 of the rectangle is its bottom row
  EXPECT_EQ(at(px, 27, 33), rect[31]);
}

TEST_F(Offscreen, ReadOutsideTheFrameGivesZeros)
{
  g->clear(1, 1, 1, 1, true);
  // The filler value lets the checks tell pixels that were written with zero from pixels that were
  // never touched.
  std::vector<uint32_t> out(20 * 10, 0x12345678u);
  // The read covers x 150..169 and y -5..4. out[0] is (150, -5), out[100] is row 5, which is frame
  // (150, 0), and out[110] is x = 160, just past the right edge.
  EXPECT_TRUE(g->read_pixels(W - 10, -5, 20, 10, out.data())); // partly inside
  EXPECT_EQ(out[0], 0u);                                       // below the frame
  EXPECT_EQ(out[5 * 20 + 0], 0xFFFFFFFFu);                     // inside
  EXPECT_EQ(out[5 * 20 + 10], 0u);                             // right of the frame
  // A read that lies wholly outside the frame reports failure instead of success.
  EXPECT_FALSE(g->read_pixels(W + 5, 0, 4, 4, out.data()));
  EXPECT_EQ(out[0], 0u);
}

TEST_F(Offscreen, LitSphereWithMaterial)
{
  // In the scene the light points from the upper right front, so (95, 95) is on the lit side and
  // (62, 62) is on the shadowed lower left. Only the red byte is compared.
  ASSERT_TRUE(scene_lit_sphere(g, W, H));
  std::vector<uint32_t> px = grab();
  EXPECT_TRUE(compare_with_baseline("gfx_lit_sphere", px.data(), W, H));
  // The side towards the light is brighter than the far side; the corner is background.
  uint32_t lit = at(px, 95, 95), dark = at(px, 62, 62);
  EXPECT_GT(lit & 255, (dark & 255) + 60);
  // The clear colour's blue of 0.2 becomes 0.2 * 255 = 51.
  EXPECT_EQ(at(px, 2, 2), rgb(0, 0, 51));
}

TEST_F(Offscreen, OverlayOfTextPixelsLinesAndBands)
{
  // scene_overlay is shared with the window test, so both modes must match the same gfx_overlay
  // baseline.
  scene_overlay(g, W, H);
  std::vector<uint32_t> px = grab();
  EXPECT_TRUE(compare_with_baseline("gfx_overlay", px.data(), W, H));
}

// Drawing an uploaded buffer must give bit-identical pixels to drawing the same arrays directly. A
// buffer id of 0 means the upload was refused, which is why the test asserts the id is greater
// than 0.
TEST_F(Offscreen, UploadedBufferDrawsLikeStreamedArrays)
{
  camera();
  g->set_lighting(true);
  GfxLight light;
  light.on = true;
  g->set_light(0, light);
  Mesh s = sphere(12, 16);
  g->clear(0, 0, 0, 1, true);
  g->draw_arrays(GfxPrim::triangles, s.arrays());
  std::vector<uint32_t> streamed = grab();
  int id = g->upload(s.arrays());
  ASSERT_GT(id, 0);
  g->clear(0, 0, 0, 1, true);
  g->draw_buffer(id, GfxPrim::triangles);
  EXPECT_EQ(grab(), streamed);
  g->free_buffer(id);
  // Once the buffer is freed, its id is no longer known, and drawing it writes "no buffer" to
  // stderr instead of drawing.
  testing::internal::CaptureStderr();
  g->draw_buffer(id, GfxPrim::triangles);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no buffer"), std::string::npos);
}

TEST_F(Offscreen, ColourBandsFromOneDimensionalTexture)
{
  camera();
  g->clear(0, 0, 0, 1, true);
  g->set_lighting(true);
  GfxLight light;
  light.on = true;
  g->set_light(0, light);
  GfxMaterial white;
  white.diffuse[0] = white.diffuse[1] = white.diffuse[2] = 1;
  white.ambient[0] = white.ambient[1] = white.ambient[2] = 0.3f;
  g->set_material(white);
  const uint32_t bands[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)};
  // Four texels spread across the texture coordinate. sphere() sets that coordinate to (y + 1) /
  // 2, so the pole at y = 1 samples the last texel (yellow) and the pole at y = -1 samples the
  // first (red).
  ASSERT_TRUE(g->set_texture_1d(bands, 4));
  g->enable_texture_1d(true);
  // The 20-degree tilt about x shows the top band to the camera.
  g->rotate(20, 'x');
  Mesh s = sphere(32, 32);
  g->draw_arrays(GfxPrim::triangles, s.arrays());
  g->enable_texture_1d(false);
  std::vector<uint32_t> px = grab();
  EXPECT_TRUE(compare_with_baseline("gfx_banded_sphere", px.data(), W, H));
  // Top of the sphere is the last band (yellow), bottom the first (red), never blended.
  uint32_t top = at(px, 80, 115), bottom = at(px, 80, 41);
  EXPECT_GT(top & 255, 100u);
  EXPECT_GT((top >> 8) & 255, 100u);
  EXPECT_LT((top >> 16) & 255, 30u);
  EXPECT_GT(bottom & 255, 100u);
  EXPECT_LT((bottom >> 8) & 255, 30u);
}

TEST_F(Offscreen, LinesHaveTheirWidth)
{
  overlay();
  g->clear(0, 0, 0, 1, true);
  g->set_depth_test(false);
  const float widths[] = {1, 3, 7};
  for (int i = 0; i < 3; i++) {
    // The half-pixel offset centres each line on a pixel row, so a line of width n covers exactly
    // n rows (a width of 7 at y = 30.5 covers rows 27..33).
    float y = 30.5f + 50 * float(i);
    const float pts[] = {10, y, 0, 150, y, 0};
    GfxArrays a;
    a.vertex_count = 2;
    a.positions = pts;
    // The return is nonzero when the width is accepted; bad widths return 0 (see
    // BadSettingsAreRefusedWithAMessage).
    ASSERT_TRUE(g->set_line_width(widths[i]));
    g->set_color(1, 1, 1);
    g->draw_arrays(GfxPrim::lines, a);
  }
  // A bent strip with per-vertex colours.
  const float strip[] = {20, 140, 0, 80, 100, 0, 140, 140, 0};
  // The colours are four floats per vertex (RGBA): red, green and blue for the three corners of
  // the strip.
  const float cols[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  GfxArrays s;
  s.vertex_count = 3;
  s.positions = strip;
  s.colors = cols;
  g->set_line_width(2);
  g->draw_arrays(GfxPrim::line_strip, s);
  std::vector<uint32_t> px = grab();
  EXPECT_TRUE(compare_drawing_with_baseline("gfx_lines", px.data(), W, H));
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(widths[i]);
    // The box is the single column x = 60 over rows 20..41 for the first line (the end bounds
    // appear exclusive, as in the full-screen counts of the window test). The strip crosses x = 60
    // near y = 113, outside all three boxes, so the count is only the line's width.
    int lit =
        int(count_non_background(px.data(), W, H, rgb(0, 0, 0), 60, 20 + 50 * i, 61, 42 + 50 * i));
    EXPECT_EQ(lit, int(widths[i]));
  }
}

TEST_F(Offscreen, FogFadesDistantQuadsToTheFogColour)
{
  camera();
  g->clear(0, 0, 0, 1, true);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  // Fog runs linearly from eye distance 5 to 9. The quads at z = 3, 0 and -3 sit at distances 4, 7
  // and 10 from the eye at z = 7.
  ASSERT_TRUE(g->set_fog(true, 5, 9, grey));
  // Three white quads at eye distance 4 (no fog), 7 (half) and 10 (beyond the far end).
  const float z[3] = {3, 0, -3};
  g->set_color(1, 1, 1);
  for (int i = 0; i < 3; i++) {
    // Quad i spans x from -1.2 + 0.8i to -0.6 + 0.8i, so the three quads never overlap.
    Mesh q = quad(-1.2f + 0.8f * float(i), -0.3f, -0.6f + 0.8f * float(i), 0.3f, z[i]);
    g->draw_arrays(GfxPrim::triangles, q.arrays());
  }
  g->set_fog(false, 5, 9, grey);
  std::vector<uint32_t> px = grab();
  EXPECT_TRUE(compare_with_baseline("gfx_fog", px.data(), W, H));
  int near_x = 0, mid_x = 0, far_x = 0;
  float win[3];
  const float pn[3] = {-0.9f, 0, 3}, pm[3] = {0, 0, 0}, pf[3] = {0.9f, 0, -3};
  // project maps each sample point to its window x. Each point lies inside its quad, and row 80 is
  // the frame's centre, where y = 0 lands.
  g->project(pn, win), near_x = int(win[0]);
  g->project(pm, win), mid_x = int(win[0]);
  g->project(pf, win), far_x = int(win[0]);
  EXPECT_NEAR(int(at(px, near_x, 80) & 255), 255, 2);
  // At distance 7 the fog factor is (9 - 7) / (9 - 5) = 0.5, so the red byte is about (255 +
  // 127.5) / 2 ≈ 191.
  EXPECT_NEAR(int(at(px, mid_x, 80) & 255), 191, 6); // halfway from white to grey
  EXPECT_NEAR(int(at(px, far_x, 80) & 255), 128, 2);
}

TEST_F(Offscreen, PixelRectangleWithZoom)
{
  g->clear(0, 0, 0, 1, true);
  const uint32_t pat[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
  // Zooming the 2 by 2 pattern by 3 across and 2 up makes a 6 by 4 block over x 10..15 and y
  // 20..23. pat[0] covers x 10..12, y 20..21, and pat[3] covers x 13..15, y 22..23.
  g->write_pixels(10, 20, 2, 2, pat, 3, 2); // each pixel becomes 3 wide, 2 high
  std::vector<uint32_t> px = grab();
  const struct {
    int x, y;
    uint32_t c;
  } cases[] = {{10, 20, pat[0]},       {12, 21, pat[0]},       {13, 20, pat[1]},
               {15, 21, pat[1]},       {10, 22, pat[2]},       {15, 23, pat[3]},
               {16, 20, rgb(0, 0, 0)}, {10, 24, rgb(0, 0, 0)}, {9, 20, rgb(0, 0, 0)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(at(px, c.x, c.y), c.c);
  }
  // Depth and fog never touch a pixel rectangle.
  g->set_depth_test(true);
  const float red[3] = {1, 0, 0};
  // With fog ending at distance 0.2, any fogged fragment would come out fully red, so a white
  // pixel proves fog was not applied.
  g->set_fog(true, 0.1f, 0.2f, red);
  g->write_pixels(100, 100, 1, 1, &pat[3], 1, 1);
  g->set_fog(false, 0.1f, 0.2f, red);
  EXPECT_EQ(at(grab(), 100, 100), pat[3]);
}

TEST_F(Offscreen, TextLandsInItsBox)
{
  overlay();
  g->clear(0, 0, 0, 1, true);
  // A true return means the named family was found; an unknown name returns false (see the next
  // test).
  ASSERT_TRUE(g->set_font("DejaVu Sans", 24));
  const char *text = "Tavix 42";
  float width = g->text_width(text);
  EXPECT_GT(width, 60);
  EXPECT_LT(width, 140);
  g->set_color(1, 1, 0);
  g->draw_text(10, 60, 0, text);
  std::vector<uint32_t> px = grab();
  // The box runs from 1 pixel left of x = 10 to 2 pixels past the measured width, and from 6
  // pixels below y = 60 to 26 above it, which leaves room for descenders and a 24-pixel size.
  long inside = count_non_background(px.data(), W, H, rgb(0, 0, 0), 9, 54, 12 + int(width), 86);
  long all = count_non_background(px.data(), W, H, rgb(0, 0, 0));
  EXPECT_GT(inside, 150);
  EXPECT_EQ(inside, all); // nothing outside the box the width and size give
  // A larger size measures wider; an empty text measures nothing.
  g->set_font("DejaVu Sans", 48);
  // Doubling the size should come close to doubling the width; the 1.8 factor allows for rounding
  // in glyph advances.
  EXPECT_GT(g->text_width(text), 1.8f * width);
  EXPECT_EQ(g->text_width(""), 0);
}

TEST_F(Offscreen, UnknownFontFallsBackWithAMessage)
{
  overlay();
  g->clear(0, 0, 0, 1, true);
  testing::internal::CaptureStderr();
  // set_font returns false for an unknown name, yet a fallback font is still set, so the draw_text
  // below produces pixels.
  EXPECT_FALSE(g->set_font("No Such Font Family", 20));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no font \"No Such Font Family\", using DejaVu Sans"), std::string::npos)
      << err;
  g->set_color(1, 1, 1);
  g->draw_text(20, 80, 0, "fallback");
  EXPECT_GT(count_non_background(grab().data(), W, H, rgb(0, 0, 0)), 50);
}

TEST_F(Offscreen, PushPopRestoresTheMatrix)
{
  overlay();
  g->set_depth_test(false);
  g->clear(0, 0, 0, 1, true);
  Mesh q = quad(0, 0, 10, 10, 0);
  // The depth is read first because the stack may already hold entries when the test starts.
  int depth = g->matrix_depth();
  g->push_matrix();
  // The translation applies only to the pushed matrix, so the red quad covers 100..110 and the
  // green quad drawn after the pop covers 0..10.
  g->translate(100, 100, 0);
  g->set_color(1, 0, 0);
  g->draw_arrays(GfxPrim::triangles, q.arrays());
  EXPECT_EQ(g->matrix_depth(), depth + 1);
  ASSERT_TRUE(g->pop_matrix());
  g->set_color(0, 1, 0);
  g->draw_arrays(GfxPrim::triangles, q.arrays());
  std::vector<uint32_t> px = grab();
  EXPECT_EQ(at(px, 105, 105), rgb(255, 0, 0));
  EXPECT_EQ(at(px, 5, 5), rgb(0, 255, 0));
  EXPECT_EQ(g->matrix_depth(), depth);
  // Capture starts before the loop, so the message may come from any pop that reaches the bottom
  // of the stack, not only from the last one.
  testing::internal::CaptureStderr();
  for (int i = 0; i < depth; i++)
    g->pop_matrix();
  EXPECT_FALSE(g->pop_matrix()); // the last matrix stays
  EXPECT_NE(testing::internal::GetCapturedStderr().find("matrix stack empty"), std::string::npos);
}

TEST_F(Offscreen, DepthTestKeepsTheNearerSurfaceAndColourMaskSplitsEyes)
{
  camera();
  g->clear(0, 0, 0, 1, true);
  // At z = 0 the far quad spans about pixels 37..123. The near quad at distance 6 spans about
  // 55..105. So (80, 80) is inside both quads and (50, 50) is only inside the far one.
  Mesh nearq = quad(-0.5f, -0.5f, 0.5f, 0.5f, 1), farq = quad(-1, -1, 1, 1, 0);
  g->set_color(0, 0, 1);
  g->draw_arrays(GfxPrim::triangles, nearq.arrays());
  g->set_color(0, 1, 0);
  g->draw_arrays(GfxPrim::triangles, farq.arrays()); // drawn later, but behind
  EXPECT_EQ(at(grab(), 80, 80), rgb(0, 0, 255));
  // Two anaglyph passes: the first eye writes only red, the second only blue, on one frame.
  g->clear(0, 0, 0, 1, true);
  g->set_depth_test(false);
  // White drawn through a red-only mask writes just the red channel. The blue-only pass then adds
  // blue where the quads overlap, giving magenta at the centre.
  g->set_color_mask(true, false, false, true);
  g->set_color(1, 1, 1);
  g->draw_arrays(GfxPrim::triangles, farq.arrays());
  g->set_color_mask(false, false, true, true);
  g->draw_arrays(GfxPrim::triangles, nearq.arrays());
  // The full mask is restored so that any later drawing writes every channel again.
  g->set_color_mask(true, true, true, true);
  std::vector<uint32_t> px = grab();
  EXPECT_EQ(at(px, 80, 80), rgb(255, 0, 255));
  EXPECT_EQ(at(px, 50, 50), rgb(255, 0, 0));
}

TEST_F(Offscreen, PolygonsAndStripsSplitByRuns)
{
  overlay();
  g->set_depth_test(false);
  g->clear(0, 0, 0, 1, true);
  // A square and a triangle as two polygons of one array, and two separate line strips.
  const float pos[] = {10, 10,  0,  50, 10,  0,  50, 50,  0,  10, 50,
                       0,  100, 10, 0,  140, 10, 0,  120, 50, 0};
  const int polys[] = {4, 3};
  GfxArrays a;
  a.vertex_count = 7;
  a.positions = pos;
  // The run lengths split the 7 vertices into a 4-vertex square and a 3-vertex triangle. Without
  // the runs they would be drawn as one 7-vertex polygon.
  a.run_count = 2;
  a.run_lengths = polys;
  g->set_color(1, 1, 1);
  g->draw_arrays(GfxPrim::polygon, a);
  std::vector<uint32_t> px = grab();
  EXPECT_EQ(at(px, 30, 30), rgb(255, 255, 255));
  EXPECT_EQ(at(px, 120, 20), rgb(255, 255, 255));
  EXPECT_EQ(at(px, 75, 20), rgb(0, 0, 0)); // no polygon joins the two
}

// BLACK is defined at file scope so that the captureless lambdas below can use it and still
// convert to plain function pointers.
static const float BLACK[3] = {0, 0, 0};

TEST_F(Offscreen, BadSettingsAreRefusedWithAMessage)
{
  const struct {
    const char *what, *message;
    // Each call returns 0 for a refused setting and must write its message to stderr.
    int (*call)(Gfx *);
  } cases[] = {
      {"negative line width", "bad width", [](Gfx *x) { return x->set_line_width(-2); }},
      {"absurd line width", "bad width", [](Gfx *x) { return x->set_line_width(1e9f); }},
      {"line width NaN", "bad width", [](Gfx *x) { return x->set_line_width(NAN); }},
      {"fog of no depth", "bad range", [](Gfx *x) { return x->set_fog(true, 4, 4, BLACK); }},
      {"fog to infinity", "bad range", [](Gfx *x) { return x->set_fog(true, 4, INFINITY, BLACK); }},
      {"light 8", "no light 8", [](Gfx *x) { return x->set_light(8, GfxLight()); }},
      {"light -1", "no light -1", [](Gfx *x) { return x->set_light(-1, GfxLight()); }},
      {"empty texture", "bad texel count", [](Gfx *x) { return x->set_texture_1d(nullptr, 0); }},
      {"zero-size geometry", "bad size", [](Gfx *x) { return x->set_geometry(0, 0, 0, 10); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(g), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
  }
  // A wide but possible width is clamped to what the rasteriser draws, with a message.
  testing::internal::CaptureStderr();
  // 900 is accepted (the return is 1) but reduced to the widest line the rasteriser supports, and
  // the change is reported.
  EXPECT_EQ(g->set_line_width(900), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("wider than"), std::string::npos);
}

TEST_F(Offscreen, BadArraysDrawNothing)
{
  overlay();
  g->set_depth_test(false);
  g->clear(0, 0, 0, 1, true);
  const float pos[] = {0, 0, 0, 160, 0, 0, 160, 160, 0};
  const uint32_t bad_idx[] = {0, 1, 3};
  const int long_run[] = {5};
  GfxArrays out_of_range;
  out_of_range.vertex_count = 3;
  out_of_range.positions = pos;
  out_of_range.index_count = 3;
  out_of_range.indices = bad_idx;
  // too_long is a copy of out_of_range with the indices dropped, so its only fault is a run of 5
  // over 3 vertices.
  GfxArrays too_long = out_of_range;
  too_long.index_count = 0;
  too_long.indices = nullptr;
  too_long.run_count = 1;
  too_long.run_lengths = long_run;
  GfxArrays no_positions;
  no_positions.vertex_count = 3;
  const struct {
    const char *what;
    GfxArrays a;
    GfxPrim p;
  } cases[] = {
      {"index past the vertices", out_of_range, GfxPrim::triangles},
      {"run past the vertices", too_long, GfxPrim::polygon},
      {"no positions", no_positions, GfxPrim::triangles},
  };
  g->set_color(1, 1, 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    g->draw_arrays(c.p, c.a);
    // Every refusal names gfx_draw_arrays on stderr, and upload refuses the same arrays by
    // returning 0.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gfx_draw_arrays"), std::string::npos);
    EXPECT_EQ(g->upload(c.a), 0);
  }
  // The triangle would cover half the frame, so a count of 0 shows none of the three cases drew
  // anything.
  EXPECT_EQ(count_non_background(grab().data(), W, H, rgb(0, 0, 0)), 0);
}

TEST_F(Offscreen, ResizedContextDrawsAtTheNewSize)
{
  // Both the size and the viewport follow the new geometry.
  ASSERT_TRUE(g->set_geometry(-1, -1, 64, 32));
  int w, h;
  g->get_size(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  int v[4];
  g->get_viewport(v);
  EXPECT_EQ(v[2], 64);
  EXPECT_EQ(v[3], 32);
  g->clear(0, 1, 0, 1, true);
  std::vector<uint32_t> px(64 * 32);
  ASSERT_TRUE(g->read_pixels(0, 0, 64, 32, px.data()));
  // Index 64 * 32 - 1 is pixel (63, 31), the top-right corner of the resized frame.
  EXPECT_EQ(px[64 * 32 - 1], rgb(0, 255, 0));
}

TEST(OffscreenOpen, BadSizesFailAndLeaveModeNone)
{
  const struct {
    int w, h;
  } cases[] = {{0, 100}, {100, 0}, {-5, -5}, {100000, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gfx_open_offscreen(c.w, c.h));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gfx_open_offscreen: bad size"),
              std::string::npos);
    // A context is still current after the failed open, in mode none.
    EXPECT_EQ(gfx_current()->mode(), GfxMode::none);
  }
}

TEST(OffscreenOpen, NoDisplayFallsBackToOffscreen)
{
  // An unreachable display: the window cannot open, the same size opens off-screen.
  setenv("DISPLAY", ":9999", 1);
  GfxWindowRequest req;
  req.width = 120;
  req.height = 90;
  int fell_back = 0;
  std::string why;
  testing::internal::CaptureStderr();
  // The window fails to open, so the context is opened off-screen at the requested 120 by 90. The
  // reason comes back in why, and nothing is printed.
  ASSERT_TRUE(gfx_open_auto(req, &fell_back, &why));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the caller words the message
  EXPECT_EQ(fell_back, 1);
  EXPECT_EQ(why, "cannot open display :9999");
  EXPECT_EQ(gfx_current()->mode(), GfxMode::offscreen);
  int w, h;
  gfx_current()->get_size(&w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 90);
  gfx_close();
}

TEST(NoGraphics, EveryCallIsHarmless)
{
  gfx_open_none();
  Gfx *g = gfx_current();
  EXPECT_EQ(g->mode(), GfxMode::none);
  // In mode none, drawing calls return without effect.
  g->clear(1, 0, 0);
  g->draw_arrays(GfxPrim::triangles, GfxArrays());
  g->draw_text(0, 0, 0, "x");
  g->translate(1, 2, 3);
  float m[4][4];
  g->get_matrix(m);
  // translate(1, 2, 3) leaves its y offset at m[3][1], so the translation is stored in the last
  // row.
  EXPECT_EQ(m[3][1], 2); // matrices still work: tools read them without a window
  uint32_t px[4] = {1, 2, 3, 4};
  // The read fails and also zeroes the buffer, so px[3] changes from 4 to 0.
  EXPECT_FALSE(g->read_pixels(0, 0, 2, 2, px));
  EXPECT_EQ(px[3], 0u);
  // A pop-up menu cannot be shown in mode none, so it returns -1, the same value as a dismissed
  // menu.
  EXPECT_EQ(g->popup_menu({{"a", 1, {}}}), -1);
}

} // namespace
