// Key-frame tracks in the render pass off-screen: the transformation hierarchy (turning
// object 0 turns the whole scene), a looping parent chain that still draws, and the axes.
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include <cmath>

namespace {

// A flat square of half size h around the origin in the colour rgb (unlit).
void square(Object *o, float h, float r, float g, float b)
{
  Material &m = o->polys.materials[0];
  m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
  int a = add_vertex(o, -h, -h, 0), c = add_vertex(o, h, -h, 0), d = add_vertex(o, h, h, 0),
      e = add_vertex(o, -h, h, 0);
  add_facet(o, {a, c, d, e});
}

// Window pixel of the point (x, y, 0) seen by the first frame's camera: from (0, 0, 7),
// 30 degrees of view over the picture's height.
int px_x(float x)
{
  return int(std::lround(RW / 2.0 + x * (RH / 2.0) / (7 * std::tan(M_PI / 12))));
}
int px_y(float y)
{
  return int(std::lround(RH / 2.0 + y * (RH / 2.0) / (7 * std::tan(M_PI / 12))));
}

using AnimScene = OffscreenScene;

TEST_F(AnimScene, TurningObjectZeroTurnsTheWholeHierarchy)
{
  anim.lights_on = 0;
  Object *red = fresh_object(1), *green = fresh_object(2);
  square(red, 0.3f, 1, 0, 0);
  square(green, 0.3f, 0, 1, 0);
  red->frame_trans[0][0] = 1.5f;
  red->frame_rot[2][0] = 90; // the child's frame is turned with it...
  green->parent = 1;
  green->frame_trans[1][0] = 1.0f; // ...so "up" in it points along -x
  const struct {
    const char *what;
    float root_rot_z;
    float red_at[2], green_at[2];
  } cases[] = {
      {"root still", 0, {1.5f, 0}, {0.5f, 0}},
      {"root turned 90 degrees", 90, {0, 1.5f}, {0, 0.5f}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    objs[0].frame_rot[2][0] = c.root_rot_z;
    auto px = render();
    uint32_t r = at(px, px_x(c.red_at[0]), px_y(c.red_at[1]));
    uint32_t g = at(px, px_x(c.green_at[0]), px_y(c.green_at[1]));
    EXPECT_EQ(r & 0xFFFFFF, 0x0000FFu) << std::hex << r;
    EXPECT_EQ(g & 0xFFFFFF, 0x00FF00u) << std::hex << g;
    EXPECT_EQ(at(px, px_x(1.5f), px_y(1)) & 0xFFFFFF, 0u); // where the child would be unturned
    if (c.root_rot_z != 0) {
      EXPECT_TRUE(compare_with_baseline("anim_hierarchy_turned", px.data(), RW, RH));
    }
  }
}

TEST_F(AnimScene, LoopingParentChainStillDrawsEveryObjectOnce)
{
  anim.lights_on = 0;
  Object *a = fresh_object(2), *b = fresh_object(3);
  square(a, 0.2f, 1, 0, 0);
  square(b, 0.2f, 0, 0, 1);
  a->parent = 3; // a loop the parent command refuses, made here by hand
  b->parent = 2;
  a->frame_trans[0][0] = 1;
  b->frame_trans[0][0] = -1;
  auto px = render();
  // Each applies the other's move once, then its own: both end at the middle.
  EXPECT_NE(at(px, RW / 2, RH / 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(at(px, px_x(1), RH / 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(at(px, px_x(-1), RH / 2) & 0xFFFFFF, 0u);
}

TEST_F(AnimScene, AxesMatchBaseline)
{
  anim.lights_on = 0;
  Object *o = fresh_object(1);
  o->graph_on = 1;
  o->frame_rot[0][0] = 20;
  o->frame_rot[1][0] = -30;
  testing::internal::CaptureStderr();
  auto px = render();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the bold font or its stand-in found
  EXPECT_GT(count_non_background(px.data(), RW, RH, 0xFF000000u), 300);
  EXPECT_TRUE(compare_drawing_with_baseline("anim_axes", px.data(), RW, RH));
  o->graph_on = 0;
  EXPECT_EQ(count_non_background(render().data(), RW, RH, 0xFF000000u), 0);
}

} // namespace
