// Moving average of the current component over time steps, in place.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/filter.h"
#include "data/filter_util.h"

int smt_timeav(Object *obj, int width)
{
  const char *who = "TIMEAV";
  if (!op_current(obj, who, false))
    return 0;
  DataSet &d = obj->data;
  int c = d.comp;
  const int steps = obj->step_count;
  if (width < 2 || steps < width) {
    std::fprintf(stderr, "%s: object [%d] holds %d time step(s), the width is %d; can't do.\n", who,
                 chan_object_index(obj), steps, width);
    return 0;
  }
  const long points = chan_point_count(obj);
  float *v = d.comp_data[c];
  const double lo = d.comp_min[c], range = double(d.comp_max[c]) - d.comp_min[c];
  // Points are taken a block at a time: the window's sums of a block stay in cache while the
  // steps pass. Each value is read before it is overwritten, and only later steps are read
  // after that, so the average can be written in place.
  constexpr long BLOCK = 1024;
  chan_for_slices(points, [&](long first, long last) {
    std::vector<double> sum(static_cast<size_t>(BLOCK));
    for (long b = first; b < last; b += BLOCK) {
      long n = std::min(BLOCK, last - b);
      std::fill(sum.begin(), sum.end(), 0.0);
      for (int t = 0; t < width; t++)
        for (long i = 0; i < n; i++)
          sum[size_t(i)] += lo + double(v[t * points + b + i]) * range;
      for (int t = 0; t < steps; t++) {
        double count = double(std::min(width, steps - t));
        float *now = v + t * points + b;
        const float *next = t + width < steps ? v + (t + width) * points + b : nullptr;
        for (long i = 0; i < n; i++) {
          double old = lo + double(now[i]) * range;
          now[i] = float(sum[size_t(i)] / count);
          sum[size_t(i)] += (next ? lo + double(next[i]) * range : 0.0) - old;
        }
      }
    }
  });
  return op_finish(obj, &c, 1, who);
}
