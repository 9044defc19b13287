// The baseline comparison the image tests rely on: tolerance per channel, share of differing
// pixels, and the files and messages a failure leaves.
#include "gfx/gfx_image.h"
#include "support/image_compare.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(CompareWithBaseline, ToleranceAndShareOfDifferingPixels)
{
  std::vector<uint32_t> base;
  int w, h;
  ASSERT_TRUE(gfx_read_png(TAVIX_TEST_SOURCE_DIR "/baseline/gfx_lines.png", &base, &w, &h));
  long n = long(w) * h;
  // Copies the baseline and shifts the red byte of count pixels at stride n/count, adding by
  // unless that would pass 255, then subtracting; red 250 shifted by 8 becomes 242. A count of 0
  // would divide by zero, so the caller skips it.
  auto changed = [&](long count, int by) {
    std::vector<uint32_t> px = base;
    for (long i = 0; i < count; i++) {
      uint32_t &p = px[size_t(i * (n / count))];
      int red = int(p & 255);
      red = red + by > 255 ? red - by : red + by;
      p = (p & ~255u) | uint32_t(red);
    }
    return px;
  };
  const struct {
    const char *what;
    long count;
    int by;
    bool same;
  } cases[] = {
      {"identical", 0, 0, true},
      {"every pixel within the tolerance", n, 8, true},
      {"0.1% of pixels far off", n / 1000, 100, true},
      {"1% of pixels far off", n / 100, 100, false},
      {"1% of pixels just past the tolerance", n / 100, 9, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> px = c.count ? changed(c.count, c.by) : base;
    testing::AssertionResult r = compare_with_baseline("gfx_lines", px.data(), w, h);
    // The cases put the per-channel tolerance between 8 and 9 levels, and the default allowed
    // share of differing pixels between 0.1% and 1%.
    EXPECT_EQ(bool(r), c.same) << r.message();
    if (!c.same) {
      EXPECT_NE(std::string(r.message()).find("pixels differ"), std::string::npos);
      // A failed comparison leaves a diff picture under test-images for inspection.
      EXPECT_TRUE(std::filesystem::exists(TAVIX_TEST_BINARY_DIR "/test-images/gfx_lines.diff.png"));
    }
  }
  // A per-call allowance lets a known-noisy picture pass.
  std::vector<uint32_t> noisy = changed(n / 100, 100);
  // The fifth argument raises the allowed share, so 1% of pixels off passes under 0.02.
  EXPECT_TRUE(compare_with_baseline("gfx_lines", noisy.data(), w, h, 0.02));
}

TEST(CompareWithBaseline, MissingBaselineWritesThePictureAndSaysHowToAccept)
{
  std::vector<uint32_t> px(16, 0xFF00FF00u);
  testing::AssertionResult r = compare_with_baseline("no_such_baseline", px.data(), 4, 4);
  ASSERT_FALSE(r);
  std::string msg = r.message();
  // The message also names a cp command for accepting the written picture as the new baseline.
  EXPECT_NE(msg.find("no baseline"), std::string::npos) << msg;
  EXPECT_NE(msg.find("cp "), std::string::npos) << msg;
  std::string actual = TAVIX_TEST_BINARY_DIR "/test-images/no_such_baseline.actual.png";
  std::vector<uint32_t> back;
  int w, h;
  ASSERT_TRUE(gfx_read_png(actual.c_str(), &back, &w, &h));
  EXPECT_EQ(back, px);
  // A baseline of another size is a failure, not a crash.
  EXPECT_FALSE(compare_with_baseline("gfx_lines", px.data(), 4, 4));
}

} // namespace
