// gfx/gfx_polygon.cpp -- ear clipping of planar polygons into triangles.
#include "gfx/gfx_polygon.h"

#include <cmath>
#include <cstdio>

namespace {

// A vertex projected onto the two kept axes.
struct P2 {
  double x, y;
};

// Twice the signed area of triangle abc: positive when counter-clockwise. For a = (0,0), b =
// (1,0), c = (0,1) it gives 1.
double cross(const P2 &a, const P2 &b, const P2 &c)
{
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool inside(const P2 &p, const P2 &a, const P2 &b, const P2 &c)
{
  // On the edge counts as inside: such a vertex would make the ear overlap its neighbour.
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Splits one polygon given by vertex indices `v` into triangles appended to *out.
void clip(const float *pos, const std::vector<uint32_t> &v, std::vector<uint32_t> *out)
{
  // Fewer than three vertices give nothing; a triangle is copied unchanged.
  size_t n = v.size();
  if (n < 3)
    return;
  if (n == 3) {
    out->insert(out->end(), v.begin(), v.end());
    return;
  }
  // Newell's normal picks the plane to flatten onto: drop its largest component.
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; i++) {
    const float *a = pos + 3 * size_t(v[i]), *b = pos + 3 * size_t(v[(i + 1) % n]);
    nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
  // Drops the axis with the largest absolute normal component; on ties the later axis wins.
  int drop = std::fabs(nx) > std::fabs(ny) ? (std::fabs(nx) > std::fabs(nz) ? 0 : 2)
                                           : (std::fabs(ny) > std::fabs(nz) ? 1 : 2);
  // Negating the second coordinate when the kept normal component is negative makes the projection
  // counter-clockwise, which the ear test needs.
  double sign = (drop == 0 ? nx : drop == 1 ? ny : nz) < 0 ? -1 : 1;
  // The kept axes follow the cyclic order (y,z), (z,x), (x,y), so the projection keeps the
  // polygon's orientation.
  int ax = drop == 0 ? 1 : drop == 1 ? 2 : 0, ay = drop == 0 ? 2 : drop == 1 ? 0 : 1;
  std::vector<P2> p(n);
  for (size_t i = 0; i < n; i++) {
    const float *q = pos + 3 * size_t(v[i]);
    p[i] = {q[ax], sign * q[ay]}; // counter-clockwise in the flattened plane
  }
  // Positions in p still in the polygon. Each pass cuts one corner, so the loop runs n-3 times and
  // n-2 triangles come out in all.
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; i++)
    left[i] = i;
  while (left.size() > 3) {
    size_t m = left.size(), ear = m;
    // The first convex corner whose triangle holds no other remaining vertex becomes the ear.
    for (size_t i = 0; i < m && ear == m; i++) {
      const P2 &a = p[left[(i + m - 1) % m]], &b = p[left[i]], &c = p[left[(i + 1) % m]];
      if (cross(a, b, c) <= 0)
        continue; // reflex or flat corner
      bool empty = true;
      for (size_t j = 0; j < m && empty; j++) {
        size_t k = left[j];
        // The triangle's own corners are skipped by index, not by position.
        if (k == left[(i + m - 1) % m] || k == left[i] || k == left[(i + 1) % m])
          continue;
        empty = !inside(p[k], a, b, c);
      }
      if (empty)
        ear = i;
    }
    if (ear == m)
      ear = 0; // no proper ear (degenerate or self-intersecting): cut anyway, never loop
    // Corners are emitted as previous, ear, next, keeping the polygon's winding.
    out->insert(out->end(), {v[left[(ear + m - 1) % m]], v[left[ear]], v[left[(ear + 1) % m]]});
    left.erase(left.begin() + long(ear));
  }
  out->insert(out->end(), {v[left[0]], v[left[1]], v[left[2]]});
}

} // namespace

int gfx_triangulate_polygons(const GfxArrays &a, std::vector<uint32_t> *out)
{
  // Every check runs before anything is appended, so a failure leaves *out unchanged.
  if (a.vertex_count < 0 || (a.vertex_count > 0 && !a.positions) || a.index_count < 0 ||
      (a.index_count > 0 && !a.indices) || a.run_count < 0 || (a.run_count > 0 && !a.run_lengths)) {
    std::fprintf(stderr, "gfx_triangulate_polygons: bad arrays\n");
    return 0;
  }
  long total = a.index_count > 0 ? a.index_count : a.vertex_count;
  for (long i = 0; i < a.index_count; i++)
    if (a.indices[i] >= uint32_t(a.vertex_count)) {
      std::fprintf(stderr, "gfx_triangulate_polygons: index %u outside %d vertices\n", a.indices[i],
                   a.vertex_count);
      return 0;
    }
  long sum = 0;
  for (int r = 0; r < a.run_count; r++)
    if (a.run_lengths[r] < 0 || (sum += a.run_lengths[r]) > total) {
      std::fprintf(stderr, "gfx_triangulate_polygons: runs longer than the %ld vertices given\n",
                   total);
      return 0;
    }
  // Maps a position in the list to a vertex index: through the indices when present, else itself.
  auto vertex = [&a](long i) { return a.index_count > 0 ? a.indices[i] : uint32_t(i); };
  std::vector<uint32_t> poly;
  long at = 0;
  // Without runs the whole list is one polygon.
  int runs = a.run_count > 0 ? a.run_count : 1;
  for (int r = 0; r < runs; r++) {
    long len = a.run_count > 0 ? a.run_lengths[r] : total;
    poly.clear();
    for (long i = 0; i < len; i++)
      poly.push_back(vertex(at + i));
    clip(a.positions, poly, out);
    at += len;
  }
  return 1;
}
