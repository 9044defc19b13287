// Particles: analytic flows through the split Runge-Kutta scheme with step doubling, field
// interpolation on regular, rectilinear and curvilinear grids, the point-in-cell tests,
// particle files and bad fields.
#include "vector_fixture.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {

constexpr float PI = 3.14159265f;

Vec3 uniform(float, float, float, int)
{
  return {1.0f, 0.5f, 0.25f};
}

// Particles move in straight lines at constant speed; each request moves them by dt, frames
// without a request do not move them.
TEST(GeometryParticles, UniformFieldMovesStraightAtConstantSpeed)
{
  Object *o = vector_object(8, 8, 8, 3, uniform);
  set_particles(o, {{1, 1, 1}, {2.5f, 3.25f, 0.5f}});
  o->particles.dt = 0.5f;
  advance(o, 2);
  for (int r = 0; r < 3; r++)
    gen_particles_advance(o, 1); // frames drawn without a request
  const Vec3 want[2] = {{2, 1.5f, 1.25f}, {3.5f, 3.75f, 0.75f}};
  for (int k = 0; k < 2; k++)
    for (int a = 0; a < 3; a++)
      EXPECT_NEAR(particle_at(o, k)[size_t(a)], want[k][size_t(a)], 1e-5f) << k << " " << a;
  // The previous positions are those of the last request's start.
  EXPECT_NEAR(o->particles.prev_x[0], 1.5f, 1e-5f);
  // Whole steps are taken at once: three Runge-Kutta steps of four samples on each of three
  // axes, and the colour value, per particle.
  ParticleAdvance out;
  o->particles.integrate = 1;
  gen_particles_advance(o, 1, &out);
  EXPECT_EQ(out.moved, 2);
  EXPECT_EQ(out.probes, 2 * (3 * 4 * 3 + 1));
}

// An interrupt stops the advance: the particles not reached stand, with no segment to draw.
TEST(GeometryParticles, InterruptLeavesParticlesStanding)
{
  Object *o = vector_object(8, 8, 8, 3, uniform);
  set_particles(o, {{1, 1, 1}});
  advance(o, 1);
  sig_intr = 1;
  advance(o, 1, 1);
  sig_intr = 0;
  EXPECT_EQ(particle_at(o, 0), (Vec3{2, 1.5f, 1.25f}));
  EXPECT_EQ(o->particles.prev_x[0], 2.0f);
  EXPECT_EQ(o->particles.integrate, 0);
}

// A solid-body rotation about (4, 4): the particle comes back after one period, and lies
// half-way round after half a period.
TEST(GeometryParticles, SolidBodyRotationReturnsAfterAPeriod)
{
  const float omega = 0.5f;
  Object *o = vector_object(9, 9, 3, 3, [&](float x, float y, float, int) {
    return Vec3{-omega * (y - 4), omega * (x - 4), 0};
  });
  set_particles(o, {{7, 4, 1}, {4, 5.5f, 1}});
  const int steps = 16;
  o->particles.dt = 2 * PI / omega / steps;
  advance(o, steps / 2);
  EXPECT_NEAR(particle_at(o, 0)[0], 1.0f, 0.02f);
  EXPECT_NEAR(particle_at(o, 0)[1], 4.0f, 0.02f);
  advance(o, steps / 2);
  for (int k = 0; k < 2; k++) {
    Vec3 p = particle_at(o, k);
    const Vec3 start = k == 0 ? Vec3{7, 4, 1} : Vec3{4, 5.5f, 1};
    EXPECT_NEAR(p[0], start[0], 0.02f) << k;
    EXPECT_NEAR(p[1], start[1], 0.02f) << k;
    EXPECT_FLOAT_EQ(p[2], 1.0f);
  }
}

// Values in time: the advance starts at the shown time and samples the field at the time
// reached, linearly between stored steps.
TEST(GeometryParticles, UnsteadyFieldIsSampledAtTheTimeReached)
{
  Object *o = vector_object(
      6, 3, 3, 3,
      [](float, float, float, int s) {
        return Vec3{s == 0 ? 1.0f : 3.0f, 0, 0};
      },
      2);
  set_particles(o, {{0, 1, 1}});
  advance(o, 1); // u = 1 + 2t from t = 0 to 1: x moves by 2
  EXPECT_NEAR(particle_at(o, 0)[0], 2.0f, 1e-4f);
  advance(o, 1, 1); // from the last step on the field is steady
  EXPECT_NEAR(particle_at(o, 0)[0], 5.0f, 1e-4f);
}

// Trilinear weights reproduce a linear field exactly, on a regular grid and on a grid with
// uneven spacing given by coordinates; the point on the upper faces takes the last cell.
TEST(GeometryParticles, InterpolationIsExactForLinearFields)
{
  auto linear = [](float x, float y, float z, int) {
    return Vec3{2 * x - y + 0.5f * z + 1, x + 3 * z, -y};
  };
  const float xs[5] = {0, 0.5f, 2, 2.25f, 4}, ys[4] = {-1, 0, 3, 3.5f}, zs[3] = {1, 1.5f, 3};
  for (bool rectilinear : {false, true}) {
    SCOPED_TRACE(rectilinear ? "uneven coordinates" : "regular grid");
    PointFn coords = nullptr;
    if (rectilinear)
      coords = [&](int i, int j, int k) { return Vec3{xs[i], ys[j], zs[k]}; };
    Object *o = vector_object(5, 4, 3, 3, linear, 1, coords);
    set_particles(o, {{0, 0, 0}});
    const DataSet &d = o->data;
    for (float u : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f})
      for (float v : {0.0f, 0.31f, 1.0f})
        for (float w : {0.0f, 0.6f, 1.0f}) {
          float x = d.x_min + u * (d.x_max - d.x_min), y = d.y_min + v * (d.y_max - d.y_min);
          float z = d.z_min + w * (d.z_max - d.z_min);
          Vec3 want = linear(x, y, z, 0);
          for (int c = 1; c <= 3; c++)
            EXPECT_NEAR(lin_int_3D(o, 0, c, 0, x, y, z), want[size_t(c - 1)], 2e-4f)
                << x << " " << y << " " << z << " component " << c;
        }
    EXPECT_EQ(lin_int_3D(o, 0, 1, 0, d.x_max + 0.01f, d.y_min, d.z_min), 0.0f); // outside
    EXPECT_EQ(lin_int_3D(o, 0, 1, 0, NAN, d.y_min, d.z_min), 0.0f);
  }
}

// A non-linear field on a regular grid and on the same grid written as a curvilinear one give
// the same paths while the particles cross many cells (the remembered cells follow them).
TEST(GeometryParticles, CurvilinearCellsFollowTheParticles)
{
  auto swirl = [](float x, float y, float z, int) {
    return Vec3{std::sin(0.4f * y) + 0.5f, std::cos(0.3f * x), 0.1f * std::sin(z)};
  };
  const std::vector<Vec3> start = {{0.5f, 0.5f, 0.5f}, {3.2f, 1.1f, 2.7f}, {1.5f, 6.2f, 4.1f}};
  std::vector<Vec3> paths[2];
  for (int curvilinear : {0, 1}) {
    PointFn same = [](int i, int j, int k) { return Vec3{float(i), float(j), float(k)}; };
    Object *o = vector_object(12, 10, 6, 3, swirl, 1, curvilinear ? same : nullptr);
    set_particles(o, start);
    o->particles.cell[1] = 17; // a stale cell: the particle is elsewhere
    for (int r = 0; r < 8; r++) {
      advance(o, 1, float(r));
      for (int k = 0; k < 3; k++)
        paths[curvilinear].push_back(particle_at(o, k));
    }
    for (int k = 0; k < 3 && curvilinear; k++) {
      EXPECT_GE(o->particles.cell[size_t(k)], 0) << k;
    }
  }
  ASSERT_EQ(paths[0].size(), paths[1].size());
  EXPECT_GT(std::fabs(paths[0].back()[0] - start[2][0]), 2.0f); // many cells crossed
  for (size_t i = 0; i < paths[0].size(); i++)
    for (int a = 0; a < 3; a++)
      EXPECT_NEAR(paths[0][i][size_t(a)], paths[1][i][size_t(a)], 1e-3f) << i << " " << a;
}

TEST(GeometryParticles, PointInCellTable)
{
  // The unit cube, corners i fastest, then j, then k; and the same cube squashed flat.
  const float x8[8] = {0, 1, 0, 1, 0, 1, 0, 1}, y8[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  const float z8[8] = {0, 0, 0, 0, 1, 1, 1, 1}, flat[8] = {};
  const struct {
    const char *name;
    float x, y, z;
    bool cube, squashed;
  } cases[] = {
      {"middle", 0.5f, 0.5f, 0.5f, true, false},
      {"off to the side", 1.5f, 0.5f, 0.5f, false, false},
      {"inside the box, below the flat cell", 0.5f, 0.5f, -0.1f, false, false},
      {"on the lower x face", 0, 0.3f, 0.6f, true, false},
      {"on the upper x face: the next cell's", 1, 0.3f, 0.6f, false, false},
      {"on a lower edge", 0, 0, 0.4f, true, false},
      {"in the flat cell's plane", 0.5f, 0.5f, 0, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int count = -1;
    EXPECT_EQ(inside3d_(x8, y8, z8, c.x, c.y, c.z, count) != 0, c.cube);
    EXPECT_EQ(inside3d_(x8, y8, flat, c.x, c.y, c.z, count) != 0, c.squashed);
    const float x4[4] = {0, 1, 0, 1}, y4[4] = {0, 0, 1, 1};
    if (c.z == 0.5f || c.z == 0.6f || c.z == 0.4f) { // the same in 2-D
      EXPECT_EQ(inside2d_(x4, y4, c.x, c.y, count) != 0, c.cube);
    }
  }
  // A twisted hexahedron: the ray test, not the bounding box, decides.
  const float tx[8] = {0, 1, 0, 1, 0.5f, 1.5f, 0.5f, 1.5f};
  int count = 0;
  EXPECT_TRUE(inside3d_(tx, y8, z8, 1.2f, 0.5f, 0.8f, count));
  EXPECT_FALSE(inside3d_(tx, y8, z8, 0.2f, 0.5f, 0.8f, count));
  EXPECT_EQ(count, 2); // in through one slanted face and out through the other
}

// The group search finds every unlocated particle, wherever it stands in the list, in the same
// cell a single search gives.
TEST(GeometryParticles, GroupLocationFindsEveryUnlocatedParticle)
{
  const int nx = 5, ny = 4, nz = 3;
  std::vector<float> cx, cy, cz;
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        cx.push_back(float(i) + 0.1f * float(j)); // sheared columns
        cy.push_back(float(j));
        cz.push_back(float(k) * 1.5f);
      }
  const float px[5] = {0.5f, 3.3f, 2.05f, 9.0f, 1.7f}, py[5] = {0.5f, 2.5f, 1.5f, 1, 2.9f};
  const float pz[5] = {0.2f, 2.9f, 1.6f, 1, 0.1f};
  int cells[5] = {7, -1, -1, -1, -1}; // a located particle leads the list
  inside3dgrp_(cx.data(), cy.data(), cz.data(), nx, ny, nz, px, py, pz, cells, 5);
  EXPECT_EQ(cells[0], 7);  // left alone
  EXPECT_EQ(cells[3], -1); // outside the grid
  for (int p : {1, 2, 4}) {
    SCOPED_TRACE(p);
    ASSERT_GE(cells[p], 0);
    int i = cells[p] % nx, j = cells[p] / nx % ny, k = cells[p] / (nx * ny);
    ASSERT_TRUE(i < nx - 1 && j < ny - 1 && k < nz - 1);
    float x8[8], y8[8], z8[8];
    for (int c = 0; c < 8; c++) {
      size_t at = size_t(cells[p] + (c & 1) + ((c >> 1) & 1) * nx + ((c >> 2) & 1) * nx * ny);
      x8[c] = cx[at], y8[c] = cy[at], z8[c] = cz[at];
    }
    int count = 0;
    EXPECT_TRUE(inside3d_(x8, y8, z8, px[p], py[p], pz[p], count));
  }
}

// Particles are independent: split over threads, the positions and the trace are the serial
// ones.
TEST(GeometryParticles, ThreadsGiveTheSerialResult)
{
  std::vector<Vec3> start;
  for (int k = 0; k < 300; k++)
    start.push_back({0.5f + float(k % 9) * 0.8f, 0.5f + float(k % 7), 0.5f + float(k % 5) * 0.6f});
  std::vector<float> xs[2];
  std::vector<Line> lines[2];
  for (int run : {0, 1}) {
    Object *o = vector_object(10, 9, 5, 3, [](float x, float y, float, int) {
      return Vec3{0.3f * std::cos(y), 0.3f * std::sin(x), 0.05f};
    });
    o->lines.count = 0;
    anim.nprocs = run == 0 ? 1 : 4;
    set_particles(o, start);
    o->particles.mode = 1;
    for (int r = 0; r < 3; r++) {
      advance(o, 1, float(r));
      gen_particles_trace(o);
    }
    xs[run] = o->particles.x;
    lines[run].assign(&o->lines.items[0], &o->lines.items[0] + o->lines.count);
  }
  anim.nprocs = 1;
  EXPECT_EQ(xs[0], xs[1]);
  ASSERT_EQ(lines[0].size(), lines[1].size());
  EXPECT_GT(lines[0].size(), 1500u);
  for (size_t i = 0; i < lines[0].size(); i++)
    ASSERT_TRUE(lines[0][i].x == lines[1][i].x && lines[0][i].connect == lines[1][i].connect);
}

// A 2-D field steps by h in data time: dt 0.5 moves half as far as dt 1.
TEST(GeometryParticles, TwoDimensionalStepsFollowTheInterval)
{
  Object *o = vector_object(6, 6, 1, 2, [](float, float, float, int) { return Vec3{1, 2, 0}; });
  set_particles(o, {{1, 1, 0}});
  o->particles.dt = 0.5f;
  advance(o, 1);
  EXPECT_NEAR(particle_at(o, 0)[0], 1.5f, 1e-5f);
  EXPECT_NEAR(particle_at(o, 0)[1], 2.0f, 1e-5f);
}

// Bad fields and settings: every advance ends; a particle never takes a non-finite position;
// the step floor says so once.
TEST(GeometryParticles, BadFieldsAndSettingsEnd)
{
  const struct {
    const char *name;
    float value, dt, tolerance;
    bool floor_message;
  } cases[] = {
      {"zero field", 0, 1, 1e-4f, false},           {"NaN field", NAN, 1, 1e-4f, true},
      {"infinite field", INFINITY, 1, 1e-4f, true}, {"dt zero", 1, 0, 1e-4f, false},
      {"dt negative", 1, -1, 1e-4f, false},         {"tolerance zero", 1, 1, 0, true},
      {"tolerance negative", 1, 1, -1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = vector_object(5, 5, 5, 3, [&](float, float, float, int) {
      return Vec3{c.value, c.value, c.value};
    });
    set_particles(o, {{2, 2, 2}});
    o->particles.dt = c.dt;
    o->particles.tolerance = c.tolerance;
    testing::internal::CaptureStderr();
    advance(o, 1);
    std::string err = testing::internal::GetCapturedStderr();
    Vec3 p = particle_at(o, 0);
    for (float v : p)
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(err.find("For Your record: stepping didn't succeed.\n") != std::string::npos,
              c.floor_message)
        << err;
    if (!c.floor_message) // nothing to do, or nothing done
      EXPECT_EQ(p, (Vec3{2, 2, 2}));
    else // at most the step below the floor
      EXPECT_NEAR(p[0], 2.0f, 1e-5f);
  }
}

// Where the data hold no values (NaN from x = 4 on) the field cannot be followed: the step
// falls below the floor, the particle keeps the last position it reached, and the message
// comes once per request for both particles.
TEST(GeometryParticles, StepFloorAtAHoleInTheData)
{
  Object *o = vector_object(7, 3, 3, 3, uniform);
  DataSet &d = o->data;
  for (long p = 0; p < 7 * 3 * 3; p++)
    if (p % 7 >= 4)
      d.comp_data[1][p] = NAN;
  set_particles(o, {{1, 1, 1}, {1.5f, 0.5f, 1}});
  testing::internal::CaptureStderr();
  advance(o, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // x from 1 to 2: no hole yet
  testing::internal::CaptureStderr();
  advance(o, 3, 1);
  std::string err = testing::internal::GetCapturedStderr(),
              line = "For Your record: stepping didn't succeed.\n";
  EXPECT_EQ(err, line + line + line);
  for (int k = 0; k < 2; k++) {
    Vec3 p = particle_at(o, k);
    EXPECT_GT(p[0], 2.9f);
    EXPECT_LE(p[0], 4.0f);
    EXPECT_TRUE(std::isfinite(p[1]) && std::isfinite(p[2]));
  }
}

// Scalar data and data without particles: the message, nothing moves.
TEST(GeometryParticles, ScalarDataIsRefused)
{
  Object *o = vector_object(4, 4, 4, 2, uniform); // two components of 3-D data
  set_particles(o, {{1, 1, 1}});
  o->particles.integrate = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gen_particles_advance(o, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "particles: can't do with scalar data.\n");
  EXPECT_EQ(particle_at(o, 0), (Vec3{1, 1, 1}));
  set_particles(o, {});
  EXPECT_EQ(gen_particles_advance(o, 0), 0);
}

// A particle outside the box never moves and is never drawn; one that leaves stops and is no
// longer drawn; a non-finite one is outside.
TEST(GeometryParticles, ParticlesOutsideTheBox)
{
  Object *o = vector_object(5, 5, 5, 3, uniform);
  set_particles(o, {{-1, 2, 2}, {3.6f, 2, 2}, {NAN, 2, 2}, {1, 1, 1}});
  o->particles.mode = 1;
  o->particles.tolerance = 0.5f; // whole steps: the second particle steps over the edge
  for (int r = 0; r < 2; r++) {
    advance(o, 1);
    gen_particles_trace(o);
  }
  EXPECT_EQ(particle_at(o, 0), (Vec3{-1, 2, 2}));
  EXPECT_GT(particle_at(o, 1)[0], 4.0f); // stepped out during the first request
  EXPECT_LT(particle_at(o, 1)[0], 4.7f);
  EXPECT_TRUE(std::isnan(particle_at(o, 2)[0]));
  EXPECT_EQ(o->lines.count, 4); // only the last particle's two segments
  for (int i = 0; i < o->lines.count; i++) {
    EXPECT_LE(std::fabs(o->lines.items[i].x), 1.0f);
    EXPECT_TRUE(std::isfinite(o->lines.items[i].y));
  }
  // Mapped drawing positions: the largest extent spans -1..1.
  std::vector<float> prev, cur;
  std::vector<unsigned char> keep;
  gen_particles_mapped(o, &prev, &cur, &keep);
  EXPECT_EQ(keep, (std::vector<unsigned char>{0, 0, 0, 1}));
  EXPECT_NEAR(cur[9], 2 * 3.0f / 4 - 1, 1e-5f);
}

// ---- particle files ----------------------------------------------------------------------

class ParticleFiles : public testing::Test {
protected:
  std::string write(const std::string &name, const std::string &text)
  {
    std::string path = testing::TempDir() + name + "_" + std::to_string(getpid());
    std::ofstream(path) << text;
    paths.push_back(path);
    return path;
  }
  void TearDown() override
  {
    for (const std::string &p : paths)
      unlink(p.c_str());
  }
  std::vector<std::string> paths;
};

std::string particles(int n, float x0)
{
  std::string s = std::to_string(n) + "\n";
  for (int k = 0; k < n; k++)
    s += std::to_string(x0 + float(k)) + " 1 2\n";
  return s;
}

TEST_F(ParticleFiles, LoadAppendAndEmpty)
{
  Object *o = vector_object(4, 4, 4, 3, uniform);
  ASSERT_EQ(load_particle_file(o, write("five", particles(5, 0)).c_str(), 1), 1);
  EXPECT_EQ(o->particles.count, 5); // -a without particles present is a plain load
  o->particles.x[0] = 0.25f;        // the first five keep their positions
  ASSERT_EQ(load_particle_file(o, write("ten", particles(10, 100)).c_str(), 1), 1);
  const ParticleParams &p = o->particles;
  EXPECT_EQ(p.count, 15);
  for (const auto *v : {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    EXPECT_EQ(v->size(), 15u);
  EXPECT_EQ(p.cell, std::vector<int>(15, -1));
  EXPECT_EQ(p.x[0], 0.25f);
  EXPECT_EQ(p.x[5], 100.0f);
  EXPECT_EQ(p.prev_x[14], 109.0f);
  // Without -a the set is replaced; a file of 0 particles empties it.
  ASSERT_EQ(load_particle_file(o, write("zero", "0\n").c_str(), 0), 1);
  EXPECT_EQ(o->particles.count, 0);
  EXPECT_TRUE(o->particles.x.empty());
  // A file recorded by the render pass (count and time on the first line) reads back.
  ASSERT_EQ(load_particle_file(o, write("rec", "2 3.5\n1 2 3\n4 5 6\n").c_str(), 0), 1);
  EXPECT_EQ(particle_at(o, 1), (Vec3{4, 5, 6}));
  // A file that cannot be opened changes nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_particle_file(o, "/nonexistent/particles", 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "particles: Can't open file /nonexistent/particles\n");
  EXPECT_EQ(o->particles.count, 2);
}

TEST_F(ParticleFiles, ShortAndGarbledFilesKeepWhatWasRead)
{
  const struct {
    const char *name, *text;
    int kept, declared;
  } cases[] = {
      {"short", "4\n1 1 1\n2 2 2\n", 2, 4},
      {"garbled", "3\n1 1 1\n2 x 2\n3 3 3\n", 1, 3},
      {"two numbers", "2\n1 1\n", 0, 2},
      {"four numbers", "1\n1 2 3 4\n", 0, 1},
      {"negative count", "-3\n1 1 1\n", 0, -3},
      {"no count", "abc\n", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Object *o = vector_object(4, 4, 4, 3, uniform);
    std::string path = write(c.name, c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_particle_file(o, path.c_str(), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "particles: " + path + " holds " + std::to_string(c.kept) + " of " +
                  std::to_string(c.declared) + " particles\n");
    EXPECT_EQ(o->particles.count, c.kept);
    EXPECT_EQ(o->particles.x.size(), size_t(c.kept));
    for (float x : o->particles.x)
      EXPECT_TRUE(std::isfinite(x));
  }
}

} // namespace
