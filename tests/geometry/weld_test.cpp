// Welding polygon-file vertices, the heap sort behind it, the smoothing across welded seams
// and the weld and normals commands.
#include "geometry_fixture.h"
#include "zel/zel_test_util.h"

#include "core/mem.h"
#include "geometry/gen_iso.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Two triangles of a polygon file meeting along the x axis with separate vertices (0..2 and
// 3..5); vertex 3 lies `gap` beyond vertex 1. The second is folded up by `fold` degrees.
Object *seam(float fold, float gap = 0)
{
  default_scene();
  default_object(&objs[2], 1);
  Object *o = &objs[1];
  o->data.is_pfile = 1;
  float c = std::cos(fold * float(M_PI) / 180), s = std::sin(fold * float(M_PI) / 180);
  const float pts[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1 + gap, 0, 0}, {0, 0, 0}, {0, -c, s}};
  for (const auto &p : pts) {
    add_vertex(o, &o->polys, Vertex{p[0], p[1], p[2], 0, 0, nullptr, 0});
    add_normal(o, &o->polys, Vector{0, 0, 0});
  }
  const int a[3] = {0, 1, 2}, b[3] = {3, 4, 5};
  add_facet(o, &o->polys, a, a, 3, 0, 0, nullptr);
  add_facet(o, &o->polys, b, b, 3, 0, 0, nullptr);
  anim.cur_objects[0] = 1, anim.cur_objects[1] = -1;
  o->changed = objs[2].changed = 0;
  return o;
}

int weld_object(Object *o, float tolerance, int *welded, int *pointers)
{
  Polygons &p = o->polys;
  return weld0(p.vertices, p.facets.data(), p.index.data(), p.vertex_count, p.facet_count,
               tolerance, welded, pointers);
}

std::vector<int> facet_list(const Vertex &v)
{
  return std::vector<int>(v.facet_list, v.facet_list + v.facet_list_count);
}

TEST(GeometryWeld, CountsAndFacetLists)
{
  const struct {
    float gap, tolerance;
    int welded, pointers;
  } cases[] = {
      {0, 0, 2, 2},            // exact duplicates only
      {0.001f, 0, 1, 1},       // a near pair stays apart at resolution 0
      {0.001f, 0.01f, 2, 2},   // and merges within a positive one
      {0.001f, 0.0005f, 1, 1}, // but not beyond it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " tolerance " << c.tolerance);
    Object *o = seam(30, c.gap);
    int welded = -1, pointers = -1;
    ASSERT_EQ(weld_object(o, c.tolerance, &welded, &pointers), 1);
    EXPECT_EQ(welded, c.welded);
    EXPECT_EQ(pointers, c.pointers);
    // The second facet's origin corner now names vertex 0, which lists both facets once.
    EXPECT_EQ(corners(o->polys, 1)[1], 0);
    EXPECT_EQ(facet_list(o->vertices[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(corners(o->polys, 1)[0], c.welded == 2 ? 1 : 3);
    EXPECT_EQ(o->polys.vertex_count, 6); // the pool is not compacted
    // Welding again finds the same duplicates but replaces nothing.
    ASSERT_EQ(weld_object(o, c.tolerance, &welded, &pointers), 1);
    EXPECT_EQ(welded, c.welded);
    EXPECT_EQ(pointers, 0);
    EXPECT_EQ(facet_list(o->vertices[0]), (std::vector<int>{0, 1}));
  }
}

TEST(GeometryWeld, RefusedMemoryLeavesTheObjectUnwelded)
{
  int welded = -1, pointers = -1;
  seam(30);
  mem_fail_allocation(0);
  ASSERT_EQ(weld_object(&objs[1], 0, &welded, &pointers), 1);
  const long needed = mem_fail_allocation(0);
  ASSERT_GT(needed, 2); // work arrays and the facet lists
  for (long n = 1; n <= needed; n++) {
    SCOPED_TRACE(n);
    Object *o = seam(30);
    std::vector<int> before(o->polys.index.data(), o->polys.index.data() + o->polys.index_used);
    mem_fail_allocation(n);
    testing::internal::CaptureStderr();
    EXPECT_EQ(weld_object(o, 0, &welded, &pointers), 0);
    std::string err = testing::internal::GetCapturedStderr();
    mem_fail_allocation(0);
    EXPECT_NE(err.find("nothing changed"), std::string::npos) << err;
    EXPECT_EQ(std::vector<int>(o->polys.index.data(), o->polys.index.data() + o->polys.index_used),
              before);
    EXPECT_EQ(welded + pointers, 0);
    EXPECT_EQ(facet_list(o->vertices[0]), (std::vector<int>{0}));
  }
}

TEST(GeometryWeld, HeapSortCarriesTheIndexThroughTies)
{
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 9); // few distinct keys: many ties
  for (int n : {0, 1, 2, 7, 1000}) {
    std::vector<float> keys(static_cast<size_t>(n)), original;
    std::vector<int> index(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
      keys[size_t(i)] = float(pick(rng)) * 0.5f, index[size_t(i)] = i;
    original = keys;
    sort(n, keys.data(), index.data());
    std::vector<float> expected = original;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    std::vector<int> seen = index;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(seen[size_t(i)], i); // a permutation
      EXPECT_EQ(original[size_t(index[size_t(i)])], keys[size_t(i)]);
    }
  }
}

// The normal at the welded origin corner of the first facet, after smoothing with angle.
Vector origin_normal(Object *o, float angle)
{
  Polygons &p = o->polys;
  gen_normals(p.vertices, p.normals, p.facets.data(), p.index.data(), p.vertex_count,
              p.normal_count, p.facet_count, 1, angle);
  return p.normals[p.index[p.facets[0].normal_list]];
}

TEST(GeometryWeld, SmoothingAcrossAWeldedSeamFollowsTheAngle)
{
  const float half = std::cos(15 * float(M_PI) / 180); // z of the mean of +z and 30 degrees up
  const struct {
    bool weld;
    float angle, z;
  } cases[] = {{false, 90, 1}, {true, 0, 1}, {true, 20, 1}, {true, 40, half}, {true, 90, half}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "weld " << c.weld << " angle " << c.angle);
    Object *o = seam(30);
    int welded, pointers;
    if (c.weld)
      weld_object(o, 0, &welded, &pointers);
    EXPECT_NEAR(origin_normal(o, c.angle).z, c.z, 1e-5);
  }
}

class WeldCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    fun_cmd_weld(0, nullptr);
    fun_cmd_normals(0, nullptr);
  }
};

TEST_F(WeldCommands, WeldReportsAndMarksChanged)
{
  Object *o = seam(30);
  ZelRun r = zel_test_run("weld");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Welding...done\nWelded 2 vertices, and 2 vertex pointers.\n");
  EXPECT_EQ(o->changed, 1);
  for (const char *bad : {"weld -1", "weld nan", "weld inf"}) {
    SCOPED_TRACE(bad);
    seam(30, 0.001f);
    ZelRun b = zel_test_run(bad);
    EXPECT_NE(b.rc, 1);
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(corners(objs[1].polys, 1)[0], 3);
  }
  // An object without polygons is passed over.
  seam(30);
  anim.cur_objects[0] = 2;
  EXPECT_EQ(zel_test_run("weld 0.5").out,
            "Welding...done\nWelded 0 vertices, and 0 vertex pointers.\n");
  EXPECT_EQ(objs[2].changed, 0);
}

TEST_F(WeldCommands, NormalsSetsTheNeedleScale)
{
  seam(30);
  anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
  EXPECT_EQ(zel_test_run("normals 2").rc, 1);
  EXPECT_EQ(objs[1].normals_scale, 2.0f);
  EXPECT_EQ(objs[2].normals_scale, 2.0f);
  EXPECT_EQ(objs[1].changed, 1);
  EXPECT_EQ(zel_test_run("normals -o 2 0\nnormals").rc, 1);
  EXPECT_EQ(objs[2].normals_scale, 1.0f);
  EXPECT_EQ(zel_test_run("normals -o 2 0").rc, 1);
  EXPECT_EQ(objs[2].normals_scale, 0.0f);
  EXPECT_EQ(objs[1].normals_scale, 1.0f);
  EXPECT_EQ(zel_test_run("normals nan").rc, 0);
  EXPECT_EQ(objs[1].normals_scale, 1.0f);
}

} // namespace
