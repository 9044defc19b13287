// Copies of an object's geometry and polygon set into another object: every array the copy
// holds is its own, with the source's contents and room for the capacity recorded with it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/tavix.h"

namespace {

// Elements of this test keep their node count in `type`.
int node_list_length(const Element *e)
{
  return e->type;
}

float *floats(std::initializer_list<float> values)
{
  auto *p = static_cast<float *>(mem_malloc(long(values.size() * sizeof(float))));
  std::copy(values.begin(), values.end(), p);
  return p;
}

// Object 1 as a polygon file leaves it: three vertices with facet lists, one triangle, one
// element of three nodes, coordinates and one component.
void make_polygon_object(Object *o)
{
  default_object(o, 1);
  ASSERT_TRUE(grow_vertex_pool(o, 3));
  ASSERT_TRUE(grow_normal_pool(o, 3));
  for (int i = 0; i < 3; i++) {
    o->vertices[i] = Vertex{float(i), 2.0f * float(i), 0.5f, 0.1f * float(i), 0, nullptr, 0};
    ASSERT_TRUE(vertex_add_facet(&o->vertices[i], 0));
    o->normals[i] = Vector{0, 0, 1};
  }
  o->vertex_count = o->normal_count = 3;
  Polygons &p = o->polys;
  ASSERT_TRUE(grow_facets(&p, 1));
  ASSERT_TRUE(grow_index(&p, 7));
  const int index[] = {0, 1, 2, 0, 1, 2, -1};
  std::copy(index, index + 7, p.index.data());
  p.facets[0] = Facet{3, 0, 2, 0.5f, {0, 0, 1}};
  p.facet_count = 1, p.index_used = 7, p.vertex_count = 3, p.normal_count = 3;
  p.materials[2].opacity = 0.5f;
  p.transparent_count = 1;
  object_place_polys2(o, 3, 3);
  DataSet &d = o->data;
  d.is_pfile = 1;
  d.node_count = 3;
  d.element_count = 1;
  d.elements = static_cast<Element *>(mem_malloc(sizeof(Element)));
  d.elements[0] = Element{3, 7, static_cast<int *>(mem_malloc(3 * sizeof(int))), 0};
  for (int k = 0; k < 3; k++)
    d.elements[0].node_list[k] = 2 - k;
  d.coord_x = floats({0, 1, 2});
  d.coord_y = floats({0, 2, 4});
  d.coord_z = floats({0.5f, 0.5f, 0.5f});
  d.ncomp = 1;
  d.comp_data[0] = floats({1, 2, 3});
  d.comp_data[1] = floats({1, 2, 3});
  d.x_max = 2;
  o->step_count = 1;
}

} // namespace

TEST(ObjectCopy, GeometryOfPolygonDataIsTheTargetsOwn)
{
  default_scene();
  element_node_list_length = node_list_length;
  Object &src = objs[1];
  make_polygon_object(&src);
  Object &dst = objs[5]; // never used: it gets its defaults and tracks first
  dst.frame_count = 0;
  anim.frame_count = 2;
  obj_copy_geometry(&src, &dst);

  EXPECT_EQ(dst.frame_count, 2);
  const DataSet &s = src.data, &d = dst.data;
  EXPECT_EQ(d.is_pfile, 1);
  EXPECT_EQ(d.ncomp, 0);
  EXPECT_EQ(d.comp, 1);
  EXPECT_EQ(d.linked, 0);
  for (int c = 0; c < MAX_SLOTS; c++)
    EXPECT_EQ(d.comp_data[c], nullptr);
  EXPECT_EQ(d.x_max, 2.0f);
  ASSERT_EQ(d.element_count, 1);
  EXPECT_NE(d.elements, s.elements);
  EXPECT_NE(d.elements[0].node_list, s.elements[0].node_list);
  EXPECT_EQ(d.elements[0].node_list[0], 2);
  EXPECT_EQ(d.elements[0].tag, 7);
  ASSERT_NE(d.coord_y, nullptr);
  EXPECT_NE(d.coord_y, s.coord_y);
  EXPECT_EQ(d.coord_y[2], 4.0f);

  // The polygon set and pools are copies with the source's capacities.
  EXPECT_NE(dst.vertices.data(), src.vertices.data());
  EXPECT_EQ(dst.vertex_count, 3);
  EXPECT_EQ(dst.vertex_capacity, src.vertex_capacity);
  EXPECT_GE(dst.vertices.size(), src.vertex_capacity);
  EXPECT_EQ(dst.polys.vertices, dst.vertices.data());
  EXPECT_EQ(dst.polys.normals, dst.normals.data());
  EXPECT_EQ(dst.polys2.vertices, dst.vertices.data() + 3);
  EXPECT_EQ(dst.polys.vertices[2].y, 4.0f);
  ASSERT_EQ(dst.vertices[1].facet_list_count, 1);
  EXPECT_NE(dst.vertices[1].facet_list, src.vertices[1].facet_list);
  EXPECT_EQ(dst.polys.facet_count, 1);
  EXPECT_NE(dst.polys.facets.data(), src.polys.facets.data());
  EXPECT_GE(dst.polys.facets.size(), dst.polys.facet_capacity);
  EXPECT_EQ(dst.polys.facets[0].material, 2);
  EXPECT_EQ(dst.polys.index[6], -1);
  EXPECT_GE(dst.polys.index.size(), dst.polys.index_capacity);
  EXPECT_EQ(dst.polys.materials[2].opacity, 0.5f);
  EXPECT_EQ(dst.polys.transparent_count, 1);

  // Freeing the source leaves the copy whole, and later appends grow the copy normally.
  free_object(&src);
  EXPECT_EQ(dst.polys.vertices[1].x, 1.0f);
  EXPECT_EQ(d.elements[0].node_list[2], 0);
  ASSERT_TRUE(grow_vertex_pool(&dst, 1));
  EXPECT_EQ(dst.polys.vertices, dst.vertices.data());
  free_object(&dst);
  element_node_list_length = nullptr;
  anim.frame_count = 1;
}

// An isosurface of polygon data adds vertices to the set; the coordinates stay one per node.
TEST(ObjectCopy, PolygonCoordinatesAreCopiedPerNode)
{
  default_scene();
  element_node_list_length = node_list_length;
  Object &src = objs[1];
  make_polygon_object(&src);
  ASSERT_TRUE(grow_vertex_pool(&src, 2));
  src.vertex_count = src.polys.vertex_count = 5;
  Object &dst = objs[5];
  obj_copy_geometry(&src, &dst);
  ASSERT_NE(dst.data.coord_x, nullptr);
  EXPECT_EQ(dst.data.coord_x[2], 2.0f);
  EXPECT_EQ(dst.polys.vertex_count, 5);
  // Both freed, in either order, each releasing only its own arrays (the sanitizer build
  // reports a double free or a read past the three coordinates).
  free_object(&src);
  free_object(&dst);
  element_node_list_length = nullptr;
}

TEST(ObjectCopy, PolygonsReplaceTheTargetsOwnAndGridsCopyCoordinates)
{
  default_scene();
  Object &src = objs[1];
  make_polygon_object(&src);
  Object &dst = objs[2];
  make_polygon_object(&dst);
  dst.vertices[0].x = 99;
  obj_copy_polys(&src, &dst); // dst's own pools and facet lists go (no leak under the sanitizer)
  EXPECT_EQ(dst.polys.vertices[0].x, 0.0f);
  EXPECT_EQ(dst.polys2.facet_count, 0);

  // Without the element module the mesh is not copied, and says so.
  default_object(&dst, 1);
  testing::internal::CaptureStderr();
  obj_copy_geometry(&src, &dst);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("element mesh not copied"),
            std::string::npos);
  EXPECT_EQ(dst.data.element_count, 0);
  EXPECT_EQ(dst.data.elements, nullptr);

  // Grid data: coordinates of nx * ny * nz points, no polygons taken.
  Object &grid = objs[3];
  default_object(&grid, 1);
  grid.data.nx = 3, grid.data.ny = 1, grid.data.nz = 1;
  grid.data.coord_x = floats({1, 2, 3});
  grid.data.linked = 4; // borrowed arrays stay the source's; the copy owns its own
  default_object(&dst, 1);
  obj_copy_geometry(&grid, &dst);
  EXPECT_EQ(dst.data.linked, 0);
  ASSERT_NE(dst.data.coord_x, nullptr);
  EXPECT_NE(dst.data.coord_x, grid.data.coord_x);
  EXPECT_EQ(dst.data.coord_x[2], 3.0f);
  EXPECT_EQ(dst.data.coord_y, nullptr);
  EXPECT_EQ(dst.polys.vertex_count, 0);
  grid.data.linked = 0;
  free_object(&grid);
  free_object(&src);
  free_object(&dst);
}
