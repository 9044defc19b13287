// geometry/gen_contours.cpp -- contour levels, contour bands cut out of polygon sets and facet
// outlines.
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float SAME_VALUE = 1e-7f; // colour values closer than this meet a level

// A point of a triangle's boundary: a corner, or the crossing of one level on an edge.
struct BoundaryPoint {
  Vertex v;
  Vector normal;
  int vertex = -1; // corner: its vertex and normal; crossing: added when first used
  int normal_index = -1;
  int level = -1; // crossing: the level's number; corner: -1
};

// Where a triangle's band pieces are cut: the sorted, distinct levels.
struct Cutter {
  Object *obj;
  std::vector<float> levels;
  std::vector<BoundaryPoint> boundary; // reused for every triangle
  std::vector<int> piece_vertices, piece_normals;
};

float band_of(const std::vector<float> &levels, int band)
{
  int n = int(levels.size());
  if (n == 0)
    return 0.5f;
  if (band <= 0)
    return levels[0] / 2;
  if (band >= n)
    return (levels[n - 1] + 1) / 2;
  return (levels[band - 1] + levels[band]) / 2;
}

Vector lerp_normal(const Vector &a, const Vector &b, float t)
{
  Vector n{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
  vector_normalize(&n);
  return n;
}

Vertex lerp_vertex(const Vertex &a, const Vertex &b, float t, float value)
{
  return Vertex{a.x + t * (b.x - a.x),
                a.y + t * (b.y - a.y),
                a.z + t * (b.z - a.z),
                value,
                a.size_value + t * (b.size_value - a.size_value),
                nullptr,
                0};
}

// The crossings of the levels on the edge from a to b, in the order met from a.
void edge_crossings(Cutter *c, const BoundaryPoint &a, const BoundaryPoint &b)
{
  float ca = a.v.value, cb = b.v.value;
  if (!(std::fabs(ca - cb) > SAME_VALUE))
    return;
  const std::vector<float> &L = c->levels;
  float lo = std::min(ca, cb), hi = std::max(ca, cb);
  int first = int(std::lower_bound(L.begin(), L.end(), lo) - L.begin());
  int last = int(std::upper_bound(L.begin(), L.end(), hi) - L.begin()) - 1;
  for (int m = 0; m <= last - first; m++) {
    int l = ca < cb ? first + m : last - m;
    float level = L[size_t(l)];
    if (std::fabs(level - ca) <= SAME_VALUE || std::fabs(level - cb) <= SAME_VALUE)
      continue;
    float t = (level - ca) / (cb - ca);
    BoundaryPoint p;
    p.v = lerp_vertex(a.v, b.v, t, level);
    p.normal = lerp_normal(a.normal, b.normal, t);
    p.level = l;
    c->boundary.push_back(p);
  }
}

// Does boundary point p lie in band b (between levels b - 1 and b)?
bool in_band(const Cutter &c, const BoundaryPoint &p, int b)
{
  if (p.level >= 0)
    return p.level == b - 1 || p.level == b;
  int n = int(c.levels.size());
  return (b == 0 || p.v.value >= c.levels[size_t(b - 1)] - SAME_VALUE) &&
         (b == n || p.v.value <= c.levels[size_t(b)] + SAME_VALUE);
}

int band_index(const std::vector<float> &levels, float m)
{
  return int(std::upper_bound(levels.begin(), levels.end(), m) - levels.begin());
}

// Cuts one triangle (vertex and normal numbers of the shared pools) into band pieces in
// polys2. Returns 0 when the pools could not grow.
int cut_triangle(Cutter *c, const int vi[3], const int ni[3], int material, const float *normal)
{
  Object *obj = c->obj;
  Polygons *out = &obj->polys2;
  BoundaryPoint corner[3];
  for (int k = 0; k < 3; k++) {
    corner[k].v = obj->vertices[vi[k]];
    corner[k].normal = obj->normals[ni[k]];
    corner[k].vertex = vi[k];
    corner[k].normal_index = ni[k];
  }
  c->boundary.clear();
  for (int k = 0; k < 3; k++) {
    c->boundary.push_back(corner[k]);
    edge_crossings(c, corner[k], corner[(k + 1) % 3]);
  }
  if (c->boundary.size() == 3) {
    float mean = (corner[0].v.value + corner[1].v.value + corner[2].v.value) / 3;
    return add_facet(obj, out, vi, ni, 3,
                     gen_band_value(mean, c->levels.data(), int(c->levels.size())), material,
                     normal) >= 0;
  }
  float lo = std::min({corner[0].v.value, corner[1].v.value, corner[2].v.value});
  float hi = std::max({corner[0].v.value, corner[1].v.value, corner[2].v.value});
  int first = band_index(c->levels, lo - SAME_VALUE), last = band_index(c->levels, hi);
  for (int b = first; b <= last; b++) {
    c->piece_vertices.clear();
    c->piece_normals.clear();
    for (BoundaryPoint &p : c->boundary) {
      if (!in_band(*c, p, b))
        continue;
      if (p.vertex < 0) { // a crossing point: added once, shared by the pieces on its sides
        p.vertex = add_vertex(obj, out, p.v);
        p.normal_index = add_normal(obj, out, p.normal);
        if (p.vertex < 0 || p.normal_index < 0)
          return 0;
      }
      c->piece_vertices.push_back(p.vertex);
      c->piece_normals.push_back(p.normal_index);
    }
    int n = int(c->piece_vertices.size());
    if (n >= 3 && add_facet(obj, out, c->piece_vertices.data(), c->piece_normals.data(), n,
                            band_of(c->levels, b), material, normal) < 0)
      return 0;
  }
  return 1;
}

// Corners of facet f of a set, or 0 when it is malformed.
int facet_corners(const Polygons &p, const Facet &f)
{
  if (f.vertex_list < 0 || f.vertex_list >= p.index_used || f.normal_list < 0)
    return 0;
  int n = 0;
  while (f.vertex_list + n < p.index_used && p.index[f.vertex_list + n] >= 0) {
    if (p.index[f.vertex_list + n] >= p.vertex_count)
      return 0;
    n++;
  }
  if (f.normal_list + n > p.index_used)
    return 0;
  return n;
}

// Appends a closed outline of facet f, moved by `lift` along its normal.
void outline(Object *obj, const Polygons &p, const Facet &f, int n, float lift)
{
  for (int k = 0; k <= n; k++) {
    const Vertex &v = p.vertices[p.index[f.vertex_list + k % n]];
    add_vector(obj, v.x + lift * f.normal[0], v.y + lift * f.normal[1], v.z + lift * f.normal[2],
               GEN_FOREGROUND, k > 0);
  }
}

} // namespace

std::vector<float> gen_contour_levels(const Object *obj)
{
  const ContourDefs *defs = obj->cur_contours ? obj->cur_contours : &obj->surface.contours;
  std::vector<float> levels;
  int n = std::min(defs->count, MAX_CONTOUR_LEVELS);
  if (n <= 0)
    return levels;
  if (int(defs->levels.size()) >= n)
    return std::vector<float>(defs->levels.begin(), defs->levels.begin() + n);
  float *even = utl_gen_evenly_spaced(nullptr, n);
  if (even) {
    levels.assign(even, even + n);
    mem_free(even);
  }
  return levels;
}

float gen_band_value(float m, const float *levels, int count)
{
  if (count <= 0)
    return 0.5f;
  if (m < levels[0])
    return levels[0] / 2;
  if (m >= levels[count - 1])
    return (levels[count - 1] + 1) / 2;
  int k = int(std::upper_bound(levels, levels + count, m) - levels) - 1;
  return (levels[k] + levels[k + 1]) / 2;
}

int gen_cont_areas(Object *obj)
{
  Cutter c{obj, gen_contour_levels(obj), {}, {}, {}};
  std::sort(c.levels.begin(), c.levels.end());
  c.levels.erase(std::unique(c.levels.begin(), c.levels.end()), c.levels.end());
  // polys2 shares the pools from their start: pieces name polys' corners by their numbers.
  Polygons &in = obj->polys, &out = obj->polys2;
  object_place_polys2(obj, 0, 0);
  out.vertex_count = obj->vertex_count;
  out.normal_count = obj->normal_count;
  out.facet_count = out.index_used = 0;
  // The pieces keep the material numbers of the facets they are cut from.
  std::copy(in.materials, in.materials + MAX_MATERIALS, out.materials);
  out.transparent_count = in.transparent_count;
  if (!grow_facets(&out, in.facet_count) || !grow_index(&out, in.index_used))
    return 0;
  std::vector<int> corners;
  for (int f = 0; f < in.facet_count; f++) {
    if (sig_intr)
      return 0;
    const Facet fa = in.facets[f];
    int n = facet_corners(in, fa);
    if (n < 3)
      continue;
    int vi[3], ni[3];
    if (n == 3) {
      for (int k = 0; k < 3; k++)
        vi[k] = in.index[fa.vertex_list + k], ni[k] = in.index[fa.normal_list + k];
      if (!cut_triangle(&c, vi, ni, fa.material, fa.normal))
        return 0;
      continue;
    }
    // A larger facet is fanned around a new centre point.
    corners.assign(&in.index[fa.normal_list], &in.index[fa.normal_list] + 2 * n);
    Vertex centre{0, 0, 0, 0, 0, nullptr, 0};
    Vector cn{0, 0, 0};
    for (int k = 0; k < n; k++) {
      const Vertex &v = obj->vertices[corners[size_t(n + k)]];
      const Vector &nv = obj->normals[corners[size_t(k)]];
      centre.x += v.x, centre.y += v.y, centre.z += v.z;
      centre.value += v.value, centre.size_value += v.size_value;
      cn.x += nv.x, cn.y += nv.y, cn.z += nv.z;
    }
    float inv = 1.0f / float(n);
    centre.x *= inv, centre.y *= inv, centre.z *= inv;
    centre.value *= inv, centre.size_value *= inv;
    vector_normalize(&cn);
    int cv = add_vertex(obj, &out, centre), cnn = add_normal(obj, &out, cn);
    if (cv < 0 || cnn < 0)
      return 0;
    for (int k = 0; k < n; k++) {
      int k1 = (k + 1) % n;
      vi[0] = corners[size_t(n + k)], vi[1] = corners[size_t(n + k1)], vi[2] = cv;
      ni[0] = corners[size_t(k)], ni[1] = corners[size_t(k1)], ni[2] = cnn;
      if (!cut_triangle(&c, vi, ni, fa.material, fa.normal))
        return 0;
    }
  }
  return 1;
}

int gen_grid_lines(Object *obj)
{
  const Polygons &p = obj->polys;
  bool levels = (obj->cur_contours ? obj->cur_contours->count : 0) > 0;
  float lift = levels ? 0.0025f : 0.0f;
  for (int f = 0; f < p.facet_count; f++) {
    const Facet &fa = p.facets[f];
    int n = facet_corners(p, fa);
    if (n < 2)
      continue;
    outline(obj, p, fa, n, lift);
    if (levels && obj->double_side)
      outline(obj, p, fa, n, -lift);
  }
  return 1;
}
