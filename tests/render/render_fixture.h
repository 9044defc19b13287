// render/render_fixture.h -- geometry built in code for render tests, and a fixture that opens
// the off-screen graphics through the program's own start-up.
#pragma once

#include "core/overlay.h"
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "render/gra_cmap.h"
#include "render/render.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

constexpr int RW = 200, RH = 160;

inline int add_vertex(Object *o, float x, float y, float z, float value = 0, float size = 0)
{
  grow_vertex_pool(o, 1);
  o->vertices[o->vertex_count] = Vertex{x, y, z, value, size, nullptr, 0};
  o->polys.vertex_count = ++o->vertex_count;
  return o->vertex_count - 1;
}

inline int add_normal(Object *o, float x, float y, float z)
{
  grow_normal_pool(o, 1);
  o->normals[o->normal_count] = Vector{x, y, z};
  o->polys.normal_count = ++o->normal_count;
  return o->normal_count - 1;
}

// A facet of polys with the given corners; each corner uses the normal of the same number
// when normals exist, else normal 0.
inline void add_facet(Object *o, std::initializer_list<int> corners, int material = 0,
                      float value = 0, Vector normal = {0, 0, 1})
{
  Polygons &p = o->polys;
  int n = int(corners.size());
  grow_facets(&p, 1);
  grow_index(&p, 2 * n + 1);
  Facet &f = p.facets[p.facet_count++];
  f.normal_list = p.index_used;
  f.vertex_list = p.index_used + n;
  f.material = material;
  f.value = value;
  f.normal[0] = normal.x, f.normal[1] = normal.y, f.normal[2] = normal.z;
  for (int c : corners)
    p.index[p.index_used++] = c < o->normal_count ? c : 0;
  for (int c : corners)
    p.index[p.index_used++] = c;
  p.index[p.index_used++] = -1;
}

// An n by n grid surface over -1..1 in x and y, z = 0, colour value from 0 to 1 along the
// rows, one quad per cell, facing +z (or, mirrored, running along -x and facing -z). Rows run
// along x, so grid_row_length is n; the quads form one grid block.
inline void make_grid_surface(Object *o, int n, bool mirrored = false)
{
  float sx = mirrored ? -1.0f : 1.0f, nz = mirrored ? -1.0f : 1.0f;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      float x = 2.0f * float(i) / float(n - 1) - 1, y = 2.0f * float(j) / float(n - 1) - 1;
      add_vertex(o, sx * x, y, 0, float(i) / float(n - 1));
      add_normal(o, 0, 0, nz);
    }
  for (int j = 0; j + 1 < n; j++)
    for (int i = 0; i + 1 < n; i++) {
      int a = j * n + i;
      add_facet(o, {a, a + 1, a + n + 1, a + n}, 0, float(i) / float(n - 2), Vector{0, 0, nz});
    }
  o->grid_row_length = n;
  o->polys.grid_blocks.push_back(GridBlock{0, 0, (n - 1) * (n - 1), n, n, 0});
}

// Object 1 ready to draw geometry held in its pools: shown, loaded, polygon data kept through
// regeneration.
inline Object *fresh_object(int index = 1)
{
  Object *o = &objs[index];
  default_object(o, anim.frame_count);
  o->display_on = 1;
  o->must_load = 0;
  o->changed = 1;
  o->data.is_pfile = 1;
  o->parent = 0;
  return o;
}

class OffscreenScene : public testing::Test {
protected:
  void SetUp() override
  {
    default_scene();
    for (int i = 2; i < MAX_OBJECTS; i++)
      objs[i].display_on = 0;
    tc = 0;
    StereoMode = 0;
    GlobalRedrawFlag = 0;
    ASSERT_EQ(gra_initgraphics('b', 1.25f, RW, RH, -1, -1), 'b')
        << "no off-screen OpenGL (EGL on Mesa) here";
    gra_state.fog_on = 0;
    gra_state.line_smooth = 0;
    gra_apply_state();
  }
  void TearDown() override
  {
    gfx_close();
    gra_forget_buffers();
  }
  std::vector<uint32_t> render(int frame = 0)
  {
    scene_ex(objs, frame, frame, 0, StereoMode, 0.2f);
    std::vector<uint32_t> px(size_t(RW) * RH);
    gfx_current()->read_pixels(0, 0, RW, RH, px.data());
    return px;
  }
  static uint32_t at(const std::vector<uint32_t> &px, int x, int y)
  {
    return px[size_t(y) * RW + x];
  }
  static int red(uint32_t p) { return int(p & 255); }
  static int green(uint32_t p) { return int(p >> 8 & 255); }
  static int blue(uint32_t p) { return int(p >> 16 & 255); }
};
