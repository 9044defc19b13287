// render/draw_balls.cpp -- atoms as lit spheres and bonds as cylinders or lines, from the
// facets of the balls display type (each lists an atom's vertex and the atoms bonded to it).
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A mesh kept on the graphics side, rebuilt only when its quality changes.
struct Mesh {
  // A quality of -1 never equals a clamped quality (1 to 30), so the first call of sphere or
  // makecylinder always builds the mesh.
  int quality = -1;
  // 0 means nothing is uploaded. The cache checks in sphere and makecylinder require a nonzero
  // buffer, and upload frees a nonzero buffer before replacing it.
  int buffer = 0;
};
// One sphere and one cylinder are shared by every object drawn. Two objects with different
// qualities therefore rebuild the mesh each time they alternate.
Mesh sphere_mesh, cylinder_mesh;

// The vertex count is pos.size() / 3; for example, 27 floats give 9 vertices. The quality is
// stored only after the upload, so the cache test matches the buffer that is actually held.
void upload(Mesh *mesh, int quality, const std::vector<float> &pos, const std::vector<float> &nrm,
            const std::vector<uint32_t> &idx)
{
  Gfx *g = gfx_current();
  if (mesh->buffer)
    g->free_buffer(mesh->buffer);
  GfxArrays a;
  a.vertex_count = int(pos.size() / 3);
  a.positions = pos.data();
  a.normals = nrm.data();
  a.index_count = int(idx.size());
  a.indices = idx.data();
  mesh->buffer = g->upload(a);
  mesh->quality = quality;
}

// Unit sphere of 2*q latitude bands and 4*q longitudes, counter-clockwise from outside.
int sphere(int quality)
{
  int q = std::clamp(quality, 1, 30);
  if (sphere_mesh.quality == q && sphere_mesh.buffer)
    return sphere_mesh.buffer;
  // Quality 1 gives 4 bands and 8 longitudes: 5 × 9 = 45 vertices and 4 × 8 × 2 = 64 triangles.
  int nlat = 2 * q + 2, nlon = 4 * q + 4;
  std::vector<float> pos, nrm;
  std::vector<uint32_t> idx;
  // Rows run to nlat and columns to nlon inclusive, so the seam and the poles have duplicate
  // vertices and each row holds nlon + 1 of them. On a unit sphere the position is also the
  // normal.
  for (int i = 0; i <= nlat; i++)
    for (int j = 0; j <= nlon; j++) {
      double th = M_PI * i / nlat, ph = 2 * M_PI * j / nlon;
      float p[3] = {float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                    float(std::sin(th) * std::sin(ph))};
      pos.insert(pos.end(), p, p + 3);
      nrm.insert(nrm.end(), p, p + 3);
    }
  for (int i = 0; i < nlat; i++)
    for (int j = 0; j < nlon; j++) {
      // a is vertex (i, j), and b is the same longitude one latitude row further on (offset nlon +
      // 1). Each quad becomes two triangles.
      uint32_t a = uint32_t(i * (nlon + 1) + j), b = a + uint32_t(nlon + 1);
      idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  upload(&sphere_mesh, q, pos, nrm, idx);
  return sphere_mesh.buffer;
}

} // namespace

// Radius 1 around the x axis from x = 0 to x = 1 with 4 * quality sides; returns its buffer.
int makecylinder(int quality)
{
  int q = std::clamp(quality, 1, 30);
  if (cylinder_mesh.quality == q && cylinder_mesh.buffer)
    return cylinder_mesh.buffer;
  // Quality 1 gives 4 sides, which is a square cross-section.
  int sides = 4 * q;
  std::vector<float> pos, nrm;
  std::vector<uint32_t> idx;
  // s runs up to sides inclusive, so the last ring repeats the angle 0 at 2π. Each angle adds
  // vertex 2s at x = 0 and vertex 2s + 1 at x = 1.
  for (int s = 0; s <= sides; s++) {
    double a = 2 * M_PI * s / sides;
    float y = float(std::cos(a)), z = float(std::sin(a));
    for (float x : {0.0f, 1.0f}) {
      pos.insert(pos.end(), {x, y, z});
      // The normals are radial with no x part, and no end caps are built.
      nrm.insert(nrm.end(), {0, y, z});
    }
  }
  for (int s = 0; s < sides; s++) {
    uint32_t a = uint32_t(2 * s);
    // Two triangles join this angle's pair (a, a + 1) to the next angle's pair (a + 2, a + 3).
    idx.insert(idx.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  upload(&cylinder_mesh, q, pos, nrm, idx);
  return cylinder_mesh.buffer;
}

// Every call overwrites and returns the same static array, so a caller cannot hold two results at
// once.
float *packv(float x, float y, float z)
{
  static float v[3];
  v[0] = x;
  v[1] = y;
  v[2] = z;
  return v;
}

// Both caches go back to their unbuilt state, so the next sphere or makecylinder call uploads a
// fresh mesh. Because the buffer is now 0, upload frees nothing.
void draw_balls_forget()
{
  sphere_mesh = Mesh();
  cylinder_mesh = Mesh();
}

namespace {

// draw_balls fills these settings once per call, and atom_factor and atom_colour read them for
// each atom.
struct BallScene {
  Object *obj;
  const Polygons *set;
  float unit;
  bool sized, coloured, lit;
  // min_d and range_d are the size channel's minimum and its span. opacity multiplies every
  // material's own opacity.
  float min_d, range_d, opacity;
};

float atom_factor(const BallScene &b, int v)
{
  // The factor is linear in the vertex's size_value. For example, min_d 0.5, range_d 1.5 and
  // size_value 0.4 give 1.1. An unsized scene always gives 1.
  return b.sized ? b.min_d + b.range_d * b.set->vertices[v].size_value : 1.0f;
}

void atom_colour(const BallScene &b, int v, const Material &mat, float alpha)
{
  // The facet material is set first. When a colour channel exists, Scolor then sets the colour
  // from the vertex value, using the object's current material rather than mat.
  gra_set_material(&mat, alpha);
  if (b.coloured)
    Scolor(b.obj, b.obj->cur_material, alpha, b.set->vertices[v].value);
}

// Draws mesh `buffer` stretched from point a over (dx, dy, dz) with the cross-section radius r.
void draw_between(int buffer, const Vertex &a, float dx, float dy, float dz, float r)
{
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A zero-length bond, a zero radius or a missing mesh draws nothing.
  if (d <= 0 || r <= 0 || !buffer)
    return;
  Vector u{dx / d, dy / d, dz / d}, helper{0, 0, 1}, v, w;
  // If the bond is nearly parallel to z, the helper axis switches to x, so the cross product
  // cannot vanish.
  if (std::fabs(u.z) > 0.9f)
    helper = Vector{1, 0, 0};
  vector_cross_prod(&v, helper, u);
  vector_normalize(&v);
  vector_cross_prod(&w, u, v);
  // The mesh's x axis maps to the bond direction times its length d, and y and z map to v and w
  // times r. The last row is the translation to a. For example, the unit cylinder from x = 0 to x
  // = 1 ends up spanning a to a + (dx, dy, dz).
  const float mm[4][4] = {{u.x * d, u.y * d, u.z * d, 0},
                          {v.x * r, v.y * r, v.z * r, 0},
                          {w.x * r, w.y * r, w.z * r, 0},
                          {a.x, a.y, a.z, 1}};
  Gfx *g = gfx_current();
  g->push_matrix();
  g->mult_matrix(mm);
  g->draw_buffer(buffer, GfxPrim::triangles);
  g->pop_matrix();
}

void draw_sphere(const Vertex &v, float r, int quality)
{
  Gfx *g = gfx_current();
  // A zero radius draws a single point instead of a sphere.
  if (r == 0) {
    const float p[3] = {v.x, v.y, v.z};
    GfxArrays a;
    a.vertex_count = 1;
    a.positions = p;
    g->draw_arrays(GfxPrim::points, a);
    return;
  }
  g->push_matrix();
  g->translate(v.x, v.y, v.z);
  g->scale(r, r, r);
  g->draw_buffer(sphere(quality), GfxPrim::triangles);
  g->pop_matrix();
}

bool eye_colour()
{
  if (StereoMode != 2 && StereoMode != 3)
    return false;
  // Pass 0 is red. Pass 1 is green in mode 2 and blue in mode 3. Callers that get true skip their
  // materials.
  float b = StereoMode == 3 && StereoPass == 1 ? 1.0f : 0.0f;
  float gr = StereoMode == 2 && StereoPass == 1 ? 1.0f : 0.0f;
  gfx_current()->set_color(StereoPass == 0 ? 1.0f : 0.0f, gr, b, 1);
  return true;
}

} // namespace

void prt_drawball(Object *obj, const std::vector<float> &positions,
                  const std::vector<unsigned char> &keep)
{
  const ParticleParams &p = obj->particles;
  const DataSet &d = obj->data;
  // The radius unit of the balls display type: its radius setting over the largest extent.
  float extent = std::max({d.x_max - d.x_min, d.y_max - d.y_min, d.z_max - d.z_min});
  // For example, radius_scale 0.5 and a largest extent of 4 give 2 × 0.5 / 4 = 0.25. An extent
  // that is not positive or not finite divides by 1 instead.
  float r =
      2 * std::fabs(obj->balls.radius_scale) / (extent > 0 && std::isfinite(extent) ? extent : 1);
  const Material *mat = obj->cur_material ? obj->cur_material : &obj->particles.material;
  float alpha = mat->opacity;
  bool stereo = eye_colour();
  if (!stereo)
    gra_set_material(mat, alpha);
  bool coloured = !stereo && obj->cchannel >= 0;
  Gfx *g = gfx_current();
  g->set_smooth_shading(true);
  // The loop stops at whichever is shorter: keep, or the number of whole xyz triples in positions.
  for (size_t k = 0; k < keep.size() && 3 * k + 2 < positions.size(); k++) {
    if (!keep[k])
      continue;
    if (coloured)
      Scolor(obj, mat, alpha, k < p.value.size() ? p.value[k] : 0.0f);
    Vertex v{};
    v.x = positions[3 * k], v.y = positions[3 * k + 1], v.z = positions[3 * k + 2];
    draw_sphere(v, r, obj->balls.quality);
  }
  if (anim.lights_on)
    g->set_cull_backfaces(true);
}

void draw_balls(Object *obj)
{
  const Polygons *s = obj->cur_polys ? obj->cur_polys : &obj->polys;
  // Nothing is drawn without facets or vertices.
  if (s->facet_count < 1 || !s->vertices)
    return;
  const BallParams &bp = obj->balls;
  // The current data is used only while it has components; otherwise the object's base data is
  // used.
  const DataSet &d = obj->cur_data.ncomp > 0 ? obj->cur_data : obj->data;
  float extent = std::max({d.x_max - d.x_min, d.y_max - d.y_min, d.z_max - d.z_min});
  BallScene b{};
  b.obj = obj;
  b.set = s;
  b.unit = 2 * std::fabs(bp.radius_scale) / (extent > 0 && std::isfinite(extent) ? extent : 1);
  int dch = obj->dchannel, cch = obj->cchannel;
  // Sizing needs a valid data channel and a positive radius_scale.
  b.sized = dch >= 0 && dch < MAX_SLOTS && bp.radius_scale > 0;
  b.min_d = b.sized ? d.comp_min[dch] : 0;
  b.range_d = b.sized ? d.comp_max[dch] - d.comp_min[dch] : 0;
  b.coloured = cch >= 0;
  b.lit = anim.lights_on != 0;
  b.opacity = obj->cur_material ? obj->cur_material->opacity : 1.0f;
  Gfx *g = gfx_current();
  g->set_smooth_shading(gra_state.smooth_shading != 0);

  // Counts the consecutive usable indices from vertex_list, stopping at a negative or out-of-range
  // index or at index_used. The first index is the atom and the rest are its bonded atoms. For
  // example, indices [5, 8, -1] give 2.
  auto corners = [&](const Facet &f) {
    int n = 0;
    while (f.vertex_list >= 0 && f.vertex_list + n < s->index_used &&
           s->index[f.vertex_list + n] >= 0 && s->index[f.vertex_list + n] < s->vertex_count)
      n++;
    return n;
  };
  auto material_of = [&](const Facet &f) -> const Material & {
    // A material index outside 0 to MAX_MATERIALS - 1 falls back to material 0.
    return s->materials[f.material >= 0 && f.material < MAX_MATERIALS ? f.material : 0];
  };

  // A negative radius_scale hides the atom spheres but may still allow bonds.
  if (bp.radius_scale >= 0) {
    for (int k = 0; k < s->facet_count; k++) {
      const Facet &f = s->facets[k];
      if (corners(f) < 1)
        continue;
      int v = s->index[f.vertex_list];
      atom_colour(b, v, material_of(f), material_of(f).opacity * b.opacity);
      draw_sphere(s->vertices[v], b.unit * atom_factor(b, v), bp.quality);
    }
  }

  float cyl = bp.cylinder_scale, rs = bp.radius_scale;
  // With both scales negative, there are no bonds either.
  if (cyl < 0 && rs < 0)
    return;
  bool stereo = eye_colour();
  // whole holds in the two cases where every bond gets one material: cylinders with spheres (cyl
  // >= 0 and rs > 0), or negative cyl with rs >= 0.
  bool whole = (cyl >= 0 && rs > 0) || (cyl < 0 && rs >= 0);
  if (whole && !stereo)
    gra_set_material(&s->materials[0], s->materials[0].opacity * b.opacity);
  // The cylinder mesh is built only when some case can use it. With cyl == 0 and rs <= 0, bonds
  // are drawn as lines.
  int cylinder = cyl != 0 || rs > 0 ? makecylinder(bp.quality) : 0;
  // The facet of each atom (the one that lists it first): half a bond takes its material.
  std::vector<int> owner(size_t(s->vertex_count), -1);
  // A later facet that starts with the same atom overwrites an earlier one, so the last such facet
  // wins.
  for (int k = 0; k < s->facet_count; k++)
    if (corners(s->facets[k]) > 0)
      owner[size_t(s->index[s->facets[k].vertex_list])] = k;
  for (int k = 0; k < s->facet_count; k++) {
    const Facet &f = s->facets[k];
    int n = corners(f);
    // Every pair of corners in a facet is joined, not only the first corner to each of the others.
    // For example, 3 corners give 3 bonds.
    for (int i = 0; i + 1 < n; i++)
      for (int j = i + 1; j < n; j++) {
        int va = s->index[f.vertex_list + i], vb = s->index[f.vertex_list + j];
        const Vertex &A = s->vertices[va], &B = s->vertices[vb];
        float dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z;
        if (cyl >= 0 && rs > 0) {
          // This is one cylinder per bond. For example, unit 0.25 and cyl 1 give radius 0.1.
          draw_between(cylinder, A, dx, dy, dz, 0.4f * b.unit * cyl);
        } else if (cyl < 0) {
          // The radius is scaled by the absolute value of the negative cyl and, when sized, by the
          // end atom vb's factor.
          float r = 1.005f * b.unit * -cyl * (b.sized ? atom_factor(b, vb) : 1.0f);
          draw_between(cylinder, A, dx, dy, dz, r);
        } else {
          // Each half of the bond belongs to its own atom.
          const Vertex *ends[2] = {&A, &B};
          int ids[2] = {va, vb};
          for (int h = 0; h < 2; h++) {
            const Vertex &from = *ends[h];
            // A sign of 0.5 runs from A to the midpoint, and -0.5 runs from B back to the same
            // midpoint.
            float sign = h == 0 ? 0.5f : -0.5f;
            int home = owner[size_t(ids[h])];
            const Material &mat = material_of(home >= 0 ? s->facets[home] : f);
            if (cyl > 0) {
              float r = 0.4f * b.unit * cyl * (b.sized ? atom_factor(b, ids[h]) : 1.0f);
              if (!stereo)
                atom_colour(b, ids[h], mat, mat.opacity * b.opacity);
              draw_between(cylinder, from, dx * sign, dy * sign, dz * sign, r);
              // A sphere slightly smaller than the cylinder rounds off the half-bond's joint at
              // its atom.
              draw_sphere(from, 0.975f * r, bp.quality);
            } else {
              if (!stereo)
                g->set_color(mat.diffuse[0], mat.diffuse[1], mat.diffuse[2], mat.opacity);
              const float p[6] = {from.x,
                                  from.y,
                                  from.z,
                                  from.x + dx * sign,
                                  from.y + dy * sign,
                                  from.z + dz * sign};
              GfxArrays a;
              a.vertex_count = 2;
              a.positions = p;
              // Lines are drawn unlit. Lighting is then restored to the scene's setting.
              g->set_lighting(false);
              g->draw_arrays(GfxPrim::lines, a);
              g->set_lighting(b.lit);
            }
          }
        }
      }
  }
  if (b.lit)
    g->set_cull_backfaces(true);
}
