// geometry/gen_pools.cpp -- appending vertices, normals, facets and line records to the pools.
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <cstdio>

namespace {

// Where the set's numbering starts in the shared pool.
long vertex_base(const Object *obj, const Polygons *set)
{
  return set->vertices && obj->vertices.data() ? set->vertices - obj->vertices.data() : 0;
}

long normal_base(const Object *obj, const Polygons *set)
{
  return set->normals && obj->normals.data() ? set->normals - obj->normals.data() : 0;
}

// Makes sure the set's pool pointers are in place after the first allocation of a pool.
void place_set(Object *obj, Polygons *set)
{
  bool second = set == &obj->polys2;
  if (!set->vertices && obj->vertices.data())
    set->vertices = obj->vertices.data() + (second ? obj->vertex_count - set->vertex_count : 0);
  if (!set->normals && obj->normals.data())
    set->normals = obj->normals.data() + (second ? obj->normal_count - set->normal_count : 0);
}

// A corner index in the set's numbering: non-negative indices are the set's own, negative
// ones count back from the end of the shared pool. -1 when outside the set.
int set_index(int index, long base, int pool_count, int set_count)
{
  if (index >= 0)
    return index < set_count ? index : -1;
  int abs = resolve_corner_index(index, pool_count);
  if (abs < 0)
    return -1;
  long rel = long(abs) - base;
  return rel >= 0 && rel < set_count ? int(rel) : -1;
}

} // namespace

int add_vertex(Object *obj, Polygons *set, const Vertex &v)
{
  if (!grow_vertex_pool(obj, 1))
    return -1;
  place_set(obj, set);
  Vertex &w = obj->vertices[obj->vertex_count++];
  w = v;
  w.facet_list = nullptr;
  w.facet_list_count = 0;
  return set->vertex_count++;
}

int add_normal(Object *obj, Polygons *set, const Vector &n)
{
  if (!grow_normal_pool(obj, 1))
    return -1;
  place_set(obj, set);
  obj->normals[obj->normal_count++] = n;
  return set->normal_count++;
}

int add_facet(Object *obj, Polygons *set, const int *vertex_indices, const int *normal_indices,
              int n, float colour, int material, const float *normal)
{
  if (n < 1) {
    std::fprintf(stderr, "add_facet: a facet needs corners (%d given)\n", n);
    return -1;
  }
  long vb = vertex_base(obj, set), nb = normal_base(obj, set);
  if (!grow_facets(set, 1) || !grow_index(set, 2 * n + 1))
    return -1;
  int at = set->index_used;
  for (int k = 0; k < n; k++) {
    int vi = set_index(vertex_indices[k], vb, obj->vertex_count, set->vertex_count);
    int ni = set_index(normal_indices[k], nb, obj->normal_count, set->normal_count);
    if (vi < 0 || ni < 0) {
      std::fprintf(stderr, "add_facet: corner %d (vertex %d, normal %d) is not in the pools\n", k,
                   vertex_indices[k], normal_indices[k]);
      return -1;
    }
    set->index[at + k] = ni;
    set->index[at + n + k] = vi;
  }
  set->index[at + 2 * n] = -1;
  set->index_used = at + 2 * n + 1;
  int number = set->facet_count++;
  Facet &f = set->facets[number];
  f.normal_list = at;
  f.vertex_list = at + n;
  f.material = material;
  f.value = colour;
  for (int c = 0; c < 3; c++)
    f.normal[c] = normal ? normal[c] : 0.0f;
  if (set == &obj->polys && obj->data.is_pfile)
    for (int k = 0; k < n; k++)
      vertex_add_facet(&set->vertices[set->index[at + n + k]], number);
  return number;
}

int add_vector(Object *obj, float x, float y, float z, float colour, int connect)
{
  Lines &l = obj->lines;
  if (!grow_lines(&l, 1))
    return 0;
  l.items[l.count++] = Line{x, y, z, colour, static_cast<unsigned char>(connect ? 1 : 0)};
  return 1;
}
