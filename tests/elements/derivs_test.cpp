// Gradient, curl and divergence of element data: exact for linear fields on every type under
// affine maps, surface gradients in tilted planes, degenerate elements, tiny elements, and
// VTK's gradient filter on a curved mesh.
#include "elements_fixture.h"

#include "data/deriv.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Each test starts from element_scene(), which frees every object holding frames and resets the
// scene, so o (objects[1]) is empty before read_text fills it.
class ElementDerivatives : public testing::Test {
protected:
  void SetUp() override { element_scene(); }
  Object *o = &objs[1];
};

// Physical components 1..3 at value index i.
Point vector_at(const Object &o, long i)
{
  // After elm_gradient or elm_curl the result vector sits in components 1..3 and its length in
  // component 0, so this reads the result at node or value index i.
  return {physical(o, 1, i), physical(o, 2, i), physical(o, 3, i)};
}

// Checks each axis on its own, so a failure names the axis that is off.
void expect_near(const Point &a, const Point &b, double tol)
{
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(a[size_t(k)], b[size_t(k)], tol) << "axis " << k;
}

// A random affine map with a well-conditioned matrix.
struct Affine {
  double m[3][3], b[3];
  Point operator()(const Point &p) const
  {
    Point out;
    for (int r = 0; r < 3; r++)
      out[size_t(r)] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + b[r];
    return out;
  }
};

// Each diagonal entry is 1.5 ± 0.3, so at least 1.2, and each row's two off-diagonal entries add
// to at most 0.6, so the matrix is strictly diagonally dominant and never singular; the shift lies
// in -5..5.
Affine random_affine(std::mt19937 &rng)
{
  std::uniform_real_distribution<double> small(-0.3, 0.3), shift(-5, 5);
  Affine a;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++)
      a.m[r][c] = (r == c ? 1.5 : 0.0) + small(rng);
    a.b[r] = shift(rng);
  }
  return a;
}

TEST_F(ElementDerivatives, UnitCubeGradientAndDivergence)
{
  // Each reference coordinate maps through (p + 1) / 2, so -1 goes to 0 and 1 goes to 1. The three
  // components are (x, y, z), whose divergence is 1 + 1 + 1 = 3.
  MeshText m = one_element(
      25,
      [](Point p) {
        return Point{(p[0] + 1) / 2, (p[1] + 1) / 2, (p[2] + 1) / 2};
      },
      3, [](const Point &p, int c) { return p[size_t(c - 1)]; });
  ASSERT_TRUE(read_text(o, m.text()));
  // The divergence is added as a fourth component, so ncomp goes from 3 to 4.
  ASSERT_TRUE(elm_divergence(o));
  EXPECT_EQ(o->data.ncomp, 4);
  for (int v = 0; v < o->data.node_count; v++)
    EXPECT_NEAR(physical(*o, 4, v), 3.0, 1e-5) << v;
  // Selecting component 1, the field x, gives the gradient (1, 0, 0) with length 1 in component 0;
  // the result replaces the data, so ncomp becomes 3.
  o->data.comp = 1;
  ASSERT_TRUE(elm_gradient(o));
  EXPECT_EQ(o->data.ncomp, 3);
  for (int v = 0; v < o->data.node_count; v++) {
    SCOPED_TRACE(v);
    expect_near(vector_at(*o, v), {1, 0, 0}, 1e-5);
    EXPECT_NEAR(physical(*o, 0, v), 1.0, 1e-5);
  }
  EXPECT_TRUE(o->changed);
}

// The grid commands hand an element mesh to these operations through the hooks the program
// sets at start-up.
TEST_F(ElementDerivatives, CommandsReachTheElementForms)
{
  // The three handlers are called with no arguments only the first time this test runs in the
  // process, so repeated runs don't call them again.
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (ZelHandler h : {fun_cmd_gradient, fun_cmd_curl, fun_cmd_divergence})
      h(0, nullptr);
  }
  // The commands reach the element forms only through these hooks. They are cleared at the end so
  // later tests see them unset.
  elm_gradient_hook = elm_gradient;
  elm_curl_hook = elm_curl;
  elm_divergence_hook = elm_divergence;
  MeshText m = one_element(
      25, [](Point p) { return p; }, 3,
      [](const Point &p, int c) { return c == 1   ? -p[1]
                                         : c == 2 ? p[0]
                                                  : 2 * p[2]; });
  ASSERT_TRUE(read_text(o, m.text()));
  // The commands act on the current object, which must be object 1, the one o points at.
  ASSERT_EQ(anim.cur_objects[0], 1);
  ZelFdCapture quiet(2);
  // An rc of 1 means the command succeeded.
  EXPECT_EQ(zel_test_run("divergence").rc, 1);
  EXPECT_EQ(o->data.ncomp, 4);
  for (int v = 0; v < o->data.node_count; v++)
    EXPECT_NEAR(physical(*o, 4, v), 2.0, 1e-5) << v; // 0 + 0 + 2
  // The field is (-y, x, 2z). Its curl is (d(2z)/dy - dx/dz, d(-y)/dz - d(2z)/dx, dx/dx -
  // d(-y)/dy) = (0, 0, 1 + 1).
  EXPECT_EQ(zel_test_run("curl").rc, 1);
  for (int v = 0; v < o->data.node_count; v++)
    expect_near(vector_at(*o, v), {0, 0, 2}, 1e-5); // the rotation (-y, x) turns at 2
  // Component 3 is the z part of the curl, the constant 2, so its gradient is zero everywhere.
  o->data.comp = 3;
  EXPECT_EQ(zel_test_run("gradient").rc, 1);
  EXPECT_EQ(o->data.ncomp, 3);
  for (int v = 0; v < o->data.node_count; v++)
    expect_near(vector_at(*o, v), {0, 0, 0}, 1e-5); // of the constant curl
  elm_gradient_hook = nullptr;
  elm_curl_hook = nullptr;
  elm_divergence_hook = nullptr;
}

TEST_F(ElementDerivatives, FlatQuadrilateralsGiveTheSurfaceGradient)
{
  // Nine nodes on a 3 x 3 grid at z = 0, where node index a = 3j + i. Each quad lists a, a+1, a+4,
  // a+3, going counter-clockwise.
  MeshText m;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++)
      m.add({double(i), double(j), 0});
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 2; i++) {
      int a = 3 * j + i;
      m.entry(0, 404, {a, a + 1, a + 4, a + 3});
    }
  // The field x + y has the gradient (1, 1, 0), whose length is sqrt(1 + 1).
  m.step(1, [](const Point &p, int) { return p[0] + p[1]; });
  ASSERT_TRUE(read_text(o, m.text()));
  ASSERT_TRUE(elm_gradient(o));
  for (int v = 0; v < o->data.node_count; v++) {
    SCOPED_TRACE(v);
    expect_near(vector_at(*o, v), {1, 1, 0}, 1e-5);
    EXPECT_NEAR(physical(*o, 0, v), std::sqrt(2.0), 1e-5);
  }
}

// Every volume type under a random affine map: linear fields give exact gradients at every
// node, the curl of (-y, x, 0) is (0, 0, 2) and the divergence of (x, y, z) is 3.
TEST_F(ElementDerivatives, VolumeTypesExactForLinearFields)
{
  // A fixed seed gives the same maps on every run, so a failure can be reproduced.
  std::mt19937 rng(5);
  // Types from ELEMENT_SURFACES up to ELEMENT_TYPES are the volume types; the types below
  // ELEMENT_SURFACES are tested further down.
  for (int type = ELEMENT_SURFACES; type < ELEMENT_TYPES; type++) {
    SCOPED_TRACE(ElementCode[type]);
    Affine map = random_affine(rng);
    // The constant 4 checks that an offset does not enter the gradient.
    const Point g{0.7, -1.3, 2.1};
    MeshText m = one_element(type, map, 1, [&](const Point &p, int) {
      return g[0] * p[0] + g[1] * p[1] + g[2] * p[2] + 4;
    });
    // The scene is reset before each read so every element starts in a fresh object.
    element_scene();
    ASSERT_TRUE(read_text(o, m.text()));
    ASSERT_TRUE(elm_gradient(o));
    for (int v = 0; v < o->data.node_count; v++)
      expect_near(vector_at(*o, v), g, 2e-4);
    // Curl of (-y, x, 0) and divergence of (x, y, z).
    MeshText rot =
        one_element(type, map, 2, [](const Point &p, int c) { return c == 1 ? -p[1] : p[0]; });
    element_scene();
    ASSERT_TRUE(read_text(o, rot.text()));
    ASSERT_TRUE(elm_curl(o));
    for (int v = 0; v < o->data.node_count; v++)
      expect_near(vector_at(*o, v), {0, 0, 2}, 2e-4);
    MeshText div =
        one_element(type, map, 3, [](const Point &p, int c) { return p[size_t(c - 1)]; });
    element_scene();
    ASSERT_TRUE(read_text(o, div.text()));
    ASSERT_TRUE(elm_divergence(o));
    for (int v = 0; v < o->data.node_count; v++)
      EXPECT_NEAR(physical(*o, 4, v), 3.0, 2e-4);
  }
}

// Surface types in a tilted plane: the gradient along the surface, the part of the field's
// gradient that lies in the plane.
TEST_F(ElementDerivatives, SurfaceTypesGiveTheProjectedGradient)
{
  // n is e1 x e2: (0*0 - 0.6*1, 0.6*0 - 0.8*0, 0.8*1 - 0) = (-0.6, 0, 0.8).
  const Point e1{0.8, 0.0, 0.6}, e2{0.0, 1.0, 0.0}, n{-0.6, 0.0, 0.8}; // orthonormal
  const Point g{1.0, 2.0, -3.0};
  // g . n = -0.6 + 0 - 2.4 = -3, so want = g + 3n = (-0.8, 2, -0.6), which lies in the plane
  // because want . n = 0.48 - 0.48 = 0.
  double gn = g[0] * n[0] + g[1] * n[1] + g[2] * n[2];
  const Point want{g[0] - gn * n[0], g[1] - gn * n[1], g[2] - gn * n[2]};
  for (int type = 0; type < ELEMENT_SURFACES; type++) {
    SCOPED_TRACE(ElementCode[type]);
    element_scene();
    auto place = [&](Point r) {
      Point p;
      for (int a = 0; a < 3; a++)
        p[size_t(a)] = 2 * r[0] * e1[size_t(a)] + 1.5 * r[1] * e2[size_t(a)] + 0.1 * a;
      return p;
    };
    MeshText m = one_element(type, place, 1, [&](const Point &p, int) {
      return g[0] * p[0] + g[1] * p[1] + g[2] * p[2];
    });
    ASSERT_TRUE(read_text(o, m.text()));
    ASSERT_TRUE(elm_gradient(o));
    for (int v = 0; v < o->data.node_count; v++)
      expect_near(vector_at(*o, v), want, 2e-4);
  }
}

TEST_F(ElementDerivatives, DegenerateElementsAreSkippedSmallOnesAreNot)
{
  // Two tetrahedra 1e-4 across in metres: the first collapsed to one point.
  MeshText m;
  // All four nodes of element 0 sit at one point, so that element has no volume.
  for (int i = 0; i < 4; i++)
    m.add({2e-4, 2e-4, 2e-4});
  for (Point p : {Point{0, 0, 0}, Point{1e-4, 0, 0}, Point{0, 1e-4, 0}, Point{0, 0, 1e-4}})
    m.add(p);
  m.entry(0, 504, {0, 1, 2, 3});
  m.entry(0, 504, {4, 5, 6, 7});
  // Element 1 is a right-angled tetrahedron with legs 1e-4. The field 1e4 * x has the gradient
  // (1e4, 0, 0) there, and the tolerance of 1 is 1e-4 of it.
  m.step(2, [](const Point &p, int c) { return c == 1 ? 1e4 * p[0] : 5.0; });
  ASSERT_TRUE(read_text(o, m.text()));
  std::string err;
  {
    ZelFdCapture cap(2);
    ASSERT_TRUE(elm_gradient(o));
    err = cap.finish();
  }
  EXPECT_NE(err.find("grad: element [0] is degenerate\n"), std::string::npos) << err;
  // Element 1 is not reported even though it is tiny, so an element is judged degenerate by its
  // shape, not by its size.
  EXPECT_EQ(err.find("element [1]"), std::string::npos) << err;
  for (int v = 4; v < 8; v++)
    expect_near(vector_at(*o, v), {1e4, 0, 0}, 1.0);
  // Nodes 0..3 belong only to the collapsed element, so they get no contribution.
  for (int v = 0; v < 4; v++) // no element contributed
    expect_near(vector_at(*o, v), {0, 0, 0}, 1e-3);
  {
    ZelFdCapture cap(2);
    // Curl runs on the three-component gradient just written. The div message differs from the
    // others by its trailing period.
    ASSERT_TRUE(elm_curl(o));
    ASSERT_TRUE(elm_divergence(o));
    err = cap.finish();
  }
  EXPECT_NE(err.find("curl: element [0] is degenerate\n"), std::string::npos) << err;
  EXPECT_NE(err.find("div: element [0] is degenerate.\n"), std::string::npos) << err;
}

TEST_F(ElementDerivatives, RefusedWithoutWhatTheyNeed)
{
  std::string err;
  // A single element with one component: curl and divergence must refuse it.
  MeshText one = one_element(
      0, [](Point p) { return p; }, 1, [](const Point &p, int) { return p[0]; });
  ASSERT_TRUE(read_text(o, one.text()));
  const float *before = o->data.comp_data[1];
  {
    ZelFdCapture cap(2);
    EXPECT_FALSE(elm_curl(o));
    EXPECT_FALSE(elm_divergence(o));
    err = cap.finish();
  }
  EXPECT_NE(err.find("curl: at least two components are needed"), std::string::npos) << err;
  // The same comp_data pointer shows the data was not replaced.
  EXPECT_EQ(o->data.comp_data[1], before);
  // Header: 3 coordinates, 1 entry, no components, no steps, text. The entry has code 3 and names
  // no element type.
  ASSERT_TRUE(read_text(o, "3 1 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 3 0 1 2\n"));
  EXPECT_FALSE(elm_gradient(o)); // a plain polygon is no element mesh
}

// A curved mesh of 8-node bricks with a nonlinear field: every node's gradient equals the one
// VTK's gradient filter gives for the same hexahedra.
TEST_F(ElementDerivatives, AgreesWithVtkGradientFilter)
{
  // Five nodes per axis give 125 nodes and 64 bricks. at() runs i fastest, then j, then k.
  const int N = 4; // bricks per axis
  MeshText m;
  auto at = [&](int i, int j, int k) { return (k * (N + 1) + j) * (N + 1) + i; };
  // The sin, cos and i*j terms bend the faces, so the bricks are not affine images of a cube.
  for (int k = 0; k <= N; k++)
    for (int j = 0; j <= N; j++)
      for (int i = 0; i <= N; i++)
        m.add({i + 0.15 * std::sin(1.3 * j + 0.4 * k), j + 0.1 * std::cos(0.7 * i + k),
               0.5 * k + 0.05 * i * j});
  for (int k = 0; k < N; k++)
    for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++)
        m.entry(0, 808,
                {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k), at(i, j + 1, k),
                 at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1),
                 at(i, j + 1, k + 1)});
  // A nonlinear field, so the result depends on how each brick interpolates rather than being
  // exact.
  m.step(1, [](const Point &p, int) { return std::sin(0.5 * p[0]) * p[1] + p[2] * p[2]; });
  std::string dir = testing::TempDir();
  std::string vtk = dir + "curved.vtk", out = dir + "curved.grad";
  {
    std::ofstream f(vtk);
    f.precision(9);
    f << "# vtk DataFile Version 3.0\ncurved\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS "
      << m.coords.size() << " double\n";
    for (const Point &p : m.coords)
      f << p[0] << " " << p[1] << " " << p[2] << "\n";
    // Each cell line holds its node count, 8, plus eight indices, so there are 9 numbers per cell.
    f << "CELLS " << m.entries.size() << " " << m.entries.size() * 9 << "\n";
    for (const std::string &e : m.entries)
      f << "8" << e.substr(e.find(' ', 2)) << "\n";
    f << "CELL_TYPES " << m.entries.size() << "\n";
    for (size_t c = 0; c < m.entries.size(); c++)
      f << "12\n";
    f << "POINT_DATA " << m.coords.size() << "\nSCALARS f double 1\nLOOKUP_TABLE default\n";
    for (double v : m.steps[0])
      f << v << "\n";
  }
  // The script is expected to write three gradient numbers per node to out, in node order.
  std::string cmd = "/usr/bin/python3 " TAVIX_VTK_GRADIENT " " + vtk + " " + out;
  int rc = std::system(cmd.c_str());
  if (rc != 0)
    GTEST_SKIP() << "VTK's Python bindings are not available (python3-vtk9)";
  ASSERT_TRUE(read_text(o, m.text()));
  ASSERT_TRUE(elm_gradient(o));
  std::ifstream in(out);
  for (size_t v = 0; v < m.coords.size(); v++) {
    Point g;
    ASSERT_TRUE(in >> g[0] >> g[1] >> g[2]) << "node " << v;
    SCOPED_TRACE(v);
    // The tolerance grows with the gradient. For (2, 1, 3) it allows 1e-4 * 7.
    expect_near(vector_at(*o, long(v)), g,
                1e-4 * (1 + std::fabs(g[0]) + std::fabs(g[1]) + std::fabs(g[2])));
  }
}

} // namespace
