// Copies of an object's geometry into another object: the data-set record without its
// components, coordinate arrays, element mesh and main polygon set.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/anim.h"
#include "core/mem.h"
#include "core/object.h"

int (*element_node_list_length)(const Element *) = nullptr;

namespace {

// A fresh copy of n values from a mem_ allocation, or null when there is nothing to copy.
template <class T> T *copy_block(const T *from, long n)
{
  if (!from || n < 1)
    return nullptr;
  auto *to = static_cast<T *>(mem_malloc(n * long(sizeof(T))));
  if (to)
    std::memcpy(static_cast<void *>(to), from, size_t(n) * sizeof(T));
  return to;
}

// A pool or set array of room entries (at least count) holding the first count of from.
template <class T> void copy_array(MemArray<T> *to, const T *from, int count, int room)
{
  to->reset();
  room = std::max(room, count);
  if (room < 1 || !to->resize(room) || !from)
    return;
  std::memcpy(static_cast<void *>(to->data()), from, size_t(count) * sizeof(T));
}

// Frees the vertex and normal pools (with the vertices' facet lists) and both polygon sets.
void release_polygons(Object *obj)
{
  for (Vertex &v : obj->vertices)
    if (v.facet_list)
      mem_free(v.facet_list);
  obj->vertices.reset();
  obj->normals.reset();
  obj->vertex_count = obj->normal_count = 0;
  free_polygons(&obj->polys);
  free_polygons(&obj->polys2);
}

Element *copy_elements(const DataSet &d)
{
  auto *copy = copy_block(d.elements, d.element_count);
  if (!copy)
    return nullptr;
  for (int e = 0; e < d.element_count; e++) {
    int length = d.elements[e].node_list ? element_node_list_length(&d.elements[e]) : 0;
    copy[e].node_list = copy_block(d.elements[e].node_list, length);
  }
  return copy;
}

} // namespace

void obj_copy_polys(const Object *source, Object *target)
{
  if (source == target)
    return;
  release_polygons(target);
  const Polygons &sp = source->polys;
  Polygons &tp = target->polys;
  tp.vertex_count = sp.vertex_count;
  tp.normal_count = sp.normal_count;
  tp.facet_count = sp.facet_count;
  tp.index_used = sp.index_used;
  tp.index_capacity = sp.index_capacity;
  tp.facet_capacity = sp.facet_capacity;
  tp.transparent_count = sp.transparent_count;
  std::copy(sp.materials, sp.materials + MAX_MATERIALS, tp.materials);
  tp.contour_has_materials = sp.contour_has_materials;
  tp.regenerate_flag = sp.regenerate_flag;
  tp.level_materials = sp.level_materials;
  if (sp.facet_count > 0)
    copy_array(&tp.facets, sp.facets.data(), sp.facet_count, sp.facet_capacity);
  if (sp.index_used > 0)
    copy_array(&tp.index, sp.index.data(), sp.index_used, sp.index_capacity);

  // The pools hold the set's entries first; whatever the second set had added after them is
  // derived geometry and is not taken.
  copy_array(&target->vertices, sp.vertices, sp.vertex_count, source->vertex_capacity);
  copy_array(&target->normals, sp.normals, sp.normal_count, source->normal_capacity);
  target->vertex_count = sp.vertex_count;
  target->normal_count = sp.normal_count;
  target->vertex_capacity = std::max(source->vertex_capacity, sp.vertex_count);
  target->normal_capacity = std::max(source->normal_capacity, sp.normal_count);
  for (int i = 0; i < sp.vertex_count && !target->vertices.empty(); i++) {
    Vertex &v = target->vertices[i];
    v.facet_list = copy_block(sp.vertices[i].facet_list, sp.vertices[i].facet_list_count);
    if (!v.facet_list)
      v.facet_list_count = 0;
  }
  object_place_polys2(target, sp.vertex_count, sp.normal_count);
}

void obj_copy_geometry(const Object *source, Object *target)
{
  if (source == target)
    return;
  object_use(target, anim.frame_count);
  free_data(&target->data);
  const DataSet &s = source->data;
  DataSet &t = target->data;
  t = s;
  std::fill(t.comp_data, t.comp_data + MAX_SLOTS, nullptr);
  t.ncomp = 0;
  t.comp = 1;
  t.linked = 0; // whatever source borrows, target owns its copies
  t.coord_x = t.coord_y = t.coord_z = nullptr;
  t.elements = nullptr;
  t.element_count = 0;

  long length = long(s.nx) * s.ny * s.nz;
  if (s.is_pfile) {
    if (s.elements && s.element_count > 0) {
      if (element_node_list_length) {
        t.elements = copy_elements(s);
        t.element_count = t.elements ? s.element_count : 0;
      } else {
        std::fprintf(stderr, "obj_copy_geometry: element mesh not copied: no element types\n");
      }
    }
    obj_copy_polys(source, target);
    // The coordinates are per node; the polygon set's vertex count changes with what is
    // drawn (an isosurface adds vertices).
    length = s.node_count;
  }
  t.coord_x = copy_block(s.coord_x, length);
  t.coord_y = copy_block(s.coord_y, length);
  t.coord_z = copy_block(s.coord_z, length);
  target->cur_data = t;
}
