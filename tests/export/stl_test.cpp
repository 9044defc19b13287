// The triangle file: counts, vertices back in data coordinates, normals, facet lines, and a
// file that cannot be opened.
#include "core/tavix.h"
#include "export/export.h"
#include "geometry/geometry.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Object 1 holding the triangles given as corner positions (three vertices and normals each),
// in material `material`, with data coordinate ranges lo..hi per axis.
Object *triangle_object(const std::vector<std::array<float, 9>> &triangles, const float lo[3],
                        const float hi[3], int material = 0)
{
  // Each corner gets its own vertex and its own normal (0, 0, 1). One triangle therefore gives 3
  // vertices and 3 normals, which the header shows as "3 3 1 0 0".
  default_scene();
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.x_min = lo[0], d.y_min = lo[1], d.z_min = lo[2];
  d.x_max = hi[0], d.y_max = hi[1], d.z_max = hi[2];
  for (const auto &t : triangles) {
    int v[3], n[3];
    for (int k = 0; k < 3; k++) {
      v[k] = add_vertex(
          o, &o->polys,
          Vertex{t[size_t(3 * k)], t[size_t(3 * k + 1)], t[size_t(3 * k + 2)], 0, 0, nullptr, 0});
      n[k] = add_normal(o, &o->polys, Vector{0, 0, 1});
    }
    add_facet(o, &o->polys, v, n, 3, 0, material, nullptr);
  }
  return o;
}

// The same open_memstream pattern as above. The buffer is only valid after fclose.
std::string written(const Object *o)
{
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  EXPECT_EQ(stl_write_stream(o, f), 1);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

// The n-th line (from 0).
std::string line(const std::string &text, int n)
{
  size_t at = 0;
  for (int i = 0; i < n; i++)
    at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

TEST(StlWrite, VerticesReturnToDataCoordinates)
{
  // Vertices are turned back from one scale, half the largest extent, around each axis's centre.
  // In "one scale", half of 10 is 5 and the centre is (5, 1, 1). So 1 gives 5+5=10 and 1+5=6, and
  // -1 gives 0 and -4. With no extent the scale is 0 and every vertex lands on the centre.
  const struct {
    const char *name;
    float lo[3], hi[3];
    const char *first, *second; // the vertices (1, 1, 1) and (-1, -1, -1)
  } cases[] = {
      {"ranges -1..1 keep the vertices", {-1, -1, -1}, {1, 1, 1}, "1 1 1", "-1 -1 -1"},
      {"ranges 0..10", {0, 0, 0}, {10, 10, 10}, "10 10 10", "0 0 0"},
      {"one scale for all axes", {0, 0, 0}, {10, 2, 2}, "10 6 6", "0 -4 -4"},
      {"no extent: every vertex at the centre", {3, 4, 5}, {3, 4, 5}, "3 4 5", "3 4 5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = triangle_object({{1, 1, 1, -1, -1, -1, 0, 0, 0}}, c.lo, c.hi);
    std::string s = written(o);
    EXPECT_EQ(line(s, 0), "3 3 1 0 0");
    EXPECT_EQ(line(s, 1), c.first);
    EXPECT_EQ(line(s, 2), c.second);
    EXPECT_EQ(line(s, 4), "0 0 1"); // normals as they are
  }
}

// Numbers are written as printf's "%g" writes them.
TEST(StlWrite, NumbersAsPrintfWritesThem)
{
  const float values[] = {0.5f,      -7.0f,     1e-5f,      1e-4f,     0.1f,       1.0f / 3,
                          123456.0f, 1234567.0f, 999999.5f, 1e30f,     -2.5e-7f,   100000.0f,
                          -1.0f,     65504.0f,   1e-38f,    3.4e38f,   0.000123456f};
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  for (float v : values) {
    Object *o = triangle_object({{v, -v, v, 0, 0, 0, 0, 0, 0}}, lo, hi);
    char expected[96];
    // The expected text comes from the same "%g", so forms such as 1e-05 or 1e+30 must match
    // exactly.
    std::snprintf(expected, sizeof expected, "%g %g %g", double(v), double(-v), double(v));
    EXPECT_EQ(line(written(o), 1), expected) << v;
  }
}

TEST(StlWrite, FacetLinesNameVertexAndNormal)
{
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  Object *o = triangle_object(
      {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 0, 2, 1, 0, 2, 0, 1, 2}}, lo,
      hi, 2);
  std::string s = written(o);
  EXPECT_EQ(line(s, 0), "9 9 3 0 0");
  EXPECT_EQ(line(s, 19), "2 1 0/0 1/1 2/2");
  EXPECT_EQ(line(s, 21), "2 1 6/6 7/7 8/8");
  // Nothing to write: the header alone.
  default_object(o, 1);
  EXPECT_EQ(written(o), "0 0 0 0 0\n");
}

TEST(StlWrite, UnopenableFileIsReported)
{
  char dir[] = "/tmp/stl_testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char *cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  std::string old = cwd;
  std::free(cwd);
  // stl_write opens "tri" in the current directory, so the test works inside its own temporary
  // directory.
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_EQ(mkdir("tri", 0700), 0); // a directory where the file should go
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  Object *o = triangle_object({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, lo, hi);
  testing::internal::CaptureStderr();
  EXPECT_EQ(stl_write(o), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file [tri] for writeing.\n");
  rmdir("tri");
  // Once the directory is gone, the same call creates the file and returns 1.
  EXPECT_EQ(stl_write(o), 1);
  FILE *f = std::fopen("tri", "r");
  ASSERT_NE(f, nullptr);
  char first[64] = {};
  ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(first, "3 3 1 0 0\n");
  std::remove("tri");
  // The old working directory is restored before the temporary directory is removed, since rmdir
  // cannot remove the current directory.
  ASSERT_EQ(chdir(old.c_str()), 0);
  rmdir(dir);
}

} // namespace
