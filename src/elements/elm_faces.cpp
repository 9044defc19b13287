// elements/elm_faces.cpp -- element faces cut into triangles of the main polygon set: the face
// tables of the volume types, centre nodes added on faces that lack one, and the triangles.
#include "elements/elm_type.h"

#include "core/tavix.h"
#include "geometry/geometry.h"

#include <cstdio>

// Corners counter-clockwise seen from outside, then the edge nodes in the order of the surface
// type the face is drawn as, then the face's centre node.
const int ElmTetraFace[4][7] = {
    {0, 2, 1, 6, 5, 4, 10}, // w = 0
    {0, 1, 3, 4, 8, 7, 11}, // v = 0
    {1, 2, 3, 5, 9, 8, 12}, // u + v + w = 1
    {0, 3, 2, 7, 9, 6, 13}, // u = 0
};
const int ElmTetraFaceCubic[4][10] = {
    {0, 2, 1, 9, 8, 7, 6, 5, 4, 16},
    {0, 1, 3, 4, 5, 11, 14, 13, 10, 17},
    {1, 2, 3, 6, 7, 12, 15, 14, 11, 18},
    {0, 3, 2, 10, 13, 15, 12, 8, 9, 19},
};
const int ElmWedgeFace[5][8] = {
    {0, 1, 4, 3, 6, 10, 12, 9},    // v = 0
    {0, 3, 5, 2, 9, 14, 11, 8},    // u = 0
    {1, 2, 5, 4, 7, 11, 13, 10},   // u + v = 1
    {0, 2, 1, 8, 7, 6, -1, -1},    // w = 0
    {3, 4, 5, 12, 13, 14, -1, -1}, // w = 1
};
const int ElmBrickFace[6][9] = {
    {0, 3, 2, 1, 11, 10, 9, 8, 20},   // w = -1
    {4, 5, 6, 7, 16, 17, 18, 19, 21}, // w = 1
    {0, 1, 5, 4, 8, 13, 16, 12, 22},  // v = -1
    {2, 3, 7, 6, 10, 15, 18, 14, 24}, // v = 1
    {0, 4, 7, 3, 12, 19, 15, 11, 25}, // u = -1
    {1, 2, 6, 5, 9, 14, 17, 13, 23},  // u = 1
};

namespace {

// Adds the centre vertex of a face (or surface element) of surface type s whose nodes are the
// vertices nodes[0..n-1]: its position and, for every stored step and component, its value,
// interpolated at the type's reference centre. Returns the new vertex, -1 on failure.
int add_centre(Object *obj, const ElmTypeSpec &s, const int *nodes)
{
  DataSet &d = obj->data;
  double f[ELM_MAX_NODES];
  float pos[3];
  const float *coord[3] = {d.coord_x, d.coord_y, d.coord_z};
  for (int a = 0; a < 3; a++) {
    for (int i = 0; i < s.nodes; i++)
      f[i] = coord[a][nodes[i]];
    pos[a] = float(elm_eval(s.index, f, s.centre_u, s.centre_v, 0, 0));
  }
  int vi = add_vertex(obj, &obj->polys, Vertex{pos[0], pos[1], pos[2], 0, 0, nullptr, 0});
  if (vi < 0)
    return -1;
  if (vi >= d.node_count) {
    std::fprintf(stderr, "elm_add: added node %d lies outside the %d nodes\n", vi, d.node_count);
    return -1;
  }
  for (int step = 0; step < obj->step_count && d.ncomp > 0; step++)
    for (int c = 1; c <= d.ncomp; c++) {
      float *values = d.comp_data[c];
      if (!values)
        continue;
      long base = long(step) * d.node_count;
      for (int i = 0; i < s.nodes; i++)
        f[i] = values[base + nodes[i]];
      values[base + vi] = float(elm_eval(s.index, f, s.centre_u, s.centre_v, 0, 0));
    }
  return vi;
}

// Triangles of a surface-type patch over the vertices nodes[] (room for one more: an added
// centre goes to nodes[s.nodes]). Returns 1, 0 on failure.
int add_patch(Object *obj, const ElmTypeSpec &s, int *nodes, int material)
{
  if (s.added) {
    int vi = add_centre(obj, s, nodes);
    if (vi < 0)
      return 0;
    nodes[s.nodes] = vi;
  }
  static const Vector zero{0, 0, 0};
  static const float no_normal[3] = {0, 0, 0};
  for (int t = 0; t < s.triangle_count; t++) {
    int v[3], n[3];
    for (int k = 0; k < 3; k++) {
      v[k] = nodes[s.triangles[t][k]];
      n[k] = add_normal(obj, &obj->polys, zero);
      if (n[k] < 0)
        return 0;
    }
    if (add_facet(obj, &obj->polys, v, n, 3, 1.0f, material, no_normal) < 0)
      return 0;
  }
  return 1;
}

} // namespace

int elm_add_element(Object *obj, Element *e)
{
  const ElmTypeSpec *s = elm_spec(e->type);
  if (!s)
    return 0;
  int material = e->tag >= 0 && e->tag < MAX_MATERIALS ? e->tag : 0;
  e->first_facet = obj->polys.facet_count;
  if (s->face_count == 0)
    return add_patch(obj, *s, e->node_list, material);
  int added = 0;
  for (int f = 0; f < s->face_count; f++) {
    const ElmTypeSpec &fs = *elm_spec(s->faces[f].surface);
    int local[ELM_MAX_NODES];
    for (int i = 0; i < fs.nodes; i++)
      local[i] = e->node_list[s->faces[f].nodes[i]];
    if (!add_patch(obj, fs, local, material))
      return 0;
    if (fs.added)
      e->node_list[s->nodes + added++] = local[fs.nodes];
  }
  return 1;
}
