// Displacement of polygon-file vertices by data, through gen_poly, and the displace command.
#include "geometry_fixture.h"
#include "zel/zel_test_util.h"

#include "core/mem.h"

#include <cmath>
#include <cstring>

namespace {

// A square of two triangles in the xy plane whose data box is 10 by 5 by 0 (so normalised x
// runs -1..1 and y -0.5..0.5), with components over 0..10: component c at vertex i holds the
// real value REALS[c][i].
const float REALS[4][4] = {{0, 0, 0, 0}, {0, 10, 5, 2.5f}, {10, 0, 5, 5}, {0, 0, 10, 10}};

Object *square(int ncomp = 3)
{
  default_scene();
  Object *o = &objs[1];
  o->data.is_pfile = 1;
  const float pts[4][2] = {{-1, -0.5f}, {1, -0.5f}, {1, 0.5f}, {-1, 0.5f}};
  for (const auto &p : pts) {
    add_vertex(o, &o->polys, Vertex{p[0], p[1], 0, 0, 0, nullptr, 0});
    add_normal(o, &o->polys, Vector{0, 0, 0});
  }
  const int a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
  add_facet(o, &o->polys, a, a, 3, 0, 0, nullptr);
  add_facet(o, &o->polys, b, b, 3, 0, 0, nullptr);
  DataSet &d = o->data;
  d.nx = d.node_count = 4, d.ny = d.nz = 1;
  d.ncomp = ncomp;
  d.x_min = 0, d.x_max = 10, d.y_min = 0, d.y_max = 5, d.z_min = d.z_max = 0;
  for (float **c : {&d.coord_x, &d.coord_y, &d.coord_z})
    *c = static_cast<float *>(mem_calloc(4, sizeof(float)));
  for (int i = 0; i < 4; i++)
    d.coord_x[i] = pts[i][0], d.coord_y[i] = pts[i][1];
  for (int c = 1; c <= ncomp; c++) {
    d.comp_data[c] = static_cast<float *>(mem_calloc(8, sizeof(float)));
    d.comp_min[c] = 0, d.comp_max[c] = 10;
    for (int i = 0; i < 4; i++)
      d.comp_data[c][i] = REALS[c][i] / 10;
  }
  o->step_count = 1;
  o->dchannel = 1;
  o->cur_data = d;
  return o;
}

struct Moved {
  float x[4], y[4], z[4];
};

Moved displaced(Object *o)
{
  displace_vertices(o, o->polys.vertex_count, o->polys.vertices);
  Moved m{};
  for (int i = 0; i < 4; i++)
    m.x[i] = o->vertices[i].x, m.y[i] = o->vertices[i].y, m.z[i] = o->vertices[i].z;
  return m;
}

TEST(GeometryDisplace, Table)
{
  const float X0[4] = {-1, 1, 1, -1}, Y0[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  const struct {
    const char *name;
    int axis, relative;
    float factor;
    Moved want;
  } cases[] = {
      // relative along x, channel 0..10: the value 10 moves by exactly the factor
      {"x relative", 1, 1, 0.5f, {{-1, 1.5f, 1.25f, -0.875f}, {-0.5f, -0.5f, 0.5f, 0.5f}, {}}},
      // absolute: value * 2 * factor / 10, the box's largest extent
      {"y absolute", 2, 0, 1, {{-1, 1, 1, -1}, {-0.5f, 1.5f, 1.5f, 1.0f}, {}}},
      {"negative factor",
       3,
       1,
       -1,
       {{-1, 1, 1, -1}, {-0.5f, -0.5f, 0.5f, 0.5f}, {0, -1, -0.5f, -0.25f}}},
      {"vector", 0, 1, 1, {{-1, 2, 1.5f, -0.75f}, {0.5f, -0.5f, 1, 1}, {0, 0, 1, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = square();
    o->displace_axis = c.axis, o->displace_relative = c.relative, o->displace_factor = c.factor;
    Moved m = displaced(o);
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(m.x[i], c.want.x[i]) << i;
      EXPECT_FLOAT_EQ(m.y[i], c.want.y[i]) << i;
      EXPECT_FLOAT_EQ(m.z[i], c.want.z[i]) << i;
    }
    EXPECT_EQ(o->vertices_displaced, 1);
    // Displacing again starts from the original positions; factor 0 restores them.
    Moved again = displaced(o);
    EXPECT_EQ(std::memcmp(&again, &m, sizeof m), 0);
    o->displace_factor = 0;
    Moved back = displaced(o);
    for (int i = 0; i < 4; i++)
      EXPECT_TRUE(back.x[i] == X0[i] && back.y[i] == Y0[i] && back.z[i] == 0) << i;
    EXPECT_EQ(o->vertices_displaced, 0);
  }
}

TEST(GeometryDisplace, StopCasesAndDegenerateScales)
{
  // Vector displacement of two components, an axis without a displacement channel, and data
  // without coordinate arrays: nothing moves.
  for (int variant = 0; variant < 3; variant++) {
    SCOPED_TRACE(variant);
    Object *o = square(variant == 0 ? 2 : 3);
    o->displace_factor = 1;
    o->displace_axis = variant == 0 ? 0 : 1;
    if (variant == 1)
      o->dchannel = -1;
    if (variant == 2)
      o->cur_data.coord_x = nullptr;
    Moved m = displaced(o);
    EXPECT_EQ(m.x[1], 1.0f);
    EXPECT_EQ(m.y[1], -0.5f);
    EXPECT_EQ(o->vertices_displaced, 0);
  }
  // A constant channel (range 0) and a flat box (extent 0) still give finite positions.
  Object *o = square();
  o->cur_data.comp_min[1] = o->cur_data.comp_max[1] = 4;
  o->displace_axis = 1, o->displace_relative = 1, o->displace_factor = 2;
  EXPECT_FLOAT_EQ(displaced(o).x[0], -1 + 2); // factor * 4 / 4
  o->displace_relative = 0;
  o->cur_data.x_max = o->cur_data.y_max = 0;
  Moved flat = displaced(o);
  EXPECT_FLOAT_EQ(flat.x[0], -1 + 4 * 2 * 2); // value 4 * 2 * factor / 1
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(std::isfinite(flat.x[i]));
}

TEST(GeometryDisplace, GenPolyDisplacesOneStepAndTheShownStep)
{
  Object *o = square();
  int (*saved)(Object *) = gen_displace_vertices;
  gen_displace_vertices = displace_object;
  o->displace_axis = 3, o->displace_relative = 1, o->displace_factor = 1;
  ASSERT_EQ(gen_poly(o), 1);
  EXPECT_FLOAT_EQ(o->vertices[1].z, 1.0f); // component 1 is 10 there
  // Tilted by the displacement, the first facet's normal is no longer +z.
  EXPECT_LT(o->polys.facets[0].normal[2], 0.99f);
  // The second time step (all 10) lifts every vertex by the factor.
  static float step2[4] = {1, 1, 1, 1};
  o->cur_data.comp_data[1] = step2;
  gen_poly(o);
  for (int i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ(o->vertices[i].z, 1.0f);
  EXPECT_NEAR(o->polys.facets[0].normal[2], 1.0f, 1e-6);
  o->cur_data.comp_data[1] = o->data.comp_data[1];
  o->displace_factor = 0;
  gen_poly(o);
  EXPECT_EQ(o->vertices[1].z, 0.0f);
  gen_displace_vertices = saved;
}

TEST(GeometryDisplace, Command)
{
  zel_test_open();
  fun_cmd_displace(0, nullptr);
  Object *o = square();
  anim.cur_objects[0] = 1, anim.cur_objects[1] = -1;
  o->changed = 0;
  ASSERT_EQ(zel_test_run("displace -y -r 0.25").rc, 1);
  EXPECT_EQ(o->displace_axis, 2);
  EXPECT_EQ(o->displace_relative, 1);
  EXPECT_EQ(o->displace_factor, 0.25f);
  EXPECT_EQ(o->changed, 1);
  ASSERT_EQ(zel_test_run("displace 3").rc, 1);
  EXPECT_EQ(o->displace_axis, 0);
  EXPECT_EQ(o->displace_relative, 0);
  for (const char *bad : {"displace nan", "displace inf", "displace 1e39"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(zel_test_run(bad).rc, 1);
    EXPECT_EQ(o->displace_factor, 3.0f);
  }
}

} // namespace
