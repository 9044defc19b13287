// The pool append operations and the facet and vertex normals.
#include "geometry_fixture.h"

namespace {

// Builds a vertex from a position, value and size, with the last two fields left null and zero.
Vertex at(float x, float y, float z, float value = 0, float size = 0)
{
  return Vertex{x, y, z, value, size, nullptr, 0};
}

// Adds the points as vertices with zero normals and one facet over them, in order.
int polygon(Object *o, const std::vector<std::array<float, 3>> &pts)
{
  // The vertex indices are reused as normal indices in add_facet, which lines up only while the
  // object's vertex and normal pools have grown in step.
  std::vector<int> idx;
  for (const auto &p : pts) {
    idx.push_back(add_vertex(o, &o->polys, at(p[0], p[1], p[2])));
    add_normal(o, &o->polys, Vector{0, 0, 0});
  }
  return add_facet(o, &o->polys, idx.data(), idx.data(), int(idx.size()), 0, 0, nullptr);
}

// Runs gen_normals over the object's polygon set; smooth and angle pass straight through, and the
// smoothing test below shows how the angle decides whether facets at 90 degrees blend.
void normals_of(Object *o, int smooth, float angle = 40)
{
  Polygons &p = o->polys;
  gen_normals(p.vertices, p.normals, p.facets.data(), p.index.data(), p.vertex_count,
              p.normal_count, p.facet_count, smooth, angle);
}

TEST(GeometryPools, PoolsGrowByTheirQuantumAndSetsFollow)
{
  // MAX_VERTEX is a global quantum, so it is saved here and put back at the end; with 4, ten
  // vertices need three quanta, giving 12.
  int saved = MAX_VERTEX;
  MAX_VERTEX = 4;
  default_scene();
  Object *o = &objs[1];
  for (int i = 0; i < 10; i++)
    ASSERT_EQ(add_vertex(o, &o->polys, at(float(i), 0, 0)), i);
  EXPECT_EQ(o->vertex_capacity, 12); // three quanta of four, never doubled
  EXPECT_EQ(o->polys.vertex_count, 10);
  EXPECT_EQ(o->polys.vertices, o->vertices.data()); // the set follows the moved pool
  EXPECT_EQ(o->polys.vertices[9].x, 9.0f);
  MAX_VERTEX = saved;
}

TEST(GeometryPools, NegativeCornersCountBackAndBadCornersAreRefused)
{
  default_scene();
  Object *o = &objs[1];
  for (int i = 0; i < 4; i++) {
    add_vertex(o, &o->polys, at(float(i), float(i * i), 0));
    add_normal(o, &o->polys, Vector{0, 0, 1});
  }
  // Negative corners count back from the end of the vertex pool: with 4 vertices, -3, -2 and -1
  // become 1, 2 and 3.
  const int back[3] = {-3, -2, -1};
  ASSERT_EQ(add_facet(o, &o->polys, back, back, 3, 0.5f, 2, nullptr), 0);
  EXPECT_EQ(corners(o->polys, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(o->polys.index_used, 7); // 3 normals, 3 vertices, -1
  EXPECT_EQ(o->polys.facets[0].material, 2);
  // Index 4 is past the last vertex (3), and -5 reaches before vertex 0; both are refused with -1.
  for (const auto &bad : {std::vector<int>{0, 1, 4}, std::vector<int>{-5, 0, 1}}) {
    EXPECT_EQ(add_facet(o, &o->polys, bad.data(), bad.data(), 3, 0, 0, nullptr), -1);
    EXPECT_EQ(o->polys.facet_count, 1); // nothing half-written
    EXPECT_EQ(o->polys.index_used, 7);
  }
}

TEST(GeometryPools, PolygonFileFacetsJoinTheirVerticesFacetLists)
{
  default_scene();
  Object *o = &objs[1];
  // With is_pfile set, each facet is also recorded in the facet list of every vertex it uses.
  o->data.is_pfile = 1;
  polygon(o, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  const int shared[3] = {0, 2, 1};
  add_facet(o, &o->polys, shared, shared, 3, 0, 0, nullptr);
  // Vertex 0 now lists facet 0 from polygon() and facet 1 from the shared corners.
  EXPECT_EQ(o->vertices[0].facet_list_count, 2);
  EXPECT_EQ(o->vertices[0].facet_list[1], 1);
}

TEST(GeometryNormals, FacetNormals)
{
  // In the collinear case the first two edges are parallel, so the normal comes from (1,0,0)
  // crossed with (0,0,3), which is (0,-3,0) and normalises to (0,-1,0).
  const struct {
    const char *name;
    std::vector<std::array<float, 3>> pts;
    Vector normal;
  } cases[] = {
      {"counter-clockwise from +z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"clockwise", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"first corner repeated", {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 1}},
      {"collinear start", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 3}}, {0, -1, 0}},
      {"all corners coincide", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    default_scene();
    Object *o = &objs[1];
    polygon(o, c.pts);
    normals_of(o, 0);
    const float *n = o->polys.facets[0].normal;
    EXPECT_NEAR(n[0], c.normal.x, 1e-6);
    EXPECT_NEAR(n[1], c.normal.y, 1e-6);
    EXPECT_NEAR(n[2], c.normal.z, 1e-6);
  }
}

// Two facets meeting at a right angle along the edge (0,0,0)-(0,1,0).
TEST(GeometryNormals, SmoothingFollowsTheAngleOfFacetLists)
{
  const struct {
    float angle;
    bool blended;
  } cases[] = {{40, false}, {100, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.angle);
    default_scene();
    Object *o = &objs[1];
    o->data.is_pfile = 1;
    polygon(o, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}); // faces +z
    // The second facet reuses vertices 0 and 3 of the first along the shared edge, but gets fresh
    // normals of its own.
    int v[4] = {0, 3, add_vertex(o, &o->polys, at(0, 1, 1)), add_vertex(o, &o->polys, at(0, 0, 1))};
    int nn[4] = {add_normal(o, &o->polys, Vector{}), add_normal(o, &o->polys, Vector{}),
                 add_normal(o, &o->polys, Vector{}), add_normal(o, &o->polys, Vector{})};
    add_facet(o, &o->polys, v, nn, 4, 0, 0, nullptr); // faces +x
    normals_of(o, 1, c.angle);
    // At 100 degrees the +z and +x facet normals at vertex 0 average to (s, 0, s); at 40 degrees
    // the right angle is too sharp and the normal stays (0, 0, 1).
    const Vector &n0 = o->normals[0]; // vertex 0 in the first facet
    float s = float(M_SQRT1_2);
    EXPECT_NEAR(n0.x, c.blended ? s : 0, 1e-6);
    EXPECT_NEAR(n0.z, c.blended ? s : 1, 1e-6);
  }
}

} // namespace
