// Image objects: screen placement, plane extraction and resampling against a double-precision
// reference, the plane resampler, buffer reuse across frames, clipping to the window, the
// image command, and pictures drawn off-screen against baselines.
#include "geometry/geometry_fixture.h"
#include "render/img_image.h"
#include "render/render_fixture.h"
#include "support/image_compare.h"
#include "zel/zel_test_util.h"

#include "data/data.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// The static flag makes registration happen once. Both the ImageCommand suite and the
// image_rgb_file picture call this, and either may run first.
void register_image_commands()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  zel_test_open();
  fun_cmd_image(0, nullptr);
  fun_cmd_ifile(0, nullptr);
}

// Sets the upper-left 3 x 3 block to scale on the diagonal, m[3][3] to 1, and everything else to
// 0.
void identity(float m[4][4], float scale = 1)
{
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++)
      m[i][k] = i == k ? (i < 3 ? scale : 1) : 0;
}

TEST(ImageCalcSize, PlacesThePictureOnTheScreen)
{
  const struct {
    const char *name;
    float m00, m01, m10, m11, tx, ty;
    int ni, nj, win_w, win_h;
    float aspect;
    int x, y, w, h;
  } cases[] = {
      {"plain", 1, 0, 0, 1, 0, 0, 200, 100, 1000, 800, 1.25f, -200, -100, 400, 200},
      {"turned 90", 0, 1, -1, 0, 0, 0, 200, 100, 1000, 800, 1.25f, -100, -200, 200, 400},
      {"scaled 2", 2, 0, 0, 2, 0, 0, 200, 100, 1000, 800, 1.25f, -400, -200, 800, 400},
      {"translated", 1, 0, 0, 1, 0.5f, -0.25f, 200, 100, 1000, 800, 1.25f, -100, -150, 400, 200},
      {"tall picture", 1, 0, 0, 1, 0, 0, 50, 100, 1000, 800, 1.25f, -100, -200, 200, 400},
      {"1 x 1 window", 1, 0, 0, 1, 0, 0, 200, 100, 1, 1, 1.0f, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    float m[4][4];
    identity(m);
    m[0][0] = c.m00, m[0][1] = c.m01, m[1][0] = c.m10, m[1][1] = c.m11;
    m[3][0] = c.tx, m[3][1] = c.ty, m[3][2] = -7;
    ImgPlace p = img_calc_size(m, c.ni, c.nj, c.win_w, c.win_h, c.aspect);
    EXPECT_EQ(p.x_position, c.x);
    EXPECT_EQ(p.y_position, c.y);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    // The expected inverse is that of the 2 x 2 block, taken row by row: m11, -m01, -m10, m00,
    // each divided by the determinant.
    float d = c.m00 * c.m11 - c.m10 * c.m01;
    EXPECT_FLOAT_EQ(p.inverse[0], c.m11 / d);
    EXPECT_FLOAT_EQ(p.inverse[1], -c.m01 / d);
    EXPECT_FLOAT_EQ(p.inverse[2], -c.m10 / d);
    EXPECT_FLOAT_EQ(p.inverse[3], c.m00 / d);
  }
  // Absurd and degenerate matrices give bounded sizes, never undefined arithmetic.
  float m[4][4];
  // A scale of 1e30 must still give a positive width no larger than 2^30 pixels.
  identity(m, 1e30f);
  ImgPlace huge = img_calc_size(m, 20, 10, 1000, 800, 1.25f);
  EXPECT_GT(huge.width, 0);
  EXPECT_LE(huge.width, 1 << 30);
  // A NaN in the matrix gives a zero width and the flag saying the matrix cannot be inverted.
  m[0][0] = m[1][1] = std::numeric_limits<float>::quiet_NaN();
  ImgPlace nan = img_calc_size(m, 20, 10, 1000, 800, 1.25f);
  EXPECT_EQ(nan.width, 0);
  EXPECT_FALSE(nan.invertible);
}

// The sampling of one pixel of the screen rectangle in double precision, as the algorithm
// describes it: levels 0..L, L + 1 outside, or -1 when the pixel lies so close to the picture's
// edge that rounding may put it either side.
int reference_level(const std::vector<float> &plane, int ni, int nj, const ImgPlace &p,
                    const float m[4][4], int linear, int L, int k, int j)
{
  // The step puts pixel 0 at xmin and the last pixel at xmax. A rectangle one pixel wide has a
  // step of 0.
  double dx = p.width > 1 ? (double(p.xmax) - p.xmin) / (p.width - 1) : 0;
  double dy = p.height > 1 ? (double(p.ymax) - p.ymin) / (p.height - 1) : 0;
  double x = p.xmin + k * dx, y = p.ymin + j * dy;
  double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1], det = a * d - c * b;
  // Inverting the 2 x 2 block takes the screen point back to picture coordinates.
  double X = (x * d - y * c) / det, Y = (-x * b + y * a) / det;
  // Maps -sx..sx onto sample index 0..ni-1. For example, X = 0 with ni = 7 gives u = 3.
  double u = (ni - 1) * (X / p.sx * 0.5 + 0.5), v = (nj - 1) * (Y / p.sy * 0.5 + 0.5);
  for (double edge : {u, u - (ni - 1), v, v - (nj - 1)})
    if (std::fabs(edge) < 1e-4)
      return -1;
  // A point sample exactly between two samples may go either way.
  if (!linear && (std::fabs(u - std::round(u)) < 1e-4 || std::fabs(v - std::round(v)) < 1e-4))
    return -1;
  // u must stay strictly below ni - 1 so a linear sample always has a right and a lower neighbour.
  // So a pixel that lands on the last sample column or row counts as outside.
  if (u < 0 || u >= ni - 1 || v < 0 || v >= nj - 1)
    return L + 1;
  int cc = int(u), r = int(v);
  auto at = [&](int row, int col) { return double(plane[size_t(row * ni + col)]); };
  double value = at(r, cc);
  if (linear) {
    double fx = u - cc, fy = v - r;
    value = at(r, cc) * (1 - fx) * (1 - fy) + at(r, cc + 1) * fx * (1 - fy) +
            at(r + 1, cc) * (1 - fx) * fy + at(r + 1, cc + 1) * fx * fy;
  }
  // A NaN fails value > 0 and becomes 0. Levels truncate, so 0.5 with L = 255 gives level 127.
  double clamped = value > 0 ? std::min(value, 1.0) : 0.0; // NaN is level 0
  return int(clamped * L);
}

TEST(ImageSampling, PointAndLinearFollowTheReference)
{
  const int ni = 7, nj = 5, L = 255;
  // The fixed seed makes the plane the same on every run. Values from -0.2 to 1.2 exercise
  // clamping at both ends.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-0.2f, 1.2f);
  std::vector<float> plane(ni * nj);
  for (float &v : plane)
    v = dist(rng);
  // Index 8 is row 1, column 1 of the 7-wide plane, so a NaN sits inside the picture.
  plane[8] = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char *name;
    float angle, scale;
  } views[] = {
      {"plain", 0, 1}, {"turned 30", 30, 1.3f}, {"turned 90", 90, 0.7f}, {"mirrored", 180, 1}};
  for (const auto &view : views)
    for (int linear = 0; linear <= 1; linear++) {
      SCOPED_TRACE(std::string(view.name) + (linear ? " linear" : " point"));
      float m[4][4];
      identity(m);
      float a = view.angle * float(M_PI) / 180.0f;
      m[0][0] = m[1][1] = std::cos(a) * view.scale;
      m[0][1] = std::sin(a) * view.scale, m[1][0] = -m[0][1];
      ImgPlace p = img_calc_size(m, ni, nj, 90, 70, 90.0f / 70.0f);
      ASSERT_GT(p.width, 1);
      // A clip of the whole rectangle asks for every pixel, so pixel (k, j) of out lines up with
      // the reference.
      int clip[4] = {0, 0, p.width, p.height};
      std::vector<uint32_t> out(size_t(p.width) * p.height);
      img_scale_and_rot(plane.data(), ni, nj, p, linear, L, clip, out.data());
      int inside = 0, far_misses = 0;
      for (int j = 0; j < p.height; j++)
        for (int k = 0; k < p.width; k++) {
          int want = reference_level(plane, ni, nj, p, m, linear, L, k, j);
          int got = int(out[size_t(j) * p.width + k]);
          // Pixels too close to call are skipped. Inside and outside must agree exactly, but an
          // inside level may differ by one to allow for float rounding.
          if (want < 0)
            continue;
          inside += want <= L;
          if (want == L + 1 || got == L + 1)
            far_misses += want != got;
          else
            far_misses += std::abs(want - got) > 1;
        }
      EXPECT_EQ(far_misses, 0);
      // At least a quarter of the pixels must fall inside, so that a result that is all outside
      // cannot pass.
      EXPECT_GT(inside, p.width * p.height / 4);
      if (view.angle == 0) { // the last column and row of the rectangle are never inside
        for (int j = 0; j < p.height; j++)
          EXPECT_EQ(out[size_t(j) * p.width + p.width - 1], uint32_t(L + 1));
        for (int k = 0; k < p.width; k++)
          EXPECT_EQ(out[size_t(p.height - 1) * p.width + k], uint32_t(L + 1));
      }
    }
}

TEST(ImageSampling, ClippedPartEqualsTheWholeRectangle)
{
  const int ni = 6, nj = 4;
  std::vector<float> plane(ni * nj);
  for (int i = 0; i < ni * nj; i++)
    plane[size_t(i)] = float(i % 5) / 4.0f;
  float m[4][4];
  // A scale of 12 with off-diagonal entries of 3 turns and enlarges the picture well past the 100
  // x 80 window. The two asserts below confirm that the visible part fills the window.
  identity(m, 12);
  m[0][1] = 3, m[1][0] = -3;
  ImgPlace p = img_calc_size(m, ni, nj, 100, 80, 1.25f);
  int whole[4] = {0, 0, p.width, p.height}, part[4];
  // The rectangle's position is measured from the window centre, so adding half the window size
  // gives window coordinates.
  img_visible_part(50 + p.x_position, 40 + p.y_position, p.width, p.height, 100, 80, part);
  ASSERT_EQ(part[2], 100);
  ASSERT_EQ(part[3], 80);
  for (int linear = 0; linear <= 1; linear++) {
    std::vector<uint32_t> all(size_t(p.width) * p.height), some(size_t(part[2]) * part[3]);
    // The whole rectangle and the clipped part are sampled with the same level count of 99. Each
    // pixel of the part must equal the pixel of the whole at the part's offset.
    img_scale_and_rot(plane.data(), ni, nj, p, linear, 99, whole, all.data());
    img_scale_and_rot(plane.data(), ni, nj, p, linear, 99, part, some.data());
    long differ = 0;
    for (int j = 0; j < part[3]; j++)
      for (int k = 0; k < part[2]; k++)
        differ += some[size_t(j) * part[2] + k] != all[size_t(j + part[1]) * p.width + k + part[0]];
    EXPECT_EQ(differ, 0) << linear;
  }
}

TEST(ImageScaleData, ZeroExtensionCentresTheSource)
{
  const float src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<float> big(36, -1), small(4, -1);
  // The offset is (6 - 3) / 2 = 1, so the source fills rows and columns 1..3 and everything around
  // it is zero.
  img_scale_data(src, 3, 3, big.data(), 6, 6, 0);
  for (int i = 0; i < 6; i++)
    for (int k = 0; k < 6; k++) {
      bool in = i >= 1 && i <= 3 && k >= 1 && k <= 3;
      EXPECT_EQ(big[size_t(i * 6 + k)], in ? src[(i - 1) * 3 + k - 1] : 0) << i << "," << k;
    }
  img_scale_data(src, 3, 3, small.data(), 2, 2, 0); // offset (2 - 3) / 2 truncates to 0
  EXPECT_EQ(small, (std::vector<float>{1, 2, 4, 5}));
}

TEST(ImageScaleData, BilinearIsExactWhereItMustBe)
{
  // A linear ramp survives any stretch; integer factors land on the samples exactly.
  const int sw = 5, sh = 4;
  std::vector<float> ramp(sw * sh);
  for (int r = 0; r < sh; r++)
    for (int c = 0; c < sw; c++)
      ramp[size_t(r * sw + c)] = 0.25f * float(c) + 0.5f * float(r) + 1;
  const struct {
    int w, h;
  } sizes[] = {{9, 7}, {13, 10}, {3, 2}, {17, 4}};
  for (auto s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    std::vector<float> there(size_t(s.w) * s.h), back(ramp.size());
    img_scale_data(ramp.data(), sw, sh, there.data(), s.w, s.h, 1);
    EXPECT_EQ(there.front(), ramp.front());
    EXPECT_EQ(there[size_t(s.w - 1)], ramp[sw - 1]);
    EXPECT_EQ(there[size_t(s.w) * (s.h - 1)], ramp[size_t(sw * (sh - 1))]);
    EXPECT_EQ(there.back(), ramp.back());
    img_scale_data(there.data(), s.w, s.h, back.data(), sw, sh, 1);
    for (size_t i = 0; i < ramp.size(); i++)
      EXPECT_NEAR(back[i], ramp[i], 1e-5) << i;
  }
  std::vector<float> doubled(9 * 7);
  // Going from 5 to 9 columns and 4 to 7 rows is a factor of (9 - 1) / (5 - 1) = 2, so every other
  // output sample lands exactly on a source sample.
  img_scale_data(ramp.data(), sw, sh, doubled.data(), 9, 7, 1);
  for (int r = 0; r < sh; r++)
    for (int c = 0; c < sw; c++)
      EXPECT_EQ(doubled[size_t(2 * r * 9 + 2 * c)], ramp[size_t(r * sw + c)]);
  // One-sample sides: no neighbour outside the source, a single sample at the start.
  const float row[3] = {1, 2, 3};
  std::vector<float> out(5);
  // Three samples stretched to five give the source values with their midpoints in between. A
  // single output sample takes the first source sample.
  img_scale_data(row, 3, 1, out.data(), 5, 1, 1);
  EXPECT_EQ(out, (std::vector<float>{1, 1.5f, 2, 2.5f, 3}));
  float one = -1;
  img_scale_data(row, 3, 1, &one, 1, 1, 1);
  EXPECT_EQ(one, 1);
}

// ---- through the render pass ------------------------------------------------------------

class ImageScene : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    // img_install runs after the scene is set up so that image objects are drawn in the render
    // pass.
    img_install();
  }
  // Object 1 shows an nx x ny x nz grid of one component as an image.
  Object *image_object(int nx, int ny, int nz, const std::function<float(int, int, int)> &value)
  {
    // Setting changed forces the first render to build the picture. Parent 0 sets the object's
    // parent to 0.
    Object *o = load_grid(&objs[1], nx, ny, nz, value, DTYPE_IMAGE);
    o->changed = 1;
    o->parent = 0;
    return o;
  }
};

// Over a 20 x 10 grid the values run from 0 at (0, 0) to (19 + 18) / 40 = 0.925, so they never
// reach the top entry.
float diagonal(int i, int j, int)
{
  return float(i + 2 * j) / 40.0f;
}

TEST_F(ImageScene, MapEntriesForOneAndJustBelow)
{
  // The map is grey throughout except entry 255, which is white, and entry 254, which is blue. The
  // value 1.0 selects entry 255. For 0.999, 0.999 * 255 = 254.7 truncates to 254. Pixel words hold
  // red in the low byte and alpha in the top byte, so 0xFFFF0000 is blue.
  Object *o = image_object(2, 1, 1, [](int i, int, int) { return i == 0 ? 1.0f : 0.999f; });
  // Plane 1 (x across, z up) of a one-row grid: two samples in a row.
  ColourMap &map = Cmap[13];
  map.count = 256;
  map.rgb.assign(256 * 3, 0.5f);
  for (int k = 0; k < 3; k++)
    map.rgb[255 * 3 + k] = 1.0f, map.rgb[254 * 3 + k] = k == 2 ? 1.0f : 0.0f;
  o->image.material.cmap_slot = 13;
  o->image.sampling = 2;
  o->image.image_type = 1; // one component: drawn as a colour-map image all the same
  render();
  ASSERT_EQ(o->image.built, 2);
  ASSERT_EQ(o->image.pixels.size(), 2);
  EXPECT_EQ(o->image.pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(o->image.pixels[1], 0xFFFF0000u);
}

TEST_F(ImageScene, BufferIsReusedUntilTheViewChanges)
{
  Object *o = image_object(20, 10, 1, diagonal);
  // img_build_count goes up once for each picture built, which lets the test tell a rebuild from a
  // reuse.
  auto builds = [] { return img_build_count; };
  unsigned long n = builds();
  render();
  EXPECT_EQ(builds(), n + 1);
  EXPECT_EQ(o->image.width, 80);
  EXPECT_EQ(o->image.height, 40);
  EXPECT_EQ(o->image.x_position, -40);
  render();
  EXPECT_EQ(builds(), n + 1) << "a still frame builds nothing";
  // A move only shifts x_position from -40 to -20. The pixels are reused, while a turn or a window
  // resize rebuilds them.
  o->frame_trans[0][0] = 0.5f; // moves it inside the window: the same pixels elsewhere
  render();
  EXPECT_EQ(builds(), n + 1);
  EXPECT_EQ(o->image.x_position, -20);
  o->frame_rot[2][0] = 30;
  render();
  EXPECT_EQ(builds(), n + 2) << "a turn rebuilds";
  ASSERT_EQ(gra_window(300, 200, -1, -1, 0), 1);
  render();
  EXPECT_EQ(builds(), n + 3) << "a resize rebuilds";
  o->frame_rot[2][0] = 0;
  // Simple sampling builds at the data's size, which gives 20 columns. After that, a scale change
  // only alters the zoom and builds nothing new.
  o->image.sampling = 2;
  o->changed = 1;
  render();
  EXPECT_EQ(builds(), n + 4);
  EXPECT_EQ(o->image.width, 20);
  o->frame_scale[0][0] = o->frame_scale[1][0] = 2.3f;
  render();
  EXPECT_EQ(builds(), n + 4) << "simple sampling only re-zooms";
  EXPECT_EQ(int(o->image.x_zoom), 11); // 300 / (4 * 1.5) * 2 * 2.3 = 230 pixels for 20 columns
}

TEST_F(ImageScene, SimpleZoomBelowOneKeepsTheSize)
{
  Object *o = image_object(20, 10, 1, diagonal);
  o->image.sampling = 2;
  o->frame_scale[0][0] = o->frame_scale[1][0] = 0.2f; // 16 pixels for 20 columns
  auto px = render();
  EXPECT_EQ(o->image.built, 1);
  EXPECT_EQ(o->image.pixels.size(), 16 * 8);
  long drawn = count_non_background(px.data(), RW, RH, 0xFF000000u);
  // Bounds that are one row and one column short allow for rounding at the edges of the 16 x 8
  // block.
  EXPECT_GE(drawn, 15 * 7);
  EXPECT_LE(drawn, 16 * 8);
}

TEST_F(ImageScene, ZoomingInBuildsOnlyTheVisiblePart)
{
  Object *o = image_object(20, 10, 1, diagonal);
  // With point sampling at a scale of 100, the rectangle is far larger than the window. The buffer
  // holds only the visible part, and every window pixel is drawn.
  o->image.sampling = 0;
  o->frame_scale[0][0] = o->frame_scale[1][0] = 100;
  auto px = render();
  EXPECT_EQ(o->image.width, 8000); // the record keeps the whole rectangle
  EXPECT_EQ(o->image.height, 4000);
  EXPECT_EQ(o->image.x_position, -4000);
  EXPECT_LE(o->image.pixels.size(), RW * RH);
  EXPECT_EQ(count_non_background(px.data(), RW, RH, 0xFF000000u), RW * RH);
  // The centre of the window shows the centre sample of the data.
  uint32_t centre = at(px, RW / 2, RH / 2) & 0xFFFFFF;
  float rgb[3];
  int slot = gra_material_map(&o->image.material);
  // The centre sample (9, 4) has the value (9 + 8) / 40 = 0.425. The entry is that value times the
  // last index, truncated. want packs red, green and blue into the low three bytes, as the pixels
  // are packed.
  int entry = int(diagonal(9, 4, 0) * float(Cmap[slot].count - 1));
  ASSERT_EQ(gra_cmap_entry(slot, entry, rgb), 1);
  uint32_t want = uint32_t(int(rgb[0] * 255)) | uint32_t(int(rgb[1] * 255)) << 8 |
                  uint32_t(int(rgb[2] * 255)) << 16;
  EXPECT_EQ(centre, want) << std::hex << centre;
}

TEST_F(ImageScene, ThreeDimensionalDataShowTheFirstPlaneThatIsOn)
{
  // The value depends on y only: an xz plane is one colour.
  Object *o = image_object(6, 5, 4, [](int, int j, int) { return float(j) / 4.0f; });
  DataSet &d = o->data;
  // Both the xz and yz planes are on. The colours match the xz slice, so xz is chosen ahead of yz.
  d.plane_xz[0] = 2, d.plane_xz[1] = 2;
  d.plane_yz[0] = 1, d.plane_yz[1] = 1;
  int slot = gra_material_map(&o->image.material), last = Cmap[slot].count - 1;
  auto words_of = [&](float value) {
    float rgb[3];
    gra_cmap_entry(slot, int(value * float(last)), rgb);
    return 0xFF000000u | uint32_t(int(rgb[2] * 255)) << 16 | uint32_t(int(rgb[1] * 255)) << 8 |
           uint32_t(int(rgb[0] * 255));
  };
  const struct {
    int slice;
    float value;
  } slices[] = {{2, 0.5f}, {40, 1.0f}}; // past the last y: the last slice
  for (auto s : slices) {
    d.plane_xz[0] = d.plane_xz[1] = s.slice;
    o->changed = 1;
    render();
    ASSERT_GT(o->image.pixels.size(), 0);
    long other = 0;
    for (uint32_t w : o->image.pixels)
      other += w != 0 && w != words_of(s.value);
    EXPECT_EQ(other, 0) << s.slice;
  }
  // With no plane on, nothing new is built and the last picture is drawn again.
  d.plane_xz[0] = d.plane_yz[0] = -1;
  o->changed = 1;
  unsigned long n = img_build_count;
  auto px = render();
  EXPECT_EQ(img_build_count, n);
  EXPECT_GT(count_non_background(px.data(), RW, RH, 0xFF000000u), 1000);
}

TEST_F(ImageScene, OddShapesAndMissingDataDrawNothingHarmful)
{
  const struct {
    const char *name;
    int nx, ny, nz;
    float scale;
    bool data;
  } cases[] = {
      {"1 x N", 1, 9, 1, 1, true},           {"N x 1", 9, 1, 1, 1, true},
      {"no data", 4, 4, 1, 1, false},        {"huge scale", 4, 4, 1, 1e30f, true},
      {"tiny scale", 4, 4, 1, 1e-30f, true}, {"edge on", 4, 4, 1, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = image_object(c.nx, c.ny, c.nz, diagonal);
    // free_data removes the samples, and the sizes are then restored, so the object claims a grid
    // that has no data.
    if (!c.data) {
      free_data(&o->data);
      o->data.nx = c.nx, o->data.ny = c.ny, o->data.nz = c.nz;
    }
    o->frame_scale[0][0] = o->frame_scale[1][0] = c.scale;
    // Each shape is tried with all three sampling modes. The buffer must never be larger than both
    // the window and the data.
    for (int sampling = 0; sampling <= 2; sampling++) {
      o->image.sampling = sampling;
      o->changed = 1;
      render();
      EXPECT_LE(o->image.pixels.size(), std::max(RW * RH, c.nx * c.ny));
    }
  }
}

TEST_F(ImageScene, PicturesMatchBaselines)
{
  struct Picture {
    const char *name;
    std::function<void()> set_up;
  };
  const Picture pictures[] = {
      {"image_turned_point",
       [&] {
         Object *o = image_object(20, 10, 1, diagonal);
         o->image.sampling = 0;
         o->frame_rot[2][0] = 30;
       }},
      {"image_turned_linear",
       [&] {
         Object *o = image_object(5, 4, 1, diagonal);
         o->frame_rot[2][0] = -20;
       }},
      {"image_simple_zoom",
       [&] {
         Object *o = image_object(20, 10, 1, diagonal);
         o->image.sampling = 2;
         o->frame_rot[2][0] = 45; // simple sampling is never turned
       }},
      {"image_slice_3d",
       [&] {
         Object *o = image_object(12, 8, 6, [](int i, int j, int k) {
           // The value depends on x and z only, so xz slice 3 shows a gradient from corner to
           // corner.
           return float(i) / 11.0f * 0.5f + float(k) / 5.0f * 0.5f + 0.0f * float(j);
         });
         o->data.plane_xz[0] = o->data.plane_xz[1] = 3;
         o->image.sampling = 0;
       }},
      {"image_rgb_file",
       [&] {
         // A 3 x 2 picture read as an image file: true colour, linear sampling.
         register_image_commands();
         // The file picture starts from a fresh scene and loads object 1 through "ifile". stderr
         // is captured so that its messages stay out of the test log.
         default_scene();
         std::string path = std::string(TAVIX_DATA_FIXTURES) + "/picture_rle.rgb";
         ZelFdCapture quiet(2);
         ASSERT_EQ(zel_test_run("ifile " + path).rc, 1);
         quiet.finish();
         ASSERT_EQ(objs[1].image.image_type, 1);
         objs[1].frame_rot[2][0] = 15;
       }},
  };
  for (const auto &p : pictures) {
    SCOPED_TRACE(p.name);
    p.set_up();
    auto px = render();
    EXPECT_TRUE(compare_with_baseline(p.name, px.data(), RW, RH));
  }
}

TEST_F(ImageScene, PickedPointsAreAGreenPolyline)
{
  image_object(20, 10, 1, diagonal);
  // Object 1 is hidden and the lights are off, so the only thing drawn is the line from (-1, 0) to
  // (1, 0) through the centre.
  objs[1].display_on = 0;
  anim.lights_on = 0;
  PickPointsN = 2;
  PickPointsX[0] = -1, PickPointsY[0] = 0, PickPointsX[1] = 1, PickPointsY[1] = 0;
  objs[2].display_on = 1;
  // default_object resets object 2, including its display switch, which is why display_on is set
  // again on the next line.
  default_object(&objs[2], anim.frame_count);
  objs[2].display_on = 1, objs[2].must_load = 0, objs[2].parent = 0;
  auto px = render();
  // The pick count is cleared right after the render so that later tests do not draw the line.
  PickPointsN = 0;
  EXPECT_EQ(at(px, RW / 2, RH / 2) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(at(px, RW / 2, RH / 2 + 10) & 0xFFFFFF, 0u);
}

// ---- the image command and image files ---------------------------------------------------

class ImageCommand : public testing::Test {
protected:
  static void SetUpTestSuite() { register_image_commands(); }
  void SetUp() override
  {
    default_scene();
    img_install();
  }
};

TEST_F(ImageCommand, ListsAndSetsTheCurrentObjects)
{
  objs[1].image.width = 400, objs[1].image.height = 200;
  objs[1].image.x_position = -200, objs[1].image.y_position = -100;
  ZelRun r = zel_test_run("image -l");
  // With only its size and position set, object 1 lists as CMAP with LINEAR sampling.
  EXPECT_EQ(r.out, "\nIMAGE DISPLAY PARAMETER SETTINGS: \n\n\tImage type: CMAP\n"
                   "\tImage sampling: LINEAR\n\tImage size: 400 200\n"
                   "\tImage position: -200 -100\n\n");
  objs[1].changed = 0;
  // "-c rgb" sets type 1 and "-s simple" sets sampling 2. Either one marks the object changed.
  r = zel_test_run("image -c rgb -s simple -l");
  EXPECT_EQ(objs[1].image.image_type, 1);
  EXPECT_EQ(objs[1].image.sampling, 2);
  EXPECT_EQ(objs[1].changed, 1);
  EXPECT_NE(r.out.find("\tImage type: RGB\n\tImage sampling: SIMPLE\n"), std::string::npos);
  objs[1].changed = 0;
  zel_test_run("image -c cmap");
  EXPECT_EQ(objs[1].image.sampling, 2) << "the sampling changes only with -s";
  EXPECT_EQ(objs[1].image.image_type, 0);
  // "bilinear" is not a sampling word, so the command prints its syntax and the sampling is left
  // as it was.
  r = zel_test_run("image -s bilinear");
  EXPECT_NE(r.text.find("SYNTAX:"), std::string::npos) << r.text;
  EXPECT_EQ(objs[1].image.sampling, 2);
}

TEST_F(ImageCommand, AddedPicturesOfAnotherSizeAreResampled)
{
  std::string dir = TAVIX_DATA_FIXTURES;
  ZelFdCapture quiet(2);
  // The first file sets the size at 3 x 2 and fills step 0. Each -a adds a step, which brings the
  // count to 3.
  ASSERT_EQ(zel_test_run("ifile " + dir + "/picture_rle.rgb").rc, 1);
  // picture_big: red 10x, green 20 * (row from the top), 5 x 4, into 3 x 2.
  ASSERT_EQ(zel_test_run("ifile -a -z " + dir + "/picture_big.rgb").rc, 1);
  ASSERT_EQ(zel_test_run("ifile -a " + dir + "/picture_big.rgb").rc, 1);
  quiet.finish();
  const DataSet &d = objs[1].data;
  ASSERT_EQ(d.nx, 3);
  ASSERT_EQ(objs[1].step_count, 3);
  // Zero extension keeps the centre: columns 1..3, rows 1..2 from the bottom.
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      // Step 1 starts at index 6. With zero extension, the offset (3 - 5) / 2 = -1 takes source
      // columns c + 1, giving red 10 * (c + 1). Rows 1..2 from the bottom are rows 2 and 1 from
      // the top, giving green 20 * (2 - r).
      EXPECT_FLOAT_EQ(d.comp_data[1][6 + r * 3 + c], float(10 * (c + 1)) / 255.0f);
      EXPECT_FLOAT_EQ(d.comp_data[2][6 + r * 3 + c], float(20 * (2 - r)) / 255.0f);
      // Stretched: columns 0, 2, 4 and the top and bottom rows.
      EXPECT_NEAR(d.comp_data[1][12 + r * 3 + c], float(20 * c) / 255.0f, 1e-6);
      // Step 2 starts at index 12. Stretching 5 columns into 3 takes source columns 0, 2 and 4, so
      // red is 20 * c. The bottom row is row 3 from the top, giving green 60, and the top row
      // gives 0.
      EXPECT_NEAR(d.comp_data[2][12 + r * 3 + c], float(60 - 60 * r) / 255.0f, 1e-6);
    }
}

} // namespace
