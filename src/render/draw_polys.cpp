// render/draw_polys.cpp -- drawing a polygon set: back-to-front sorting of transparent
// facets, texture banding, per-facet colours, materials, grid strips and double sides.
//
// The arrays sent to the graphics are built from the pools only when something they depend on
// changed (geometry, materials, colour map, lighting, levels); an unchanged object is redrawn
// from the buffers kept on the graphics side, which the object holds in its draw_cache. Sorted
// (transparent) sets depend on the view and are rebuilt at every draw.
//
// Texture banding draws the same picture as bands cut into polygons: the texture coordinate
// is the colour value itself, and the texture has as many texels as it takes for every level
// to fall on a texel edge, each texel in the colour of the band that holds its values. Levels
// that no texture of at most BAND_TEXELS_MAX texels can place exactly are cut instead.
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "geometry/geometry.h"
#include "gfx/gfx.h"
#include "gfx/gfx_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr float MIN_ALPHA = 1e-7f;
constexpr int BAND_TEXELS_MAX = 4096;
// How far a level may lie from a texel edge, in texels, and still count as on it.
constexpr double ON_EDGE = 1e-3;

// One run of facets drawn with one material.
struct Batch {
  int material = 0;
  float alpha = 1;
  std::vector<float> pos, nrm, col, tex;
  int buffer = 0; // graphics-side copy, 0 when not uploaded
};

// Buffers of one graphics context: reopening the graphics starts a new epoch, and a cache of
// an older one is dropped without freeing (its buffers went with its context).
unsigned &buffer_epoch()
{
  static unsigned epoch = 1;
  return epoch;
}

struct PolyCache {
  unsigned epoch = 0;
  uint64_t signature = 0;
  bool strips = false;
  std::vector<Batch> batches;
};

PolyCache &cache_of(Object *obj)
{
  auto *c = static_cast<PolyCache *>(obj->draw_cache.get());
  if (!c || c->epoch != buffer_epoch()) {
    auto fresh = std::make_shared<PolyCache>();
    fresh->epoch = buffer_epoch();
    c = fresh.get();
    obj->draw_cache = std::move(fresh);
  }
  return *c;
}

// The sorted, distinct levels of obj's current contour definitions.
std::vector<float> sorted_levels(const Object *obj)
{
  std::vector<float> levels = gen_contour_levels(obj);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

// Texels of a banding texture whose texel edges hold every level inside 0..1; 0 when none of
// at most BAND_TEXELS_MAX texels does. Evenly spaced levels (i + 1) / (n + 1) take n + 1.
int band_texels(const std::vector<float> &levels)
{
  std::vector<double> inside;
  for (float l : levels)
    if (std::isfinite(l) && l > 0 && l < 1)
      inside.push_back(double(l));
  if (inside.empty())
    return 2;
  for (int t = 2; t <= BAND_TEXELS_MAX; t++) {
    bool all = true;
    for (double l : inside) {
      double e = l * t;
      if (std::fabs(e - std::round(e)) > ON_EDGE) {
        all = false;
        break;
      }
    }
    if (all)
      return t;
  }
  return 0;
}

struct Hash {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void *p, size_t n)
  {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
      h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T> void add(const T &v) { bytes(&v, sizeof v); }
};

// What the drawing of obj's current set depends on, apart from the view.
struct PolyPlan {
  const Polygons *set;
  const Material *dmat; // the display type's material
  float opacity;        // the display type's opacity
  int levels;
  bool lit, smooth, texture, facet_colours, sorted, two_sided, blend;
};

PolyPlan make_plan(const Object *obj)
{
  PolyPlan p{};
  p.set = obj->cur_polys;
  p.dmat = obj->cur_material;
  p.opacity = p.dmat ? p.dmat->opacity : 1.0f;
  p.levels = obj->cur_contours ? obj->cur_contours->count : 0;
  p.lit = anim.lights_on != 0;
  p.smooth = p.lit && obj->smooth_shade;
  bool banded = p.levels >= 2 && !p.set->level_materials;
  // Bands already cut into polygons carry their band value as the facet colour.
  bool cut = p.set == &obj->polys2;
  p.texture = banded && !cut && gra_band_texels(obj) > 0;
  p.facet_colours = banded && !p.texture;
  p.sorted = (p.set->transparent_count > 0 || p.opacity != 1.0f) && p.set->facet_count >= 2;
  p.two_sided = p.lit && obj->double_side;
  p.blend = p.set->transparent_count > 0 || p.opacity != 1.0f || (p.texture && obj->ochannel >= 0);
  return p;
}

uint64_t signature(const Object *obj, const PolyPlan &p)
{
  Hash h;
  const Polygons *s = p.set;
  h.add(s);
  h.add(s->vertices);
  h.add(s->facets.size() ? &s->facets[0] : nullptr);
  h.add(s->vertex_count);
  h.add(s->normal_count);
  h.add(s->facet_count);
  h.add(s->index_used);
  h.add(gra_geometry_serial(obj));
  bool flags[5] = {p.lit, p.smooth, p.texture, p.facet_colours, p.two_sided};
  h.add(flags);
  h.add(p.opacity);
  h.add(obj->grid_row_length);
  h.add(obj->dtype);
  h.bytes(s->materials, sizeof s->materials);
  if (p.facet_colours) {
    int map = gra_material_map(p.dmat);
    h.bytes(Cmap[map].rgb.data(), Cmap[map].rgb.size() * sizeof(float));
    const DataSet &d = obj->cur_data;
    h.add(d.cscale_auto);
    h.add(d.cscale_min);
    h.add(d.cscale_max);
    h.add(obj->cchannel);
    h.bytes(d.comp_min, sizeof d.comp_min);
    h.bytes(d.comp_max, sizeof d.comp_max);
  }
  return h.h;
}

// Corners of facet f in the set's index array: n, and the starts of its vertex and normal
// indices; 0 when the facet's indices leave the arrays.
int facet_corners(const Polygons *s, const Facet &f)
{
  if (f.vertex_list < 0 || f.normal_list < 0 || f.vertex_list >= s->index_used)
    return 0;
  int n = 0;
  while (f.vertex_list + n < s->index_used && s->index[f.vertex_list + n] >= 0)
    n++;
  if (n < 3 || f.normal_list + n > s->index_used)
    return 0;
  for (int k = 0; k < n; k++)
    if (s->index[f.vertex_list + k] >= s->vertex_count)
      return 0;
  return n;
}

void add_corner(Batch *b, const Polygons *s, const Facet &f, int k, const PolyPlan &p,
                const float *rgba)
{
  int vi = s->index[f.vertex_list + k];
  const Vertex &v = s->vertices[vi];
  b->pos.insert(b->pos.end(), {v.x, v.y, v.z});
  if (p.lit) {
    int ni = s->index[f.normal_list + k];
    if (p.smooth && ni >= 0 && ni < s->normal_count) {
      const Vector &n = s->normals[ni];
      b->nrm.insert(b->nrm.end(), {n.x, n.y, n.z});
    } else {
      b->nrm.insert(b->nrm.end(), {f.normal[0], f.normal[1], f.normal[2]});
    }
  }
  if (p.texture)
    b->tex.push_back(v.value);
  if (rgba)
    b->col.insert(b->col.end(), rgba, rgba + 4);
}

// Facets in drawing order as triangle fans, one batch per run of equal material.
std::vector<Batch> build_facets(const Object *obj, const PolyPlan &p, const int *order)
{
  std::vector<Batch> out;
  const Polygons *s = p.set;
  int prev_material = -1;
  std::vector<float> poly;
  std::vector<uint32_t> tris;
  for (int k = 0; k < s->facet_count; k++) {
    const Facet &f = s->facets[order ? order[k] : k];
    int mi = f.material >= 0 && f.material < MAX_MATERIALS ? f.material : 0;
    float alpha = s->materials[mi].opacity * p.opacity;
    if (alpha < MIN_ALPHA)
      continue;
    int n = facet_corners(s, f);
    if (n == 0)
      continue;
    if (mi != prev_material || out.empty()) {
      out.emplace_back();
      out.back().material = mi;
      out.back().alpha = alpha;
      prev_material = mi;
    }
    Batch &b = out.back();
    float rgba[4], *c = nullptr;
    if (p.facet_colours && gra_value_rgba(obj, p.dmat, alpha, f.value, rgba))
      c = rgba;
    if (n == 3) {
      for (int t = 0; t < 3; t++)
        add_corner(&b, s, f, t, p, c);
      continue;
    }
    // Facets may be concave: split by ear clipping, in the facet's own turning sense.
    poly.clear();
    for (int t = 0; t < n; t++) {
      const Vertex &v = s->vertices[s->index[f.vertex_list + t]];
      poly.insert(poly.end(), {v.x, v.y, v.z});
    }
    GfxArrays a;
    a.vertex_count = n;
    a.positions = poly.data();
    tris.clear();
    if (!gfx_triangulate_polygons(a, &tris) || tris.empty())
      for (int t = 1; t + 1 < n; t++)
        tris.insert(tris.end(), {0u, uint32_t(t), uint32_t(t + 1)});
    for (uint32_t t : tris)
      add_corner(&b, s, f, int(t), p, c);
  }
  return out;
}

// Whether the set can be drawn as strips: a regular-grid surface whose facets all lie in its
// grid blocks, drawn without sorting or per-facet colours.
bool strips_fit(const Object *obj, const PolyPlan &p)
{
  const Polygons *s = p.set;
  if (obj->dtype != DTYPE_SURFACE || obj->cur_data.is_pfile || p.sorted || p.facet_colours ||
      s != &obj->polys || (p.lit && !p.smooth) || s->grid_blocks.empty() ||
      (p.lit && s->normal_count < s->vertex_count))
    return false;
  long facets = 0;
  for (const GridBlock &b : s->grid_blocks) {
    if (b.ni < 2 || b.nj < 2 || b.first_vertex < 0 ||
        long(b.first_vertex) + long(b.ni) * b.nj > s->vertex_count)
      return false;
    facets += b.facet_count;
  }
  return facets == s->facet_count;
}

// One block of a regular-grid surface as one triangle strip per pair of rows, in the block's
// material. Never crosses into another block. False when the material is not drawn.
bool build_block_strips(const PolyPlan &p, const GridBlock &blk, Batch *b,
                        std::vector<uint32_t> *idx, std::vector<int> *runs)
{
  const Polygons *s = p.set;
  int mi = blk.material >= 0 && blk.material < MAX_MATERIALS ? blk.material : 0;
  b->material = mi;
  b->alpha = s->materials[mi].opacity * p.opacity;
  if (b->alpha < MIN_ALPHA)
    return false;
  int len = blk.ni, n = blk.ni * blk.nj, v0 = blk.first_vertex;
  b->pos.resize(size_t(n) * 3);
  if (p.lit)
    b->nrm.resize(size_t(n) * 3);
  if (p.texture)
    b->tex.resize(size_t(n));
  for (int i = 0; i < n; i++) {
    const Vertex &v = s->vertices[v0 + i];
    float *q = &b->pos[size_t(i) * 3];
    q[0] = v.x, q[1] = v.y, q[2] = v.z;
    if (p.lit) {
      const Vector &nv = s->normals[v0 + i];
      float *r = &b->nrm[size_t(i) * 3];
      r[0] = nv.x, r[1] = nv.y, r[2] = nv.z;
    }
    if (p.texture)
      b->tex[size_t(i)] = v.value;
  }
  // The strip keeps the facets' turning sense: compare its first triangle with the block's
  // first facet.
  const Facet &f0 = s->facets[std::min(blk.first_facet, s->facet_count - 1)];
  const Vertex &a0 = s->vertices[v0], &b0 = s->vertices[v0 + len], &a1 = s->vertices[v0 + 1];
  Vector e1{b0.x - a0.x, b0.y - a0.y, b0.z - a0.z}, e2{a1.x - a0.x, a1.y - a0.y, a1.z - a0.z}, c;
  vector_cross_prod(&c, e1, e2);
  Vector fn{f0.normal[0], f0.normal[1], f0.normal[2]};
  bool upper_first = vector_dot_prod(c, fn) >= 0;
  idx->reserve(size_t(blk.nj - 1) * size_t(len) * 2);
  for (int r = 0; r + 1 < blk.nj; r++) {
    for (int j = 0; j < len; j++) {
      uint32_t lo = uint32_t(r * len + j), hi = uint32_t((r + 1) * len + j);
      idx->push_back(upper_first ? lo : hi);
      idx->push_back(upper_first ? hi : lo);
    }
    runs->push_back(2 * len);
  }
  return true;
}

GfxArrays arrays_of(const Batch &b)
{
  GfxArrays a;
  a.vertex_count = int(b.pos.size() / 3);
  a.positions = b.pos.data();
  a.normals = b.nrm.empty() ? nullptr : b.nrm.data();
  a.colors = b.col.empty() ? nullptr : b.col.data();
  a.texcoords = b.tex.empty() ? nullptr : b.tex.data();
  return a;
}

void release(PolyCache *c)
{
  for (Batch &b : c->batches)
    if (b.buffer)
      gfx_current()->free_buffer(b.buffer);
  c->batches.clear();
}

// The banding texture of T texels: texel k takes the colour (and, with an opacity channel,
// the alpha-map opacity) of the band value of the values it holds.
void build_ctmap(const Object *obj, const PolyPlan &p, int texels)
{
  std::vector<float> levels = sorted_levels(obj);
  CTmap.assign(size_t(texels), 0);
  auto byte = [](float x) { return uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
  for (int k = 0; k < texels; k++) {
    float centre = (float(k) + 0.5f) / float(texels);
    float band = gen_band_value(centre, levels.data(), int(levels.size()));
    float rgba[4] = {0, 0, 0, 1};
    gra_value_rgba(obj, p.dmat, 1.0f, band, rgba);
    float alpha = 1;
    if (obj->ochannel >= 0 && obj->alpha_map_size > 0 && obj->alpha_map.size() > 0) {
      int e = std::min(int(band * float(obj->alpha_map_size - 1)), obj->alpha_map.size() - 1);
      alpha = std::clamp(obj->alpha_map[std::max(e, 0)], 0.0f, 1.0f);
    }
    CTmap[size_t(k)] = byte(rgba[0]) | byte(rgba[1]) << 8 | byte(rgba[2]) << 16 | byte(alpha) << 24;
  }
}

void draw_batch(const Object *obj, const PolyPlan &p, const Batch &b, const GfxArrays *direct)
{
  Gfx *g = gfx_current();
  gra_set_material(&p.set->materials[b.material], b.alpha);
  if (!b.col.empty() && p.lit)
    g->set_color_material(true); // the map colour replaces the diffuse colour
  (void)obj;
  if (direct)
    g->draw_arrays(GfxPrim::triangles, *direct);
  else if (b.buffer)
    g->draw_buffer(b.buffer, GfxPrim::triangles);
  if (!b.col.empty() && p.lit)
    g->set_color_material(false);
}

} // namespace

int gra_band_texels(const Object *obj)
{
  if (!anim.has_texture)
    return 0;
  return band_texels(sorted_levels(obj));
}

void gra_forget_buffers()
{
  buffer_epoch()++;
  draw_balls_forget();
}

void sort_facets(Object *obj, int *order)
{
  const Polygons *s = obj->cur_polys;
  float mv[4][4];
  gfx_current()->get_matrix(mv);
  std::vector<float> depth(size_t(s->facet_count), 0.0f);
  for (int k = 0; k < s->facet_count; k++) {
    const Facet &f = s->facets[k];
    int n = facet_corners(s, f);
    float sum = 0;
    for (int c = 0; c < n; c++) {
      const Vertex &v = s->vertices[s->index[f.vertex_list + c]];
      sum += v.x * mv[0][2] + v.y * mv[1][2] + v.z * mv[2][2] + mv[3][2];
    }
    depth[size_t(k)] = n ? sum / float(n) : 0.0f;
  }
  std::iota(order, order + s->facet_count, 0);
  std::sort(order, order + s->facet_count, [&](int a, int b) {
    return depth[size_t(a)] != depth[size_t(b)] ? depth[size_t(a)] < depth[size_t(b)] : a < b;
  });
}

void draw_polys(Object *obj)
{
  Gfx *g = gfx_current();
  if (!obj->cur_polys || obj->cur_polys->facet_count < 1 || !obj->cur_polys->vertices)
    return;
  PolyPlan p = make_plan(obj);
  if (p.opacity < MIN_ALPHA)
    return;
  if (p.texture) {
    build_ctmap(obj, p, gra_band_texels(obj));
    if (g->set_texture_1d(CTmap.data(), int(CTmap.size())))
      g->enable_texture_1d(true);
    else
      p.texture = false;
  }
  if (p.two_sided) {
    g->set_two_sided(true);
    g->set_cull_backfaces(false);
  }
  if (p.blend)
    g->set_blend(true);
  g->set_smooth_shading(gra_state.smooth_shading != 0);

  if (p.sorted) {
    std::vector<int> order(size_t(obj->cur_polys->facet_count));
    sort_facets(obj, order.data());
    for (const Batch &b : build_facets(obj, p, order.data())) {
      GfxArrays a = arrays_of(b);
      draw_batch(obj, p, b, &a);
    }
  } else {
    PolyCache &c = cache_of(obj);
    uint64_t sig = signature(obj, p);
    if (c.signature != sig || c.batches.empty()) {
      release(&c);
      c.signature = sig;
      c.strips = strips_fit(obj, p);
      if (c.strips) {
        for (const GridBlock &blk : p.set->grid_blocks) {
          Batch strip;
          std::vector<uint32_t> idx;
          std::vector<int> runs;
          if (!build_block_strips(p, blk, &strip, &idx, &runs))
            continue;
          GfxArrays a = arrays_of(strip);
          a.index_count = int(idx.size());
          a.indices = idx.data();
          a.run_count = int(runs.size());
          a.run_lengths = runs.data();
          strip.buffer = g->upload(a);
          c.batches.push_back(std::move(strip));
        }
      } else {
        c.batches = build_facets(obj, p, nullptr);
        for (Batch &b : c.batches)
          b.buffer = g->upload(arrays_of(b));
      }
      for (Batch &b : c.batches) { // the graphics keep the arrays; keep only what draws need
        b.pos = std::vector<float>();
        b.nrm = std::vector<float>();
        b.tex = std::vector<float>();
        b.col.resize(b.col.empty() ? 0 : 4);
      }
    }
    for (const Batch &b : c.batches) {
      if (!b.buffer)
        continue;
      if (c.strips) {
        gra_set_material(&p.set->materials[b.material], b.alpha);
        g->draw_buffer(b.buffer, GfxPrim::triangle_strip);
      } else {
        draw_batch(obj, p, b, nullptr);
      }
    }
  }

  if (p.blend)
    g->set_blend(false);
  if (p.two_sided) {
    g->set_two_sided(false);
    g->set_cull_backfaces(true);
  }
  if (p.texture)
    g->enable_texture_1d(false);
}
