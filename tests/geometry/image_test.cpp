// Generated geometry through the render pass off-screen: a shaded surface cut into contour
// bands with its surface grid, and contour lines, compared with baselines.
#include "geometry_fixture.h"
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include <set>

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

TEST_F(GeneratedScene, ContourLines)
{
  Object *o = load_grid(&objs[1], 24, 24, 1, hills, DTYPE_CONTOURS);
  o->contlin.contours.count = 8;
  o->frame_rot[0][0] = -30;
  o->changed = 1;
  auto px = render();
  EXPECT_GT(o->lines.count, 100);
  EXPECT_GT(count_non_background(px.data(), RW, RH, at(px, 0, 0)), 300);
  EXPECT_TRUE(compare_with_baseline("geometry_contour_lines", px.data(), RW, RH));
}

} // namespace
