// geometry/gen_normals.cpp -- facet normals, smoothed vertex normals and normal needles.
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <cmath>

namespace {

// Also the threshold below which every component of a cross product counts as zero in
// facet_normal.
constexpr float SAME = 1e-7f; // coordinates closer than this coincide

// Compares each axis separately rather than by distance, so points up to SAME apart on every axis
// still coincide.
bool coincide(const Vertex &a, const Vertex &b)
{
  return std::fabs(a.x - b.x) < SAME && std::fabs(a.y - b.y) < SAME && std::fabs(a.z - b.z) < SAME;
}

Vector position(const Vertex &v)
{
  return Vector{v.x, v.y, v.z};
}

// Corners of a facet up to the closing -1, or 0 when a corner lies outside the pools.
int corner_count(const Facet &f, const int *index, int vertex_count, int normal_count)
{
  int n = 0;
  // The vertex list ends at the first negative entry; the normal list is read at the same offsets.
  // For example, vertex entries 4, 5, 6, -1 give 3 corners.
  for (; index[f.vertex_list + n] >= 0; n++)
    if (index[f.vertex_list + n] >= vertex_count || index[f.normal_list + n] < 0 ||
        index[f.normal_list + n] >= normal_count)
      return 0;
  return n;
}

// The facet's normal from its first corner g and the next two corners C, N that are not
// degenerate: (N - C) x (g - C), so a counter-clockwise facet seen from +z points to +z.
Vector facet_normal(const Vertex *vertices, const int *corners, int n)
{
  Vector zero{0, 0, 0};
  // A point or an edge has no plane, so it gets the zero normal.
  if (n < 3)
    return zero;
  const Vertex &g = vertices[corners[0]];
  int c = 1;
  // Skipping corners that coincide with g keeps the first edge from having zero length.
  while (c < n && coincide(vertices[corners[c]], g))
    c++;
  // Tries each later pair of corners until the cross product is not negligible; if every corner is
  // collinear, the result is zero.
  for (; c + 1 < n; c++) {
    Vector a, b, out;
    vector_diff(&a, position(vertices[corners[c + 1]]), position(vertices[corners[c]]));
    vector_diff(&b, position(g), position(vertices[corners[c]]));
    vector_cross_prod(&out, a, b);
    if (std::fabs(out.x) >= SAME || std::fabs(out.y) >= SAME || std::fabs(out.z) >= SAME) {
      vector_normalize(&out);
      return out;
    }
  }
  return zero;
}

} // namespace

void gen_normals(Vertex *vertices, Vector *normals, Facet *facets, const int *index,
                 int vertex_count, int normal_count, int facet_count, int smooth, float angle)
{
  if (!vertices || !facets || !index || vertex_count <= 0 || facet_count <= 0)
    return;
  for (int f = 0; f < facet_count; f++) {
    Facet &fa = facets[f];
    // Without a normal pool only vertex indices are checked; a facet with a bad corner gets n = 0
    // and so a zero normal.
    int n = corner_count(fa, index, vertex_count, normals ? normal_count : 0x7fffffff);
    Vector nv = facet_normal(vertices, index + fa.vertex_list, n);
    fa.normal[0] = nv.x, fa.normal[1] = nv.y, fa.normal[2] = nv.z;
  }
  if (!smooth || !normals || normal_count <= 0)
    return;
  // With an angle of 30, limit is about 0.866: a neighbour's facet normal is skipped when |dot| is
  // below this.
  float limit = std::cos(angle * float(M_PI) / 180.0f);
  // Slots of vertices without facet lists gather every facet that uses them: clear them first.
  for (int f = 0; f < facet_count; f++) {
    const Facet &fa = facets[f];
    // Clearing comes first because several facets add into the same slot below.
    int n = corner_count(fa, index, vertex_count, normal_count);
    for (int k = 0; k < n; k++)
      if (vertices[index[fa.vertex_list + k]].facet_list_count == 0)
        normals[index[fa.normal_list + k]] = Vector{0, 0, 0};
  }
  for (int f = 0; f < facet_count; f++) {
    const Facet &fa = facets[f];
    int n = corner_count(fa, index, vertex_count, normal_count);
    Vector nf{fa.normal[0], fa.normal[1], fa.normal[2]};
    for (int k = 0; k < n; k++) {
      const Vertex &v = vertices[index[fa.vertex_list + k]];
      Vector &slot = normals[index[fa.normal_list + k]];
      if (v.facet_list_count == 0) {
        slot.x += nf.x, slot.y += nf.y, slot.z += nf.z;
        continue;
      }
      // The slot restarts at this facet's normal, so when facets share a slot, the last facet to
      // write it decides its value.
      slot = nf;
      for (int e = 0; e < v.facet_list_count; e++) {
        int other = v.facet_list[e];
        if (other == f || other < 0 || other >= facet_count)
          continue;
        Vector ne{facets[other].normal[0], facets[other].normal[1], facets[other].normal[2]};
        float d = vector_dot_prod(nf, ne);
        if (std::fabs(d) < limit)
          continue;
        // Flipping opposite-facing neighbours stops facets with reversed winding from cancelling
        // each other.
        float s = d >= 0 ? 1.0f : -1.0f;
        slot.x += s * ne.x, slot.y += s * ne.y, slot.z += s * ne.z;
      }
    }
  }
  // Every slot is normalised, including those no facet touched.
  for (int i = 0; i < normal_count; i++)
    vector_normalize(&normals[i]);
}

// Each facet adds two line records: its corner average, then a connected point `length` along its
// stored normal. It returns 0 as soon as add_vector fails, keeping the needles already added.
int gen_polygon_normals(Object *obj)
{
  const Polygons &p = obj->polys;
  float length = 0.06667f * obj->normals_scale;
  for (int f = 0; f < p.facet_count; f++) {
    const Facet &fa = p.facets[f];
    int n = corner_count(fa, p.index.data(), p.vertex_count, 0x7fffffff);
    // Facets with a corner outside the vertex pool get no needle.
    if (n == 0)
      continue;
    Vector c{0, 0, 0};
    for (int k = 0; k < n; k++) {
      const Vertex &v = p.vertices[p.index[fa.vertex_list + k]];
      c.x += v.x, c.y += v.y, c.z += v.z;
    }
    c.x /= float(n), c.y /= float(n), c.z /= float(n);
    if (!add_vector(obj, c.x, c.y, c.z, GEN_FOREGROUND, 0) ||
        !add_vector(obj, c.x + length * fa.normal[0], c.y + length * fa.normal[1],
                    c.z + length * fa.normal[2], GEN_FOREGROUND, 1))
      return 0;
  }
  return 1;
}
