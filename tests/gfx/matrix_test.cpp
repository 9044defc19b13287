// Matrices and the viewing stack: transforms of known points, viewing, projection, inverse.
#include "gfx/gfx.h"
#include "gfx/gfx_matrix.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

void expect_point(const GfxMatrix &m, const float in[3], const float want[3])
{
  // The point gets w=1, and each component is divided by out[3] so projective matrices can be
  // checked the same way.
  float p[4] = {in[0], in[1], in[2], 1}, out[4];
  gfx_matrix_apply(m, p, out);
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(out[i] / out[3], want[i], 1e-5) << "component " << i;
}

TEST(GfxMatrix, ElementaryTransformsMoveKnownPoints)
{
  // Polarview at rest places the origin 7 units down the -z axis; with incidence 90, the point one
  // unit up along y ends one unit farther away, at -8.
  const struct {
    const char *what;
    GfxMatrix m;
    float in[3], out[3];
  } cases[] = {
      {"translate", gfx_matrix_translate(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
      {"scale", gfx_matrix_scale(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
      {"rotate z: x to y", gfx_matrix_rotate(90, 'z'), {1, 0, 0}, {0, 1, 0}},
      {"rotate x: y to z", gfx_matrix_rotate(90, 'x'), {0, 1, 0}, {0, 0, 1}},
      {"rotate y: z to x", gfx_matrix_rotate(90, 'y'), {0, 0, 1}, {1, 0, 0}},
      {"unknown axis", gfx_matrix_rotate(90, 'q'), {1, 2, 3}, {1, 2, 3}},
      {"polarview at rest", gfx_matrix_polarview(7, 0, 0, 0), {0, 0, 0}, {0, 0, -7}},
      {"polarview incidence", gfx_matrix_polarview(7, 0, 90, 0), {0, 1, 0}, {0, 0, -8}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    expect_point(c.m, c.in, c.out);
  }
}

TEST(GfxMatrix, LookatPutsTheTargetOnTheLineOfSight)
{
  const struct {
    const char *what;
    float from[3], to[3], twist, in[3], out[3];
  } cases[] = {
      {"default camera", {0, 0, 7}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, -7}},
      {"from the side, up stays up", {5, 0, 0}, {0, 0, 0}, 0, {5, 1, 0}, {0, 1, 0}},
      {"from the side, target", {5, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, -5}},
      {"straight down", {0, 7, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, -7}},
      {"straight up", {0, -3, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, -3}},
      {"twist turns about the line of sight", {0, 0, 7}, {0, 0, 0}, 90, {0, 1, 0}, {1, 0, -7}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GfxMatrix m = gfx_matrix_lookat(c.from, c.to, c.twist);
    // Looking straight up or down puts the sight line along y; every element must stay finite
    // there rather than turn into NaN.
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        ASSERT_TRUE(std::isfinite(m.m[i][j]));
    expect_point(m, c.in, c.out);
  }
}

TEST(GfxMatrix, ProjectionsMapNearAndFarToTheDepthRange)
{
  // Field of view 30, aspect 1.25, near 1 and far 20; the near plane must map to depth -1 and the
  // far plane to +1.
  GfxMatrix p = gfx_matrix_perspective(30, 1.25f, 1, 20);
  const float near_pt[3] = {0, 0, -1}, far_pt[3] = {0, 0, -20};
  const float near_ndc[3] = {0, 0, -1}, far_ndc[3] = {0, 0, 1};
  expect_point(p, near_pt, near_ndc);
  expect_point(p, far_pt, far_ndc);
  // The top of the field of view at distance d is d*tan(15 degrees).
  const float top[3] = {0, float(10 * std::tan(15 * M_PI / 180)), -10};
  float pt[4] = {top[0], top[1], top[2], 1}, out[4];
  gfx_matrix_apply(p, pt, out);
  // A point on the top edge of the field of view lands on y=1 after the divide by w.
  EXPECT_NEAR(out[1] / out[3], 1, 1e-5);
  GfxMatrix o = gfx_matrix_ortho(-2.5f, 2.5f, -2, 2, -1000, 1000);
  const float corner[3] = {2.5f, -2, 0}, corner_ndc[3] = {1, -1, 0};
  // The box corner maps to the corner (1,-1); z=0 is midway between -1000 and 1000, so its depth
  // is 0.
  expect_point(o, corner, corner_ndc);
}

TEST(GfxMatrix, InverseUndoesAComposedMatrixAndRefusesASingularOne)
{
  GfxMatrix m = gfx_matrix_mul(gfx_matrix_rotate(33, 'x'), gfx_matrix_scale(2, 0.5f, 3));
  m = gfx_matrix_mul(m, gfx_matrix_translate(1, -2, 5));
  // Composing in a perspective makes the inverse undo a non-affine matrix, not just rotation,
  // scale and translation.
  m = gfx_matrix_mul(m, gfx_matrix_perspective(40, 1, 1, 30));
  GfxMatrix inv;
  ASSERT_TRUE(gfx_matrix_invert(m, &inv));
  GfxMatrix id = gfx_matrix_mul(m, inv);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      EXPECT_NEAR(id.m[i][j], i == j, 1e-5) << i << "," << j;
  // A zero y scale makes the matrix singular; untouched is pre-filled with a translation so the
  // test can see that a refused inversion writes nothing.
  GfxMatrix flat = gfx_matrix_scale(1, 0, 1), untouched = gfx_matrix_translate(9, 9, 9);
  EXPECT_FALSE(gfx_matrix_invert(flat, &untouched));
  EXPECT_EQ(untouched.m[3][0], 9);
}

TEST(GfxMatrix, StackCallsComposeLikeTheGraphicsLibrary)
{
  gfx_open_none();
  Gfx *g = gfx_current();
  g->load_matrix(gfx_matrix_identity().m);
  // The call made last applies to the object first: rotate, then translate.
  g->translate(1, 0, 0);
  // (1,0,0) is first rotated to (0,1,0), then moved by the earlier translate to (1,1,0).
  g->rotate(90, 'z');
  float m[4][4];
  g->get_matrix(m);
  const float in[3] = {1, 0, 0}, want[3] = {1, 1, 0};
  expect_point(gfx_matrix_from(m), in, want);
  // Push keeps a copy, pop brings the old one back.
  g->push_matrix();
  g->scale(5, 5, 5);
  ASSERT_TRUE(g->pop_matrix());
  float back[4][4];
  g->get_matrix(back);
  // The matrix after the pop is byte-for-byte the one saved before the scale.
  EXPECT_EQ(0, std::memcmp(m, back, sizeof m));
  // The stack refuses to grow past its limit and says so.
  GfxMatrixStack stack;
  // Pushing starts from 1, and the stack ends at depth MAX_DEPTH below, so a fresh stack already
  // counts one matrix.
  for (int i = 1; i < GfxMatrixStack::MAX_DEPTH; i++)
    ASSERT_TRUE(stack.push());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stack.push());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("matrix stack full"), std::string::npos);
  EXPECT_EQ(stack.depth(), GfxMatrixStack::MAX_DEPTH);
}

TEST(GfxMatrix, BadProjectionsAreRefusedAndTheOldOneKept)
{
  gfx_open_none();
  Gfx *g = gfx_current();
  g->perspective(30, 1, 1, 10);
  float before[4][4], after[4][4];
  g->get_projection(before);
  const struct {
    const char *what;
    void (*call)(Gfx *);
  } cases[] = {
      {"zero field of view", [](Gfx *x) { x->perspective(0, 1, 1, 10); }},
      {"near behind the eye", [](Gfx *x) { x->perspective(30, 1, -1, 10); }},
      {"far before near", [](Gfx *x) { x->perspective(30, 1, 5, 2); }},
      {"flat ortho box", [](Gfx *x) { x->ortho(1, 1, -1, 1, -1, 1); }},
      {"frustum with NaN", [](Gfx *x) { x->frustum(NAN, 1, -1, 1, 1, 10); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    c.call(g);
    // Each refusal writes a message naming a gfx_ routine.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gfx_"), std::string::npos);
    g->get_projection(after);
    // The projection is unchanged, byte for byte, after each refused call.
    EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
  }
}

} // namespace
