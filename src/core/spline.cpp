// core/spline.cpp -- straight lines and the cubic spline between knots: the slope system of the
// spline (zero slope at the first and last knot) is inverted once per set of knots and then
// applied to any number of tracks.
#include "core/spline.h"

#include "core/matrix.h"

#include <cstdio>
#include <utility>
#include <vector>

void lin_intp(float *track, int first, int last)
{
  if (!track || first >= last)
    return;
  // The step is computed in double. For example, track[2] = 1 and track[6] = 9 give a step of 2,
  // so frames 3, 4 and 5 become 3, 5 and 7.
  double a = track[first], step = (double(track[last]) - a) / double(last - first);
  for (int i = first + 1; i < last; i++)
    track[i] = float(a + step * double(i - first));
}

int gra_spline_prepare(GraSpline *spline, const int *keys, int n)
{
  if (n < 2) {
    std::fprintf(stderr, "cubic_intp: a spline needs at least two knots\n");
    return 0;
  }
  for (int j = 0; j + 1 < n; j++)
    if (keys[j + 1] <= keys[j]) {
      std::fprintf(stderr, "cubic_intp: knots %d and %d are not increasing\n", keys[j],
                   keys[j + 1]);
      return 0;
    }
  // The matrix depends only on the knot spacing, so one inverse serves every track. Each inner row
  // asks for equal second derivatives on both sides of its knot; the right-hand side is built in
  // gra_spline_apply.
  std::vector<double> a(size_t(n) * size_t(n), 0.0);
  auto at = [&](int r, int c) -> double & { return a[size_t(r) * size_t(n) + size_t(c)]; };
  // End rows are identity rows with a right-hand side of 0, which forces slope 0 at the first and
  // last knot.
  at(0, 0) = 1; // zero slope at both ends
  at(n - 1, n - 1) = 1;
  for (int j = 1; j + 1 < n; j++) {
    double hp = keys[j] - keys[j - 1], h = keys[j + 1] - keys[j];
    at(j, j - 1) = 2 / hp;
    at(j, j) = 4 / h + 4 / hp;
    at(j, j + 1) = 2 / h;
  }
  // The spline is written only after a successful inversion, so a refused set of knots leaves
  // *spline as it was.
  if (!mtrinv(a.data(), n))
    return 0; // mtrinv has said why
  spline->keys.assign(keys, keys + n);
  spline->inverse = std::move(a);
  spline->weights.clear();
  // Four Hermite weights are stored per inner frame, in the same loop order that gra_spline_apply
  // walks. For keys 0 and 4, frame 1 has e = 0.25 and weights 0.84375, 0.5625, 0.15625 and
  // -0.1875.
  for (int j = 0; j + 1 < n; j++) {
    double h = keys[j + 1] - keys[j];
    for (int i = keys[j] + 1; i < keys[j + 1]; i++) {
      double e = (i - keys[j]) / h, e2 = e * e, e3 = e2 * e;
      spline->weights.insert(spline->weights.end(), {1 - 3 * e2 + 2 * e3, h * (e - 2 * e2 + e3),
                                                     3 * e2 - 2 * e3, h * (e3 - e2)});
    }
  }
  return 1;
}

void gra_spline_apply(const GraSpline &spline, float *track)
{
  int n = int(spline.keys.size());
  // A GraSpline that was never prepared has no keys, so it changes nothing.
  if (!track || n < 2)
    return;
  const int *k = spline.keys.data();
  const size_t count = static_cast<size_t>(n);
  std::vector<double> y(count), rhs(count, 0.0), d(count, 0.0);
  // The knot values are read before any frame is written, and the knots themselves are never
  // written.
  for (int j = 0; j < n; j++)
    y[size_t(j)] = track[k[j]];
  for (int j = 1; j + 1 < n; j++) {
    double hp = k[j] - k[j - 1], h = k[j + 1] - k[j];
    rhs[size_t(j)] = 6 * (y[size_t(j)] - y[size_t(j - 1)]) / (hp * hp) +
                     6 * (y[size_t(j + 1)] - y[size_t(j)]) / (h * h);
  }
  const double *inv = spline.inverse.data();
  // The slopes are d = inverse × rhs. The end entries of rhs stay 0, so the end slopes come out 0
  // as well.
  for (int r = 0; r < n; r++) {
    double s = 0;
    for (int c = 0; c < n; c++)
      s += inv[size_t(r) * size_t(n) + size_t(c)] * rhs[size_t(c)];
    d[size_t(r)] = s;
  }
  // Inner frames only: the knots keep their values exactly.
  const double *w = spline.weights.data();
  for (int j = 0; j + 1 < n; j++)
    for (int i = k[j] + 1; i < k[j + 1]; i++, w += 4)
      track[i] = float(w[0] * y[size_t(j)] + w[1] * d[size_t(j)] + w[2] * y[size_t(j + 1)] +
                       w[3] * d[size_t(j + 1)]);
}

int cubic_intp(float *track, const int *keys, int n)
{
  // Prepares a fresh spline on every call; when many tracks share the same keys, prepare once and
  // apply to each track.
  GraSpline s;
  if (!gra_spline_prepare(&s, keys, n))
    return 0;
  gra_spline_apply(s, track);
  return 1;
}
