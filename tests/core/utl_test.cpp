// Value ranges, scaling, contour levels, angles, picking and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/tavix.h"

namespace {

// Values whose extremes sit at awkward places: first, last and slice borders.
std::vector<float> ramp_with_spikes(long n)
{
  // Each value is (i * 7919) % 1000 scaled by 0.001, so it lies in [0, 0.999]; for i = 1 that is
  // 919 * 0.001 = 0.919. The two overwrites then put the minimum -3 at the last index and the
  // maximum 5 at n / 2.
  std::vector<float> v(static_cast<size_t>(n));
  for (long i = 0; i < n; i++)
    v[size_t(i)] = float((i * 7919) % 1000) * 0.001f;
  v[size_t(n - 1)] = -3.0f;
  v[size_t(n / 2)] = 5.0f;
  return v;
}

// Saves the global thread count on construction and restores it in the destructor. A test that
// changes anim.nprocs therefore leaves it as it was for later tests, even when an assertion
// returns early.
struct NprocsGuard {
  int saved = anim.nprocs;
  ~NprocsGuard() { anim.nprocs = saved; }
};

} // namespace

TEST(UtlMinmax, SlicesGiveThePlainScan)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<float>> inputs = {
      {4.0f},
      {nan, 2.0f, -1.0f}, // a NaN where a slice starts must not hide the rest
      {1.0f, nan, 0.0f, nan, 3.0f},
      {-inf, 0.0f, inf},
      {inf, nan, -inf, 2.5f, inf},
      ramp_with_spikes(7),
      ramp_with_spikes(33),
      ramp_with_spikes(1001),
  };
  for (size_t t = 0; t < inputs.size(); t++) {
    const auto &v = inputs[t];
    float want_min, want_max;
    // The one-slice run is the reference. Every sliced run must match its returned count and its
    // minimum and maximum exactly.
    long want_odd = utl_minmax_sliced(v.data(), long(v.size()), 1, &want_min, &want_max);
    for (int slices : {2, 3, 5, 8, 31, 32}) {
      SCOPED_TRACE("input " + std::to_string(t) + ", " + std::to_string(slices) + " slices");
      // Starting at 99, which no input contains, makes a call that leaves the outputs untouched
      // fail the checks.
      float lo = 99, hi = 99;
      EXPECT_EQ(utl_minmax_sliced(v.data(), long(v.size()), slices, &lo, &hi), want_odd);
      EXPECT_EQ(lo, want_min);
      EXPECT_EQ(hi, want_max);
    }
  }
  float lo, hi;
  // With one slice the leading NaN is still skipped: the range is -1 to 2, not NaN.
  utl_minmax_sliced(inputs[1].data(), 3, 1, &lo, &hi);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 2.0f);
  const float all_nan[2] = {nan, nan};
  // When no value is a number, both results come back NaN.
  utl_minmax_sliced(all_nan, 2, 2, &lo, &hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
}

TEST(UtlMinmax, RangeOfTheFiniteValuesAndTheirCount)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float v[] = {inf, 2.0f, -inf, -1.0f, nan, 0.5f};
  float lo = 0, hi = 0;
  testing::internal::CaptureStderr();
  // Both infinities and the NaN are left out, giving a count of 3. The range comes from -1, 2 and
  // 0.5 only, and is reported on stderr.
  EXPECT_EQ(utl_minmax_count(v, 6, &lo, &hi), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "min & max -1 2\n");
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 2.0f);
  for (int slices : {2, 4, 6})
    EXPECT_EQ(utl_minmax_sliced(v, 6, slices, &lo, &hi), 3) << slices;
  // With only infinities nothing is finite: the count is 2 and both results are NaN.
  const float none[] = {inf, -inf};
  EXPECT_EQ(utl_minmax_sliced(none, 2, 1, &lo, &hi), 2);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
}

TEST(UtlMinmax, InfinitiesAreLeftOutAndCounted)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  const struct {
    std::vector<float> v;
    float lo, hi; // NaN: no finite value
    long odd;
  } cases[] = {
      {{1.0f, inf, 3.0f}, 1.0f, 3.0f, 1}, // one +inf must not stretch the range
      {{-inf, 0.5f, nan, inf}, 0.5f, 0.5f, 3},
      {{-big, big}, -big, big, 0}, // the largest finite values still count
      {{inf, -inf, nan}, nan, nan, 3},
      {{2.0f, 4.0f}, 2.0f, 4.0f, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.v));
    float lo = 0, hi = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(utl_minmax_count(c.v.data(), long(c.v.size()), &lo, &hi), c.odd);
    std::string report = testing::internal::GetCapturedStderr();
    // rfind at position 0 only matches at the start, so this checks that the report begins with
    // the prefix.
    EXPECT_EQ(report.rfind("min & max ", 0), 0u) << report;
    if (std::isnan(c.lo)) {
      EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
    } else {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    }
  }
}

TEST(UtlMinmax, ThreadedRunMatchesAndReports)
{
  NprocsGuard guard;
  // The middle index 1048577 holds 5 and the last index holds -3. Each thread count must find both
  // and print the same report.
  std::vector<float> v = ramp_with_spikes((1L << 21) + 3); // large enough to use threads
  for (int procs : {1, 2, 3, 40}) {
    SCOPED_TRACE(procs);
    anim.nprocs = procs;
    float lo = 0, hi = 0;
    testing::internal::CaptureStderr();
    utl_minmax(v.data(), long(v.size()), &lo, &hi);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "min & max -3 5\n");
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 5.0f);
  }
  float lo = 1, hi = 2;
  testing::internal::CaptureStderr();
  // With a count of 0 something is still written to stderr, and the outputs keep their prior
  // values.
  utl_minmax(v.data(), 0, &lo, &hi); // nothing to scan: results untouched
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(lo, 1.0f);
  EXPECT_EQ(hi, 2.0f);
}

TEST(UtlScaled, LinearMapAndEqualRange)
{
  const struct {
    float from_min, from_max, to_min, to_max, in, out;
  } cases[] = {
      {2, 4, 0, 1, 3, 0.5f},
      {2, 4, 0, 1, 2, 0.0f},
      {2, 4, 0, 1, 4, 1.0f},
      {-1, 1, 10, 20, 0, 15.0f},
      {5, 5, 0, 1, 5, 1.0f}, // equal range: factor to_max / from_max =
                             // 0.2
      {5, 5, 0, 1, 10, 2.0f},
      {0, 0, 0, 3, 2, 6.0f}, // equal range at 0: factor to_max
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.from_min) + ".." + std::to_string(c.from_max) + " at " +
                 std::to_string(c.in));
    float v = c.in;
    // The first case traces as (3 - 2) / (4 - 2) * (1 - 0) + 0 = 0.5. The ends map to exactly 0
    // and 1.
    utl_scaled(&v, 1, c.from_min, c.from_max, c.to_min, c.to_max);
    EXPECT_NEAR(v, c.out, 1e-6f);
  }
}

TEST(UtlLevels, EvenlySpacedOrCopied)
{
  // Without given levels, n levels are spaced as i / (n + 1). For n = 3 that gives 1/4, 2/4 and
  // 3/4.
  float *l = utl_gen_evenly_spaced(nullptr, 3);
  ASSERT_NE(l, nullptr);
  EXPECT_FLOAT_EQ(l[0], 0.25f);
  EXPECT_FLOAT_EQ(l[1], 0.5f);
  EXPECT_FLOAT_EQ(l[2], 0.75f);
  mem_free(l);
  const float given[2] = {0.9f, 0.1f};
  l = utl_gen_evenly_spaced(given, 2);
  ASSERT_NE(l, nullptr);
  // Given levels are copied into a new buffer, which the caller frees with mem_free. Their order
  // is kept: 0.9 still comes before 0.1.
  EXPECT_NE(l, given);
  EXPECT_FLOAT_EQ(l[0], 0.9f);
  EXPECT_FLOAT_EQ(l[1], 0.1f);
  mem_free(l);
  // A count of zero or below yields no buffer, whether or not levels are given.
  EXPECT_EQ(utl_gen_evenly_spaced(nullptr, 0), nullptr);
  EXPECT_EQ(utl_gen_evenly_spaced(given, -2), nullptr);
}

TEST(UtlAngles, DirectionsInDegrees)
{
  const struct {
    float x, y, z, a, b;
  } cases[] = {
      {1, 0, 0, 0, 0},
      {0, 0, -1, 0, 90}, // the z difference is taken reversed
      {0, 1, 0, 90, 90},
      {0, 0, 0, 0, 0}, // the point itself: a zero direction
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    // Each direction is turned into a point seen from (1, 2, 3). After the call, x and y hold two
    // angles in degrees and z is set to 0.
    float x = c.x + 1, y = c.y + 2, z = c.z + 3; // seen from (1, 2, 3)
    utl_vector_to_angles(1, 2, 3, &x, &y, &z);
    EXPECT_NEAR(x, c.a, 1e-4f);
    EXPECT_NEAR(y, c.b, 1e-4f);
    EXPECT_EQ(z, 0.0f);
  }
}

TEST(UtlScreenToWorld, InvertsViewAndObjectMatrix)
{
  // The viewport and CM are globals that other tests read, so both are saved here and restored at
  // the end.
  UtlViewport saved = anim.viewport;
  float saved_cm[4][4];
  std::copy(&CM[0][0], &CM[0][0] + 16, &saved_cm[0][0]);

  anim.viewport = UtlViewport{};
  float x = 9, y = 9, z = 9;
  // An all-zero viewport makes the call return 0 and leave the outputs as they were.
  EXPECT_EQ(utl_screen_to_world(1, 1, 0, &x, &y, &z), 0); // no window yet
  EXPECT_EQ(x, 9.0f);

  // The view scales x by 2; the object matrix translates by (1, 2, 3) (row vectors: row 3).
  std::copy(&Identity[0][0], &Identity[0][0] + 16, &anim.viewport.view[0][0]);
  anim.viewport.view[0][0] = 2;
  anim.viewport.origin_x = 100;
  anim.viewport.origin_y = 50;
  anim.viewport.width = 200;
  anim.viewport.height = 100;
  std::copy(&Identity[0][0], &Identity[0][0] + 16, &CM[0][0]);
  CM[3][0] = 1;
  CM[3][1] = 2;
  CM[3][2] = 3;
  // Pixel (250, 75) is device (0.5, -0.5); world x satisfies 2 (x + 1) = 0.5.
  ASSERT_EQ(utl_screen_to_world(250, 75, 0.25f, &x, &y, &z), 1);
  EXPECT_NEAR(x, -0.75f, 1e-6f);
  // The view leaves y and z unscaled. So y + 2 = -0.5 gives -2.5, and z + 3 = 0.25 gives -2.75.
  EXPECT_NEAR(y, -2.5f, 1e-6f);
  EXPECT_NEAR(z, -2.75f, 1e-6f);

  anim.viewport = saved;
  std::copy(&saved_cm[0][0], &saved_cm[0][0] + 16, &CM[0][0]);
}

TEST(UtlMeasure, LineOfTwoPickedPoints)
{
  PickPointsX[1] = 1;
  PickPointsY[1] = 2;
  PickPointsZ[1] = 3;
  PickPointsX[2] = 4;
  PickPointsY[2] = 0;
  PickPointsZ[2] = 3.5f;
  testing::internal::CaptureStderr();
  // Uses picked points 1 and 2. The expected line fixes each of the nine fields at a width of
  // seven characters.
  utl_measure(2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "      1       2       3:       4       0     3.5:       6       4       1\n");
}

TEST(UtlClock, ProcessorTimeNeverRunsBack)
{
  double t0 = second();
  // Writing to a volatile variable keeps the loop from being removed, so processor time really
  // passes before the second reading.
  volatile double sink = 0;
  for (int i = 0; i < 1000000; i++)
    sink = sink + std::sqrt(double(i));
  EXPECT_GE(t0, 0.0);
  EXPECT_GE(second(), t0);
}

TEST(Vectors, Operations)
{
  Vector a, b, c;
  vector_make(&a, 1, 0, 0);
  vector_make(&b, 0, 1, 0);
  vector_cross_prod(&c, a, b);
  EXPECT_EQ(c.z, 1.0f);
  // The result is written into a while a is still an input; x cross y must still come out as (0,
  // 0, 1).
  vector_cross_prod(&a, a, b); // output may be an input
  EXPECT_EQ(a.z, 1.0f);
  EXPECT_EQ(a.x, 0.0f);
  vector_make(&a, 3, 4, 0);
  // (3, 4, 0) - (0, 1, 0) = (3, 3, 0), and its dot product with a is 9 + 12 = 21.
  vector_diff(&c, a, b);
  EXPECT_EQ(c.y, 3.0f);
  EXPECT_FLOAT_EQ(vector_dot_prod(a, c), 21.0f);
  // Normalizing returns the old length 5 and scales a to (0.6, 0.8, 0).
  EXPECT_FLOAT_EQ(vector_normalize(&a), 5.0f);
  EXPECT_FLOAT_EQ(a.x, 0.6f);
  Vector zero{0, 0, 0};
  EXPECT_EQ(vector_length(zero), 0.0f);
  // A zero vector returns length 0 and keeps its zero components instead of turning into NaN.
  EXPECT_EQ(vector_normalize(&zero), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_FALSE(std::isnan(zero.y));
}
