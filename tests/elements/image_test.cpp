// Element meshes through the render pass off-screen: a mixed mesh of bricks, wedges and
// quadratic tetrahedra in contour bands with its element grid lines, compared with a baseline;
// and an element mesh drawn the same as its triangles given as plain entries.
#include "elements_fixture.h"
#include "geometry/geometry.h"
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include <cstdlib>

namespace {

class ElementScene : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    element_scene_tables();
    gra_generators.gen_poly = gen_poly;
    gra_generators.gen_cont_areas = gen_cont_areas;
    gra_generators.element_grid = elm_grid_lines;
    anim.has_texture = 0;  // bands are cut into polygons
    anim.lights[2].on = 1; // the light from the viewer: every visible side is lit
  }
  void TearDown() override
  {
    gra_generators = GraGenerators();
    OffscreenScene::TearDown();
  }
  static void element_scene_tables()
  {
    zel_test_open();
    elm_initialize();
  }
  // obj shown as a banded surface of 6 levels, turned to show three sides.
  Object *show(const std::string &text, int last_step = 0)
  {
    Object *o = fresh_object(1);
    o->data.is_pfile = 0;
    o->steps_last = last_step;
    std::string err;
    EXPECT_TRUE(read_text(o, text, &err)) << err;
    o->surface.contours.count = 6;
    o->frame_rot[0][0] = -60;
    o->frame_rot[2][0] = 25;
    o->changed = 1;
    return o;
  }
};

// A slab 4 x 2 x 1: two bricks, two wedges (a brick cut along its diagonal), and a cube cut
// into five 10-node tetrahedra; the value is x.
MeshText mixed_mesh()
{
  MeshText m;
  auto node = [&](double x, double y, double z) {
    for (size_t i = 0; i < m.coords.size(); i++)
      if (m.coords[i] == Point{x, y, z})
        return int(i);
    return m.add({x, y, z});
  };
  auto cube = [&](double x0, double y0) {
    std::vector<int> c;
    for (int k = 0; k < 2; k++)
      for (Point p : {Point{0, 0, 0}, Point{1, 0, 0}, Point{1, 1, 0}, Point{0, 1, 0}})
        c.push_back(node(x0 + p[0], y0 + p[1], k));
    return c;
  };
  for (int j = 0; j < 2; j++) {
    for (int i = 0; i < 2; i++)
      m.entry(1, 808, cube(i, j));
    std::vector<int> c = cube(2, j);
    m.entry(2, 706, {c[0], c[1], c[3], c[4], c[5], c[7]});
    m.entry(2, 706, {c[1], c[2], c[3], c[5], c[6], c[7]});
    c = cube(3, j);
    // Five tetrahedra of a cube, each with its six mid-edge nodes.
    const int tets[5][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 4, 6, 7}, {1, 3, 4, 6}};
    const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    for (const auto &t : tets) {
      std::vector<int> nodes;
      for (int k = 0; k < 4; k++)
        nodes.push_back(c[size_t(t[k])]);
      for (const auto &e : edges) {
        const Point &a = m.coords[size_t(nodes[size_t(e[0])])],
                    &b = m.coords[size_t(nodes[size_t(e[1])])];
        nodes.push_back(node((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2));
      }
      // The reference tetrahedron's orientation: (1-0) x (2-0) . (3-0) > 0.
      const Point &p0 = m.coords[size_t(nodes[0])], &p1 = m.coords[size_t(nodes[1])],
                  &p2 = m.coords[size_t(nodes[2])], &p3 = m.coords[size_t(nodes[3])];
      double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      double d[3] = {p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]};
      double vol = (a[1] * b[2] - a[2] * b[1]) * d[0] + (a[2] * b[0] - a[0] * b[2]) * d[1] +
                   (a[0] * b[1] - a[1] * b[0]) * d[2];
      if (vol < 0) { // swap corners 1 and 2 with the mid-edge nodes that follow them
        std::swap(nodes[1], nodes[2]);
        std::swap(nodes[4 + 0], nodes[4 + 2]); // 0-1 <-> 2-0
        std::swap(nodes[4 + 4], nodes[4 + 5]); // 1-3 <-> 2-3
      }
      m.entry(3, 510, nodes);
    }
  }
  m.step(1, [](const Point &p, int) { return p[0]; });
  return m;
}

TEST_F(ElementScene, MixedMeshInBandsWithItsGridLines)
{
  Object *o = show(mixed_mesh().text());
  o->grid_on = 1;
  o->grid_displace_scale = 0.01f;
  auto px = render();
  EXPECT_EQ(o->cur_polys, &o->polys2); // drawn as bands
  EXPECT_GE(count_non_background(px.data(), RW, RH, at(px, 0, 0)), 3500);
  EXPECT_TRUE(compare_with_baseline("elements_mixed_mesh", px.data(), RW, RH));
}

// The same triangles, with the same values at the same points, given as plain entries.
TEST_F(ElementScene, ElementsDrawLikeTheirTriangles)
{
  MeshText mesh = mixed_mesh();
  Object *o = show(mesh.text());
  auto elements = render();
  const Polygons &p = o->polys;
  const DataSet &d = o->data;
  MeshText plain;
  double half = (d.x_max - d.x_min) / 2;
  for (int v = 0; v < d.node_count; v++)
    plain.add({d.coord_x[v] * half + (d.x_min + d.x_max) / 2.0,
               d.coord_y[v] * half + (d.y_min + d.y_max) / 2.0,
               d.coord_z[v] * half + (d.z_min + d.z_max) / 2.0});
  for (int f = 0; f < p.facet_count; f++) {
    const Facet &fa = p.facets[f];
    plain.entry(
        fa.material, 3,
        {p.index[fa.vertex_list], p.index[fa.vertex_list + 1], p.index[fa.vertex_list + 2]});
  }
  plain.step(1, [](const Point &q, int) { return q[0]; });
  o = show(plain.text());
  EXPECT_EQ(o->data.element_count, 0);
  auto triangles = render();
  int differ = 0;
  for (size_t i = 0; i < elements.size(); i++)
    for (int shift : {0, 8, 16})
      if (std::abs(int(elements[i] >> shift & 255) - int(triangles[i] >> shift & 255)) >
          BASELINE_TOLERANCE) {
        differ++;
        break;
      }
  EXPECT_LE(differ, int(BASELINE_MAX_FRACTION * RW * RH));
}

// A stand-in isosurface: one triangle in the emptied pools.
int one_triangle(Object *obj)
{
  int v[3], n[3];
  for (int k = 0; k < 3; k++) {
    v[k] =
        add_vertex(obj, &obj->polys, Vertex{float(k == 1), float(k == 2), 0, 0.5f, 0, nullptr, 0});
    n[k] = add_normal(obj, &obj->polys, Vector{0, 0, 1});
  }
  add_facet(obj, &obj->polys, v, n, 3, 0.5f, 0, nullptr);
  return 1;
}

// An isosurface refills the pools of polygon data: the steps are still found by node count,
// the element grid skips elements whose facets are gone, and the element surfaces come back.
TEST_F(ElementScene, IsosurfaceLeavesTheElementSurfacesIntact)
{
  MeshText mesh = mixed_mesh();
  mesh.step(1, [](const Point &p, int) { return 2 * p[0]; });
  Object *o = show(mesh.text(), 1);
  ASSERT_EQ(o->step_count, 2);
  o->grid_on = 1;
  render();
  const int facets = o->polys.facet_count, vertices = o->polys.vertex_count;
  ASSERT_GT(facets, 100);
  gra_generators.gen_3D = one_triangle;
  o->dtype = DTYPE_ISOSURFACE;
  o->frame_time[0] = 1; // the second step
  o->changed = 1;
  render();
  EXPECT_EQ(o->polys.facet_count, 1);
  EXPECT_EQ(o->cur_data.comp_data[1], o->data.comp_data[1] + o->data.node_count);
  std::vector<float> pos;
  std::vector<int> runs;
  EXPECT_EQ(elm_grid_lines(o, &pos, &runs), 0);
  o->dtype = DTYPE_SURFACE;
  o->changed = 1;
  render();
  EXPECT_EQ(o->polys.facet_count, facets);
  EXPECT_EQ(o->polys.vertex_count, vertices);
  EXPECT_GT(elm_grid_lines(o, &pos, &runs), 0);
  for (int v = 0; v < o->vertex_count; v++)
    EXPECT_LE(o->vertices[v].facet_list_count, 64);
}

} // namespace
