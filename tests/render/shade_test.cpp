// The smoothshade and balls commands and the preparation of atoms for drawing: crease angles
// recomputing normals, the global shading model on real pixels, ball settings and their
// listing, and atom sizes and colours taken from their channels.
#include "geometry/geometry.h"
#include "render/render_fixture.h"
#include "zel/zel_test_util.h"

#include "core/mem.h"

#include <cmath>

namespace {

void register_commands()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  zel_test_open();
  fun_cmd_smoothshade(0, nullptr);
  fun_cmd_balls(0, nullptr);
}

// Two triangles of a polygon file sharing the edge from the origin to (1, 0, 0) through the
// same vertices, each corner with a normal of its own; the second is folded up by 30 degrees.
Object *fold(int index)
{
  Object *o = fresh_object(index);
  float c = std::cos(float(M_PI) / 6), s = std::sin(float(M_PI) / 6);
  for (auto p : {Vector{0, 0, 0}, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, -c, s}})
    add_vertex(o, p.x, p.y, p.z);
  for (int k = 0; k < 6; k++)
    add_normal(o, 0, 0, 1);
  const int va[3] = {0, 1, 2}, na[3] = {0, 1, 2}, vb[3] = {1, 0, 3}, nb[3] = {3, 4, 5};
  add_facet(o, &o->polys, va, na, 3, 0, 0, nullptr);
  add_facet(o, &o->polys, vb, nb, 3, 0, 0, nullptr);
  return o;
}

TEST(ShadeCommands, SmoothshadeStoresTheAngleAndRecomputesNormals)
{
  register_commands();
  default_scene();
  Object *a = fold(1), *b = fold(2);
  b->smooth_shade = 0; // left alone
  anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
  a->changed = b->changed = 0;
  const float mean_z = std::cos(float(M_PI) / 12);
  const struct {
    const char *command;
    int rc;
    float angle, z;
  } steps[] = {
      {"smoothshade -a 90", 1, 90, mean_z}, // the 30-degree fold is averaged
      {"smoothshade -a 20", 1, 20, 1},      // and kept apart below it
      {"smoothshade -a 95", -1, 20, 1},     // out of range: nothing changes
      {"smoothshade -a nan", -1, 20, 1},    {"smoothshade -o 1 -a 40", 1, 40, mean_z},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.command);
    ZelRun r = zel_test_run(s.command);
    EXPECT_EQ(r.rc == 1, s.rc == 1) << r.text;
    EXPECT_EQ(a->smooth_angle, s.angle);
    Polygons &p = a->polys;
    EXPECT_NEAR(p.normals[p.index[p.facets[0].normal_list]].z, s.z, 1e-5);
    EXPECT_EQ(b->smooth_angle, 40.0f);
    EXPECT_EQ(b->changed, 0);
  }
  EXPECT_EQ(a->changed, 1);
}

TEST(ShadeCommands, BallsSettingsAndListing)
{
  register_commands();
  default_scene();
  default_object(&objs[2], 1);
  anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
  ZelRun r = zel_test_run("balls -r 0.5 -c -1 -q 30\nballs -l");
  EXPECT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(r.out, "\nBALL DISPLAY PARAMETER SETTINGS: \n\nball radius scale factor: 0.5\n\n"
                   "cylinder radius scale factor: -1\n\nball display quality: 30\n\n");
  for (int i : {1, 2}) {
    EXPECT_EQ(objs[i].balls.radius_scale, 0.5f);
    EXPECT_EQ(objs[i].balls.cylinder_scale, -1.0f);
    EXPECT_EQ(objs[i].balls.quality, 30);
  }
  for (const char *bad : {"balls -q 0", "balls -q 31", "balls -c -2", "balls -r nan"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(zel_test_run(bad).rc, 1);
    EXPECT_EQ(objs[1].balls.quality, 30);
    EXPECT_EQ(objs[1].balls.radius_scale, 0.5f);
    EXPECT_EQ(objs[1].balls.cylinder_scale, -1.0f);
  }
}

TEST(ShadeCommands, AtomsTakeSizesAndColoursFromTheirChannels)
{
  default_scene();
  Object *o = fresh_object(1);
  for (int i = 0; i < 3; i++)
    add_vertex(o, float(i), 0, 0);
  DataSet &d = o->data;
  d.nx = d.node_count = 3, d.ny = d.nz = 1, d.ncomp = 2;
  for (int c : {1, 2}) {
    d.comp_data[c] = static_cast<float *>(mem_calloc(3, sizeof(float)));
    for (int i = 0; i < 3; i++)
      d.comp_data[c][i] = c == 1 ? 0.25f * float(i) : 1 - 0.5f * float(i);
  }
  o->step_count = 1;
  o->cur_data = d;
  o->dchannel = 1, o->cchannel = 2;
  ASSERT_EQ(gen_balls(o), 1);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(o->vertices[i].size_value, 0.25f * float(i));
    EXPECT_FLOAT_EQ(o->vertices[i].value, 1 - 0.5f * float(i));
  }
  // A channel that is not set leaves its values; data without components change nothing.
  o->cchannel = -1;
  o->vertices[0].value = 7;
  gen_balls(o);
  EXPECT_EQ(o->vertices[0].value, 7.0f);
  o->cur_data.ncomp = 0;
  o->vertices[1].size_value = 9;
  gen_balls(o);
  EXPECT_EQ(o->vertices[1].size_value, 9.0f);
}

using ShadingModel = OffscreenScene;

// A lit triangle whose vertex normals lean left on one side and right on the other: smooth
// shading grades its colour across, flat shading gives it one colour.
TEST_F(ShadingModel, SmoothshadeSwitchesBetweenGradedAndFlat)
{
  register_commands();
  Object *o = fresh_object();
  const float lean = 0.6f;
  for (auto p : {Vector{-1, -1, 0}, Vector{1, -1, 0}, Vector{0, 1, 0}}) {
    add_vertex(o, p.x, p.y, 0);
    add_normal(o, p.x * lean, 0, 1);
  }
  for (int i = 0; i < 3; i++)
    vector_normalize(&o->normals[i]);
  add_facet(o, {0, 1, 2});
  anim.cur_objects[0] = 2, anim.cur_objects[1] = -1; // no geometry there to recompute
  auto spread = [&](const std::vector<uint32_t> &px) {
    uint32_t l = at(px, RW / 2 - 15, RH / 2), r = at(px, RW / 2 + 15, RH / 2);
    return std::abs(red(l) - red(r)) + std::abs(green(l) - green(r)) + std::abs(blue(l) - blue(r));
  };
  ZelRun on = zel_test_run("smoothshade -s on");
  ASSERT_EQ(on.rc, 1) << on.text;
  auto smooth = render();
  ASSERT_EQ(zel_test_run("smoothshade -s off").rc, 1);
  EXPECT_EQ(gra_state.smooth_shading, 0);
  o->changed = 1;
  auto flat = render();
  zel_test_run("smoothshade -s on");
  EXPECT_GT(spread(smooth), 20);
  EXPECT_EQ(spread(flat), 0);
  EXPECT_NE(at(flat, RW / 2, RH / 2) & 0xFFFFFF, 0u); // the quad is drawn
}

} // namespace
