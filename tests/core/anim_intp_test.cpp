// Interpolation between key frames: straight lines, the cubic spline against values worked
// out by hand, what frames it leaves alone, and the knots it refuses.
#include "core/spline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AnimIntp, LinearFillsOnlyTheFramesBetweenTheKeys)
{
  std::vector<float> t = {2, 9, 9, 9, 9, 12, 9};
  lin_intp(t.data(), 0, 5);
  const float want[] = {2, 4, 6, 8, 10, 12, 9};
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(t[size_t(i)], want[i]);
  }
  lin_intp(t.data(), 4, 4); // nothing between: nothing changes
  lin_intp(t.data(), 5, 2);
  EXPECT_FLOAT_EQ(t[3], 8);
}

TEST(AnimIntp, CubicPassesTheKnotsWithTheSolvedSlopes)
{
  // Knots 0, 5, 10 with values 0, 10, 30. The middle slope solves
  // (8/5) d1 = 6*10/25 + 6*20/25, so d1 = 4.5; the end slopes are 0.
  std::vector<float> t(12, -7.0f);
  t[0] = 0, t[5] = 10, t[10] = 30;
  const int keys[] = {0, 5, 10};
  ASSERT_TRUE(cubic_intp(t.data(), keys, 3));
  const struct {
    int frame;
    float value;
  } cases[] = {
      {0, 0},      {5, 10}, {10, 30}, // the knots keep their values
      {1, 0.32f},                     // e = 0.2: 0.104*10 + 5*(-0.032)*4.5
      {2, 1.36f},                     // e = 0.4: 0.352*10 + 5*(-0.096)*4.5
      {7, 20.28f},                    // e = 0.4 of the second piece: 6.48 + 3.24 + 10.56
      {11, -7},                       // beyond the last knot: untouched
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_NEAR(t[size_t(c.frame)], c.value, 1e-4);
  }
  // Zero slope at the ends: the first step is far smaller than the straight line's.
  EXPECT_LT(t[1] - t[0], 0.2f * (t[5] - t[0]) / 5);
}

TEST(AnimIntp, CubicBetweenTwoKeysChangesOnlyTheInnerFrames)
{
  std::vector<float> t(12);
  for (int i = 0; i < 12; i++)
    t[size_t(i)] = float(100 + i);
  std::vector<float> before = t;
  const int keys[] = {3, 8};
  ASSERT_TRUE(cubic_intp(t.data(), keys, 2));
  for (int i = 0; i < 12; i++) {
    SCOPED_TRACE(i);
    if (i >= 4 && i <= 7)
      EXPECT_NE(t[size_t(i)], before[size_t(i)]);
    else
      EXPECT_EQ(t[size_t(i)], before[size_t(i)]);
  }
  // Two knots and zero end slopes: the smooth step, symmetric about the middle.
  EXPECT_NEAR(t[4] - 103, 108 - t[7], 1e-4);
  EXPECT_NEAR(t[4], 103 + 5 * (3 * 0.04 - 2 * 0.008), 1e-4);
}

TEST(AnimIntp, BadKnotsLeaveTheTrackAlone)
{
  const struct {
    const char *what;
    std::vector<int> keys;
  } cases[] = {{"one knot", {4}}, {"repeated", {0, 4, 4}}, {"decreasing", {6, 2}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> t = {1, 2, 3, 4, 5, 6, 7};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cubic_intp(t.data(), c.keys.data(), int(c.keys.size())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cubic_intp:"), std::string::npos);
    EXPECT_EQ(t, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
  }
}

} // namespace
