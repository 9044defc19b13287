// render/draw_lines.cpp -- polylines of an object, the object box and whole-grid lines.
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "geometry/geometry.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr int FOREGROUND = 7; // map-0 entry of boxes, axes and labels

// Polylines being collected: positions, colours and the length of each polyline.
struct Strips {
  std::vector<float> pos, col;
  std::vector<int> runs;
  // A run begins at length 0, and each point lengthens the last run.
  void start() { runs.push_back(0); }
  void point(float x, float y, float z, const float *rgba)
  {
    // A point given before any start still opens a run, so it is not lost.
    if (runs.empty())
      start();
    pos.insert(pos.end(), {x, y, z});
    col.insert(col.end(), rgba, rgba + 4);
    runs.back()++;
  }
  void draw()
  {
    if (pos.empty())
      return;
    Gfx *g = gfx_current();
    GfxArrays a;
    a.vertex_count = int(pos.size() / 3);
    a.positions = pos.data();
    a.colors = col.data();
    // Each run is drawn as its own line strip, so separate polylines are not joined.
    a.run_count = int(runs.size());
    a.run_lengths = runs.data();
    // Lighting and the 1D texture are turned off so the per-vertex colours show as given. Lighting
    // then returns to the scene's setting.
    g->set_lighting(false);
    g->enable_texture_1d(false);
    g->draw_arrays(GfxPrim::line_strip, a);
    g->set_lighting(anim.lights_on != 0);
  }
};

// The eye colour of the anaglyph stereo modes; 0 when lines keep their own colours.
int eye_colour(float rgba[4])
{
  if (StereoMode != 2 && StereoMode != 3)
    return 0;
  rgba[0] = StereoPass == 0 ? 1.0f : 0.0f;
  // Pass 0 is red. Pass 1 is green in mode 2 and blue in mode 3.
  rgba[1] = StereoMode == 2 && StereoPass == 1 ? 1.0f : 0.0f;
  rgba[2] = StereoMode == 3 && StereoPass == 1 ? 1.0f : 0.0f;
  rgba[3] = 1;
  return 1;
}

void foreground(float rgba[4])
{
  if (eye_colour(rgba))
    return;
  // White remains unless map 0 supplies entry FOREGROUND.
  rgba[0] = rgba[1] = rgba[2] = 1;
  rgba[3] = 1;
  gra_cmap_entry(0, FOREGROUND, rgba);
}

// Element grid lines of an object and what they were built from: they are rebuilt only when
// the object regenerated or the grid settings changed.
struct ElementGrid {
  unsigned serial = 0;
  float scale = 0;
  int double_side = 0, facets = -1;
  const void *vertices = nullptr;
  std::vector<float> pos;
  std::vector<int> runs;
};

void draw_element_grid(const Object *obj)
{
  // The cache is kept per object pointer for the life of the process.
  static std::unordered_map<const Object *, ElementGrid> grids;
  ElementGrid &g = grids[obj];
  unsigned serial = gra_geometry_serial(obj);
  // A rebuild is needed when any input differs from what is stored: the geometry serial, the
  // displacement scale, double-siding, the facet count or the vertex array.
  if (g.serial != serial || g.scale != obj->grid_displace_scale ||
      g.double_side != obj->double_side || g.facets != obj->polys.facet_count ||
      g.vertices != obj->polys.vertices) {
    g.serial = serial;
    g.scale = obj->grid_displace_scale;
    g.double_side = obj->double_side;
    g.facets = obj->polys.facet_count;
    g.vertices = obj->polys.vertices;
    g.pos.clear();
    g.runs.clear();
    // The generator appends positions and run lengths into the cleared vectors.
    gra_generators.element_grid(obj, &g.pos, &g.runs);
  }
  if (g.pos.empty())
    return;
  float rgba[4];
  foreground(rgba);
  Gfx *gx = gfx_current();
  GfxArrays a;
  a.vertex_count = int(g.pos.size() / 3);
  a.positions = g.pos.data();
  a.run_count = int(g.runs.size());
  a.run_lengths = g.runs.data();
  gx->set_lighting(false);
  gx->enable_texture_1d(false);
  // The whole grid is drawn in one foreground colour.
  gx->set_color(rgba[0], rgba[1], rgba[2], rgba[3]);
  gx->draw_arrays(GfxPrim::line_strip, a);
  gx->set_lighting(anim.lights_on != 0);
}

} // namespace

// Each two consecutive vertices make a separate segment, with 4 colour floats per vertex.
void gra_draw_coloured_lines(const std::vector<float> &pos, const std::vector<float> &col)
{
  Gfx *g = gfx_current();
  GfxArrays a;
  a.vertex_count = int(pos.size() / 3);
  a.positions = pos.data();
  a.colors = col.data();
  g->set_lighting(false);
  g->enable_texture_1d(false);
  g->draw_arrays(GfxPrim::lines, a);
  g->set_lighting(anim.lights_on != 0);
}

void draw_lines(Object *obj)
{
  const Lines &l = obj->lines;
  // The count is limited by both the stated count and the stored items.
  int n = std::min(l.count, l.items.size());
  if (n < 1)
    return;
  Strips s;
  float rgba[4] = {1, 1, 1, 1}, eye[4];
  bool stereo = eye_colour(eye);
  float opacity = obj->cur_material ? obj->cur_material->opacity : 1.0f;
  for (int k = 0; k < n; k++) {
    const Line &r = l.items[k];
    // connect 0 starts a new polyline; any other value continues the previous one.
    if (r.connect == 0)
      s.start();
    if (stereo) {
      std::copy_n(eye, 4, rgba);
    } else if (r.colour >= 2) {
      if (gra_cmap_entry(0, int(r.colour), rgba)) // outside the map: the previous colour
        rgba[3] = 1;
    } else {
      gra_value_rgba(obj, obj->cur_material, opacity, r.colour, rgba);
    }
    s.point(r.x, r.y, r.z, rgba);
  }
  s.draw();
}

void box()
{
  static const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Two closed squares and the four edges joining them.
  static const int strips[][5] = {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}};
  // Together with the two squares these make the cube's 12 edges.
  static const int edges[4][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};
  float rgba[4];
  foreground(rgba);
  Strips s;
  for (const auto &st : strips) {
    s.start();
    for (int v : st)
      s.point(c[v][0], c[v][1], c[v][2], rgba);
  }
  for (const auto &e : edges) {
    s.start();
    s.point(c[e[0]][0], c[e[0]][1], c[e[0]][2], rgba);
    s.point(c[e[1]][0], c[e[1]][1], c[e[1]][2], rgba);
  }
  s.draw();
}

void grid(Object *obj)
{
  const DataSet &d = obj->cur_data;
  // Element data uses the generator and never the structured-grid lines below.
  if (obj->data.element_count > 0) {
    if (gra_generators.element_grid)
      draw_element_grid(obj);
    return;
  }
  // Particle files and grids with an empty dimension have no grid lines.
  if (d.is_pfile || d.nx < 1 || d.ny < 1 || d.nz < 1)
    return;
  // The lines outline the data where the surface puts them: the placement of the plane kind
  // shown, aspect ratio and coordinates included.
  int plane = gen_shown_plane(obj);
  int inc[3];
  for (int a = 0; a < 3; a++)
    inc[a] = std::max(obj->grid_inc[a], 1);
  float rgba[4], p[3];
  foreground(rgba);
  Strips s;
  // Draws one line along the given axis with the other two indices fixed. An axis of fewer than 2
  // points has no line.
  auto line = [&](int axis, int i0, int j0, int k0) {
    const int n = axis == 0 ? d.nx : axis == 1 ? d.ny : d.nz;
    if (n < 2)
      return;
    s.start();
    for (int t = 0; t < n; t++) {
      gen_grid_point(obj, plane, axis == 0 ? t : i0, axis == 1 ? t : j0, axis == 2 ? t : k0, p);
      s.point(p[0], p[1], p[2], rgba);
    }
  };
  // For example, nx = ny = nz = 3 with steps of 1 gives 9 lines along each axis, 27 in all.
  for (int k = 0; k < d.nz; k += inc[2])
    for (int j = 0; j < d.ny; j += inc[1])
      line(0, 0, j, k);
  for (int k = 0; k < d.nz; k += inc[2])
    for (int i = 0; i < d.nx; i += inc[0])
      line(1, i, 0, k);
  for (int j = 0; j < d.ny; j += inc[1])
    for (int i = 0; i < d.nx; i += inc[0])
      line(2, i, j, 0);
  s.draw();
}
