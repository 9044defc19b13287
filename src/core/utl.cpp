// core/utl.cpp -- value ranges, scaling, contour levels, angles, picking and the process clock.
#include "core/utl.h"

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "core/anim.h"
#include "core/matrix.h"
#include "core/mem.h"
#include "core/state.h"
#include "core/vector.h"

namespace {

constexpr int MAX_SLICES = 32;
// Below this many values per extra thread, starting threads costs more than it saves.
constexpr long THREAD_MIN_VALUES = 1L << 20;

struct Range {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  long nonfinite = 0;
};

// Only finite values enter a range: one infinity would stretch it so far that every other value
// maps onto one end. NaN fails the test as well, so every slice order gives the same result as
// one scan.
Range scan(const float *v, long first, long last)
{
  Range r;
  long finite = 0;
  for (long i = first; i < last; i++) {
    float x = v[i];
    bool ok = std::fabs(x) <= std::numeric_limits<float>::max();
    r.min = ok && x < r.min ? x : r.min;
    r.max = ok && x > r.max ? x : r.max;
    finite += ok;
  }
  r.nonfinite = (last - first) - finite;
  return r;
}

long run_slices(const float *values, long n, int slices, bool threaded, float *min, float *max)
{
  slices = std::clamp(slices, 1, MAX_SLICES);
  Range part[MAX_SLICES];
  auto bounds = [&](int i) { return long(static_cast<long long>(i) * n / slices); };
  if (threaded && slices > 1) {
    std::vector<std::thread> workers;
    workers.reserve(size_t(slices));
    for (int i = 1; i < slices; i++) {
      try {
        workers.emplace_back([&, i] { part[i] = scan(values, bounds(i), bounds(i + 1)); });
      } catch (const std::system_error &) { // no thread to be had: this one scans it
        part[i] = scan(values, bounds(i), bounds(i + 1));
      }
    }
    part[0] = scan(values, bounds(0), bounds(1));
    for (auto &w : workers)
      w.join();
  } else {
    for (int i = 0; i < slices; i++)
      part[i] = scan(values, bounds(i), bounds(i + 1));
  }
  Range all;
  for (int i = 0; i < slices; i++) { // combined in slice order
    all.min = part[i].min < all.min ? part[i].min : all.min;
    all.max = part[i].max > all.max ? part[i].max : all.max;
    all.nonfinite += part[i].nonfinite;
  }
  if (all.min > all.max) // no finite value at all
    all.min = all.max = std::numeric_limits<float>::quiet_NaN();
  *min = all.min;
  *max = all.max;
  return all.nonfinite;
}

} // namespace

long utl_minmax_sliced(const float *values, long n, int slices, float *min, float *max)
{
  if (n < 1)
    return 0;
  return run_slices(values, n, slices, false, min, max);
}

long utl_minmax_count(const float *values, long n, float *min, float *max)
{
  if (n < 1 || !values) {
    std::fprintf(stderr, "utl_minmax: no values (%ld)\n", n);
    return 0;
  }
  int slices = std::clamp(anim.nprocs, 1, MAX_SLICES);
  bool threaded = slices > 1 && n / slices >= THREAD_MIN_VALUES;
  long nonfinite = run_slices(values, n, slices, threaded, min, max);
  std::fprintf(stderr, "min & max %g %g\n", double(*min), double(*max));
  return nonfinite;
}

void utl_minmax(const float *values, long n, float *min, float *max)
{
  utl_minmax_count(values, n, min, max);
}

void utl_scaled(float *values, long n, float from_min, float from_max, float to_min, float to_max)
{
  double f, g;
  if (from_min == from_max) {
    f = from_max != 0.0f ? double(to_max) / double(from_max) : double(to_max);
    g = 0.0;
  } else {
    f = (double(to_max) - double(to_min)) / (double(from_max) - double(from_min));
    g = double(to_min) - double(from_min) * f;
  }
  for (long i = 0; i < n; i++)
    values[i] = float(double(values[i]) * f + g);
}

float *utl_gen_evenly_spaced(const float *levels, int n)
{
  if (n <= 0)
    return nullptr;
  float *out = static_cast<float *>(mem_malloc(long(n) * long(sizeof(float))));
  if (!out)
    return nullptr;
  for (int i = 0; i < n; i++)
    out[i] = levels ? levels[i] : float(i + 1) / float(n + 1);
  return out;
}

void utl_vector_to_angles(float x0, float y0, float z0, float *x, float *y, float *z)
{
  Vector d;
  vector_make(&d, *x - x0, *y - y0, z0 - *z);
  vector_normalize(&d);
  double a = std::atan2(double(d.y), double(d.z));
  double b = std::atan2(double(d.z) * std::cos(a) + double(d.y) * std::sin(a), double(d.x));
  *x = float(a * 180.0 / M_PI);
  *y = float(b * 180.0 / M_PI);
  *z = 0.0f;
}

int utl_screen_to_world(float sx, float sy, float depth, float *x, float *y, float *z)
{
  const UtlViewport &vp = anim.viewport;
  if (vp.width <= 0 || vp.height <= 0)
    return 0;
  // Row vectors: a world point p reaches clip space as p * CM * view, so the inverse of that
  // product takes normalised device coordinates back.
  double t[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++)
        s += double(CM[i][k]) * double(vp.view[k][j]);
      t[i * 4 + j] = s;
    }
  if (!mtrinv(t, 4))
    return 0;
  double p[4] = {2.0 * (double(sx) - vp.origin_x) / vp.width - 1.0,
                 2.0 * (double(sy) - vp.origin_y) / vp.height - 1.0, double(depth), 1.0};
  double w[4];
  for (int j = 0; j < 4; j++)
    w[j] = p[0] * t[j] + p[1] * t[4 + j] + p[2] * t[8 + j] + p[3] * t[12 + j];
  if (w[3] == 0.0)
    return 0;
  *x = float(w[0] / w[3]);
  *y = float(w[1] / w[3]);
  *z = float(w[2] / w[3]);
  return 1;
}

void utl_measure(float scale)
{
  float x1 = PickPointsX[1], y1 = PickPointsY[1], z1 = PickPointsZ[1];
  float x2 = PickPointsX[2], y2 = PickPointsY[2], z2 = PickPointsZ[2];
  std::fprintf(stderr, "%7g %7g %7g: %7g %7g %7g: %7g %7g %7g\n", double(x1), double(y1),
               double(z1), double(x2), double(y2), double(z2), double(std::fabs(x2 - x1) * scale),
               double(std::fabs(y2 - y1) * scale), double(std::fabs(z2 - z1) * scale));
}

double second()
{
  struct tms t;
  times(&t);
  long ticks = sysconf(_SC_CLK_TCK);
  return double(t.tms_utime) / double(ticks > 0 ? ticks : 100);
}
