// Contour bands, contour lines, facet outlines and normal needles.
#include "geometry_fixture.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// A 9 x 7 surface of a bumpy field, ready for bands (levels from the surface record).
Object *bumpy(int count, std::vector<float> levels = {})
{
  Object *o = grid_object(9, 7, 1, [](int i, int j, int) {
    return 0.5f + 0.45f * std::sin(0.9f * float(i)) * std::cos(0.7f * float(j));
  });
  o->surface.contours.count = count;
  o->surface.contours.levels = levels;
  EXPECT_EQ(gen_2D(o, 0), 1);
  object_place_polys2(o, o->vertex_count, o->normal_count);
  return o;
}

TEST(GeometryBands, LevelsAndBandValues)
{
  Object *o = bumpy(4);
  EXPECT_EQ(gen_contour_levels(o), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
  const float levels[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  const struct {
    float m, band;
  } cases[] = {{0.0f, 0.1f}, {0.2f, 0.3f}, {0.5f, 0.5f}, {0.79f, 0.7f}, {0.8f, 0.9f}, {1.0f, 0.9f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.m);
    EXPECT_FLOAT_EQ(gen_band_value(c.m, levels, 4), c.band);
  }
  const float one[1] = {0.6f};
  EXPECT_FLOAT_EQ(gen_band_value(0.1f, one, 1), 0.3f);
  EXPECT_FLOAT_EQ(gen_band_value(0.6f, one, 1), 0.8f);
}

// Bands tile the surface: their areas add up to the surface's, every piece lies inside its
// band, and every band value of four levels shows up.
TEST(GeometryBands, BandsTileTheSurface)
{
  for (int count : {1, 4, 9}) {
    SCOPED_TRACE(count);
    Object *o = bumpy(count);
    ASSERT_EQ(gen_cont_areas(o), 1);
    const Polygons &b = o->polys2;
    EXPECT_GT(b.facet_count, o->polys.facet_count);
    EXPECT_NEAR(total_area(b), total_area(o->polys), 1e-4 * total_area(o->polys));
    std::vector<float> levels = gen_contour_levels(o);
    std::set<float> values;
    for (int f = 0; f < b.facet_count; f++) {
      float v = b.facets[f].value;
      values.insert(v);
      for (int c : corners(b, f)) { // within the band the piece is coloured for
        float lo = 0, hi = 1;
        for (float l : levels)
          (l <= v ? lo : hi) = l <= v ? std::max(lo, l) : std::min(hi, l);
        ASSERT_GE(b.vertices[c].value, lo - 1e-5f) << "facet " << f;
        ASSERT_LE(b.vertices[c].value, hi + 1e-5f) << "facet " << f;
      }
    }
    EXPECT_EQ(int(values.size()), count + 1);
  }
}

// One triangle with corner values 0.1, 0.5, 0.9 and levels 0.3, 0.7: three pieces, two
// crossing points per level, corners reused.
TEST(GeometryBands, OneTriangleCutAtTwoLevels)
{
  default_scene();
  Object *o = &objs[1];
  const float value[3] = {0.1f, 0.5f, 0.9f};
  const float pos[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  int idx[3];
  for (int k = 0; k < 3; k++) {
    idx[k] = add_vertex(o, &o->polys, Vertex{pos[k][0], pos[k][1], 0, value[k], 0, nullptr, 0});
    add_normal(o, &o->polys, Vector{0, 0, 1});
  }
  const float up[3] = {0, 0, 1};
  add_facet(o, &o->polys, idx, idx, 3, 0, 3, up);
  o->surface.contours.count = 2;
  o->surface.contours.levels = {0.7f, 0.3f}; // sorted before cutting
  o->cur_contours = &o->surface.contours;
  object_place_polys2(o, o->vertex_count, o->normal_count);
  ASSERT_EQ(gen_cont_areas(o), 1);
  const Polygons &b = o->polys2;
  ASSERT_EQ(b.facet_count, 3);
  EXPECT_EQ(o->vertex_count, 3 + 4); // two crossings per level
  std::multiset<float> bands;
  for (int f = 0; f < 3; f++) {
    bands.insert(b.facets[f].value);
    EXPECT_EQ(b.facets[f].material, 3);
    EXPECT_EQ(b.facets[f].normal[2], 1.0f);
  }
  EXPECT_EQ(bands, (std::multiset<float>{0.15f, 0.5f, 0.85f}));
  EXPECT_EQ(b.materials[3].opacity, 1.0f); // the pieces draw in polys' material 3
  EXPECT_NEAR(total_area(b), 0.5, 1e-6);
}

TEST(GeometryBands, UncutTrianglesAndCornersOnALevel)
{
  const struct {
    const char *name;
    float values[3];
    int facets, added_vertices;
    float band;
  } cases[] = {
      {"between the first two levels", {0.3f, 0.35f, 0.38f}, 1, 0, 0.375f},
      {"corner exactly on a level", {0.25f, 0.3f, 0.4f}, 1, 0, 0.375f},
      {"level through a corner", {0.1f, 0.25f, 0.4f}, 2, 1, 0.125f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    default_scene();
    Object *o = &objs[1];
    int idx[3];
    const float pos[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; k++) {
      idx[k] =
          add_vertex(o, &o->polys, Vertex{pos[k][0], pos[k][1], 0, c.values[k], 0, nullptr, 0});
      add_normal(o, &o->polys, Vector{0, 0, 1});
    }
    add_facet(o, &o->polys, idx, idx, 3, 0, 0, nullptr);
    o->surface.contours.count = 3;
    o->surface.contours.levels = {0.25f, 0.5f, 0.75f};
    o->cur_contours = &o->surface.contours;
    ASSERT_EQ(gen_cont_areas(o), 1);
    EXPECT_EQ(o->polys2.facet_count, c.facets);
    EXPECT_EQ(o->vertex_count - 3, c.added_vertices);
    EXPECT_FLOAT_EQ(o->polys2.facets[0].value, c.band);
  }
}

// A quad is fanned around its centre; the pieces still cover it.
TEST(GeometryBands, LargerFacetsAreFannedAroundTheirCentre)
{
  default_scene();
  Object *o = &objs[1];
  const float q[4][3] = {{0, 0, 0.1f}, {2, 0, 0.9f}, {2, 2, 0.9f}, {0, 2, 0.1f}};
  int idx[4];
  for (int k = 0; k < 4; k++) {
    idx[k] = add_vertex(o, &o->polys, Vertex{q[k][0], q[k][1], 0, q[k][2], 0, nullptr, 0});
    add_normal(o, &o->polys, Vector{0, 0, 1});
  }
  add_facet(o, &o->polys, idx, idx, 4, 0, 0, nullptr);
  o->surface.contours.count = 1; // level 0.5 down the middle
  o->cur_contours = &o->surface.contours;
  ASSERT_EQ(gen_cont_areas(o), 1);
  EXPECT_NEAR(o->vertices[4].x, 1.0f, 1e-6); // the centre comes first
  EXPECT_NEAR(o->vertices[4].value, 0.5f, 1e-6);
  EXPECT_NEAR(total_area(o->polys2), 4.0, 1e-5);
  double low = 0;
  for (int f = 0; f < o->polys2.facet_count; f++)
    if (o->polys2.facets[f].value < 0.5f)
      low += facet_area(o->polys2, f);
  EXPECT_NEAR(low, 2.0, 1e-5);
}

// The polylines of obj's lines: each a run of points from a record with connect 0.
std::vector<std::vector<Line>> polylines(const Object *o)
{
  std::vector<std::vector<Line>> out;
  for (int i = 0; i < o->lines.count; i++) {
    if (o->lines.items[i].connect == 0 || out.empty())
      out.emplace_back();
    out.back().push_back(o->lines.items[i]);
  }
  return out;
}

// Contour lines of a plane lifted by its own value lie at the height of their level, one
// polyline per level across the whole plane.
TEST(GeometryLines, ContourLinesLieOnTheirLevel)
{
  Object *o = grid_object(
      7, 5, 1, [](int i, int j, int) { return float(i + j) / 10.0f; }, DTYPE_CONTOURS);
  o->contlin.line_height = 1.0f;
  ASSERT_EQ(gen_2D(o, 0), 1);
  ASSERT_EQ(gen_cont_lines(o), 1); // five levels 1/6 .. 5/6
  std::vector<float> levels = gen_contour_levels(o);
  ASSERT_EQ(levels.size(), 5u);
  auto lines = polylines(o);
  ASSERT_EQ(lines.size(), 5u);
  std::set<float> seen;
  for (const auto &line : lines) {
    ASSERT_GE(line.size(), 2u);
    auto near = std::min_element(levels.begin(), levels.end(), [&](float a, float b) {
      return std::fabs(a - line[0].z) < std::fabs(b - line[0].z);
    });
    for (const Line &l : line) {
      ASSERT_NEAR(l.z, *near, 1e-5);
      EXPECT_NEAR(l.colour, l.z, 1e-5); // coloured by the same channel here
    }
    seen.insert(*near);
  }
  EXPECT_EQ(seen.size(), 5u);
}

// Rings around a hill come out as one closed polyline each, whether the surface is walked as a
// grid or facet by facet, and both walks give the same points.
TEST(GeometryLines, ContoursAreJoinedIntoClosedPolylines)
{
  Object *o = grid_object(
      31, 25, 1,
      [](int i, int j, int) {
        float x = float(i - 15) / 15.0f, y = float(j - 12) / 15.0f;
        return 1.0f - std::sqrt(x * x + y * y);
      },
      DTYPE_CONTOURS);
  o->contlin.contours.count = 3; // 0.25, 0.5, 0.75: rings of radius 0.75, 0.5, 0.25
  ASSERT_EQ(gen_2D(o, 0), 1);
  ASSERT_EQ(o->polys.grid_blocks.size(), 1u);
  std::vector<std::vector<std::vector<Line>>> walks;
  for (bool as_grid : {true, false}) {
    SCOPED_TRACE(as_grid ? "grid walk" : "facet walk");
    if (!as_grid)
      o->polys.grid_blocks.clear();
    o->lines.count = 0;
    ASSERT_EQ(gen_cont_lines(o), 1);
    auto lines = polylines(o);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &line : lines) {
      ASSERT_GT(line.size(), 8u);
      EXPECT_FLOAT_EQ(line.front().x, line.back().x); // closed
      EXPECT_FLOAT_EQ(line.front().y, line.back().y);
      for (size_t k = 1; k < line.size(); k++) // no repeated points
        EXPECT_GT(std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y), 1e-4);
    }
    walks.push_back(lines);
  }
  // The same rings: equal point counts and lengths.
  for (size_t r = 0; r < 3; r++) {
    auto length = [](const std::vector<Line> &l) {
      double s = 0;
      for (size_t k = 1; k < l.size(); k++)
        s += std::hypot(l[k].x - l[k - 1].x, l[k].y - l[k - 1].y);
      return s;
    };
    std::vector<double> a, b;
    for (const auto &l : walks[0])
      a.push_back(length(l));
    for (const auto &l : walks[1])
      b.push_back(length(l));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_NEAR(a[r], b[r], 1e-4);
  }
}

TEST(GeometryLines, FlatTrianglesGiveNoLines)
{
  Object *o = grid_object(
      4, 4, 1, [](int, int, int) { return 0.5f; }, DTYPE_CONTOURS);
  o->contlin.contours.count = 1; // the level 0.5 is the whole surface
  ASSERT_EQ(gen_2D(o, 0), 1);
  gen_cont_lines(o);
  EXPECT_EQ(o->lines.count, 0);
}

TEST(GeometryLines, OutlinesAreClosedAndLiftedWithLevels)
{
  const struct {
    const char *name;
    int count, double_side;
    int outlines;
    float lift;
  } cases[] = {{"no levels", 0, 1, 1, 0.0f},
               {"levels, one side", 3, 0, 1, 0.0025f},
               {"levels, both sides", 3, 1, 2, 0.0025f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = grid_object(
        3, 2, 1, [](int, int, int) { return 0.0f; }, DTYPE_CONTOURS);
    o->contlin.contours.count = c.count;
    o->double_side = c.double_side;
    ASSERT_EQ(gen_2D(o, 0), 1);
    gen_grid_lines(o);
    ASSERT_EQ(o->lines.count, 4 * 4 * c.outlines); // 4 triangles, 3 corners + the first again
    const Line &first = o->lines.items[0], &last = o->lines.items[3];
    EXPECT_EQ(first.connect, 0);
    EXPECT_EQ(first.x, last.x); // closed
    EXPECT_NEAR(first.z, c.lift, 1e-7);
    if (c.outlines == 2) {
      EXPECT_NEAR(o->lines.items[4].z, -c.lift, 1e-7);
    }
  }
}

TEST(GeometryLines, NormalNeedlesStartAtTheCentroid)
{
  Object *o = grid_object(2, 2, 1, [](int, int, int) { return 0.0f; });
  o->normals_scale = 3.0f;
  ASSERT_EQ(gen_2D(o, 0), 1);
  gen_polygon_normals(o);
  ASSERT_EQ(o->lines.count, 4);
  const Line &a = o->lines.items[0], &b = o->lines.items[1];
  EXPECT_NEAR(a.x, -1.0f / 3.0f, 1e-6); // triangle (B, A, C) = (-1,1), (-1,-1), (1,-1)
  EXPECT_NEAR(a.y, -1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(b.z - a.z, 0.06667f * 3.0f, 1e-6);
  EXPECT_EQ(b.connect, 1);
}

} // namespace
