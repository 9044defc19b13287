// Splitting polygons into triangles: concave outlines keep their area and winding, runs and
// indices are followed, degenerate input ends, bad arrays are refused.
#include "gfx/gfx_polygon.h"
#include "scenes.h"
#include "support/image_compare.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Signed area of each triangle's projection along `axis` (0 x, 1 y, 2 z), summed.
double area(const std::vector<float> &pos, const std::vector<uint32_t> &tri, int axis,
            int *negative)
{
  int a = (axis + 1) % 3, b = (axis + 2) % 3;
  double sum = 0;
  *negative = 0;
  for (size_t t = 0; t + 2 < tri.size(); t += 3) {
    const float *p = &pos[3 * tri[t]], *q = &pos[3 * tri[t + 1]], *r = &pos[3 * tri[t + 2]];
    double s = 0.5 * ((q[a] - p[a]) * (r[b] - p[b]) - (q[b] - p[b]) * (r[a] - p[a]));
    *negative += s < -1e-9;
    sum += s;
  }
  return sum;
}

TEST(GfxTriangulate, ConcaveAndConvexPolygonsKeepAreaAndWinding)
{
  const struct {
    const char *what;
    std::vector<float> pos;
    int axis;
    double area;
  } cases[] = {
      {"square", {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}, 2, 4},
      {"L shape", {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0}, 2, 3},
      {"U shape, notch first",
       {1, 1, 0, 2, 1, 0, 2, 0, 0, 3, 0, 0, 3, 3, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0},
       2,
       8},
      {"clockwise in the y-z plane", {0, 0, 0, 0, 0, 2, 0, 1, 2, 0, 1, 1, 0, 2, 1, 0, 2, 0}, 0, -3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GfxArrays a;
    a.vertex_count = int(c.pos.size() / 3);
    a.positions = c.pos.data();
    std::vector<uint32_t> tri;
    ASSERT_TRUE(gfx_triangulate_polygons(a, &tri));
    EXPECT_EQ(tri.size(), size_t(3 * (a.vertex_count - 2)));
    int negative = 0;
    EXPECT_NEAR(area(c.pos, tri, c.axis, &negative), c.area, 1e-6);
    if (c.area > 0)
      EXPECT_EQ(negative, 0); // every triangle turns the way the polygon does
    else
      EXPECT_EQ(negative, a.vertex_count - 2);
  }
}

TEST(GfxTriangulate, RunsIndicesDegenerateAndBadInput)
{
  // Two polygons through an index list: a triangle and a square, sharing vertices.
  const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const uint32_t idx[] = {0, 1, 2, 0, 1, 2, 3};
  const int runs[] = {3, 4};
  GfxArrays a;
  a.vertex_count = 4;
  a.positions = pos.data();
  a.index_count = 7;
  a.indices = idx;
  a.run_count = 2;
  a.run_lengths = runs;
  std::vector<uint32_t> tri;
  ASSERT_TRUE(gfx_triangulate_polygons(a, &tri));
  ASSERT_EQ(tri.size(), 9u);
  EXPECT_EQ((std::vector<uint32_t>(tri.begin(), tri.begin() + 3)),
            (std::vector<uint32_t>{0, 1, 2}));
  // Five points on one line: no ear exists, still three triangles and an end.
  const std::vector<float> line = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  GfxArrays flat;
  flat.vertex_count = 5;
  flat.positions = line.data();
  tri.clear();
  ASSERT_TRUE(gfx_triangulate_polygons(flat, &tri));
  EXPECT_EQ(tri.size(), 9u);
  // Bad arrays append nothing.
  const uint32_t bad_idx[] = {0, 1, 9};
  const int long_run[] = {8};
  GfxArrays out_of_range = a, too_long = a;
  out_of_range.index_count = 3;
  out_of_range.indices = bad_idx;
  out_of_range.run_count = 0;
  too_long.run_count = 1;
  too_long.run_lengths = long_run;
  for (const GfxArrays *bad : {&out_of_range, &too_long}) {
    tri.assign(2, 7);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gfx_triangulate_polygons(*bad, &tri));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gfx_triangulate_polygons"),
              std::string::npos);
    EXPECT_EQ(tri.size(), 2u);
  }
}

TEST(GfxTriangulate, ConcaveOutlineDrawsWithItsNotchEmpty)
{
  ASSERT_TRUE(gfx_open_offscreen(60, 60));
  Gfx *g = gfx_current();
  g->set_viewport(0, 0, 60, 60);
  g->ortho(0, 60, 0, 60, -1, 1);
  g->clear(0, 0, 0, 1, true);
  // A U: the notch 20..40 x 20..50 must stay empty; a fan from the first corner would fill it.
  const std::vector<float> pos = {20, 50, 0, 20, 20, 0, 40, 20, 0, 40, 50, 0,
                                  50, 50, 0, 50, 10, 0, 10, 10, 0, 10, 50, 0};
  GfxArrays a;
  a.vertex_count = 8;
  a.positions = pos.data();
  std::vector<uint32_t> tri;
  ASSERT_TRUE(gfx_triangulate_polygons(a, &tri));
  a.index_count = int(tri.size());
  a.indices = tri.data();
  g->set_color(1, 1, 1);
  g->draw_arrays(GfxPrim::triangles, a);
  std::vector<uint32_t> px(60 * 60);
  ASSERT_TRUE(g->read_pixels(0, 0, 60, 60, px.data()));
  EXPECT_EQ(count_non_background(px.data(), 60, 60, rgb(0, 0, 0), 21, 21, 39, 49), 0);
  EXPECT_EQ(count_non_background(px.data(), 60, 60, rgb(255, 255, 255), 11, 11, 19, 49), 0);
  EXPECT_EQ(count_non_background(px.data(), 60, 60, rgb(255, 255, 255), 11, 11, 49, 19), 0);
  gfx_close();
}

} // namespace
