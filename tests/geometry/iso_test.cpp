// Isosurfaces: the cell tables, single cells, whole surfaces against a plain step-by-step
// extraction, closedness and orientation, materials and colours, selections, coordinates,
// resumption, threads, bad values, bricks of an element mesh and welding.
#include "geometry/gen_iso.h"
#include "geometry_fixture.h"
#include "iso_oracle.h"

#include <array>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace {

// ---- helpers -------------------------------------------------------------------------------

// An isosurface object over an nx x ny x nz grid with the given levels.
Object *iso_object(int nx, int ny, int nz, const std::function<float(int, int, int)> &value,
                   const std::vector<float> &levels)
{
  // grid_object resets the scene and fills objs[1]. The level list and count are set together.
  Object *o = grid_object(nx, ny, nz, value, DTYPE_ISOSURFACE);
  o->isosurface.contours.levels = levels;
  o->isosurface.contours.count = int(levels.size());
  return o;
}

// Adds a second component (the colour channel) with values colour(i, j, k).
void add_colour_component(Object *o, const std::function<float(int, int, int)> &colour)
{
  DataSet &d = o->data;
  long n = long(d.nx) * d.ny * d.nz;
  // Channel 2 is added after the two channels load_grid made. cur_data is copied again so the
  // generator sees the new pointer.
  d.comp_data[2] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  for (int k = 0; k < d.nz; k++)
    for (int j = 0; j < d.ny; j++)
      for (int i = 0; i < d.nx; i++)
        d.comp_data[2][long(d.nx) * (long(d.ny) * k + j) + i] = colour(i, j, k);
  d.ncomp = 2;
  o->cur_data = o->data;
  o->cchannel = o->isosurface.cchannel = 2;
}

// The plain extraction's grid for an object whose whole grid is used, with index positions.
oracle::Grid oracle_grid(const Object *o)
{
  // Builds the plain extraction's input the way the generator places unmapped points. The axis
  // with the most points spans -1..1, and each other axis is scaled by its point count over that
  // one: for 9 x 8 x 7, y spans ±8/9. On ties the later axis dominates.
  const DataSet &d = o->cur_data;
  oracle::Grid g{d.nx, d.ny, d.nz, {}, {}, {}, {}, {}};
  long n = long(d.nx) * d.ny * d.nz;
  g.values.assign(d.comp_data[o->dchannel], d.comp_data[o->dchannel] + n);
  if (o->cchannel != o->dchannel)
    g.colours.assign(d.comp_data[o->cchannel], d.comp_data[o->cchannel] + n);
  int c[3] = {d.nx, d.ny, d.nz};
  int dom = c[0] > c[1] && c[0] > c[2] ? 0 : c[1] > c[2] ? 1 : 2;
  std::vector<float> *out[3] = {&g.X, &g.Y, &g.Z};
  for (long p = 0; p < n; p++) {
    // Index decomposition with x fastest, matching load_grid's layout.
    long idx[3] = {p % d.nx, (p / d.nx) % d.ny, p / (long(d.nx) * d.ny)};
    for (int a = 0; a < 3; a++) {
      const float *coord = a == 0 ? d.coord_x : a == 1 ? d.coord_y : d.coord_z;
      float s = a == dom ? 1.0f : float(c[a]) / float(c[dom]);
      // Coordinate arrays, when given, supply the positions directly.
      out[a]->push_back(coord ? coord[p] : s * (2.0f * float(idx[a]) / float(c[a] - 1) - 1.0f));
    }
  }
  return g;
}

// Compares polys with the plain extraction, triangle by triangle.
void expect_same_as_oracle(const Object *o, const oracle::Grid &g, const std::vector<float> &levels)
{
  // The generator's facets must come in the same order as the oracle's triangles. Material is
  // clamped to the last one, and a facet's value holds its level only when levels own their
  // materials.
  auto expected = oracle::generate(g, levels);
  const Polygons &p = o->polys;
  ASSERT_EQ(p.facet_count, int(expected.size()));
  bool own = p.level_materials;
  for (int f = 0; f < p.facet_count; f++) {
    SCOPED_TRACE(testing::Message() << "facet " << f);
    const auto &[level, t] = expected[size_t(f)];
    const Facet &facet = p.facets[f];
    ASSERT_EQ(facet.material, std::min(level, MAX_MATERIALS - 1));
    ASSERT_EQ(facet.value, own ? t.value : 0.0f);
    for (int m = 0; m < 3; m++) {
      // Every facet is a triangle whose corners are the first three entries after vertex_list and
      // normal_list.
      const Vertex &v = p.vertices[p.index[facet.vertex_list + m]];
      const Vector &n = p.normals[p.index[facet.normal_list + m]];
      const float got[3] = {v.x, v.y, v.z}, normal[3] = {n.x, n.y, n.z};
      for (int a = 0; a < 3; a++) {
        ASSERT_NEAR(got[a], t.p[m][a], 1e-6f);
        ASSERT_NEAR(normal[a], t.n[m][a], 1e-6f);
      }
      ASSERT_NEAR(v.value, t.c[m], 1e-6f);
    }
  }
}

// Small generators of standard test fields on an n^3 grid over -1..1.
float coord(int i, int n)
{
  // Maps 0..n-1 onto -1..1: with n = 5, i = 1 gives -0.5.
  return 2.0f * float(i) / float(n - 1) - 1.0f;
}
std::function<float(int, int, int)> sphere_field(int n)
{
  return [n](int i, int j, int k) {
    float x = coord(i, n), y = coord(j, n), z = coord(k, n);
    return std::sqrt(x * x + y * y + z * z) / 2.0f; // level 0.25: radius 0.5
  };
}
std::function<float(int, int, int)> tangle_field(int n)
{
  return [n](int i, int j, int k) {
    // Coordinates scaled to -3..3 before the quartic.
    float x = 3 * coord(i, n), y = 3 * coord(j, n), z = 3 * coord(k, n);
    float v = x * x * x * x - 5 * x * x + y * y * y * y - 5 * y * y + z * z * z * z - 5 * z * z;
    return (v + 20.0f) / 200.0f; // tangle at 0.059 (the classic 11.8 offset)
  };
}
std::function<float(int, int, int)> random_field(unsigned seed)
{
  // One generator is shared by every copy of the function, so values follow the call order, which
  // is x fastest as load_grid fills, rather than (i, j, k).
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng](int, int, int) { return std::uniform_real_distribution<float>(0, 1)(*rng); };
}

// Vertices of polys identified by position (the weld leaves one position per vertex).
struct Mesh {
  std::vector<std::array<int, 3>> triangles;
  std::vector<std::array<float, 3>> points;
};
Mesh mesh_of(const Polygons &p)
{
  Mesh m;
  std::map<std::array<float, 3>, int> ids;
  for (int f = 0; f < p.facet_count; f++) {
    std::array<int, 3> t{};
    std::vector<int> c = corners(p, f);
    // Every isosurface facet must have three corners.
    EXPECT_EQ(c.size(), 3u);
    for (int k = 0; k < 3; k++) {
      const Vertex &v = p.vertices[c[size_t(k)]];
      std::array<float, 3> key{v.x, v.y, v.z};
      auto [it, fresh] = ids.emplace(key, int(m.points.size()));
      if (fresh)
        m.points.push_back(key);
      t[size_t(k)] = it->second;
    }
    m.triangles.push_back(t);
  }
  return m;
}

// Counts of undirected edge use and of directed edges.
struct EdgeUse {
  std::map<std::pair<int, int>, int> undirected, directed;
};
EdgeUse edge_use(const Mesh &m)
{
  EdgeUse e;
  for (const auto &t : m.triangles)
    for (int k = 0; k < 3; k++) {
      int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
      e.undirected[{std::min(a, b), std::max(a, b)}]++;
      e.directed[{a, b}]++;
    }
  return e;
}

// Every edge is used by exactly two triangles, once in each direction.
void expect_closed_and_consistent(const Mesh &m)
{
  EdgeUse e = edge_use(m);
  int bad = 0;
  // A closed mesh with consistent orientation uses every undirected edge twice and every directed
  // edge once. Any other count adds to bad.
  for (const auto &[edge, n] : e.undirected)
    bad += n != 2;
  for (const auto &[edge, n] : e.directed)
    bad += n != 1;
  EXPECT_EQ(bad, 0);
}

double mesh_area(const Polygons &p)
{
  return total_area(p);
}

// ---- cell tables ---------------------------------------------------------------------------

TEST(IsoTables, MatchTheCube)
{
  // Face planes: the bit of the fixed coordinate and its value.
  const int face_bit[6] = {4, 2, 1, 2, 1, 4}, face_value[6] = {0, 0, 1, 1, 0, 1};
  // Face f holds the corners whose bit face_bit[f] equals face_value[f], using the oracle's x, y,
  // z bit order.
  auto on_face = [&](int corner, int f) { return ((corner & face_bit[f]) != 0) == face_value[f]; };
  for (int e = 0; e < 12; e++) {
    SCOPED_TRACE(testing::Message() << "edge " << e);
    int a = ISO_EDGE_CORNERS[e][0], b = ISO_EDGE_CORNERS[e][1];
    // Adjacent corners differ in exactly one bit.
    int diff = a ^ b;
    EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4); // one step along one axis
    for (int f : ISO_EDGE_FACES[e]) {
      EXPECT_TRUE(on_face(a, f) && on_face(b, f));
      EXPECT_NE(std::find(ISO_FACE_EDGES[f], ISO_FACE_EDGES[f] + 4, e), ISO_FACE_EDGES[f] + 4);
    }
  }
  for (int f = 0; f < 6; f++) {
    SCOPED_TRACE(testing::Message() << "face " << f);
    for (int m = 0; m < 4; m++) {
      int c0 = ISO_FACE_CORNERS[f][m], c1 = ISO_FACE_CORNERS[f][(m + 1) % 4];
      EXPECT_TRUE(on_face(c0, f));
      int e = ISO_FACE_EDGES[f][m]; // face edge m joins face corners m and m + 1
      // An edge's endpoints may be listed in either order, so they are compared as sorted pairs.
      EXPECT_EQ(std::min(c0, c1), std::min(ISO_EDGE_CORNERS[e][0], ISO_EDGE_CORNERS[e][1]));
      EXPECT_EQ(std::max(c0, c1), std::max(ISO_EDGE_CORNERS[e][0], ISO_EDGE_CORNERS[e][1]));
      const int *faces = ISO_EDGE_FACES[e];
      EXPECT_TRUE(faces[0] == f || faces[1] == f);
    }
  }
}

// ---- single cells --------------------------------------------------------------------------

TEST(IsoCells, CornerPatterns)
{
  // With level 0.5, an edge below crosses four cube edges, giving a loop of four plus its centre:
  // 5 vertices and 4 triangles. In the joined saddle, six crossings plus a centre give 7 and 6. A
  // corner at exactly 0.5 counts as above, so that cell is whole.
  const struct {
    const char *name;
    float v[8];
    int vertices, triangles;
  } cases[] = {
      {"one corner below: one triangle", {0, 1, 1, 1, 1, 1, 1, 1}, 3, 1},
      {"one corner above", {0, 0, 0, 0, 0, 0, 0, 1}, 3, 1},
      {"an edge below: a loop of four around a centre", {0, 0, 1, 1, 1, 1, 1, 1}, 5, 4},
      {"a face below: a loop of four", {0, 0, 0, 0, 1, 1, 1, 1}, 5, 4},
      // Corners 0 and 3 below on face z = 0 (a saddle face).
      {"saddle, centre above: corners cut off apart",
       {0.1f, 0.95f, 0.95f, 0.1f, 0.95f, 0.95f, 0.95f, 0.95f},
       6,
       2},
      {"saddle, centre below: joined through the face",
       {0.2f, 0.6f, 0.6f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f},
       7,
       6},
      {"saddle, centre on the level: joined", {0, 1, 1, 0, 1, 1, 1, 1}, 7, 6},
      {"values on the level count as above", {0.5f, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
      {"all below", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    IsoState s;
    ASSERT_EQ(init_3D(&s, nullptr, nullptr, 64, 64), 1);
    float level = 0.5f;
    int nv = -1, nt = -1;
    EXPECT_EQ(
        facet_3D(&s, 2, 2, 2, c.v, nullptr, &level, 1, nullptr, nullptr, nullptr, 1, 0, &nv, &nt),
        1);
    EXPECT_EQ(nv, c.vertices);
    EXPECT_EQ(nt, c.triangles);
    // Every triangle faces increasing values.
    for (int t = 0; t < s.triangle_count; t++) {
      const IsoTriangle &tr = s.triangles[t];
      const IsoVertex &a = s.vertices[tr.v[0]], &b = s.vertices[tr.v[1]], &d = s.vertices[tr.v[2]];
      float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
      float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                    u[0] * w[1] - u[1] * w[0]};
      // Same orientation rule as the oracle's add_fo, required to be strictly positive here.
      float g[3] = {a.nx + b.nx + d.nx, a.ny + b.ny + d.ny, a.nz + b.nz + d.nz};
      EXPECT_GT(n[0] * g[0] + n[1] * g[1] + n[2] * g[2], 0.0f);
    }
    reset_3D(&s);
  }
}

TEST(IsoCells, CrossingsInterpolatePositionColourAndGradient)
{
  // Values rise along x from 0 to 1; colours from 0.2 to 0.6; the level 0.25 crosses the x
  // edges a quarter of the way.
  float v[8], colour[8];
  for (int c = 0; c < 8; c++) {
    // Bit 0 of the corner is x, so values and colours rise along x only. The colour at the
    // crossing is 0.2 + 0.25 * 0.4 = 0.3.
    v[c] = float(c & 1);
    colour[c] = 0.2f + 0.4f * float(c & 1);
  }
  IsoState s;
  ASSERT_EQ(init_3D(&s, nullptr, nullptr, 16, 16), 1);
  float level = 0.25f;
  ASSERT_EQ(facet_3D(&s, 2, 2, 2, v, colour, &level, 1, nullptr, nullptr, nullptr, 1, 0, nullptr,
                     nullptr),
            1);
  // The four crossings lie at x = 0.25, so their centroid does too.
  ASSERT_EQ(s.vertex_count, 5); // four edges and the loop's centre
  for (int i = 0; i < s.vertex_count; i++) {
    EXPECT_FLOAT_EQ(s.vertices[i].x, 0.25f);
    EXPECT_FLOAT_EQ(s.vertices[i].value, 0.3f);
    EXPECT_FLOAT_EQ(s.vertices[i].nx, 1.0f); // one-sided difference, index units
    EXPECT_FLOAT_EQ(s.vertices[i].ny, 0.0f);
  }
  reset_3D(&s);
}

// ---- whole surfaces ------------------------------------------------------------------------

class Iso3D : public testing::Test {
protected:
  void SetUp() override
  {
    // The tests change process-wide settings. These are restored after each test, and the
    // interrupt flag is cleared.
    saved_procs_ = anim.nprocs;
    saved_cells_ = ISO_THREAD_CELLS;
    saved_v_ = MAX_VERTEX, saved_f_ = MAX_FACET;
  }
  void TearDown() override
  {
    anim.nprocs = saved_procs_;
    ISO_THREAD_CELLS = saved_cells_;
    MAX_VERTEX = saved_v_, MAX_FACET = saved_f_;
    sig_intr = 0;
  }
  // Runs gen_3D serially, then with four slabs of a few cells each.
  void both_ways(const std::function<void(const char *)> &check)
  {
    anim.nprocs = 1;
    check("serial");
    anim.nprocs = 4;
    // A small cell count per thread splits even small grids into several pieces.
    ISO_THREAD_CELLS = 20;
    check("four threads");
  }
  int saved_procs_ = 1, saved_v_ = 0, saved_f_ = 0;
  long saved_cells_ = 0;
};

TEST_F(Iso3D, SameTrianglesAsThePlainExtraction)
{
  const struct {
    const char *name;
    int nx, ny, nz;
    std::function<float(int, int, int)> field;
    std::vector<float> levels;
    bool colour;
  } cases[] = {
      {"random, three levels", 9, 8, 7, random_field(1), {0.3f, 0.5f, 0.71f}, false},
      {"random, colour channel", 7, 9, 8, random_field(2), {0.45f}, true},
      {"sphere", 20, 20, 20, sphere_field(20), {0.25f}, false},
      {"tangle", 16, 16, 16, tangle_field(16), {0.059f}, false},
  };
  for (const auto &c : cases) {
    both_ways([&](const char *how) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << how);
      Object *o = iso_object(c.nx, c.ny, c.nz, c.field, c.levels);
      if (c.colour)
        add_colour_component(o, [](int i, int j, int k) { return float(i + 2 * j + 3 * k) / 60; });
      ASSERT_EQ(gen_3D(o), 1);
      EXPECT_GT(o->polys.facet_count, 0);
      // Levels own materials only when colour comes from the data channel itself.
      EXPECT_EQ(o->polys.level_materials, c.colour ? 0 : 1);
      expect_same_as_oracle(o, oracle_grid(o), c.levels);
    });
  }
}

TEST_F(Iso3D, BuffersGrowAndResumeToTheSameSurface)
{
  Object *o = iso_object(24, 24, 24, tangle_field(24), {0.059f, 0.2f});
  anim.nprocs = 1;
  // Huge quanta let the reference run finish without growing any buffer.
  MAX_VERTEX = MAX_FACET = 1000000;
  ASSERT_EQ(gen_3D(o), 1);
  ASSERT_GT(o->polys.vertex_count, 3 * 15000); // more than one default quantum of vertices
  Mesh whole = mesh_of(o->polys);
  const struct {
    int procs, quantum;
  } runs[] = {{1, 15000}, {1, 7}, {3, 11}};
  for (const auto &r : runs) {
    SCOPED_TRACE(testing::Message() << r.procs << " threads, quantum " << r.quantum);
    anim.nprocs = r.procs;
    ISO_THREAD_CELLS = 100;
    MAX_VERTEX = MAX_FACET = r.quantum;
    o = iso_object(24, 24, 24, tangle_field(24), {0.059f, 0.2f});
    ASSERT_EQ(gen_3D(o), 1);
    Mesh m = mesh_of(o->polys);
    // Growth and resumption must reproduce the surface exactly, in the same order.
    EXPECT_EQ(m.triangles, whole.triangles);
    EXPECT_EQ(m.points, whole.points);
  }
}

TEST_F(Iso3D, ResumedExtractionEqualsOneCall)
{
  auto field = tangle_field(12);
  std::vector<float> v;
  for (int k = 0; k < 12; k++)
    for (int j = 0; j < 12; j++)
      for (int i = 0; i < 12; i++)
        v.push_back(field(i, j, k));
  float levels[2] = {0.059f, 0.3f};
  IsoState big, small;
  // Enough room that the reference call never stops.
  ASSERT_EQ(init_3D(&big, nullptr, nullptr, 100000, 100000), 1);
  ASSERT_EQ(facet_3D(&big, 12, 12, 12, v.data(), nullptr, levels, 2, nullptr, nullptr, nullptr, 1,
                     0, nullptr, nullptr),
            1);
  // Room for five vertices and triangles, the full one grown by five on every stop.
  std::vector<IsoVertex> vb(5);
  std::vector<IsoTriangle> tb(5);
  ASSERT_EQ(init_3D(&small, vb.data(), tb.data(), 5, 5), 1);
  int calls = 0, r = 0, produced = 0, nv = 0;
  do {
    // The last argument resumes from where the previous call stopped. A return of 0 means a buffer
    // filled, 1 means done, and nv is the count added by this call.
    r = facet_3D(&small, 12, 12, 12, v.data(), nullptr, levels, 2, nullptr, nullptr, nullptr, 1,
                 calls > 0, &nv, nullptr);
    produced += nv;
    calls++;
    if (r == 0) { // grow the buffer that stopped the call, as gen_3D does
      ASSERT_TRUE(small.vertices_full || small.triangles_full);
      if (small.vertices_full)
        vb.resize(vb.size() + 5);
      if (small.triangles_full)
        tb.resize(tb.size() + 5);
      // Resizing moves the vectors' storage, so the state must be repointed before resuming.
      small.vertices = vb.data(), small.vertex_capacity = int(vb.size());
      small.triangles = tb.data(), small.triangle_capacity = int(tb.size());
    }
  } while (r == 0);
  EXPECT_EQ(r, 1);
  // More than 100 calls shows the buffers really did stop the extraction many times.
  EXPECT_GT(calls, 100);
  EXPECT_EQ(produced, big.vertex_count);
  ASSERT_EQ(small.triangle_count, big.triangle_count);
  for (int t = 0; t < big.triangle_count; t++)
    for (int m = 0; m < 3; m++) {
      const IsoVertex &a = big.vertices[big.triangles[t].v[m]];
      const IsoVertex &b = small.vertices[small.triangles[t].v[m]];
      ASSERT_EQ(a.x, b.x);
      ASSERT_EQ(a.y, b.y);
      ASSERT_EQ(a.z, b.z);
    }
  reset_3D(&big);
  reset_3D(&small);
}

TEST_F(Iso3D, StandardFieldsAreClosedOrientedAndTheRightSize)
{
  both_ways([&](const char *how) {
    SCOPED_TRACE(how);
    // On a cube grid every axis spans -1..1, and the centre is the origin. An outward facet's
    // normal points along its corner's position.
    const int n = 64;
    Object *o = iso_object(n, n, n, sphere_field(n), {0.25f});
    ASSERT_EQ(gen_3D(o), 1);
    Mesh m = mesh_of(o->polys);
    expect_closed_and_consistent(m);
    // Facets face outwards (values grow with the distance from the centre).
    int inward = 0;
    for (int f = 0; f < o->polys.facet_count; f++) {
      std::vector<int> c = corners(o->polys, f);
      const Vertex &a = o->polys.vertices[c[0]], &b = o->polys.vertices[c[1]],
                   &d = o->polys.vertices[c[2]];
      float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
      float nn[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                     u[0] * w[1] - u[1] * w[0]};
      inward += nn[0] * a.x + nn[1] * a.y + nn[2] * a.z <= 0;
    }
    EXPECT_EQ(inward, 0);
    // Radius 0.5 gives area 4π · 0.25 = π, allowed to differ by 0.5%.
    double area = mesh_area(o->polys), sphere = 4 * M_PI * 0.25;
    EXPECT_NEAR(area / sphere, 1.0, 0.005);
    // The tangle's surface is closed inside the grid too.
    o = iso_object(48, 48, 48, tangle_field(48), {0.059f});
    ASSERT_EQ(gen_3D(o), 1);
    expect_closed_and_consistent(mesh_of(o->polys));
  });
}

// The tangle's area beside VTK's flying edges on the same field (when python3-vtk9 is here).
TEST_F(Iso3D, TangleAreaMatchesFlyingEdges)
{
  const int n = 40;
  // The script builds the same tangle on the same -1..1 spacing as coord. It prints the surface
  // area, or 'none' when numpy or vtk is missing.
  const char *script =
      "import sys\n"
      "try:\n"
      "  import numpy as np, vtk\n"
      "  from vtk.util import numpy_support\n"
      "except ImportError:\n"
      "  print('none'); sys.exit(0)\n"
      "n = int(sys.argv[1])\n"
      "t = np.linspace(-1.0, 1.0, n, dtype=np.float32)\n"
      "z, y, x = np.meshgrid(t, t, t, indexing='ij')\n"
      "a, b, c = 3 * x, 3 * y, 3 * z\n"
      "v = (a**4 - 5*a*a + b**4 - 5*b*b + c**4 - 5*c*c + 20) / 200\n"
      "img = vtk.vtkImageData(); img.SetDimensions(n, n, n)\n"
      "img.SetSpacing(2.0 / (n - 1), 2.0 / (n - 1), 2.0 / (n - 1)); img.SetOrigin(-1, -1, -1)\n"
      "img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(v.astype(np.float32).ravel(), "
      "deep=True))\n"
      "f = vtk.vtkFlyingEdges3D(); f.SetInputData(img); f.SetValue(0, 0.059); f.Update()\n"
      "m = vtk.vtkMassProperties(); m.SetInputData(f.GetOutput()); m.Update()\n"
      "print(m.GetSurfaceArea())\n";
  std::string path = testing::TempDir() + "iso_area_peer.py";
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script, f);
  std::fclose(f);
  FILE *p =
      popen(("/usr/bin/python3 " + path + " " + std::to_string(n) + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = "";
  bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::remove(path.c_str());
  // atof of 'none', and an empty read, both give 0, which skips the test.
  double peer = got ? std::atof(line) : 0;
  if (peer <= 0)
    GTEST_SKIP() << "VTK is not available (python3-vtk9)";
  anim.nprocs = 1;
  Object *o = iso_object(n, n, n, tangle_field(n), {0.059f});
  ASSERT_EQ(gen_3D(o), 1);
  EXPECT_NEAR(total_area(o->polys) / peer, 1.0, 0.005);
}

// Random fields: inside the grid every edge has two triangles, and only edges on the grid's
// faces may have one.
TEST_F(Iso3D, RandomFieldsAreOpenOnlyAtTheGridFaces)
{
  for (unsigned seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    Object *o = iso_object(11, 10, 9, random_field(seed), {0.3f + 0.05f * float(seed)});
    anim.nprocs = 1;
    ASSERT_EQ(gen_3D(o), 1);
    Mesh m = mesh_of(o->polys);
    EdgeUse e = edge_use(m);
    auto on_grid_face = [&](int a, int b) {
      for (int axis = 0; axis < 3; axis++) {
        // x has the most points (11) and spans ±1. y and z span ±10/11 and ±9/11, as oracle_grid
        // scales them.
        float lim = axis == 0 ? 1.0f : axis == 1 ? 10.0f / 11 : 9.0f / 11;
        float pa = m.points[size_t(a)][size_t(axis)], pb = m.points[size_t(b)][size_t(axis)];
        if ((std::fabs(pa - lim) < 1e-5f && std::fabs(pb - lim) < 1e-5f) ||
            (std::fabs(pa + lim) < 1e-5f && std::fabs(pb + lim) < 1e-5f))
          return true;
      }
      return false;
    };
    int crowded = 0, open = 0, rim = 0;
    for (const auto &[edge, count] : e.undirected) {
      crowded += count > 2;
      open += count == 1 && !on_grid_face(edge.first, edge.second);
      rim += count == 1;
    }
    EXPECT_EQ(crowded, 0);
    EXPECT_EQ(open, 0);
    // At least one open edge shows the surfaces do reach the grid faces.
    EXPECT_GT(rim, 0);
  }
}

TEST_F(Iso3D, LevelsTakeTheirOwnMaterials)
{
  // Levels 0.25 and 0.375 are spheres of radius 0.5 and 0.75.
  Object *o = iso_object(8, 8, 8, sphere_field(8), {0.25f, 0.75f / 2});
  ASSERT_EQ(gen_3D(o), 1);
  EXPECT_EQ(o->polys.level_materials, 1);
  std::set<std::pair<int, float>> seen;
  for (int f = 0; f < o->polys.facet_count; f++)
    seen.insert({o->polys.facets[f].material, o->polys.facets[f].value});
  EXPECT_EQ(seen, (std::set<std::pair<int, float>>{{0, 0.25f}, {1, 0.375f}}));

  // A separate colour channel colours the vertices; facets carry no level value.
  o = iso_object(8, 8, 8, sphere_field(8), {0.25f});
  // On the -1..1 cube x = 2i/7 - 1, so i/7 = (x + 1) / 2. Linear interpolation keeps that exact at
  // crossings.
  add_colour_component(o, [](int i, int, int) { return float(i) / 7; });
  ASSERT_EQ(gen_3D(o), 1);
  EXPECT_EQ(o->polys.level_materials, 0);
  for (int f = 0; f < o->polys.facet_count; f++) {
    EXPECT_EQ(o->polys.facets[f].value, 0.0f);
    for (int v : corners(o->polys, f)) // the colour ramp follows x from -1 to 1
      EXPECT_NEAR(o->polys.vertices[v].value, (o->polys.vertices[v].x + 1) / 2, 1e-5f);
  }

  // Levels beyond the materials share the last one, said once.
  std::vector<float> many;
  // Levels 128 and 129 exceed the materials and clamp to 127. The warning is printed once for
  // both.
  for (int l = 0; l < 130; l++)
    many.push_back(0.1f + 0.002f * float(l));
  o = iso_object(6, 6, 6, sphere_field(6), many);
  testing::internal::CaptureStderr();
  ASSERT_EQ(gen_3D(o), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "gen_3D: levels from 128 on share material 127\n");
  int top = 0;
  for (int f = 0; f < o->polys.facet_count; f++)
    top = std::max(top, o->polys.facets[f].material);
  EXPECT_EQ(top, 127);
}

TEST_F(Iso3D, SelectionsAndCoordinatesPlaceThePoints)
{
  auto rising_z = [](int, int, int k) { return float(k) / 8; };
  // x 0..8 by 2: five of nine points; z dominates (9 points), x keeps 5/9 of the width at
  // the positions of the points it took.
  Object *o = iso_object(9, 9, 9, rising_z, {0.3f});
  // A selection is min, max, step: 0, 8, 2 takes points 0, 2, 4, 6, 8. With z's 9 points dominant,
  // x spans ±5/9. Level 0.3 lies at k = 2.4, so z = 2 * 2.4 / 8 - 1 = 2 * 0.3 - 1.
  o->cur_data.axis_x[0] = 0, o->cur_data.axis_x[1] = 8, o->cur_data.axis_x[2] = 2;
  ASSERT_EQ(gen_3D(o), 1);
  float lo = 1e9f, hi = -1e9f;
  for (int v = 0; v < o->polys.vertex_count; v++) {
    lo = std::min(lo, o->polys.vertices[v].x);
    hi = std::max(hi, o->polys.vertices[v].x);
    EXPECT_NEAR(o->polys.vertices[v].z, 2 * 0.3f - 1, 1e-5f);
  }
  EXPECT_FLOAT_EQ(lo, -5.0f / 9);
  EXPECT_FLOAT_EQ(hi, 5.0f / 9);

  // Coordinate arrays, whole and cut to a part of the grid.
  for (bool part : {false, true}) {
    SCOPED_TRACE(part ? "part" : "whole");
    o = iso_object(5, 4, 6, rising_z, {0.3f});
    DataSet &d = o->data;
    float *c[3];
    for (float *&a : c)
      a = static_cast<float *>(mem_malloc(120 * long(sizeof(float))));
    // For 5 x 4 x 6 = 120 points, x = 10i, y = 100 + j and z = 0.5k.
    for (int p = 0; p < 120; p++) {
      c[0][p] = 10.0f * float(p % 5);
      c[1][p] = 100.0f + float((p / 5) % 4);
      c[2][p] = float(p / 20) * 0.5f;
    }
    d.coord_x = c[0], d.coord_y = c[1], d.coord_z = c[2];
    // cur_data is taken again so the generator sees the coordinate arrays.
    o->cur_data = d;
    if (part)
      o->cur_data.axis_x[0] = 1, o->cur_data.axis_x[1] = 3, o->cur_data.axis_x[2] = 1;
    ASSERT_EQ(gen_3D(o), 1);
    ASSERT_GT(o->polys.facet_count, 0);
    float xmin = 1e9f, xmax = -1e9f;
    for (int v = 0; v < o->polys.vertex_count; v++) {
      const Vertex &p = o->polys.vertices[v];
      xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
      EXPECT_NEAR(p.z, 0.3f * 8 * 0.5f, 1e-5f); // level 0.3 at k = 2.4
      EXPECT_GE(p.y, 100.0f);
    }
    EXPECT_EQ(xmin, part ? 10.0f : 0.0f);
    EXPECT_EQ(xmax, part ? 30.0f : 40.0f);
    // oracle_grid reads the whole grid, so only the unselected case can be compared with it.
    if (!part)
      expect_same_as_oracle(o, oracle_grid(o), {0.3f});
  }
}

TEST_F(Iso3D, RefusedRequestsDrawNothing)
{
  const struct {
    const char *name;
    int nz;
    int axis, min, max;
    const char *message;
  } cases[] = {
      {"2-D data", 1, -1, 0, 0, "Can't do with 2d data...\n"},
      {"selection outside the grid", 5, 1, 7, 9,
       "gen_3D: the y axis selection 7..9 leaves no cells in 0..4\n"},
      {"max below min", 5, 2, 3, 1, "gen_3D: the z axis selection 3..1 leaves no cells in 0..4\n"},
      {"a single plane", 5, 0, 2, 2, "gen_3D: the x axis selection 2..2 leaves no cells in 0..4\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = iso_object(5, 5, c.nz, sphere_field(5), {0.25f});
    if (c.axis >= 0) {
      int *sel[3] = {o->cur_data.axis_x, o->cur_data.axis_y, o->cur_data.axis_z};
      // Only the chosen axis is narrowed. An axis of -1 leaves the 2-D case as loaded.
      sel[c.axis][0] = c.min, sel[c.axis][1] = c.max, sel[c.axis][2] = 1;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(gen_3D(o), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(o->polys.facet_count, 0);
  }
  // No levels: quietly nothing. Two points per axis: one cell.
  Object *o = iso_object(2, 2, 2, [](int i, int, int) { return float(i); }, {});
  EXPECT_EQ(gen_3D(o), 0);
  o = iso_object(2, 2, 2, [](int i, int, int) { return float(i); }, {0.5f});
  EXPECT_EQ(gen_3D(o), 1);
  EXPECT_EQ(o->polys.facet_count, 4);
  EXPECT_NEAR(total_area(o->polys), 4.0, 1e-5);
}

TEST_F(Iso3D, ValuesOnTheLevelLeaveNoHoles)
{
  // The middle layer holds exactly the level: it counts as just above, and the surface runs
  // whole between the lower layers.
  Object *o = iso_object(5, 5, 3, [](int, int, int k) { return 0.5f * float(k); }, {0.5f});
  ASSERT_EQ(gen_3D(o), 1);
  EXPECT_NEAR(total_area(o->polys), 4.0, 1e-4);
  Mesh m = mesh_of(o->polys);
  EdgeUse e = edge_use(m);
  int single = 0;
  for (const auto &[edge, n] : e.undirected)
    single += n == 1;
  // Each cell's square is a fan of four triangles, so each of the 16 border cells contributes one
  // rim edge per outer side, 16 in all.
  EXPECT_EQ(single, 16); // only the square's rim
}

TEST_F(Iso3D, BadValuesGiveFiniteGeometry)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = INFINITY;
  for (float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    both_ways([&](const char *how) {
      SCOPED_TRACE(how);
      Object *o =
          iso_object(12, 12, 12,
                     [&](int i, int j, int k) {
                       // About one point in five holds the bad value.
                       return (i * 7 + j * 3 + k) % 5 == 0 ? bad : sphere_field(12)(i, j, k);
                     },
                     {0.25f});
      ASSERT_EQ(gen_3D(o), 1);
      for (int v = 0; v < o->polys.vertex_count; v++) {
        const Vertex &p = o->polys.vertices[v];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // Normals are read at the same index as the vertices.
        const Vector &n = o->polys.normals[v];
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
      }
    });
  }
}

TEST_F(Iso3D, InterruptEndsAfterTheCurrentLevel)
{
  Object *o = iso_object(10, 10, 10, sphere_field(10), {0.2f, 0.3f, 0.4f});
  // With the interrupt already raised, only the first level is generated, so every facet has
  // material 0.
  sig_intr = 1;
  ASSERT_EQ(gen_3D(o), 1);
  sig_intr = 0;
  ASSERT_GT(o->polys.facet_count, 0);
  for (int f = 0; f < o->polys.facet_count; f++)
    EXPECT_EQ(o->polys.facets[f].material, 0);
}

// ---- element meshes ------------------------------------------------------------------------

// Two unit bricks side by side along x (type index 25) and a tetrahedron (type index 16)
// spanning the same values; node values are x / 2.
Object *brick_object(const std::vector<float> &levels)
{
  default_scene();
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.is_pfile = 1;
  d.node_count = 12;
  d.ncomp = 1;
  for (float **a : {&d.coord_x, &d.coord_y, &d.coord_z})
    *a = static_cast<float *>(mem_malloc(12 * long(sizeof(float))));
  for (int c = 0; c <= 1; c++)
    d.comp_data[c] = static_cast<float *>(mem_malloc(12 * long(sizeof(float))));
  // Node n = x + 3*(y + 2*z) for x 0..2, y 0..1, z 0..1.
  for (int n = 0; n < 12; n++) {
    // Node n sits at x = n % 3, y = (n / 3) % 2, z = n / 6, and its value is x / 2.
    d.coord_x[n] = float(n % 3), d.coord_y[n] = float((n / 3) % 2), d.coord_z[n] = float(n / 6);
    d.comp_data[0][n] = d.comp_data[1][n] = d.coord_x[n] / 2;
  }
  auto brick = [](int x) { // the file's node order: the bottom face round, then the top
    int b = x;
    // Within the bottom face, +1 steps in x and +3 in y. The top face is +6 in z.
    return std::vector<int>{b, b + 1, b + 4, b + 3, b + 6, b + 7, b + 10, b + 9};
  };
  d.element_count = 3;
  d.elements = static_cast<Element *>(mem_calloc(3, long(sizeof(Element))));
  // Element order is brick, tetrahedron, brick. The tetrahedron's nodes 0, 2, 3 and 6 have x
  // values 0, 2, 0 and 0.
  const std::vector<int> nodes[3] = {brick(0), {0, 2, 3, 6}, brick(1)};
  const int types[3] = {25, 16, 25};
  for (int e = 0; e < 3; e++) {
    d.elements[e].type = types[e];
    d.elements[e].node_list = static_cast<int *>(mem_malloc(long(nodes[e].size() * sizeof(int))));
    std::copy(nodes[e].begin(), nodes[e].end(), d.elements[e].node_list);
  }
  o->cur_data = d;
  o->dtype = DTYPE_ISOSURFACE;
  o->dchannel = o->cchannel = 1;
  o->isosurface.contours.levels = levels;
  o->isosurface.contours.count = int(levels.size());
  o->cur_contours = &o->isosurface.contours;
  o->cur_polys = &o->polys;
  return o;
}

TEST(Iso3DElements, BricksAloneGiveSurfaces)
{
  // x = 0.5 cuts the first brick, x = 1.5 the second: a unit square each, in its level's
  // material, with unit normals along x from the geometry.
  Object *o = brick_object({0.25f, 0.75f});
  ASSERT_EQ(gen_3D(o), 1);
  ASSERT_EQ(o->polys.facet_count, 8);
  double area[2] = {0, 0};
  for (int f = 0; f < o->polys.facet_count; f++) {
    const Facet &facet = o->polys.facets[f];
    ASSERT_TRUE(facet.material == 0 || facet.material == 1);
    area[facet.material] += facet_area(o->polys, f);
    EXPECT_NEAR(std::fabs(facet.normal[0]), 1.0f, 1e-6f);
    for (int v : corners(o->polys, f))
      EXPECT_NEAR(o->polys.vertices[v].x, facet.material == 0 ? 0.5f : 1.5f, 1e-6f);
  }
  EXPECT_NEAR(area[0], 1.0, 1e-6);
  EXPECT_NEAR(area[1], 1.0, 1e-6);
  // Only the tetrahedron would see a level at x = 0.25 of its own... it is skipped.
  o = brick_object({0.125f});
  ASSERT_EQ(gen_3D(o), 1);
  EXPECT_EQ(o->polys.facet_count, 4); // the first brick's square at x = 0.25
}

// ---- welding -------------------------------------------------------------------------------

TEST(IsoWeld, MergesWithinTheToleranceFromTheNearestFirst)
{
  const struct {
    const char *name;
    float tolerance;
    std::vector<float> x;    // vertices along x
    std::vector<int> number; // new number of each vertex's corner in triangle order
    int kept;
  } cases[] = {
      {"exact duplicates with tolerance 0", 0.0f, {1, 1, 2, 3}, {0, 0, 1, 2}, 3},
      {"near points with tolerance 0 stay", 0.0f, {1, 1.00001f, 2, 3}, {0, 1, 2, 3}, 4},
      // 1.00008 joins 1; 1.00016 is beyond 1's reach and 1.00008 represents nobody.
      {"a chain does not carry", 0.0001f, {1.00016f, 1.00008f, 1, 3}, {0, 1, 1, 2}, 3},
      {"the nearer one represents", 0.0001f, {2, 1.00005f, 1, 3}, {0, 1, 1, 2}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IsoVertex> v;
    for (float x : c.x)
      v.push_back(IsoVertex{x, 0, 0, 0, 0, 0, 0, 0});
    // Both triangles use vertices 0..3. got collects triangle 0's corners and triangle 1's last
    // corner.
    std::vector<IsoTriangle> t = {{{0, 1, 2}, {0, 0}}, {{1, 2, 3}, {0, 0}}};
    int nv = int(v.size()), nt = 2;
    // For "the nearer one represents": sorted by distance, 1 (index 2) claims 1.00005 (index 1).
    // The kept indices 0, 2 and 3 become 0, 1 and 2, so the corners read 0, 1, 1, 2.
    ASSERT_EQ(weld(v.data(), t.data(), &nv, &nt, c.tolerance, 0, 0), 1);
    EXPECT_EQ(nv, c.kept);
    std::vector<int> got = {t[0].v[0], t[0].v[1], t[0].v[2], t[1].v[2]};
    EXPECT_EQ(got, c.number);
  }
}

TEST(IsoWeld, DropsFlatTrianglesAndOppositePairs)
{
  // Vertices 4 and 5 merge into 0 and 1: triangle 1 becomes a copy of triangle 0 turned
  // round, triangle 2 loses its area; triangle 3 stays. With base 10 the numbers are shifted.
  std::vector<IsoVertex> v;
  const float p[7][3] = {{0, 0, 0},        {1, 0, 0},        {0, 1, 0}, {0, 0, 1},
                         {0.00001f, 0, 0}, {1, 0.00001f, 0}, {2, 0, 0}};
  for (const auto &q : p)
    v.push_back(IsoVertex{q[0], q[1], q[2], 0, 0, 0, 0, 0});
  // With base 10, every entry is the vertex number plus 10. Vertices 4 and 5 become 0 and 1, and 6
  // becomes 4. Triangle 1 turns into 2, 1, 0 and cancels triangle 0. Triangle 2 becomes 0, 0, 1
  // and is flat. Triangle 4 becomes 1, 4, 3.
  std::vector<IsoTriangle> t = {{{10, 11, 12}, {0, 0}},
                                {{12, 15, 14}, {0, 0}},
                                {{10, 14, 15}, {0, 0}},
                                {{10, 11, 13}, {0, 0}},
                                {{11, 16, 13}, {0, 0}}};
  int nv = 7, nt = 5;
  ASSERT_EQ(weld(v.data(), t.data(), &nv, &nt, 0.0001f, 1, 10), 1);
  EXPECT_EQ(nv, 5);
  ASSERT_EQ(nt, 2);
  EXPECT_EQ(std::vector<int>(t[0].v, t[0].v + 3), (std::vector<int>{10, 11, 13}));
  EXPECT_EQ(std::vector<int>(t[1].v, t[1].v + 3), (std::vector<int>{11, 14, 13}));
  // Without dropping, every triangle stays, renumbered.
  v.resize(0);
  for (const auto &q : p)
    v.push_back(IsoVertex{q[0], q[1], q[2], 0, 0, 0, 0, 0});
  // Without dropping, the reversed copy 2, 1, 0 and the flat 0, 0, 1 both survive renumbering.
  t = {{{0, 1, 2}, {0, 0}}, {{2, 5, 4}, {0, 0}}, {{0, 4, 5}, {0, 0}}};
  nv = 7, nt = 3;
  ASSERT_EQ(weld(v.data(), t.data(), &nv, &nt, 0.0001f, 0, 0), 1);
  EXPECT_EQ(nt, 3);
  EXPECT_EQ(std::vector<int>(t[1].v, t[1].v + 3), (std::vector<int>{2, 1, 0}));
}

TEST(IsoWeld, HeapSortCarriesTheIndex)
{
  std::mt19937 rng(5);
  std::vector<float> keys(101);
  std::vector<int> index(101);
  for (int i = 0; i < 101; i++)
    keys[size_t(i)] = float(rng() % 50), index[size_t(i)] = i;
  std::vector<float> original = keys;
  // Sorts the keys ascending and moves each index with its key. Keys drawn from 50 values
  // guarantee ties among 101 entries.
  sort(101, keys.data(), index.data());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (int i = 0; i < 101; i++)
    EXPECT_EQ(original[size_t(index[size_t(i)])], keys[size_t(i)]);
}

} // namespace
