// Windows over positions: box, gauss and circle, applied in place to the current component.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/filter.h"
#include "data/filter_util.h"

const char *const filter_window_names[] = {"box", "gauss", "circle", nullptr};

double filter_position(int i, int n)
{
  // One division of exact integers: the position of i = n/4 on an axis of 8 is exactly -0.5,
  // and 2i/n - 1 rounds no differently from the decimal a user types for the same point.
  return n < 2 ? 0.0 : double(2L * i - n) / double(n);
}

namespace {

// The window's factor at a point: 0 or 1 for box and circle, the Gaussian for gauss.
double window_factor(int window, double x, double y, double z, double s, double r)
{
  switch (window) {
  case FILTER_BOX:
    return -s <= x && x <= s && -s <= y && y <= s && -s <= z && z <= s ? 1.0 : 0.0;
  case FILTER_GAUSS:
    return std::exp(-s * (x * x + y * y + z * z));
  default: {
    double dist = std::sqrt(x * x + y * y + z * z);
    return dist > s || dist < r ? 0.0 : 1.0;
  }
  }
}

} // namespace

int filter_window(Object *obj, int window, double s, double r)
{
  const char *who = "FILTER";
  if (!op_current(obj, who, true))
    return 0;
  DataSet &d = obj->data;
  int c = d.comp;
  const int nx = d.nx, ny = d.ny, nz = d.nz;
  if (window == FILTER_GAUSS)
    std::fprintf(stderr, "%d %d %d %d\n", obj->step_count, nz, ny, nx);
  // The factor of every point of a step, the same for all steps.
  std::vector<double> xs(static_cast<size_t>(nx)), ys(static_cast<size_t>(ny)),
      zs(static_cast<size_t>(nz));
  for (int i = 0; i < nx; i++)
    xs[size_t(i)] = filter_position(i, nx);
  for (int j = 0; j < ny; j++)
    ys[size_t(j)] = filter_position(j, ny);
  for (int k = 0; k < nz; k++)
    zs[size_t(k)] = filter_position(k, nz);
  const long points = chan_point_count(obj);
  float *v = d.comp_data[c];
  const double lo = d.comp_min[c], width = double(d.comp_max[c]) - d.comp_min[c];
  std::vector<double> factor(
      static_cast<size_t>(nx)); // of one row, applied to that row in every step
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++) {
      for (int i = 0; i < nx; i++)
        factor[size_t(i)] =
            window_factor(window, xs[size_t(i)], ys[size_t(j)], zs[size_t(k)], s, r);
      for (int t = 0; t < obj->step_count; t++) {
        float *row = v + t * points + (long(k) * ny + j) * nx;
        for (int i = 0; i < nx; i++) {
          double f = factor[size_t(i)];
          row[i] = float(f == 0.0 ? 0.0 : (lo + double(row[i]) * width) * f);
        }
      }
    }
  return op_finish(obj, &c, 1, who);
}
