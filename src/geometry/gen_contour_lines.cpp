// geometry/gen_contour_lines.cpp -- contour lines of a polygon set as joined polylines.
//
// Every triangle that a level crosses gives one segment between the two edges that separate
// its corners at or above the level from those below. Segments meeting on an edge are joined,
// so each contour comes out as one polyline (closed where it closes) instead of loose pieces.
// The grid blocks of a surface are walked as grids, row by row, all levels in one pass; other
// facets are fanned into triangles and joined through their shared edges.
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

constexpr float FLAT = 1e-4f; // contour values closer than this give no line

struct LinePoint {
  float x, y, z, colour;
};

// A segment and what its ends are joined to: the other segment's number times 2 plus its end,
// or -1.
struct Segment {
  LinePoint p[2];
  int link[2];
};

struct Segments {
  std::vector<Segment> list;

  // A new segment from p to q; returns its number.
  int add(const LinePoint &p, const LinePoint &q)
  {
    list.push_back(Segment{{p, q}, {-1, -1}});
    return int(list.size()) - 1;
  }
  // Joins two segment ends (number * 2 + end) when both are still free; an end already joined
  // (an edge shared by more than two facets) starts a new polyline instead.
  void join(int a, int b)
  {
    if (a < 0 || b < 0)
      return;
    int &la = list[size_t(a >> 1)].link[a & 1], &lb = list[size_t(b >> 1)].link[b & 1];
    if (la < 0 && lb < 0)
      la = b, lb = a;
  }
};

// Where level g crosses the edge from vertex a to vertex b (a numbered below b, so that both
// facets of a shared edge compute the same point).
LinePoint crossing(const Vertex &a, const Vertex &b, float g)
{
  float s = (g - a.size_value) / (b.size_value - a.size_value);
  return LinePoint{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z),
                   a.value + s * (b.value - a.value)};
}

// Levels at or below w: w lies at or above levels[0 .. result - 1].
int band_of(const std::vector<float> &levels, float w)
{
  return int(std::upper_bound(levels.begin(), levels.end(), w) - levels.begin());
}

bool flat(float wa, float wb, float wc)
{
  return std::fabs(wa - wb) < FLAT && std::fabs(wa - wc) < FLAT;
}

// Per level, the segment end waiting on an edge for the facet on its other side. The levels
// an edge separates are a run first..first+count-1; slots are kept per edge in one array.
struct EdgeSlots {
  std::vector<int> offset, first, slot; // per edge: start in slot, first level
  void reset(int edges)
  {
    offset.assign(size_t(edges) + 1, 0);
    first.assign(size_t(edges), 0);
  }
  void set_run(int e, int lo, int hi) // after reset, edges in order
  {
    first[size_t(e)] = lo;
    offset[size_t(e) + 1] = offset[size_t(e)] + (hi - lo);
  }
  void finish() { slot.assign(size_t(offset.back()), -1); }
  int &at(int e, int level) { return slot[size_t(offset[size_t(e)] + level - first[size_t(e)])]; }
};

// One grid block: ni x nj vertices from v (i fastest), cell (i, j) split into the triangles
// (B, A, C) and (C, D, B) with A (i, j), C (i + 1, j), B (i, j + 1), D (i + 1, j + 1).
// Returns 0 when interrupted.
int block_segments(const Vertex *v, int ni, int nj, const std::vector<float> &levels, Segments *out)
{
  int nl = int(levels.size());
  std::vector<int> band_lo(static_cast<size_t>(ni)), band_hi(static_cast<size_t>(ni));
  EdgeSlots bottom, top;
  std::vector<int> vert(size_t(nl) + 1, -1), diag(size_t(nl) + 1, -1);
  for (int i = 0; i < ni; i++)
    band_hi[size_t(i)] = band_of(levels, v[i].size_value);
  for (int j = 0; j + 1 < nj; j++) {
    if (sig_intr)
      return 0;
    const Vertex *r0 = v + long(j) * ni, *r1 = r0 + ni;
    std::swap(band_lo, band_hi);
    for (int i = 0; i < ni; i++)
      band_hi[size_t(i)] = band_of(levels, r1[i].size_value);
    std::swap(bottom, top);
    top.reset(ni - 1);
    for (int i = 0; i + 1 < ni; i++)
      top.set_run(i, std::min(band_hi[size_t(i)], band_hi[size_t(i) + 1]),
                  std::max(band_hi[size_t(i)], band_hi[size_t(i) + 1]));
    top.finish();
    for (int i = 0; i + 1 < ni; i++) {
      int ba = band_lo[size_t(i)], bc = band_lo[size_t(i) + 1], bb = band_hi[size_t(i)],
          bd = band_hi[size_t(i) + 1];
      if (ba == bc && ba == bb && ba == bd)
        continue; // no level crosses the cell (the common case)
      const Vertex &A = r0[i], &C = r0[i + 1], &B = r1[i], &D = r1[i + 1];
      // Triangle (B, A, C): edges B-A (left, shared with the cell before), A-C (bottom, shared
      // with the row before), C-B (the diagonal, shared with the other triangle).
      int dlo = std::min(bb, bc), dhi = std::max(bb, bc);
      std::fill(diag.begin() + dlo, diag.begin() + dhi, -1);
      int lo = std::min({ba, bb, bc}), hi = std::max({ba, bb, bc});
      if (lo < hi && !flat(B.size_value, A.size_value, C.size_value))
        for (int l = lo; l < hi; l++) {
          float g = levels[size_t(l)];
          bool a = ba > l, b = bb > l, c = bc > l;
          // The two separating edges, in the order B-A, A-C, C-B.
          LinePoint p[2];
          int kind[2], n = 0;
          if (a != b)
            p[n] = crossing(A, B, g), kind[n++] = 0;
          if (a != c)
            p[n] = crossing(A, C, g), kind[n++] = 1;
          if (c != b && n < 2)
            p[n] = crossing(C, B, g), kind[n++] = 2;
          int s = out->add(p[0], p[1]);
          for (int e = 0; e < 2; e++) {
            int end = 2 * s + e;
            if (kind[e] == 0 && i > 0)
              out->join(end, vert[size_t(l)]);
            else if (kind[e] == 1 && j > 0)
              out->join(end, bottom.at(i, l));
            else if (kind[e] == 2)
              diag[size_t(l)] = end;
          }
        }
      // Triangle (C, D, B): edges C-D (right, shared with the next cell), D-B (top, shared
      // with the next row), B-C (the diagonal).
      int rlo = std::min(bc, bd), rhi = std::max(bc, bd);
      std::fill(vert.begin() + rlo, vert.begin() + rhi, -1);
      lo = std::min({bc, bd, bb}), hi = std::max({bc, bd, bb});
      if (lo < hi && !flat(C.size_value, D.size_value, B.size_value))
        for (int l = lo; l < hi; l++) {
          float g = levels[size_t(l)];
          bool c = bc > l, d = bd > l, b = bb > l;
          LinePoint p[2];
          int kind[2], n = 0;
          if (c != d)
            p[n] = crossing(C, D, g), kind[n++] = 0;
          if (d != b)
            p[n] = crossing(B, D, g), kind[n++] = 1;
          if (b != c && n < 2)
            p[n] = crossing(C, B, g), kind[n++] = 2;
          int s = out->add(p[0], p[1]);
          for (int e = 0; e < 2; e++) {
            int end = 2 * s + e;
            if (kind[e] == 0)
              vert[size_t(l)] = end;
            else if (kind[e] == 1)
              top.at(i, l) = end;
            else
              out->join(end, diag[size_t(l)]);
          }
        }
    }
  }
  return 1;
}

struct EdgeKey {
  uint64_t edge; // lower vertex number << 32 | higher
  int level;
  bool operator==(const EdgeKey &o) const { return edge == o.edge && level == o.level; }
};
struct EdgeKeyHash {
  size_t operator()(const EdgeKey &k) const
  {
    return size_t((k.edge * 0x9E3779B97F4A7C15ull) ^ uint64_t(unsigned(k.level)));
  }
};

// Facets of p taken one by one, fanned from their first vertex; segments meet through the
// vertex pairs of their edges. Returns 0 when interrupted.
int facet_segments(const Polygons &p, const std::vector<float> &levels, Segments *out)
{
  std::unordered_map<EdgeKey, int, EdgeKeyHash> waiting;
  auto meet = [&](int va, int vb, int level, int end) {
    uint64_t lo = uint64_t(unsigned(std::min(va, vb))), hi = uint64_t(unsigned(std::max(va, vb)));
    auto r = waiting.emplace(EdgeKey{lo << 32 | hi, level}, end);
    if (!r.second)
      out->join(end, r.first->second);
  };
  for (int f = 0; f < p.facet_count; f++) {
    if (sig_intr)
      return 0;
    const Facet &fa = p.facets[f];
    int n = 0;
    if (fa.vertex_list < 0 || fa.vertex_list >= p.index_used)
      continue;
    while (fa.vertex_list + n < p.index_used && p.index[fa.vertex_list + n] >= 0) {
      if (p.index[fa.vertex_list + n] >= p.vertex_count)
        break;
      n++;
    }
    if (fa.vertex_list + n < p.index_used && p.index[fa.vertex_list + n] >= 0)
      continue; // a corner outside the pool
    for (int k = 2; k < n; k++) {
      int vi[3] = {p.index[fa.vertex_list], p.index[fa.vertex_list + k - 1],
                   p.index[fa.vertex_list + k]};
      const Vertex *t[3] = {&p.vertices[vi[0]], &p.vertices[vi[1]], &p.vertices[vi[2]]};
      if (flat(t[0]->size_value, t[1]->size_value, t[2]->size_value))
        continue;
      int band[3];
      for (int c = 0; c < 3; c++)
        band[c] = band_of(levels, t[c]->size_value);
      int lo = std::min({band[0], band[1], band[2]}), hi = std::max({band[0], band[1], band[2]});
      for (int l = lo; l < hi; l++) {
        LinePoint pt[2];
        int edge[2], found = 0;
        for (int e = 0; e < 3 && found < 2; e++) {
          int a = e, b = (e + 1) % 3;
          if ((band[a] > l) == (band[b] > l))
            continue;
          if (vi[a] > vi[b])
            std::swap(a, b);
          pt[found] = crossing(*t[a], *t[b], levels[size_t(l)]);
          edge[found++] = e;
        }
        int s = out->add(pt[0], pt[1]);
        for (int e = 0; e < 2; e++)
          meet(vi[edge[e]], vi[(edge[e] + 1) % 3], l, 2 * s + e);
      }
    }
  }
  return 1;
}

bool near_point(const LinePoint &a, const LinePoint &b)
{
  return std::fabs(a.x - b.x) < FLAT && std::fabs(a.y - b.y) < FLAT && std::fabs(a.z - b.z) < FLAT;
}

// Writes every chain of joined segments into obj's lines as one polyline (a closed chain ends
// on its first point). Points closer than FLAT to the one before are left out, and a chain
// that shrinks to a single point draws nothing.
void emit_polylines(Object *obj, Segments &segs)
{
  std::vector<Segment> &list = segs.list;
  std::vector<char> used(list.size(), 0);
  std::vector<LinePoint> line;
  for (size_t s0 = 0; s0 < list.size(); s0++) {
    if (used[s0])
      continue;
    // Walk back to the start of the chain: the oriented segment (s, from) runs from its end
    // `from` to the other.
    int s = int(s0), from = 0;
    for (;;) {
      int back = list[size_t(s)].link[from];
      if (back < 0 || (back >> 1) == int(s0))
        break;
      s = back >> 1, from = 1 - (back & 1);
    }
    line.clear();
    line.push_back(list[size_t(s)].p[from]);
    while (s >= 0 && !used[size_t(s)]) {
      used[size_t(s)] = 1;
      const LinePoint &q = list[size_t(s)].p[1 - from];
      if (!near_point(q, line.back()))
        line.push_back(q);
      int next = list[size_t(s)].link[1 - from];
      s = next < 0 ? -1 : next >> 1;
      from = next & 1;
    }
    if (line.size() < 2)
      continue;
    if (!grow_lines(&obj->lines, int(line.size())))
      return;
    for (size_t k = 0; k < line.size(); k++)
      obj->lines.items[obj->lines.count++] =
          Line{line[k].x, line[k].y, line[k].z, line[k].colour, (unsigned char)(k > 0)};
  }
}

// Whether the grid blocks of p hold all its facets as two triangles per cell, so that walking
// them covers the set.
bool blocks_cover(const Polygons &p)
{
  if (p.grid_blocks.empty())
    return false;
  long facets = 0;
  for (const GridBlock &b : p.grid_blocks) {
    if (b.ni < 2 || b.nj < 2 || b.first_vertex < 0 ||
        long(b.first_vertex) + long(b.ni) * b.nj > p.vertex_count ||
        b.facet_count != 2 * (b.ni - 1) * (b.nj - 1))
      return false;
    facets += b.facet_count;
  }
  return facets == p.facet_count;
}

} // namespace

int gen_cont_lines(Object *obj)
{
  std::vector<float> levels = gen_contour_levels(obj);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  const Polygons &p = obj->polys;
  if (levels.empty() || p.facet_count < 1 || !p.vertices)
    return 1;
  Segments segs;
  int ok = 1;
  if (blocks_cover(p)) {
    for (const GridBlock &b : p.grid_blocks)
      if (!(ok = block_segments(p.vertices + b.first_vertex, b.ni, b.nj, levels, &segs)))
        break;
  } else {
    ok = facet_segments(p, levels, &segs);
  }
  emit_polylines(obj, segs);
  return ok;
}
