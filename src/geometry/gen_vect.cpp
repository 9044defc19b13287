// geometry/gen_vect.cpp -- arrows of two- and three-component data: one shaft per selected grid
// point or mesh vertex, optionally with a head, into the object's lines.
#include "geometry/geometry.h"
#include "geometry/vectors.h"

#include "core/tavix.h"
#include "data/chan_slices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

void (*gen_vect_refresh_hook)() = nullptr;

namespace {

// What every arrow of one generation shares.
struct ArrowSetup {
  const DataSet *d = nullptr;
  const float *c[4] = {}; // components 1..3 (c[3] null for two components)
  float lo[4] = {}, span[4] = {};
  const float *size = nullptr; // the displacement channel, when set
  const float *colour = nullptr;
  float min0 = 0, range0 = 0, max0 = 0;
  float scale = 1, floor = 0, ceiling = 1;
  int heads = 0, flat = 0; // flat: 2-D heads
};

// Appends the records of the arrow at point p (value index n) to out; nothing when the point is
// skipped.
void arrow(const ArrowSetup &a, long n, const float p[3], std::vector<Line> *out)
{
  float v[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++)
    if (a.c[k + 1])
      v[k] = a.lo[k + 1] + a.span[k + 1] * a.c[k + 1][n];
  float K = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float L;
  if (a.size)
    L = a.size[n];
  else if (a.range0 != 0)
    L = (K - a.min0) / a.range0;
  else
    L = a.max0 != 0 ? K / a.max0 : K;
  // A non-finite vector or measure is skipped like a zero one: it has no direction to show.
  if (!(K > 0) || !std::isfinite(K) || !std::isfinite(L) || L < a.floor || L > a.ceiling)
    return;
  float s = 0.1f * a.scale / K;
  if (a.size)
    s *= L;
  float T[3] = {p[0] + v[0] * s, p[1] + v[1] * s, p[2] + v[2] * s};
  float col = a.colour ? a.colour[n] : GEN_FOREGROUND;
  out->push_back(Line{p[0], p[1], p[2], col, 0});
  out->push_back(Line{T[0], T[1], T[2], col, 1});
  if (!a.heads)
    return;
  float B[3], dd[3];
  for (int k = 0; k < 3; k++) {
    B[k] = p[k] + 0.8f * (T[k] - p[k]);
    dd[k] = T[k] - B[k];
  }
  if (a.flat) { // a V: two strokes meeting at the tip, all at the tip's height
    out->push_back(Line{B[0] + dd[1], B[1] - dd[0], T[2], col, 0});
    out->push_back(Line{T[0], T[1], T[2], col, 1});
    out->push_back(Line{B[0] - dd[1], B[1] + dd[0], T[2], col, 1});
    return;
  }
  // Two closed outlines through the tip, one across z and one across y.
  const float across[2][3] = {{dd[1], -dd[0], 0}, {dd[2], 0, -dd[0]}};
  for (const auto &w : across) {
    out->push_back(Line{T[0], T[1], T[2], col, 0});
    out->push_back(Line{B[0] + w[0], B[1] + w[1], B[2] + w[2], col, 1});
    out->push_back(Line{B[0], B[1], B[2], col, 1});
    out->push_back(Line{B[0] - w[0], B[1] - w[1], B[2] - w[2], col, 1});
    out->push_back(Line{T[0], T[1], T[2], col, 1});
  }
}

// Channel c of the working data, or null when the object does not hold it.
const float *channel(const DataSet &d, int c)
{
  return c >= 0 && c <= d.ncomp && c < MAX_SLOTS ? d.comp_data[c] : nullptr;
}

// Fills what the arrows share. Returns 0 after a message for scalar data.
int setup(const Object *obj, ArrowSetup *a)
{
  const DataSet &d = obj->cur_data;
  if (d.ncomp < 2 || !d.comp_data[1] || !d.comp_data[2]) {
    std::fputs("Tell me how to display vectors from a scalar data?\n", stderr);
    return 0;
  }
  a->d = &d;
  for (int k = 1; k <= 3 && k <= d.ncomp; k++) {
    a->c[k] = d.comp_data[k];
    a->lo[k] = d.comp_min[k];
    a->span[k] = d.comp_max[k] - d.comp_min[k];
  }
  a->size = channel(d, obj->dchannel);
  a->colour = channel(d, obj->cchannel);
  a->min0 = d.comp_min[0];
  a->max0 = d.comp_max[0];
  a->range0 = d.comp_max[0] - d.comp_min[0];
  const VectorParams &vp = obj->vectors;
  a->scale = vp.length_scale;
  a->floor = vp.floor;
  a->ceiling = vp.ceiling;
  a->heads = vp.arrow_heads;
  return 1;
}

// Moves the records of the slices into obj's lines in slice order. 0 when the lines could not
// grow.
int append_lines(Object *obj, const std::vector<std::vector<Line>> &parts)
{
  long total = 0;
  for (const auto &p : parts)
    total += long(p.size());
  if (total == 0)
    return 1;
  Lines &l = obj->lines;
  if (long(l.count) + total > 2147483000L || !grow_lines(&l, int(total))) {
    std::fprintf(stderr, "gen_vect: no room for %ld line points\n", total);
    return 0;
  }
  for (const auto &p : parts) {
    std::memcpy(&l.items[l.count], p.data(), p.size() * sizeof(Line));
    l.count += int(p.size());
  }
  return 1;
}

} // namespace

int gen_vect(Object *obj)
{
  const DataSet &d = obj->cur_data;
  if (d.is_pfile)
    return gen_vect_elem(obj);
  ArrowSetup a;
  if (!setup(obj, &a))
    return 0;
  bool three = d.nz >= 2;
  a.flat = !three;
  GenRange r[3] = {gen_axis_range(d.axis_x, d.nx), gen_axis_range(d.axis_y, d.ny),
                   three ? gen_axis_range(d.axis_z, d.nz) : GenRange{0, 1, 1}};
  if (r[0].count == 0 || r[1].count == 0 || r[2].count == 0)
    return 1;
  // The axis with the most selected points spans -1..1; the others keep the aspect.
  int cz = three ? r[2].count : 0;
  int dom = r[0].count > r[1].count && r[0].count > cz ? 0 : r[1].count > cz ? 1 : 2;
  float f[3];
  for (int k = 0; k < 3; k++)
    f[k] = float(r[k].count) / float(r[dom].count);
  const int n[3] = {d.nx, d.ny, d.nz};
  float blend = obj->cartesian_blend;
  const float *coords[3] = {d.coord_x, d.coord_y, d.coord_z};
  bool curvilinear = d.coord_x && d.coord_y;

  long rows = long(r[1].count) * r[2].count;
  int slices =
      int(std::clamp<long>(std::min<long>(anim.nprocs, long(r[0].count) * rows / 50000), 1, 32));
  std::vector<std::vector<Line>> parts(static_cast<size_t>(slices));
  std::atomic<int> stop{0};
  chan_run_slices(rows, slices, [&](long first, long last, int slice) {
    std::vector<Line> &out = parts[size_t(slice)];
    out.reserve(size_t((last - first) * r[0].count * (a.heads ? 6 : 2)));
    for (long row = first; row < last && !stop; row++) {
      if (slice == 0 && sig_intr)
        stop = 1;
      int jj = int(row % r[1].count), kk = int(row / r[1].count);
      int idx[3] = {0, r[1].first + jj * r[1].step, r[2].first + kk * r[2].step};
      for (int ii = 0; ii < r[0].count; ii++) {
        idx[0] = r[0].first + ii * r[0].step;
        long p = (long(idx[2]) * d.ny + idx[1]) * d.nx + idx[0];
        float pos[3];
        for (int k = 0; k < 3; k++) {
          if (curvilinear && coords[k])
            pos[k] = coords[k][p] * blend;
          else if (k == 2 && !three)
            pos[k] = 0;
          else
            pos[k] = n[k] > 1 ? f[k] * (2.0f * float(idx[k]) / float(n[k] - 1) - 1.0f) : 0.0f;
        }
        arrow(a, p, pos, &out);
      }
    }
  });
  if (stop)
    return 0;
  return append_lines(obj, parts);
}

int gen_vect_elem(Object *obj)
{
  if (gen_displace_vertices && obj->step_count > 1)
    gen_displace_vertices(obj);
  ArrowSetup a;
  if (!setup(obj, &a))
    return 0;
  const DataSet &d = obj->cur_data;
  const Polygons &set = obj->polys;
  int count = std::min(set.vertex_count, d.node_count);
  std::vector<std::vector<Line>> parts(1);
  parts[0].reserve(size_t(std::max(count, 0)) * 2);
  for (int v = 0; v < count && set.vertices; v++) {
    if ((v & 1023) == 0 && sig_intr)
      return 0;
    const Vertex &vx = set.vertices[v];
    const float pos[3] = {vx.x, vx.y, vx.z};
    arrow(a, v, pos, &parts[0]);
  }
  return append_lines(obj, parts);
}
