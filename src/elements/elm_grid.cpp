// elements/elm_grid.cpp -- element grid lines: closed polylines along the element edges, lifted
// off the element surfaces along their facet normals by the grid displacement scale.
#include "elements/elm_type.h"

#include "core/tavix.h"

namespace {

// Appends the loop over vertices nodes[loop[0..count-1]], closed back to its start, offset by
// scale times the normal of facet `facet` (when that facet exists).
void add_loop(const Object *obj, const int *nodes, const int *loop, int count, int facet,
              float scale, std::vector<float> *pos, std::vector<int> *runs)
{
  const Polygons &p = obj->polys;
  float off[3] = {0, 0, 0};
  if (scale != 0 && facet >= 0 && facet < p.facet_count)
    for (int a = 0; a < 3; a++)
      off[a] = scale * p.facets[facet].normal[a];
  for (int k = 0; k <= count; k++) {
    int v = nodes[loop[k % count]];
    if (v < 0 || v >= p.vertex_count)
      continue;
    const Vertex &vx = p.vertices[v];
    pos->insert(pos->end(), {vx.x + off[0], vx.y + off[1], vx.z + off[2]});
    runs->back()++;
  }
}

} // namespace

int elm_grid_lines(const Object *obj, std::vector<float> *pos, std::vector<int> *runs)
{
  const DataSet &d = obj->data;
  const Polygons &p = obj->polys;
  if (!d.elements || !p.vertices)
    return 0;
  float s = obj->grid_displace_scale;
  int copies = s != 0 && obj->double_side ? 2 : 1;
  int lines = 0;
  for (int e = 0; e < d.element_count; e++) {
    const Element &el = d.elements[e];
    const ElmTypeSpec *spec = elm_spec(el.type);
    // The element's facets must still be the ones it made: an isosurface refills polys.
    if (!spec || el.first_facet < 0 || el.first_facet + elm_triangle_count(el.type) > p.facet_count)
      continue;
    for (int c = 0; c < copies; c++) {
      float scale = c == 0 ? s : -s;
      if (spec->face_count == 0) {
        runs->push_back(0);
        add_loop(obj, el.node_list, spec->loop, spec->loop_count, el.first_facet, scale, pos, runs);
        lines++;
        continue;
      }
      for (int f = 0; f < spec->face_count; f++) {
        const ElmTypeSpec &fs = *elm_spec(spec->faces[f].surface);
        int local[ELM_MAX_NODES];
        for (int i = 0; i < fs.nodes; i++)
          local[i] = el.node_list[spec->faces[f].nodes[i]];
        runs->push_back(0);
        add_loop(obj, local, fs.loop, fs.loop_count,
                 el.first_facet + elm_face_first_triangle(el.type, f), scale, pos, runs);
        lines++;
      }
    }
  }
  return lines;
}
