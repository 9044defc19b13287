// Off-screen frame time of a lit, colour-mapped triangle mesh (a 1024x1024 grid, about two
// million triangles): arrays sent every frame, and a redraw from already-uploaded buffers.
#include "gfx/gfx.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The 800 / 640 aspect ratio is the 1.25 passed to perspective in scene.
constexpr int FRAME_W = 800, FRAME_H = 640;

struct Grid {
  // Positions and normals hold three floats per vertex, texture coordinates one.
  std::vector<float> pos, nrm, tex;
  std::vector<uint32_t> idx;
  GfxArrays arrays() const
  {
    GfxArrays a;
    // The vertex count comes from positions alone; nrm and tex are filled in step with pos by
    // make_grid.
    a.vertex_count = int(pos.size() / 3);
    a.positions = pos.data();
    a.normals = nrm.data();
    a.texcoords = tex.data();
    a.index_count = int(idx.size());
    a.indices = idx.data();
    return a;
  }
  long triangles() const { return long(idx.size() / 3); }
};

// A wavy height field over -1..1 with analytic normals; the texture coordinate is the height.
Grid make_grid(int n)
{
  Grid g;
  g.pos.reserve(size_t(n) * n * 3);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      // Maps i and j from 0..n-1 to -1..1. This needs n > 1, since n = 1 divides by zero.
      float x = 2.0f * float(i) / float(n - 1) - 1, y = 2.0f * float(j) / float(n - 1) - 1;
      float z = 0.2f * std::sin(6 * x) * std::cos(5 * y);
      // These are the partial derivatives of z: d/dx of 0.2 sin 6x cos 5y is 1.2 cos 6x cos 5y,
      // and d/dy is -sin 6x sin 5y. The normal is then (-dx, -dy, 1) divided by its length l.
      float dx = 1.2f * std::cos(6 * x) * std::cos(5 * y),
            dy = -1.0f * std::sin(6 * x) * std::sin(5 * y);
      float l = std::sqrt(dx * dx + dy * dy + 1);
      g.pos.insert(g.pos.end(), {x, y, z});
      g.nrm.insert(g.nrm.end(), {-dx / l, -dy / l, 1 / l});
      // z lies in [-0.2, 0.2], so z / 0.4 + 0.5 falls in [0, 1] across the colour bands.
      g.tex.push_back(z / 0.4f + 0.5f);
    }
  g.idx.reserve(size_t(n - 1) * (n - 1) * 6);
  for (int j = 0; j + 1 < n; j++)
    for (int i = 0; i + 1 < n; i++) {
      // b is the same column one row up. Each cell gives two triangles, so n = 1024 yields 1023 *
      // 1023 * 2 = 2 093 058.
      uint32_t a = uint32_t(j * n + i), b = a + uint32_t(n);
      g.idx.insert(g.idx.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  return g;
}

const Grid &grid()
{
  // Built on the first call and shared by both benchmarks; the arrays point into it for the whole
  // run.
  static Grid g = make_grid(1024);
  return g;
}

// Opens the context and sets up the scene state: camera, one light, material, colour bands.
bool scene()
{
  // Opens a context only when none is current. Later calls reuse it and only reset the state.
  if (gfx_current()->mode() == GfxMode::none && !gfx_open_offscreen(FRAME_W, FRAME_H))
    return false;
  Gfx *g = gfx_current();
  g->set_viewport(0, 0, FRAME_W, FRAME_H);
  g->perspective(30, 1.25f, 1, 20);
  const float from[3] = {0, -4, 5}, to[3] = {0, 0, 0};
  g->load_matrix(gfx_matrix_identity().m);
  g->lookat(from, to, 0);
  g->set_depth_test(true);
  g->set_lighting(true);
  GfxLight light;
  light.on = true;
  g->set_light(0, light);
  GfxMaterial m;
  m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1;
  m.specular[0] = m.specular[1] = m.specular[2] = 0.5f;
  m.shininess = 20;
  g->set_material(m);
  std::vector<uint32_t> bands(16);
  for (int i = 0; i < 16; i++)
    bands[size_t(i)] = 0xFF000000u | uint32_t(i * 16) | uint32_t(255 - i * 16) << 16 | 0x8000u;
  g->set_texture_1d(bands.data(), 16);
  g->enable_texture_1d(true);
  return true;
}

// Waits for the frame to be finished by reading one pixel back.
void finish(Gfx *g)
{
  uint32_t px;
  // Reading back a pixel makes the timed loop wait for drawing to finish, rather than just for
  // queued commands.
  g->read_pixels(0, 0, 1, 1, &px);
  benchmark::DoNotOptimize(px);
}

void BM_frame_streamed(benchmark::State &st)
{
  if (!scene()) {
    st.SkipWithError("no off-screen context");
    return;
  }
  Gfx *g = gfx_current();
  GfxArrays a = grid().arrays();
  for (auto _ : st) {
    g->clear(0, 0, 0, 1, true);
    g->draw_arrays(GfxPrim::triangles, a);
    finish(g);
  }
  st.SetItemsProcessed(st.iterations() * grid().triangles());
}
BENCHMARK(BM_frame_streamed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_frame_uploaded(benchmark::State &st)
{
  if (!scene()) {
    st.SkipWithError("no off-screen context");
    return;
  }
  Gfx *g = gfx_current();
  // Uploaded once, outside the timed loop, and freed after it, so only the draw is measured.
  int id = g->upload(grid().arrays());
  for (auto _ : st) {
    g->clear(0, 0, 0, 1, true);
    g->draw_buffer(id, GfxPrim::triangles);
    finish(g);
  }
  g->free_buffer(id);
  st.SetItemsProcessed(st.iterations() * grid().triangles());
}
BENCHMARK(BM_frame_uploaded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
