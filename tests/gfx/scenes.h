// tests/gfx/scenes.h -- small scenes drawn the same way by the off-screen and the
// window tests, so that both modes are held to one baseline.
#pragma once

#include "gfx/gfx.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct Mesh {
  std::vector<float> pos, nrm, tex;
  std::vector<uint32_t> idx;
  GfxArrays arrays() const
  {
    GfxArrays a;
    a.vertex_count = int(pos.size() / 3);
    a.positions = pos.data();
    a.normals = nrm.empty() ? nullptr : nrm.data();
    a.texcoords = tex.empty() ? nullptr : tex.data();
    a.index_count = int(idx.size());
    a.indices = idx.data();
    return a;
  }
};

// A unit sphere of latitude and longitude bands; the texture coordinate is the height.
inline Mesh sphere(int nlat, int nlon)
{
  Mesh m;
  for (int i = 0; i <= nlat; i++)
    for (int j = 0; j <= nlon; j++) {
      double th = M_PI * i / nlat, ph = 2 * M_PI * j / nlon;
      float p[3] = {float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                    float(std::sin(th) * std::sin(ph))};
      m.pos.insert(m.pos.end(), p, p + 3);
      m.nrm.insert(m.nrm.end(), p, p + 3);
      m.tex.push_back((p[1] + 1) / 2);
    }
  for (int i = 0; i < nlat; i++)
    for (int j = 0; j < nlon; j++) {
      uint32_t a = uint32_t(i * (nlon + 1) + j), b = a + uint32_t(nlon + 1);
      // Counter-clockwise seen from outside.
      m.idx.insert(m.idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  return m;
}

// A quad spanning x0..x1, y0..y1 at depth z, two triangles.
inline Mesh quad(float x0, float y0, float x1, float y1, float z)
{
  Mesh m;
  m.pos = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
  m.nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.idx = {0, 1, 2, 0, 2, 3};
  return m;
}

inline uint32_t rgb(int r, int g, int b)
{
  return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

// A lit, specular sphere seen through the default camera, on a dark blue background.
inline bool scene_lit_sphere(Gfx *g, int w, int h)
{
  g->set_viewport(0, 0, w, h);
  g->set_depth_test(true);
  g->perspective(30, float(w) / float(h), 1, 20);
  const float from[3] = {0, 0, 7}, to[3] = {0, 0, 0};
  g->load_matrix(gfx_matrix_identity().m);
  g->lookat(from, to, 0);
  g->clear(0, 0, 0.2f, 1, true);
  g->set_lighting(true);
  g->push_matrix();
  g->load_matrix(gfx_matrix_identity().m); // lights sit in eye coordinates
  GfxLight light;
  light.position[0] = 1;
  light.position[1] = 1;
  light.position[2] = 1;
  light.on = true;
  if (!g->set_light(0, light))
    return false;
  g->pop_matrix();
  GfxMaterial mat;
  mat.diffuse[0] = 0.9f;
  mat.diffuse[1] = 0.3f;
  mat.diffuse[2] = 0.1f;
  mat.specular[0] = mat.specular[1] = mat.specular[2] = 1;
  mat.shininess = 30;
  g->set_material(mat);
  g->set_cull_backfaces(true);
  Mesh s = sphere(24, 32);
  g->draw_arrays(GfxPrim::triangles, s.arrays());
  g->set_lighting(false);
  g->set_cull_backfaces(false);
  return true;
}

// Overlay drawing in window pixels: a banded quad, a zoomed pixel rectangle, a wide line
// strip and a text line.
inline void scene_overlay(Gfx *g, int w, int h)
{
  g->set_viewport(0, 0, w, h);
  g->set_depth_test(false);
  g->ortho(0, float(w), 0, float(h), -1, 1);
  g->load_matrix(gfx_matrix_identity().m);
  g->clear(0.1f, 0.1f, 0.1f, 1, true);
  const uint32_t bands[3] = {rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200)};
  g->set_texture_1d(bands, 3);
  g->enable_texture_1d(true);
  const float pos[] = {10, 10, 0, 150, 10, 0, 150, 40, 0, 10, 40, 0};
  const float tex[] = {0, 1, 1, 0};
  const uint32_t idx[] = {0, 1, 2, 0, 2, 3};
  GfxArrays a;
  a.vertex_count = 4;
  a.positions = pos;
  a.texcoords = tex;
  a.index_count = 6;
  a.indices = idx;
  g->set_color(1, 1, 1);
  g->draw_arrays(GfxPrim::triangles, a);
  g->enable_texture_1d(false);
  std::vector<uint32_t> check(16);
  for (int i = 0; i < 16; i++)
    check[size_t(i)] = (i + i / 4) % 2 ? rgb(255, 255, 255) : rgb(0, 0, 0);
  g->write_pixels(110, 60, 4, 4, check.data(), 10, 5);
  const float strip[] = {10, 60, 0, 50, 100, 0, 90, 60, 0};
  GfxArrays s;
  s.vertex_count = 3;
  s.positions = strip;
  g->set_line_width(3);
  g->set_color(1, 0.8f, 0);
  g->draw_arrays(GfxPrim::line_strip, s);
  g->set_line_width(1);
  g->set_font("DejaVu Sans", 18);
  g->set_color(0.6f, 0.9f, 1);
  g->draw_text(10, 125, 0, "Tavix 0.2");
}
