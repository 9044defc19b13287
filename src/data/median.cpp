// The median filter over a clamped window. Inside the grid a window holds W distinct points
// and the median is a plain selection among them; near an edge the clamped window repeats the
// edge points, so each distinct point is gathered once with the number of times it counts and
// the median is selected by weight. No window ever gathers more values than the grid holds
// along each axis, whatever the widths.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/filter.h"
#include "data/filter_util.h"

namespace {

// The distinct indices lo..hi a clamped window of half-width h reaches around index i on an
// axis of n points, with the extra counts of its end points (the offsets clamped onto them).
struct AxisWindow {
  int lo, hi;
  int extra_lo, extra_hi;
  AxisWindow(int i, int n, int h)
      : lo(std::max(i - h, 0)), hi(std::min(i + h, n - 1)), extra_lo(std::max(h - i, 0)),
        extra_hi(std::max(i + h - (n - 1), 0))
  {
  }
  bool clamped() const { return extra_lo || extra_hi; }
  int weight(int idx) const { return 1 + (idx == lo ? extra_lo : 0) + (idx == hi ? extra_hi : 0); }
  int count() const { return hi - lo + 1; }
};

// Median of three keys.
int median3(int a, int b, int c)
{
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

struct Filter {
  const float *in; // stored values of the component, all steps
  float *out;      // physical medians, all steps
  int nx, ny, nz;
  int hx, hy, hz;   // half-widths
  long points;      // of one step
  long rank;        // floor(W / 2)
  double lo, width; // physical value of a stored one
};

// One row (step t, plane k, row j) of medians. keys and weights hold the largest window.
void filter_row(const Filter &f, long t, int k, int j, int *keys, int *weights)
{
  const AxisWindow wz(k, f.nz, f.hz), wy(j, f.ny, f.hy);
  const float *step = f.in + t * f.points;
  float *out = f.out + t * f.points + (long(k) * f.ny + j) * f.nx;
  const int wx = 2 * f.hx + 1;
  for (int i = 0; i < f.nx; i++) {
    const AxisWindow ax(i, f.nx, f.hx);
    int key;
    if (!ax.clamped() && !wy.clamped() && !wz.clamped()) {
      int *p = keys;
      for (int z = wz.lo; z <= wz.hi; z++)
        for (int y = wy.lo; y <= wy.hi; y++) {
          const float *src = step + (long(z) * f.ny + y) * f.nx + ax.lo;
          for (int x = 0; x < wx; x++)
            *p++ = med_key(src[x]);
        }
      std::nth_element(keys, keys + f.rank, p);
      key = keys[f.rank];
    } else {
      int count = 0;
      for (int z = wz.lo; z <= wz.hi; z++)
        for (int y = wy.lo; y <= wy.hi; y++) {
          const float *src = step + (long(z) * f.ny + y) * f.nx;
          int wzy = wz.weight(z) * wy.weight(y);
          for (int x = ax.lo; x <= ax.hi; x++) {
            keys[count] = med_key(src[x]);
            weights[count++] = wzy * ax.weight(x);
          }
        }
      key = med_select_weighted(keys, weights, count, f.rank);
    }
    out[i] = float(f.lo + double(med_value(key)) * f.width);
  }
}

} // namespace

int med_select_weighted(int *keys, int *weights, int count, long rank)
{
  int lo = 0, hi = count; // the part of the keys that holds the rank
  for (;;) {
    if (hi - lo == 1)
      return keys[lo];
    int pivot = median3(keys[lo], keys[lo + (hi - lo) / 2], keys[hi - 1]);
    // Three parts: below, equal to and above the pivot, with the weights of the first two.
    int lt = lo, i = lo, gt = hi;
    long below = 0, equal = 0;
    while (i < gt) {
      if (keys[i] < pivot) {
        std::swap(keys[i], keys[lt]);
        std::swap(weights[i], weights[lt]);
        below += weights[lt++];
        i++;
      } else if (keys[i] > pivot) {
        gt--;
        std::swap(keys[i], keys[gt]);
        std::swap(weights[i], weights[gt]);
      } else {
        equal += weights[i++];
      }
    }
    if (rank < below) {
      hi = lt;
    } else if (rank < below + equal) {
      return pivot;
    } else {
      rank -= below + equal;
      lo = gt;
    }
  }
}

int med_median_filter(Object *obj, int wx, int wy, int wz)
{
  const char *who = "MEDIAN";
  DataSet &d = obj->data;
  int c = d.comp;
  if (!op_grid_only(obj, who) || !op_has_component(obj, c, who))
    return 0;
  Filter f{};
  f.in = d.comp_data[c];
  f.nx = d.nx, f.ny = d.ny, f.nz = d.nz;
  f.hx = wx / 2, f.hy = wy / 2, f.hz = wz / 2;
  f.points = chan_point_count(obj);
  f.rank = (long(wx) * wy * wz) / 2;
  f.lo = d.comp_min[c], f.width = double(d.comp_max[c]) - d.comp_min[c];
  // The largest window: all its points distinct, each axis at most the whole grid.
  long largest = long(std::min(wx, f.nx)) * std::min(wy, f.ny) * std::min(wz, f.nz);
  long rows = long(obj->step_count) * f.nz * f.ny;
  long values = chan_value_count(obj);
  int threads =
      op_thread_count(rows, double(largest) * 2 * sizeof(int), double(values) * sizeof(float), who);
  if (!threads)
    return 0;
  OpArray result(values);
  if (!result.get())
    return 0;
  f.out = result.get();
  std::vector<std::vector<int>> scratch(static_cast<size_t>(threads));
  for (auto &s : scratch)
    s.resize(size_t(2 * largest));
  std::atomic<bool> stopped{false};
  chan_run_slices(rows, threads, [&](long first, long last, int slice) {
    int *keys = scratch[size_t(slice)].data(), *weights = keys + largest;
    for (long r = first; r < last; r++) {
      if (sig_intr || stopped) {
        stopped = true;
        return;
      }
      long t = r / (long(f.nz) * f.ny);
      int k = int(r / f.ny % f.nz), j = int(r % f.ny);
      filter_row(f, t, k, j, keys, weights);
    }
  });
  if (stopped)
    return op_interrupted(who);
  mem_free(d.comp_data[c]);
  d.comp_data[c] = result.release();
  return op_finish(obj, &c, 1, who);
}
