// LU decomposition and matrix inversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/matrix.h"

TEST(Mtrinv, InvertsTwoByTwo)
{
  // Row-major [[4,7],[2,6]] has determinant 24 - 14 = 10, so its inverse is [[6,-7],[-2,4]] / 10.
  double a[4] = {4, 7, 2, 6};
  EXPECT_EQ(mtrinv(a, 2), 1);
  const double want[4] = {0.6, -0.7, -0.2, 0.4};
  for (int i = 0; i < 4; i++)
    EXPECT_NEAR(a[i], want[i], 1e-12) << i;
}

TEST(Mtrinv, ProductWithInverseIsIdentity)
{
  const struct {
    const char *name;
    int n;
    std::vector<double> a;
  } cases[] = {
      {"zero on the diagonal needs exchanges", 3, {0, 1, 2, 1, 0, 3, 4, -3, 8}},
      {"permutation", 4, {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0}},
      {"dense", 5, {2,  -1, 0,  3, 1, 1, 4, -2, 0, 5,  3, 0, 6,
                    -1, 2,  -2, 1, 1, 7, 0, 0,  2, -3, 1, 8}},
      {"one by one", 1, {-4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The inverse is computed in place on a copy, so the original stays available for the product.
    std::vector<double> inv = c.a;
    ASSERT_EQ(mtrinv(inv.data(), c.n), 1);
    for (int i = 0; i < c.n; i++)
      for (int j = 0; j < c.n; j++) {
        double s = 0;
        for (int k = 0; k < c.n; k++)
          s += c.a[size_t(i * c.n + k)] * inv[size_t(k * c.n + j)];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      }
  }
}

TEST(Ludecomp, PivotsOnLargestUpperRowOnTies)
{
  // Column 0 holds 2, 2 and -6, so the first pivot is row 2.
  double a[9] = {2, 1, 1, 2, 3, 1, -6, 0, 2};
  int piv[3];
  EXPECT_EQ(ludecomp(a, 3, piv), 1);
  EXPECT_EQ(piv[0], 2); // |-6| is largest
  // Column 1 after the first step: rows hold 3 - (-1/3)*0 = 3 and 1 - (-1/3)*0 = 1.
  EXPECT_EQ(piv[1], 1);
  // Column 0 holds 2 and -2, so the multiplier is -1 and the corner becomes 3 - (-1)(1) = 4.
  double b[4] = {2, 1, -2, 3};
  EXPECT_EQ(ludecomp(b, 2, piv), 1);
  EXPECT_EQ(piv[0], 0);         // equal magnitudes: the upper row wins
  EXPECT_DOUBLE_EQ(b[2], -1.0); // multiplier stored below the diagonal
  EXPECT_DOUBLE_EQ(b[3], 4.0);  // upper factor on the diagonal
}

TEST(Mtrinv, SingularIsReportedTwiceAndLeftChanged)
{
  // The second row is twice the first. Row [2,4] becomes the pivot, the multiplier is 0.5, and 4 -
  // 0.5 * 4 = 0 leaves a zero pivot.
  double a[4] = {1, 2, 2, 4};
  testing::internal::CaptureStderr();
  EXPECT_EQ(mtrinv(a, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LUDecomp: Matrix is singular, 1 1.\nInv: Matrix is singular.\n");
  // Rows exchanged and eliminated, nothing inverted.
  EXPECT_DOUBLE_EQ(a[0], 2.0);
  EXPECT_DOUBLE_EQ(a[1], 4.0);
  EXPECT_DOUBLE_EQ(a[2], 0.5);
  EXPECT_DOUBLE_EQ(a[3], 0.0);
}
