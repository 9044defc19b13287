// Arrows of vector data: floor and ceiling against the magnitude measure, lengths, heads,
// positions (aspect, coordinates and blend), two components, element vertices; and the
// vectors and particles commands with their listings.
#include "vector_fixture.h"
#include "zel/zel_test_util.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {

float dist(const Line &a, const Line &b)
{
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// The shafts (pairs starting a polyline of two points) of obj's lines without heads.
int shafts(const Object *o)
{
  return o->lines.count / 2;
}

Object *vectors_along_x(int nz = 1)
{
  // |V| = i along x: component 0's range is 0..4, so the measure of point i is i / 4.
  Object *o = vector_object(
      5, 2, nz, 2,
      [](float x, float, float, int) {
        return Vec3{x, 0, 0};
      },
      1, nullptr, DTYPE_VECTORS);
  o->dchannel = -1, o->cchannel = 0;
  return o;
}

TEST(GeometryVectors, FloorAndCeilingAgainstTheMagnitudeMeasure)
{
  const struct {
    float floor, ceiling;
    int arrows; // per row of 5 points, the first (zero) never drawn
  } cases[] = {{-0.01f, 1.01f, 4}, {0.5f, 1.01f, 3}, {0.5f, 0.8f, 2}, {0.3f, 0.2f, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.floor << ".." << c.ceiling);
    Object *o = vectors_along_x();
    o->vectors.floor = c.floor, o->vectors.ceiling = c.ceiling;
    ASSERT_EQ(gen_vect(o), 1);
    EXPECT_EQ(shafts(o), 2 * c.arrows);
  }
}

// Arrows are 0.1 * scale long; with a displacement channel, times its value at the point.
TEST(GeometryVectors, LengthsWithAndWithoutADisplacementChannel)
{
  Object *o = vectors_along_x();
  o->vectors.length_scale = 3;
  ASSERT_EQ(gen_vect(o), 1);
  for (int s = 0; s < shafts(o); s++)
    EXPECT_NEAR(dist(o->lines.items[2 * s], o->lines.items[2 * s + 1]), 0.3f, 1e-6f);
  o->lines.count = 0;
  o->dchannel = 1; // component 1 normalised: i / 4
  ASSERT_EQ(gen_vect(o), 1);
  ASSERT_EQ(shafts(o), 8);
  for (int s = 0; s < 4; s++) // the first row: i = 1..4
    EXPECT_NEAR(dist(o->lines.items[2 * s], o->lines.items[2 * s + 1]), 0.3f * float(s + 1) / 4,
                1e-6f);
  EXPECT_EQ(o->lines.items[0].colour, 0.25f); // component 0's normalised value
}

// Heads: a V in 2-D, two crossed closed outlines in 3-D; the half-width equals the head
// length, which is 20 % of the arrow (in 3-D for arrows along x, whose outlines lie across y
// and across z).
TEST(GeometryVectors, HeadGeometry)
{
  for (int nz : {1, 2}) {
    SCOPED_TRACE(nz == 1 ? "2-D" : "3-D");
    Object *o = vector_object(
        2, 2, nz, 3,
        [&](float, float, float, int) {
          return nz == 1 ? Vec3{3, 4, 0} : Vec3{5, 0, 0};
        },
        1, nullptr, DTYPE_VECTORS);
    o->dchannel = -1;
    o->vectors.arrow_heads = 1;
    o->vectors.floor = -10, o->vectors.ceiling = 10;
    ASSERT_EQ(gen_vect(o), 1);
    int per = nz == 1 ? 5 : 12;
    ASSERT_EQ(o->lines.count, 2 * 2 * nz * per); // every point of the grid
    const Line *l = &o->lines.items[0];
    const Line &P = l[0], &T = l[1];
    EXPECT_NEAR(dist(P, T), 0.1f, 1e-6f);
    float head = 0.2f * dist(P, T);
    std::vector<int> starts; // polylines after the shaft
    for (int k = 2; k < per; k++)
      if (!l[k].connect)
        starts.push_back(k);
    ASSERT_EQ(starts.size(), nz == 1 ? 1u : 2u);
    for (int s : starts) {
      // Wing ends: the first point of a V, the second of an outline; both at the half-width.
      const Line &wing = nz == 1 ? l[s] : l[s + 1];
      const Line &other = nz == 1 ? l[s + 2] : l[s + 3];
      Line B{P.x + 0.8f * (T.x - P.x), P.y + 0.8f * (T.y - P.y), P.z + 0.8f * (T.z - P.z), 0, 0};
      EXPECT_NEAR(dist(wing, B), head, 1e-6f);
      EXPECT_NEAR(dist(other, B), head, 1e-6f);
      EXPECT_EQ(nz == 1 ? l[s + 1].x : l[s].x, T.x); // through the tip
      if (nz == 2) {
        EXPECT_EQ(l[s + 4].x, T.x); // closed
        EXPECT_EQ(l[s + 2].x, B.x);
      }
    }
  }
}

// Positions: the axis with the most points spans -1..1, the others keep the aspect; with
// coordinate arrays each point sits at its stored coordinate times the blend.
TEST(GeometryVectors, PositionsByAspectAndByCoordinates)
{
  Object *o = vector_object(
      5, 3, 1, 2,
      [](float, float, float, int) {
        return Vec3{1, 1, 0};
      },
      1, nullptr, DTYPE_VECTORS);
  o->dchannel = -1;
  o->vectors.floor = -1;
  ASSERT_EQ(gen_vect(o), 1);
  const Line &last = o->lines.items[o->lines.count - 2];
  EXPECT_FLOAT_EQ(o->lines.items[0].x, -1);
  EXPECT_FLOAT_EQ(o->lines.items[0].y, -0.6f);
  EXPECT_FLOAT_EQ(last.x, 1);
  EXPECT_FLOAT_EQ(last.y, 0.6f);
  EXPECT_EQ(last.z, 0);

  o = vector_object(
      3, 2, 1, 2,
      [](float, float, float, int) {
        return Vec3{1, 0, 0};
      },
      1,
      [](int i, int j, int) {
        return Vec3{float(i * i), float(j) * 0.5f, 0};
      },
      DTYPE_VECTORS);
  o->dchannel = -1;
  o->vectors.floor = -1;
  o->cartesian_blend = 0.5f;
  ASSERT_EQ(gen_vect(o), 1);
  ASSERT_EQ(shafts(o), 6);
  // x from 0, 1, 4 (middle 2): stored -4, -2, 4; y from 0, 0.5: stored -0.5, 0.5.
  const float want_x[3] = {-2, -1, 2};
  for (int p = 0; p < 6; p++) {
    EXPECT_FLOAT_EQ(o->lines.items[2 * p].x, want_x[p % 3]);
    EXPECT_FLOAT_EQ(o->lines.items[2 * p].y, p < 3 ? -0.25f : 0.25f);
  }
}

// Two components of 3-D data: the vector has no z part; an axis selection thins the points.
TEST(GeometryVectors, TwoComponentsAndSelections)
{
  Object *o = vector_object(
      4, 4, 3, 2,
      [](float, float, float, int) {
        return Vec3{1, 2, 0};
      },
      1, nullptr, DTYPE_VECTORS);
  o->dchannel = -1;
  o->vectors.floor = -1;
  int sel[3] = {0, 3, 2};
  std::copy(sel, sel + 3, o->cur_data.axis_x);
  ASSERT_EQ(gen_vect(o), 1);
  EXPECT_EQ(shafts(o), 2 * 4 * 3);
  for (int s = 0; s < shafts(o); s++)
    EXPECT_EQ(o->lines.items[2 * s].z, o->lines.items[2 * s + 1].z);
}

TEST(GeometryVectors, ScalarDataAndElementVertices)
{
  Object *o = grid_object(
      3, 3, 1, [](int, int, int) { return 0.5f; }, DTYPE_VECTORS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gen_vect(o), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tell me how to display vectors from a scalar data?\n");
  EXPECT_EQ(o->lines.count, 0);

  // Polygon data: arrows at the vertices, at the vertex positions.
  o = vector_object(
      3, 1, 1, 3,
      [](float x, float, float, int) {
        return Vec3{0, 0, x + 1};
      },
      1, nullptr, DTYPE_VECTORS);
  o->dchannel = -1;
  o->vectors.floor = -1;
  o->data.is_pfile = o->cur_data.is_pfile = 1;
  o->data.node_count = o->cur_data.node_count = 3;
  for (int v = 0; v < 3; v++)
    add_vertex(o, &o->polys, Vertex{0.5f * float(v), 0.25f, -0.5f, 0, 0, nullptr, 0});
  ASSERT_EQ(gen_vect(o), 1);
  ASSERT_EQ(shafts(o), 3);
  for (int v = 0; v < 3; v++) {
    const Line &P = o->lines.items[2 * v], &T = o->lines.items[2 * v + 1];
    EXPECT_FLOAT_EQ(P.x, 0.5f * float(v));
    EXPECT_FLOAT_EQ(P.y, 0.25f);
    EXPECT_NEAR(T.z - P.z, 0.1f, 1e-6f);
  }
}

// ---- commands ------------------------------------------------------------------------------

class VectorCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    fun_cmd_vectors(0, nullptr);
    fun_cmd_particles(0, nullptr);
  }
  void SetUp() override
  {
    vector_object(4, 4, 4, 3, [](float, float, float, int) { return Vec3{1, 0, 0}; });
    default_object(&objs[2], 1);
    anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
    objs[1].changed = objs[2].changed = 0;
  }
  void TearDown() override { unlink(path.c_str()); }
  std::string path = testing::TempDir() + "particles_" + std::to_string(getpid());
};

TEST_F(VectorCommands, VectorsSetsAndLists)
{
  objs[2].vectors.length_scale = 7; // the last current object is listed
  ZelRun r = zel_test_run("vectors -f 0.5 -c 0.9 -a on\nvectors -l");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "\nVECTOR DISPLAY PARAMETER SETTINGS: \n\n\tLength scale: 7\n"
                   "\tFloor, Ceiling: 0.5 0.9\n\tDraw arrow heads: TRUE\n\n");
  for (int i : {1, 2}) {
    EXPECT_EQ(objs[i].vectors.floor, 0.5f);
    EXPECT_EQ(objs[i].vectors.arrow_heads, 1);
    EXPECT_EQ(objs[i].changed, 1);
  }
  EXPECT_EQ(zel_test_run("vectors 2 0.1 0.8 0").rc, 1); // the form scene scripts write
  EXPECT_EQ(objs[1].vectors.length_scale, 2.0f);
  EXPECT_EQ(objs[1].vectors.ceiling, 0.8f);
  EXPECT_EQ(objs[1].vectors.arrow_heads, 0);
  EXPECT_LE(zel_test_run("vectors -f 3").rc, 0); // outside 0..2
  EXPECT_EQ(objs[1].vectors.floor, 0.1f);
}

TEST_F(VectorCommands, ParticlesLoadsSetsAndLists)
{
  std::ofstream(path) << "3\n1 1 1\n2 2 2\n1.5 1 1\n";
  objs[1].lines.count = 5;
  objs[1].dtype = DTYPE_PARTICLES;
  ZelRun r = zel_test_run("particles -f " + path + " -t 0.5 -T 0.001 -d trace -i -r -l");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "\nPARTICLE ADVECTION PARAMETER SETTINGS: \n\n\t Timestep: 0.5\n"
                   "\t Number of particles: 3\n\n"
                   "\nPARTICLE ADVECTION PARAMETER SETTINGS: \n\n\t Timestep: 0.5\n"
                   "\t Number of particles: 3\n\n");
  const ParticleParams &p = objs[1].particles;
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.dt, 0.5f);
  EXPECT_EQ(p.tolerance, 0.001f);
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.integrate, 1);
  EXPECT_EQ(objs[1].lines.count, 0); // the trace restarts
  EXPECT_EQ(zel_test_run("particles -a -f " + path).rc, 1);
  EXPECT_EQ(objs[1].particles.count, 6);
  EXPECT_EQ(zel_test_run("particles -f /nonexistent/p").rc, 0);
  EXPECT_EQ(objs[1].particles.count, 6);
  EXPECT_EQ(zel_test_run("particles -t nan").rc, 0);
  EXPECT_EQ(objs[1].particles.dt, 0.5f);
}

} // namespace
