// core/matrix.cpp -- LU decomposition and inversion of dense matrices.
#include "core/matrix.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr double SINGULAR = 1e-15;

void swap_rows(double *a, int n, int r1, int r2)
{
  for (int j = 0; j < n; j++)
    std::swap(a[r1 * n + j], a[r2 * n + j]);
}

void swap_columns(double *a, int n, int c1, int c2)
{
  for (int i = 0; i < n; i++)
    std::swap(a[i * n + c1], a[i * n + c2]);
}

// Inverts the upper factor in place (the part on and above the diagonal). Returns 0 when a
// diagonal element is too small, leaving the rows below it inverted.
int invert_upper(double *a, int n)
{
  for (int k = n - 1; k >= 0; k--) {
    double d = a[k * n + k];
    if (std::fabs(d) < SINGULAR) {
      std::fputs("Inv: Matrix is singular.\n", stderr);
      return 0;
    }
    a[k * n + k] = 1.0 / d;
    // Row k of the inverse: -(1/d) * sum over l > k of U[k][l] * Uinv[l][j].
    for (int j = n - 1; j > k; j--) {
      double s = 0.0;
      for (int l = k + 1; l <= j; l++)
        s += a[k * n + l] * a[l * n + j];
      a[k * n + j] = -s / d;
    }
  }
  return 1;
}

// Inverts the unit lower factor in place (the multipliers below the diagonal).
void invert_unit_lower(double *a, int n)
{
  for (int i = 1; i < n; i++)
    for (int j = 0; j < i; j++) {
      // Linv[i][j] = -(L[i][j] + sum over j < l < i of L[i][l] * Linv[l][j]).
      double s = a[i * n + j];
      for (int l = j + 1; l < i; l++)
        s += a[i * n + l] * a[l * n + j];
      a[i * n + j] = -s;
    }
}

} // namespace

int ludecomp(double *a, int n, int *pivots, void *)
{
  for (int k = 0; k < n; k++)
    pivots[k] = k;
  for (int k = 0; k < n; k++) {
    int p = k;
    for (int i = k + 1; i < n; i++)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k]))
        p = i;
    pivots[k] = p;
    if (std::fabs(a[p * n + k]) < SINGULAR) {
      std::fprintf(stderr, "LUDecomp: Matrix is singular, %d %d.\n", k, p);
      return 0;
    }
    if (p != k)
      swap_rows(a, n, k, p);
    double d = a[k * n + k];
    for (int i = k + 1; i < n; i++) {
      double f = a[i * n + k] / d;
      a[i * n + k] = f;
      if (f != 0.0)
        for (int j = k + 1; j < n; j++)
          a[i * n + j] -= f * a[k * n + j];
    }
  }
  return 1;
}

int mtrinv(double *a, int n)
{
  if (n <= 0)
    return 1;
  std::vector<int> pivots(static_cast<size_t>(n));
  int ok = ludecomp(a, n, pivots.data()); // the inversion goes on and finds the small pivot
  if (!invert_upper(a, n))
    return 0;
  invert_unit_lower(a, n);
  // A^-1 = U^-1 L^-1 P: multiply the two inverses held in place, row by row. Entry (i, j)
  // needs U^-1[i][l] for l >= i and L^-1[l][j] for l >= j (unit diagonal), so each row is
  // built in a scratch row first.
  std::vector<double> row(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      int l0 = i > j ? i : j;
      double s = l0 == j ? a[i * n + j] : 0.0; // the unit diagonal of L^-1 at l = j
      if (l0 == j)
        l0 = j + 1;
      for (int l = l0; l < n; l++)
        s += a[i * n + l] * a[l * n + j];
      row[size_t(j)] = s;
    }
    for (int j = 0; j < n; j++)
      a[i * n + j] = row[size_t(j)];
  }
  for (int k = n - 1; k >= 0; k--)
    if (pivots[size_t(k)] != k)
      swap_columns(a, n, k, pivots[size_t(k)]);
  return ok;
}
