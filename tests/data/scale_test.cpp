// The reader's own range and scaling passes against the core helpers they stand in for: the
// same ranges (NaN and infinities passed over and counted) and the same values, bit for bit, at
// every array length.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "core/tavix.h"
#include "data/read_scale.h"
#include "zel/zel_test_util.h"

namespace {

std::vector<float> sample(int n, unsigned seed, bool with_nan)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-50.0f, 30.0f);
  std::vector<float> v(static_cast<size_t>(n));
  for (auto &x : v)
    x = d(rng);
  if (with_nan && n > 2) {
    v[0] = std::nanf("");
    v[size_t(n) / 2] = std::nanf("");
  }
  if (with_nan && n > 4) { // finite values are left between them
    v[size_t(n) - 1] = std::numeric_limits<float>::infinity();
    v[1] = -std::numeric_limits<float>::infinity();
  }
  return v;
}

std::vector<float> big_endian(const std::vector<float> &v)
{
  std::vector<float> out(v.size());
  for (size_t i = 0; i < v.size(); i++) {
    uint32_t w;
    std::memcpy(&w, &v[i], 4);
    w = __builtin_bswap32(w);
    std::memcpy(&out[i], &w, 4);
  }
  return out;
}

} // namespace

TEST(ReadScale, MatchesTheCoreHelpers)
{
  ZelFdCapture quiet(2); // utl_minmax reports every range
  for (int n : {1, 3, 7, 8, 13, 1000}) {
    for (bool with_nan : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (with_nan ? " with NaN" : ""));
      std::vector<float> v = sample(n, unsigned(n), with_nan);
      std::vector<float> abs_v(v.size());
      for (size_t i = 0; i < v.size(); i++)
        abs_v[i] = std::fabs(v[i]);

      std::vector<float> read = big_endian(v);
      ReadRange r, ra;
      read_swap_gather(read.data(), n, &r, &ra);
      ASSERT_EQ(0, std::memcmp(read.data(), v.data(), v.size() * 4));
      float lo, hi, alo, ahi, want_lo = 0, want_hi = 0, want_alo = 0, want_ahi = 0;
      r.report(&lo, &hi);
      ra.report(&alo, &ahi);
      EXPECT_EQ(r.nonfinite, utl_minmax_count(v.data(), n, &want_lo, &want_hi));
      EXPECT_EQ(ra.nonfinite, utl_minmax_count(abs_v.data(), n, &want_alo, &want_ahi));
      ReadRange plain; // the pass over values already in the machine's order
      plain.add(v.data(), n);
      EXPECT_EQ(plain.nonfinite, r.nonfinite);
      EXPECT_EQ(plain.min, r.min);
      EXPECT_EQ(plain.max, r.max);
      EXPECT_EQ(lo, want_lo);
      EXPECT_EQ(hi, want_hi);
      EXPECT_EQ(alo, want_alo);
      EXPECT_EQ(ahi, want_ahi);

      std::vector<float> mine(v), mine_abs(v.size()), want(v), want_abs(abs_v);
      read_scale_with_abs(mine.data(), mine_abs.data(), n, lo, hi, alo, ahi);
      utl_scaled(want.data(), n, lo, hi, 0.0f, 1.0f);
      utl_scaled(want_abs.data(), n, alo, ahi, 0.0f, 1.0f);
      EXPECT_EQ(0, std::memcmp(mine.data(), want.data(), v.size() * 4));
      EXPECT_EQ(0, std::memcmp(mine_abs.data(), want_abs.data(), v.size() * 4));
    }
  }
  // A constant array and one of nothing but NaN.
  std::vector<float> c(9, 4.0f), nan(9, std::nanf(""));
  ReadRange rc, rn;
  rc.add(c.data(), 9);
  rn.add(nan.data(), 9);
  float lo, hi;
  rn.report(&lo, &hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
  rc.report(&lo, &hi);
  read_scale_values(c.data(), 9, lo, hi);
  EXPECT_EQ(c[8], 1.0f);
}
