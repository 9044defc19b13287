// PNG and JPEG codecs: exact and near round trips, row order checked against ImageMagick,
// damaged input refused with a message.
#include "gfx/gfx_image.h"
#include "support/xvfb.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string out_path(const char *name)
{
  // Builds a path inside the test build directory; the ImageMagick checks later read these files
  // back by that same name.
  return std::string(TAVIX_TEST_BINARY_DIR) + "/" + name;
}

// A 16x8 picture: red rising to the right, green rising upwards, alpha varying.
std::vector<uint32_t> gradient(int w = 16, int h = 8)
{
  // Each pixel is one uint32 in row-major order, row y starting at y*w: red in the low byte, then
  // green, then blue (fixed at 100 here), alpha in the top byte. For w=16, x=15 gives red
  // 15*255/15=255 and alpha 255-15=240.
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[size_t(y) * w + x] = uint32_t(x * 255 / (w - 1)) | uint32_t(y * 255 / (h - 1)) << 8 |
                              uint32_t(100) << 16 | uint32_t(255 - x) << 24;
  return px;
}

std::string magick_pixel(const std::string &file, int x, int y)
{
  // Asks ImageMagick's convert to print one pixel as text such as "srgba(0,0,255,1)", with its
  // error output thrown away.
  std::string cmd = "convert " + file + " -format '%[pixel:p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}]' info: 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  char buf[128] = "";
  if (p) {
    // A failed popen or empty output yields an empty string, so the caller's comparison fails
    // instead of reading an unset buffer.
    if (!fgets(buf, sizeof buf, p))
      buf[0] = 0;
    pclose(p);
  }
  return buf;
}

TEST(GfxImage, PngRoundTripIsExactWithAlpha)
{
  std::vector<uint32_t> px = gradient(), back;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(gfx_encode_png(px.data(), 16, 8, &bytes));
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_decode_png(bytes.data(), bytes.size(), &back, &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  // Equality covers all four channels, alpha included, since PNG loses nothing.
  EXPECT_EQ(back, px);
}

TEST(GfxImage, FilesStoreTheTopRowFirst)
{
  if (!TestXvfb::program_present("convert"))
    GTEST_SKIP() << "ImageMagick is not installed";
  // Row 0 (the bottom) red, row 1 (the top) blue.
  const uint32_t px[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u};
  std::string png = out_path("rows.png"), jpg = out_path("rows.jpg");
  // px holds row 0 first, and the test's own comment calls row 0 the bottom; the file is expected
  // to store the top row first.
  ASSERT_TRUE(gfx_write_png(png.c_str(), px, 2, 2));
  // JPEG averages colour over 2x2 blocks: its picture is 16x16, bottom half red, top blue.
  std::vector<uint32_t> big(256, 0xFF0000FFu);
  std::fill(big.begin() + 128, big.end(), 0xFFFF0000u);
  ASSERT_TRUE(gfx_write_jpeg(jpg.c_str(), big.data(), 16, 16, 95));
  // ImageMagick's (0,0) is the top-left, so blue there, which is px row 1, shows the writer stored
  // that row first.
  EXPECT_EQ(magick_pixel(png, 0, 0), "srgba(0,0,255,1)"); // ImageMagick counts from the top
  EXPECT_EQ(magick_pixel(png, 0, 1), "srgba(255,0,0,1)");
  std::string top = magick_pixel(jpg, 0, 0);
  // JPEG keeps no alpha, so ImageMagick prints "srgb(" rather than "srgba("; the bounds on red and
  // blue are loose because the codec is lossy.
  EXPECT_EQ(top.rfind("srgb(", 0), 0u) << top;
  int r, g, b;
  ASSERT_EQ(std::sscanf(top.c_str(), "srgb(%d,%d,%d)", &r, &g, &b), 3);
  EXPECT_GT(b, 200);
  EXPECT_LT(r, 60);
  // And a picture made by ImageMagick, top row white, reads with white in row 1.
  std::string made = out_path("made.png");
  ASSERT_EQ(
      std::system(("convert -size 3x2 xc:black -fill white -draw 'line 0,0 2,0' " + made).c_str()),
      0);
  std::vector<uint32_t> read;
  int w, h;
  ASSERT_TRUE(gfx_read_png(made.c_str(), &read, &w, &h));
  ASSERT_EQ(w * h, 6);
  // White along ImageMagick's top row y=0 must land in the program's row 1, that is index 3 for a
  // width of 3, while index 0 stays black.
  EXPECT_EQ(read[0], 0xFF000000u);
  EXPECT_EQ(read[3], 0xFFFFFFFFu);
}

TEST(GfxImage, JpegRoundTripIsCloseAndQualityMatters)
{
  std::vector<uint32_t> px = gradient(64, 64), back;
  std::vector<uint8_t> good, poor;
  ASSERT_TRUE(gfx_encode_jpeg(px.data(), 64, 64, 95, &good));
  ASSERT_TRUE(gfx_encode_jpeg(px.data(), 64, 64, 10, &poor));
  // A lower quality must give a smaller encoding.
  EXPECT_LT(poor.size(), good.size());
  int w, h;
  ASSERT_TRUE(gfx_decode_jpeg(good.data(), good.size(), &back, &w, &h));
  ASSERT_EQ(back.size(), px.size());
  for (size_t i = 0; i < px.size(); i++)
    for (int c = 0; c < 3; c++) {
      // Compares the three colour bytes one by one, allowing a difference of up to 10 levels each.
      int d = int((px[i] >> (8 * c)) & 255) - int((back[i] >> (8 * c)) & 255);
      ASSERT_LE(std::abs(d), 10) << "pixel " << i << " channel " << c;
    }
  // Since JPEG stores no alpha, decoded pixels come back fully opaque.
  EXPECT_EQ(back[0] >> 24, 255u);
  testing::internal::CaptureStderr();
  // An out-of-range quality is clamped with a warning instead of being refused.
  EXPECT_TRUE(gfx_encode_jpeg(px.data(), 64, 64, 400, &good));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("quality 400 out of 1..100, using 100"),
            std::string::npos);
}

TEST(GfxImage, DamagedOrOversizedInputIsRefused)
{
  std::vector<uint32_t> px = gradient();
  std::vector<uint8_t> png, jpg;
  ASSERT_TRUE(gfx_encode_png(px.data(), 16, 8, &png));
  ASSERT_TRUE(gfx_encode_jpeg(px.data(), 16, 8, 80, &jpg));
  std::vector<uint8_t> garbage(100, 0x55), png_cut(png.begin(), png.begin() + 40),
      jpg_cut(jpg.begin(), jpg.begin() + 30);
  const struct {
    const char *what;
    const std::vector<uint8_t> *data;
    bool is_png;
    // The cap limits width times height: 100 is below 16*8=128, so even the intact images are
    // refused.
    long max;
  } cases[] = {
      {"png garbage", &garbage, true, GFX_IMAGE_MAX_PIXELS},
      {"png cut short", &png_cut, true, GFX_IMAGE_MAX_PIXELS},
      {"png larger than allowed", &png, true, 100},
      {"jpeg garbage", &garbage, false, GFX_IMAGE_MAX_PIXELS},
      {"jpeg cut short", &jpg_cut, false, GFX_IMAGE_MAX_PIXELS},
      {"jpeg larger than allowed", &jpg, false, 100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A sentinel in out and -1 in w let the test see that a failed decode writes nothing back.
    std::vector<uint32_t> out = {7};
    int w = -1, h = -1;
    testing::internal::CaptureStderr();
    int ok = c.is_png ? gfx_decode_png(c.data->data(), c.data->size(), &out, &w, &h, c.max)
                      : gfx_decode_jpeg(c.data->data(), c.data->size(), &out, &w, &h, c.max);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // Each decoder prefixes its message with its own name.
    EXPECT_NE(err.find(c.is_png ? "gfx_decode_png: " : "gfx_decode_jpeg: "), std::string::npos);
    EXPECT_EQ(out, std::vector<uint32_t>{7}); // the output is left alone
    EXPECT_EQ(w, -1);
  }
}

TEST(GfxImage, WritingWhereNoFileCanBeIsReported)
{
  uint32_t px = 0xFFFFFFFFu;
  const struct {
    const char *what;
    // Captureless lambdas convert to this plain function pointer type.
    int (*call)(const uint32_t *);
    const char *message;
  } cases[] = {
      {"png into no directory",
       [](const uint32_t *p) { return gfx_write_png("/nonexistent/dir/a.png", p, 1, 1); },
       "gfx_write_png: cannot write /nonexistent/dir/a.png"},
      {"jpeg into no directory",
       [](const uint32_t *p) { return gfx_write_jpeg("/nonexistent/dir/a.jpg", p, 1, 1, 90); },
       "gfx_write_jpeg: cannot write"},
      {"zero size", [](const uint32_t *p) { return gfx_write_png("x.png", p, 0, 1); },
       "bad picture size 0x1"},
      {"missing file",
       [](const uint32_t *) {
         std::vector<uint32_t> v;
         int w, h;
         return gfx_read_png("/nonexistent/b.png", &v, &w, &h);
       },
       "gfx_read_png: cannot read /nonexistent/b.png"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.call(&px));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
  }
  // The refused zero-size write must not leave x.png in the working directory.
  EXPECT_FALSE(std::filesystem::exists("x.png"));
}

} // namespace
