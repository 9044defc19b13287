// Resampling of a two-dimensional plane to another size for rsize: the least-squares plane is
// taken out, the rest is blurred and sharpened in the frequency domain on an array padded to
// powers of two, read bilinearly at the new points, and the plane is added back.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/fft.h"
#include "data/filter.h"
#include "fileio/fileio.h"

namespace {

// The pair set by filter_params before a load.
double blurring = 1.0, sharpening = 0.0;

// The padded complex array, kept from plane to plane of one load.
FftArray scratch;
long scratch_pairs = 0;

float *padded_array(long pairs)
{
  if (pairs != scratch_pairs) {
    scratch = FftArray(); // the old one goes before the new one is taken
    scratch = FftArray(pairs);
    scratch_pairs = scratch.get() ? pairs : 0;
  }
  return scratch.get();
}

// Where a source position falls between two data points of an axis of n: the lower index
// and the fraction towards the next. The upper point never passes the last one, so the read
// stays inside the data block at the last row and column.
struct Between {
  int i0, i1;
  double frac;
  Between(double pos, int n)
  {
    if (n < 2) {
      i0 = i1 = 0, frac = 0.0;
      return;
    }
    i0 = std::clamp(int(std::floor(pos)), 0, n - 2);
    i1 = i0 + 1;
    frac = pos - i0;
  }
};

} // namespace

void filter_params(float blur, float sharp)
{
  blurring = blur;
  sharpening = sharp;
}

void lsqfit(const float *plane, int ny, int nx, double coefficients[3])
{
  // Sums of the values, and of the values times their row and column.
  double sv = 0, srv = 0, scv = 0;
  for (int r = 0; r < ny; r++) {
    const float *row = plane + long(r) * nx;
    double s = 0, sc = 0;
    for (int c = 0; c < nx; c++) {
      s += row[c];
      sc += double(c) * row[c];
    }
    sv += s;
    srv += double(r) * s;
    scv += sc;
  }
  // Sums of the rows and columns over the points, in closed form.
  const double N = double(nx) * ny, R = ny, C = nx;
  const double sr = C * R * (R - 1) / 2, sc = R * C * (C - 1) / 2;
  const double srr = C * (R - 1) * R * (2 * R - 1) / 6, scc = R * (C - 1) * C * (2 * C - 1) / 6;
  const double src = (R * (R - 1) / 2) * (C * (C - 1) / 2);
  const double full[3][3] = {{srr, src, sr}, {src, scc, sc}, {sr, sc, N}};
  const double rhs[3] = {srv, scv, sv};
  // A single row has no row slope and a single column no column slope: their equations would
  // make the system singular, so only the determined terms are solved for.
  int used[3], m = 0;
  if (ny > 1)
    used[m++] = 0;
  if (nx > 1)
    used[m++] = 1;
  used[m++] = 2;
  double a[9];
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++)
      a[i * m + j] = full[used[i]][used[j]];
  coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  if (!mtrinv(a, m))
    return;
  for (int i = 0; i < m; i++) {
    double x = 0;
    for (int j = 0; j < m; j++)
      x += a[i * m + j] * rhs[used[j]];
    coefficients[used[i]] = x;
  }
}

void filter_gauss(float *weights, int padded, double beta, double cutoff)
{
  for (int i = 0; i < padded; i++) {
    double f = double(std::min(i, padded - i)) / padded;
    weights[i] = float(std::exp(-4.0 * beta * f * f / cutoff));
  }
}

void filter_upgauss(float *weights, int padded, double beta, double sigma, double cutoff)
{
  for (int i = 0; i < padded; i++) {
    double f = double(std::min(i, padded - i)) / padded;
    weights[i] = float(std::sqrt(1.0 + sigma * (1.0 - std::exp(-8.0 * beta * f * f / cutoff))));
  }
}

void filter_exec(float *values, int rows, int cols, const float *row_weights,
                 const float *col_weights)
{
  for (int r = 0; r < rows; r++) {
    float *row = values + 2L * r * cols;
    for (int c = 0; c < cols; c++) {
      float w = row_weights[r] * col_weights[c];
      row[2 * c] *= w;
      row[2 * c + 1] *= w;
    }
  }
}

long scale_padded(long n)
{
  return 1L << std::bit_width(static_cast<unsigned long>(n + 4));
}

double scale_data_bytes(int nx, int ny)
{
  double px = double(scale_padded(nx)), py = double(scale_padded(ny));
  return px * py * 8.0 + (px + py) * 4.0;
}

int scale_data(Object *, const float *plane, int nx, int ny, float *out, int new_nx, int new_ny)
{
  const long px = scale_padded(nx), py = scale_padded(ny);
  FPrintf(stderr, "array size: %ld %ld\nAllocating memory...", py, px);
  float *a = px <= (1L << 30) && py <= (1L << 30) ? padded_array(px * py) : nullptr;
  if (!a) {
    FPrintf(stderr, "\nscale_data: no memory for a padded plane of %ld x %ld\n", px, py);
    return 0;
  }
  std::fill(a, a + 2 * px * py, 0.0f);
  FPrintf(stderr, " done.\nRealsampling and removing linear trends...\n");
  double k[3];
  lsqfit(plane, ny, nx, k);
  FPrintf(stderr, "plane equation: %g*y+%g*x+%g\n", k[0], k[1], k[2]);
  const long oy = (py - ny) / 2, ox = (px - nx) / 2;
  for (int r = 0; r < ny; r++) {
    float *dst = a + 2 * ((oy + r) * px + ox);
    const float *src = plane + long(r) * nx;
    for (int c = 0; c < nx; c++)
      dst[2 * c] = float(src[c] - (k[0] * r + k[1] * c + k[2]));
  }
  const double cut_y = 0.5 * ny / double(py), cut_x = 0.5 * nx / double(px);
  FPrintf(stderr, "cutoff freqs: %g %g\n", cut_y, cut_x);
  double scale = 1.0;
  if (blurring != 0.0 || sharpening != 0.0) {
    const double count = double(px) * double(py);
    FPrintf(stderr, "forward fft...");
    double t = second();
    cfftf2D(int(py), int(px), a, a);
    FPrintf(stderr, "%g seconds\n", second() - t);
    FPrintf(stderr, "DC level %g\n", a[0] / count);
    FPrintf(stderr, "filter function...");
    t = second();
    std::vector<float> wy(static_cast<size_t>(py)), wx(static_cast<size_t>(px));
    filter_gauss(wy.data(), int(py), blurring, cut_y);
    filter_gauss(wx.data(), int(px), blurring, cut_x);
    filter_exec(a, int(py), int(px), wy.data(), wx.data());
    if (sharpening != 0.0) { // weights of 1 otherwise
      filter_upgauss(wy.data(), int(py), blurring, sharpening, cut_y);
      filter_upgauss(wx.data(), int(px), blurring, sharpening, cut_x);
      filter_exec(a, int(py), int(px), wy.data(), wx.data());
    }
    FPrintf(stderr, "%g seconds\n", second() - t);
    FPrintf(stderr, "backward fft...");
    t = second();
    cfftb2D(int(py), int(px), a, a);
    FPrintf(stderr, "%g seconds\n", second() - t);
    scale = 1.0 / count; // the backward transform's factor, taken as the values are read
  }
  for (int v = 0; v < new_ny; v++) {
    const double y = double(v) * (ny - 1) / (new_ny - 1);
    const Between by(y, ny);
    const float *r0 = a + 2 * ((oy + by.i0) * px + ox), *r1 = a + 2 * ((oy + by.i1) * px + ox);
    float *dst = out + long(v) * new_nx;
    for (int j = 0; j < new_nx; j++) {
      const double x = double(j) * (nx - 1) / (new_nx - 1);
      const Between bx(x, nx);
      double lower = r0[2 * bx.i0] + bx.frac * (r0[2 * bx.i1] - r0[2 * bx.i0]);
      double upper = r1[2 * bx.i0] + bx.frac * (r1[2 * bx.i1] - r1[2 * bx.i0]);
      double residual = (lower + by.frac * (upper - lower)) * scale;
      dst[j] = float(k[0] * y + k[1] * x + k[2] + residual);
    }
  }
  return 1;
}

void scale_data_release()
{
  scratch = FftArray();
  scratch_pairs = 0;
}

void scale_coords(int nx, int ny, float *x, float *y, float *z)
{
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) {
      long p = long(j) * nx + i;
      x[p] = float(2.0 * i / (nx - 1) - 1.0);
      y[p] = float(2.0 * j / (ny - 1) - 1.0);
      z[p] = 0.0f;
    }
}
