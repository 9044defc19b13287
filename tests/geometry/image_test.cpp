// Generated geometry through the render pass off-screen: a shaded surface cut into contour
// bands with its surface grid, and contour lines, compared with baselines; band edges measured
// against the levels, the planes of a 3-D grid, whole-grid lines over a surface and contour
// lines without gaps.
#include "geometry_fixture.h"
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include <array>
#include <set>
#include <utility>

namespace {

float hills(int i, int j, int)
{
  float x = float(i) / 23.0f * 6.0f - 3.0f, y = float(j) / 23.0f * 6.0f - 3.0f;
  return 0.5f + 0.4f * std::exp(-0.3f * (x * x + y * y)) * std::cos(1.3f * x) -
         0.08f * std::sin(1.1f * y);
}

class GeneratedScene : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    gra_generators.gen_2D = gen_2D;
    gra_generators.gen_cont_areas = gen_cont_areas;
    gra_generators.gen_cont_lines = gen_cont_lines;
    gra_generators.gen_grid_lines = gen_grid_lines;
    anim.has_texture = 0; // bands are cut into polygons, not drawn as a texture
  }
  void TearDown() override
  {
    gra_generators = GraGenerators();
    OffscreenScene::TearDown();
  }
};

TEST_F(GeneratedScene, BandedSurfaceWithItsGrid)
{
  Object *o = load_grid(&objs[1], 24, 24, 1, hills);
  o->surface.contours.count = 6;
  o->surface.sgrid.on = 1;
  o->surface.sgrid.x_inc = o->surface.sgrid.y_inc = 4;
  o->frame_rot[0][0] = -55;
  o->changed = 1;
  auto px = render();
  EXPECT_EQ(o->cur_polys, &o->polys2); // drawn as bands
  std::set<float> bands;
  for (int f = 0; f < o->polys2.facet_count; f++)
    bands.insert(o->polys2.facets[f].value);
  EXPECT_GE(bands.size(), 5u); // the hills reach five of the seven bands
  EXPECT_GT(o->lines.count, 0);
  EXPECT_TRUE(compare_with_baseline("geometry_banded_surface", px.data(), RW, RH));
}

// Values along the middle row of a picture of a 0..1 ramp along x seen from above, where the
// colour changes: each change at the boundary of two pixels, as a value of the ramp.
std::vector<float> colour_edges(const std::vector<uint32_t> &px, uint32_t background)
{
  int y = RH / 2, first = -1, last = -1;
  auto row = [&](int x) { return px[size_t(y) * RW + size_t(x)]; };
  auto differ = [](uint32_t a, uint32_t b) {
    for (int c = 0; c < 24; c += 8)
      if (std::abs(int(a >> c & 255) - int(b >> c & 255)) > 8)
        return true;
    return false;
  };
  for (int x = 0; x < RW; x++)
    if (differ(row(x), background)) {
      if (first < 0)
        first = x;
      last = x;
    }
  std::vector<float> edges;
  if (first < 0)
    return edges;
  for (int x = first; x < last; x++)
    if (differ(row(x), row(x + 1)))
      edges.push_back(float(x + 1 - first) / float(last + 1 - first));
  return edges;
}

// The ramp's bands land on the levels, drawn as a texture or cut into polygons alike; the
// lowest band shows (it is not the background colour).
TEST_F(GeneratedScene, BandEdgesLieOnTheLevels)
{
  const struct {
    const char *name;
    int count;
    std::vector<float> levels; // from a contour file; empty: count evenly spaced levels
    std::vector<float> edges;
    int texels; // of the banding texture; 0: cut into polygons
  } cases[] = {
      {"count 4", 4, {}, {0.2f, 0.4f, 0.6f, 0.8f}, 5},
      {"file levels", 3, {0.72f, 0.15f, 0.3f}, {0.15f, 0.3f, 0.72f}, 100},
      {"count 9", 9, {}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, 10},
  };
  anim.perspective = 0;
  anim.lights_on = 0;
  for (const auto &c : cases)
    for (int texture : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (texture ? ", texture" : ", cut"));
      anim.has_texture = texture;
      Object *o = load_grid(&objs[1], 21, 3, 1, [](int i, int, int) { return float(i) / 20; });
      o->surface.contours.count = c.count;
      o->surface.contours.levels = c.levels;
      o->frame_scale[0][0] = 2.4f; // the ramp across the picture: 192 pixels for 0..1
      o->frame_scale[1][0] = 5;
      o->changed = 1;
      auto px = render();
      EXPECT_EQ(gra_band_texels(o), texture ? c.texels : 0);
      EXPECT_EQ(o->cur_polys == &o->polys2, !texture); // cut only without the texture
      std::vector<float> edges = colour_edges(px, at(px, 0, 0));
      ASSERT_EQ(edges.size(), c.edges.size());
      for (size_t k = 0; k < edges.size(); k++)
        EXPECT_NEAR(edges[k], c.edges[k], 1.5f / 192) << "edge " << k;
      // The lowest band, around value 0.05, is not drawn in the background colour.
      int x = int(std::lround(4 + 0.05 * 192));
      EXPECT_GT(count_non_background(px.data(), RW, RH, at(px, 0, 0), x, RH / 2, x + 1, RH / 2 + 1),
                0);
    }
  // Levels no texture can place are cut; so are very many.
  Object *o = &objs[1];
  anim.has_texture = 1;
  o->surface.contours.levels.clear();
  o->surface.contours.count = 20000;
  EXPECT_EQ(gra_band_texels(o), 0);
  o->surface.contours.count = 1;
  EXPECT_EQ(gra_band_texels(o), 2);
}

// Three xy planes of an 11^3 grid (plane -i 5 xy 0 10) seen from the side: three separate
// sheets in materials 0, 1 and 2, nothing between them.
TEST_F(GeneratedScene, PlanesOfAGridAreSeparateInTheirOwnMaterials)
{
  anim.perspective = 0;
  anim.lights_on = 0;
  Object *o = load_grid(&objs[1], 11, 11, 11, [](int, int, int) { return 0.0f; });
  int sel[3] = {0, 10, 5};
  std::copy(sel, sel + 3, o->data.plane_xy);
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int m = 0; m < 3; m++)
    std::copy(colours[m], colours[m] + 3, o->polys.materials[m].diffuse);
  o->frame_rot[0][0] = -75;
  o->changed = 1;
  auto px = render();
  ASSERT_EQ(o->polys.grid_blocks.size(), 3u);
  // Planes at z = -1, 0, 1 appear around rows 41, 80 and 118; rows 61 and 99 lie between.
  std::set<uint32_t> seen;
  for (int y : {41, 80, 118}) {
    uint32_t p = at(px, RW / 2, y) & 0xFFFFFF;
    EXPECT_TRUE(p == 0x0000FF || p == 0x00FF00 || p == 0xFF0000)
        << std::hex << p << " row " << std::dec << y;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 3u);
  for (int y : {61, 99})
    EXPECT_EQ(count_non_background(px.data(), RW, RH, at(px, 0, 0), 0, y, RW, y + 1), 0)
        << "something drawn between the planes at row " << y;
}

// Bounding box of what differs from the background: x0, y0, x1, y1 (inclusive).
std::array<int, 4> drawn_box(const std::vector<uint32_t> &px)
{
  std::array<int, 4> b = {RW, RH, -1, -1};
  uint32_t bg = px[0];
  for (int y = 0; y < RH; y++)
    for (int x = 0; x < RW; x++)
      if (count_non_background(px.data(), RW, RH, bg, x, y, x + 1, y + 1) > 0)
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
  return b;
}

// The whole-grid lines of a 61 x 31 grid outline the surface drawn over it.
TEST_F(GeneratedScene, WholeGridLinesOutlineTheSurface)
{
  anim.perspective = 0;
  anim.lights_on = 0;
  Object *o = load_grid(&objs[1], 61, 31, 1, [](int, int, int) { return 0.0f; });
  o->changed = 1;
  auto surface = drawn_box(render());
  o->grid_on = 1;
  o->grid_inc[0] = o->grid_inc[1] = 5;
  o->surface.material.opacity = 0; // the grid alone
  o->changed = 1;
  auto lines = drawn_box(render());
  ASSERT_GE(surface[2], 0);
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(lines[k], surface[k], 1) << "side " << k;
}

// Pixels of the 8-connected pieces of what differs from the background.
int connected_pieces(const std::vector<uint32_t> &px)
{
  std::vector<char> on(px.size()), seen(px.size(), 0);
  for (int y = 0; y < RH; y++)
    for (int x = 0; x < RW; x++)
      on[size_t(y) * RW + size_t(x)] =
          count_non_background(px.data(), RW, RH, px[0], x, y, x + 1, y + 1) > 0;
  int pieces = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < RH; y0++)
    for (int x0 = 0; x0 < RW; x0++) {
      if (!on[size_t(y0) * RW + size_t(x0)] || seen[size_t(y0) * RW + size_t(x0)])
        continue;
      pieces++;
      stack.assign(1, {x0, y0});
      seen[size_t(y0) * RW + size_t(x0)] = 1;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            int u = x + dx, v = y + dy;
            size_t i = size_t(v) * RW + size_t(u);
            if (u >= 0 && v >= 0 && u < RW && v < RH && on[i] && !seen[i]) {
              seen[i] = 1;
              stack.push_back({u, v});
            }
          }
      }
    }
  return pieces;
}

// Three levels over a hill are three rings, each drawn in one piece: no gaps at the joints.
TEST_F(GeneratedScene, ContourLinesHaveNoGaps)
{
  anim.perspective = 0;
  Object *o = load_grid(
      &objs[1], 40, 40, 1,
      [](int i, int j, int) {
        float x = float(i - 19.5f) / 19.5f, y = float(j - 19.5f) / 19.5f;
        return std::max(0.0f, 1.0f - std::sqrt(x * x + y * y));
      },
      DTYPE_CONTOURS);
  o->contlin.contours.count = 3;
  o->changed = 1;
  gra_set_lwidth(1);
  auto px = render();
  EXPECT_EQ(connected_pieces(px), 3);
}

TEST_F(GeneratedScene, ContourLines)
{
  Object *o = load_grid(&objs[1], 24, 24, 1, hills, DTYPE_CONTOURS);
  o->contlin.contours.count = 8;
  o->frame_rot[0][0] = -30;
  o->changed = 1;
  auto px = render();
  EXPECT_GT(o->lines.count, 100);
  EXPECT_GT(count_non_background(px.data(), RW, RH, at(px, 0, 0)), 300);
  EXPECT_TRUE(compare_drawing_with_baseline("geometry_contour_lines", px.data(), RW, RH));
}

} // namespace
