// Vectors and particles through the off-screen render pass: arrows regenerate into the lines,
// particles advance once per request while frames are drawn, trace segments accumulate across
// regenerations, and balls and segments reach the pixels.
#include "render/render_fixture.h"

#include "geometry/vector_fixture.h"
#include "support/image_compare.h"

namespace {

class ParticleScene : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    gra_generators.gen_vect = gen_vect;
    gra_generators.draw_particles = draw_particles;
  }
  void TearDown() override
  {
    gra_generators.gen_vect = nullptr;
    gra_generators.draw_particles = nullptr;
    OffscreenScene::TearDown();
  }
  // A 9 x 9 x 9 flow along x with a little y, shown as particles in the given mode.
  Object *flow(int mode)
  {
    Object *o = vector_object(9, 9, 9, 3, [](float, float y, float, int) {
      return Vec3{1, 0.1f * (y - 4), 0};
    });
    o->display_on = 1;
    o->changed = 1;
    o->particles.mode = mode;
    set_particles(o, {{1, 2, 4}, {1, 4, 4}, {1, 6, 4}, {20, 4, 4}});
    return o;
  }
  static long lit(const std::vector<uint32_t> &px)
  {
    long n = 0;
    for (uint32_t p : px)
      n += (p & 0xffffff) != 0;
    return n;
  }
};

TEST_F(ParticleScene, TraceGrowsOncePerRequest)
{
  Object *o = flow(1);
  auto px = render();
  EXPECT_EQ(o->lines.count, 0); // no request yet
  EXPECT_EQ(lit(px), 0);
  o->particles.integrate = 1;
  px = render();
  EXPECT_EQ(o->lines.count, 6); // one segment per particle inside the box
  EXPECT_GT(lit(px), 20);
  render(); // a redraw adds nothing
  EXPECT_EQ(o->lines.count, 6);
  o->particles.integrate = 1;
  o->changed = 1; // regeneration keeps the trace of particle objects in trace mode
  render();
  EXPECT_EQ(o->lines.count, 12);
  EXPECT_NEAR(o->particles.x[0], 3.0f, 1e-4f);
  EXPECT_EQ(o->particles.x[3], 20.0f);
}

TEST_F(ParticleScene, LinesAndBallsDrawWithoutKeepingLines)
{
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode == 2 ? "line" : "ball");
    Object *o = flow(mode);
    o->balls.radius_scale = 0.3f;
    o->particles.integrate = 1;
    auto px = render();
    EXPECT_EQ(o->lines.count, 0);
    EXPECT_GT(lit(px), mode == 2 ? 20 : 60);
    // Balls stay where they are on a redraw; the last segments too.
    EXPECT_EQ(lit(render()), lit(px));
  }
}

TEST_F(ParticleScene, ArrowsRegenerateIntoTheLines)
{
  Object *o = flow(1);
  o->dtype = DTYPE_VECTORS;
  o->vectors.floor = -1;
  auto px = render();
  EXPECT_EQ(o->lines.count, 2 * 9 * 9 * 9);
  EXPECT_GT(lit(px), 500);
}

// Particles on circles about the middle of a rotating 2-D field, traced over six requests of
// a sixth of a period each: arcs of growing radius, coloured by speed (component 0).
TEST_F(ParticleScene, RotationTracesMatchBaseline)
{
  Object *o = vector_object(17, 17, 1, 2, [](float x, float y, float, int) {
    return Vec3{-(y - 8) * 0.25f, (x - 8) * 0.25f, 0};
  });
  o->display_on = 1;
  o->particles.mode = 1;
  o->particles.dt = 2 * 3.14159265f / 0.25f / 6 / 6; // a sixth of a period over 6 requests
  set_particles(o, {{10, 8, 0}, {12, 8, 0}, {14, 8, 0}, {16, 8, 0}, {8, 4, 0}});
  for (int r = 0; r < 6; r++) {
    o->particles.integrate = 1;
    render();
  }
  EXPECT_EQ(o->lines.count, 2 * 5 * 6);
  auto px = render();
  EXPECT_TRUE(compare_drawing_with_baseline("render_particle_traces", px.data(), RW, RH));
}

// Arrows with heads on a 9 x 9 rotation: tangential arrows, longer outwards in colour only
// (every arrow is 0.1 long), none at the still middle.
TEST_F(ParticleScene, ArrowsWithHeadsMatchBaseline)
{
  Object *o = vector_object(9, 9, 1, 2, [](float x, float y, float, int) {
    return Vec3{-(y - 4), x - 4, 0};
  });
  o->display_on = 1;
  o->dtype = DTYPE_VECTORS;
  o->vectors.arrow_heads = 1;
  o->vectors.length_scale = 2;
  auto px = render();
  EXPECT_EQ(o->lines.count, 5 * (9 * 9 - 1));
  EXPECT_TRUE(compare_drawing_with_baseline("render_vector_arrows", px.data(), RW, RH));
}

} // namespace
