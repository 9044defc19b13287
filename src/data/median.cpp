// The median filter over a clamped window. Near an edge the clamped window repeats the edge
// points, so each distinct point is gathered once with the number of times it counts and the
// median is selected by weight: no window ever gathers more values than the grid holds along
// each axis, whatever the widths. Inside the grid the window of a row slides from point to
// point, kept in order.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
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
  int nx, ny, nz;
  int hx, hy, hz;   // half-widths
  long points;      // of one step
  long rank;        // floor(W / 2)
  double lo, width; // physical value of a stored one
};

// Per thread: the distinct points of an edge window with their counts; for the sliding
// window of an inner row, the sorted columns inside it (a ring of wx columns), the window in
// order, its successor and the column coming in.
struct Scratch {
  std::vector<int> keys, weights;
  std::vector<int> ring, window, next, incoming;
};

// Median of the clamped window around point i of a row: each distinct point once, with the
// number of times the clamped window reaches it.
int edge_median(const Filter &f, const float *step, const AxisWindow &wz, const AxisWindow &wy,
                int i, Scratch &s)
{
  const AxisWindow ax(i, f.nx, f.hx);
  int *keys = s.keys.data(), *weights = s.weights.data();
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
  return med_select_weighted(keys, weights, count, f.rank);
}

// The sorted keys of column x of a window (every y and z of it), into dst.
void column_keys(const Filter &f, const float *step, const AxisWindow &wz, const AxisWindow &wy,
                 int x, int *dst)
{
  int *p = dst;
  for (int z = wz.lo; z <= wz.hi; z++)
    for (int y = wy.lo; y <= wy.hi; y++)
      *p++ = med_key(step[(long(z) * f.ny + y) * f.nx + x]);
  std::sort(dst, p);
}

// next = the sorted window without the sorted keys of old (all of them in it) and with the
// sorted keys of add: one pass, as a merge.
void slide(const int *window, int n, const int *old, const int *add, int c, int *next)
{
  int a = 0, b = 0, o = 0;
  for (int i = 0; i < n; i++) {
    int v = window[i];
    if (a < c && v == old[a]) {
      a++;
      continue;
    }
    while (b < c && add[b] < v)
      next[o++] = add[b++];
    next[o++] = v;
  }
  while (b < c)
    next[o++] = add[b++];
}

// One row (step t, plane k, row j) of medians. Where the window is clamped only along x, the
// row's inner points share a window that slides: the column leaving it is taken out and the
// one coming in merged, both kept sorted, so each point costs a pass over the window instead
// of a selection.
void filter_row(const Filter &f, long t, int k, int j, Scratch &s, float *out)
{
  const AxisWindow wz(k, f.nz, f.hz), wy(j, f.ny, f.hy);
  const float *step = f.in + t * f.points;
  auto put = [&](int i, int key) { out[i] = float(f.lo + double(med_value(key)) * f.width); };
  const int wx = 2 * f.hx + 1;
  if (wy.clamped() || wz.clamped() || wx > f.nx) {
    for (int i = 0; i < f.nx; i++)
      put(i, edge_median(f, step, wz, wy, i, s));
    return;
  }
  for (int i = 0; i < f.hx; i++) {
    put(i, edge_median(f, step, wz, wy, i, s));
    put(f.nx - 1 - i, edge_median(f, step, wz, wy, f.nx - 1 - i, s));
  }
  const int c = wy.count() * wz.count(), n = wx * c;
  int *ring = s.ring.data(), *window = s.window.data(), *next = s.next.data();
  for (int x = 0; x < wx; x++)
    column_keys(f, step, wz, wy, x, ring + x * c);
  std::copy(ring, ring + n, window);
  std::sort(window, window + n);
  put(f.hx, window[f.rank]);
  for (int x = f.hx + 1; x + f.hx < f.nx; x++) {
    int *slot = ring + (x - f.hx - 1) % wx * c; // the column leaving, x - hx - 1
    column_keys(f, step, wz, wy, x + f.hx, s.incoming.data());
    slide(window, n, slot, s.incoming.data(), c, next);
    std::copy(s.incoming.begin(), s.incoming.begin() + c, slot);
    std::swap(window, next);
    put(x, window[f.rank]);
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
  if (!op_current(obj, who, true))
    return 0;
  const DataSet &d = obj->data;
  const int c = d.comp;
  Filter f{};
  f.in = d.comp_data[c];
  f.nx = d.nx, f.ny = d.ny, f.nz = d.nz;
  f.hx = wx / 2, f.hy = wy / 2, f.hz = wz / 2;
  f.points = chan_point_count(obj);
  f.rank = (long(wx) * wy * wz) / 2;
  f.lo = d.comp_min[c], f.width = double(d.comp_max[c]) - d.comp_min[c];
  // The largest window: all its points distinct, each axis at most the whole grid. A window
  // that fits the grid along every axis may slide along rows: three windows and a column more.
  const size_t largest =
      size_t(std::min(wx, f.nx)) * size_t(std::min(wy, f.ny)) * size_t(std::min(wz, f.nz));
  const bool slides = wx <= f.nx && wy <= f.ny && wz <= f.nz;
  auto make = [&] {
    Scratch s;
    s.keys.resize(largest);
    s.weights.resize(largest);
    if (slides) {
      s.ring.resize(largest);
      s.window.resize(largest);
      s.next.resize(largest);
      s.incoming.resize(size_t(wy) * size_t(wz));
    }
    return s;
  };
  auto row = [&](Scratch &s, long t, int z, int y, float *out) { filter_row(f, t, z, y, s, out); };
  return op_replace_rows(obj, c, double(largest) * (slides ? 5 : 2) * sizeof(int), who, make, row);
}
