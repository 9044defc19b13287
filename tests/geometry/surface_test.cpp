// Height surfaces over grid planes: counts, selections, positions, heights, materials and
// normals.
#include "geometry_fixture.h"

namespace {

float ramp_x(int i, int, int)
{
  return float(i) / 4.0f;
}

TEST(GeometrySurface, CellsBecomeTwoTrianglesEach)
{
  const struct {
    int nx, ny, vertices, facets;
  } cases[] = {
      {1, 6, 6, 0},   // no cells
      {2, 2, 4, 2},   // one cell
      {3, 4, 12, 12}, // six cells
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
    Object *o = grid_object(c.nx, c.ny, 1, ramp_x);
    EXPECT_EQ(gen_2D(o, 0), 1);
    EXPECT_EQ(o->polys.vertex_count, c.vertices);
    EXPECT_EQ(o->polys.facet_count, c.facets);
    EXPECT_EQ(o->grid_row_length, c.nx);
  }
}

TEST(GeometrySurface, AxisSelectionsChooseThePoints)
{
  const struct {
    const char *name;
    int sel[3]; // x axis: min, max, increment
    int ni;     // points per row
    float first_x;
  } cases[] = {
      {"min -1: the whole axis", {-1, 0, 7}, 9, -1.0f},       {"1..3", {1, 3, 1}, 3, -0.75f},
      {"max clipped to the last index", {4, 99, 1}, 5, 0.0f}, {"increment 2", {0, 8, 2}, 5, -1.0f},
      {"increment 0 counts as 1", {6, 8, 0}, 3, 0.5f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = grid_object(9, 9, 1, ramp_x);
    std::copy(c.sel, c.sel + 3, o->cur_data.axis_x);
    ASSERT_EQ(gen_2D(o, 0), 1);
    EXPECT_EQ(o->grid_row_length, c.ni);
    EXPECT_EQ(o->polys.vertex_count, c.ni * 9);
    EXPECT_FLOAT_EQ(o->polys.vertices[0].x, c.first_x); // points keep their grid position
  }
}

TEST(GeometrySurface, SelectionsOutsideTheGridDrawNothing)
{
  Object *o = grid_object(4, 4, 3, ramp_x);
  o->cur_data.axis_y[0] = 7, o->cur_data.axis_y[1] = 9;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gen_2D(o, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("y axis selection 7..9"),
            std::string::npos);
  o->cur_data.axis_y[0] = -1;
  o->cur_data.plane_xy[0] = 5, o->cur_data.plane_xy[1] = 6;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gen_2D(o, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("xy plane selection 5..6"),
            std::string::npos);
  o->cur_data.plane_xy[0] = -1; // switched off: quietly nothing
  EXPECT_EQ(gen_2D(o, 0), 0);
  EXPECT_EQ(o->polys.vertex_count, 0);
  EXPECT_EQ(o->polys.facet_count, 0);
}

// A 3 x 3 x 5 grid: the xy planes 1, 3 (increment 2 from 1 to 4) sit at their own height,
// take materials 0 and 1, and are lifted by z-scale times the value.
TEST(GeometrySurface, PlanesOfAThreeDimensionalGrid)
{
  Object *o = grid_object(3, 3, 5, [](int, int, int k) { return float(k) / 10.0f; });
  int sel[3] = {1, 4, 2};
  std::copy(sel, sel + 3, o->cur_data.plane_xy);
  o->surface.z_scale = 2.0f;
  ASSERT_EQ(gen_2D(o, 0), 1);
  ASSERT_EQ(o->polys.facet_count, 16);
  EXPECT_EQ(o->polys.facets[0].material, 0);
  EXPECT_EQ(o->polys.facets[15].material, 1);
  // Each plane is a grid block of its own, in its own material.
  ASSERT_EQ(o->polys.grid_blocks.size(), 2u);
  for (int p = 0; p < 2; p++) {
    const GridBlock &b = o->polys.grid_blocks[size_t(p)];
    EXPECT_EQ(b.first_vertex, 9 * p);
    EXPECT_EQ(b.first_facet, 8 * p);
    EXPECT_EQ(b.facet_count, 8);
    EXPECT_EQ(b.ni, 3);
    EXPECT_EQ(b.nj, 3);
    EXPECT_EQ(b.material, p);
  }
  const float w[2] = {-0.5f, 0.5f}; // planes 1 and 3 of 0..4 spread over -1..1
  const float d[2] = {0.1f, 0.3f};
  for (int p = 0; p < 2; p++)
    EXPECT_FLOAT_EQ(o->polys.vertices[9 * p].z, w[p] + 2.0f * d[p]);
}

TEST(GeometrySurface, PlaneKindsPlaceTheHeightAlongTheirThirdAxis)
{
  const struct {
    int plane, nx, ny, nz;
    int height_axis; // the coordinate that carries z-scale times the value
  } cases[] = {{0, 3, 3, 1, 2}, {1, 3, 1, 3, 1}, {2, 1, 3, 3, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.plane);
    Object *o = grid_object(c.nx, c.ny, c.nz, [](int, int, int) { return 0.5f; });
    ASSERT_EQ(gen_2D(o, c.plane), 1);
    ASSERT_EQ(o->polys.facet_count, 8);
    const Vertex &v = o->polys.vertices[4]; // centre point: in-plane position 0, 0
    float pos[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; a++)
      EXPECT_FLOAT_EQ(pos[a], a == c.height_axis ? 0.5f : 0.0f);
  }
}

TEST(GeometrySurface, LongerSideSpansMinusOneToOne)
{
  Object *o = grid_object(5, 3, 1, ramp_x);
  ASSERT_EQ(gen_2D(o, 0), 1);
  const Vertex *v = o->polys.vertices;
  EXPECT_FLOAT_EQ(v[0].x, -1.0f);
  EXPECT_FLOAT_EQ(v[4].x, 1.0f);
  EXPECT_FLOAT_EQ(v[0].y, -0.6f); // shorter side: 3/5 of the way
  EXPECT_FLOAT_EQ(v[14].y, 0.6f);
}

// Defined coordinates (the loader centres them) against index positions, blended.
TEST(GeometrySurface, CartesianBlendsIndexAndDefinedPositions)
{
  const struct {
    float blend, x_last;
  } cases[] = {{1.0f, 6.0f}, {0.0f, 1.0f}, {0.5f, 3.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.blend);
    Object *o = grid_object(2, 2, 1, ramp_x);
    DataSet &d = o->data;
    for (float **a : {&d.coord_x, &d.coord_y, &d.coord_z})
      *a = static_cast<float *>(mem_calloc(4, sizeof(float)));
    for (int p = 0; p < 4; p++)
      d.coord_x[p] = float(p % 2) * 6.0f, d.coord_y[p] = float(p / 2) * 6.0f;
    o->cur_data = d;
    o->cartesian_blend = c.blend;
    ASSERT_EQ(gen_2D(o, 0), 1);
    EXPECT_FLOAT_EQ(o->polys.vertices[3].x, c.x_last);
    EXPECT_FLOAT_EQ(o->polys.vertices[3].y, c.x_last);
  }
}

// z = 0.5 x over a 5 x 5 grid: every triangle and every vertex normal is the plane's normal.
TEST(GeometrySurface, NormalsOfAnInclinedPlane)
{
  Object *o = grid_object(5, 5, 1, ramp_x); // x from -1 to 1, value 0..1: z = 0.5 x + 0.5
  ASSERT_EQ(gen_2D(o, 0), 1);
  Vector expect{-0.5f, 0, 1};
  vector_normalize(&expect);
  const Polygons &p = o->polys;
  for (int f = 0; f < p.facet_count; f++)
    ASSERT_NEAR(
        vector_dot_prod(Vector{p.facets[f].normal[0], p.facets[f].normal[1], p.facets[f].normal[2]},
                        expect),
        1.0f, 1e-5)
        << "facet " << f;
  for (int v = 0; v < p.normal_count; v++)
    ASSERT_NEAR(vector_dot_prod(p.normals[v], expect), 1.0f, 1e-5) << "vertex " << v;
}

TEST(GeometrySurface, SurfaceGridLinesTakeEveryIncrementAndTheLastLine)
{
  Object *o = grid_object(6, 4, 1, ramp_x);
  o->surface.sgrid.on = 1;
  o->surface.sgrid.x_inc = 2; // columns 0, 2, 4 and the last, 5
  o->surface.sgrid.y_inc = 3; // rows 0 and 3 (the last)
  ASSERT_EQ(gen_2D(o, 0), 1);
  int starts = 0;
  for (int i = 0; i < o->lines.count; i++)
    starts += o->lines.items[i].connect == 0;
  EXPECT_EQ(starts, 4 + 2);
  EXPECT_EQ(o->lines.count, 4 * 4 + 2 * 6);
  EXPECT_EQ(o->lines.items[0].colour, GEN_FOREGROUND);
}

TEST(GeometrySurface, ByteGridsAreReadAsValueOver255)
{
  default_scene();
  Object *o = &objs[1];
  DataSet &d = o->data;
  d.nx = 2, d.ny = 2, d.nz = 1, d.ncomp = 1, d.file_kind = 1;
  d.comp_data[1] = static_cast<float *>(mem_calloc(1, 4));
  auto *bytes = reinterpret_cast<unsigned char *>(d.comp_data[1]);
  bytes[0] = 0, bytes[1] = 51, bytes[2] = 102, bytes[3] = 255;
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1;
  o->cur_data = d;
  o->dchannel = o->cchannel = 1;
  ASSERT_EQ(gen_2D(o, 0), 1);
  EXPECT_FLOAT_EQ(o->polys.vertices[1].size_value, 0.2f);
  EXPECT_FLOAT_EQ(o->polys.vertices[3].value, 1.0f);
}

} // namespace
