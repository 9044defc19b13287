// Sampling at the probes, parent following and clamping, the area test of an aerial probe,
// the fly-map twist and the mouse mapping back through the viewing matrices.
#include "sound/sound_fixture.h"

#include <cmath>
#include <string>

namespace {

// Component 1 runs along x, 2 along y, 3 along z (the grid index, 0.1 apart), each step adds
// 0.5; component 0 is 0.9 everywhere.
float ramp(int c, int i, int j, int k, int s)
{
  if (c == 0)
    return 0.9f;
  int idx = c == 1 ? i : c == 2 ? j : k;
  return 0.1f * float(idx) + 0.5f * float(s);
}

TEST_F(SoundTest, NearestGridPointAlongEachAxis)
{
  make_grid(5, 4, 3, 1, 3, ramp);
  const struct {
    float x, y, z;
    int i, j, k;
  } cases[] = {
      {-1, -1, -1, 0, 0, 0},
      {1, 1, 1, 4, 3, 2},
      {0, 0, 0, 2, 2, 1},
      {0.39f, -0.51f, 0.34f, 3, 0, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    snd.pprobe[2][0] = c.x, snd.pprobe[2][1] = c.y, snd.pprobe[2][2] = c.z;
    ASSERT_EQ(get_data(), 1);
    EXPECT_EQ(snd.fdim, 3);
    EXPECT_FLOAT_EQ(snd.value[2][0], 0.9f);
    EXPECT_FLOAT_EQ(snd.value[2][1], 0.1f * float(c.i));
    EXPECT_FLOAT_EQ(snd.value[2][2], 0.1f * float(c.j));
    EXPECT_FLOAT_EQ(snd.value[2][3], 0.1f * float(c.k));
  }
  // Channels above the component count keep what they held.
  snd.value[2][4] = 0.25f;
  get_data();
  EXPECT_FLOAT_EQ(snd.value[2][4], 0.25f);
}

TEST_F(SoundTest, FrameTimeBetweenAndPastTheSteps)
{
  const struct {
    const char *what;
    int steps;
    float time, expect; // component 1 at x index 0
  } cases[] = {
      {"halfway between steps 0 and 1", 2, 0.5f, 0.25f},
      {"1.99995 samples step 2, not step 1", 3, 1.99995f, 1.0f},
      {"one step only", 1, 0.7f, 0.0f},
      {"past the stored steps", 2, 5.0f, 0.5f},
      {"before the first step", 2, -3.0f, 0.0f},
      {"not a number", 2, NAN, 0.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    make_grid(2, 1, 1, c.steps, 1, ramp, c.time);
    snd.pprobe[0][0] = -1;
    ASSERT_EQ(get_data(), 1);
    EXPECT_NEAR(snd.value[0][1], c.expect, 1e-4);
  }
}

TEST_F(SoundTest, DataNotFoundLeavesTheTables)
{
  snd.value[0][0] = 0.125f;
  snd.herz[0] = 333;
  auto expect_not_found = [](const char *what) {
    SCOPED_TRACE(what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_data(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "data not found\n");
    EXPECT_FLOAT_EQ(snd.value[0][0], 0.125f);
    EXPECT_EQ(snd.herz[0], 333);
  };
  default_object(&objs[1], 1);
  expect_not_found("no data");
  Object *o = make_grid(2, 2, 1, 1, 1, ramp);
  o->data.file_kind = 1;
  expect_not_found("byte grid");
  o = make_grid(2, 2, 1, 1, 1, ramp);
  o->data.nz = 0;
  expect_not_found("empty grid");
  o = make_grid(2, 2, 1, 1, 1, ramp);
  o->data.is_pfile = 1;
  expect_not_found("no grid");
  make_grid(2, 2, 1, 1, 1, ramp);
  anim.cur_objects[0] = -1;
  expect_not_found("no current object");
  anim.cur_objects[0] = 1;
  anim.cur_frames[0] = -1;
  expect_not_found("no current frame");
}

TEST_F(SoundTest, ChildProbeFollowsItsParentAndIsClamped)
{
  make_grid(2, 2, 2, 1, 1, ramp);
  snd.probe_parent[1] = 0;
  snd.pprobe[1][0] = 0.5f;
  draw_probe(); // records the positions
  snd.pprobe[0][0] = 0.3f;
  snd.pprobe[0][1] = -0.2f;
  draw_probe();
  EXPECT_FLOAT_EQ(snd.pprobe[1][0], 0.8f);
  EXPECT_FLOAT_EQ(snd.pprobe[1][1], -0.2f);
  draw_probe(); // a second draw without a move passes nothing on again
  EXPECT_FLOAT_EQ(snd.pprobe[1][0], 0.8f);
  snd.pprobe[0][0] = 0.8f;
  draw_probe();
  EXPECT_FLOAT_EQ(snd.pprobe[1][0], 1.0f); // clamped
  // A probe that names itself, and a loop of two, move at most once per draw.
  snd.probe_parent[2] = 2;
  snd.probe_parent[3] = 4, snd.probe_parent[4] = 3;
  snd.pprobe[3][1] = 0.1f;
  draw_probe();
  EXPECT_FLOAT_EQ(snd.pprobe[2][0], 0.0f);
  EXPECT_FLOAT_EQ(snd.pprobe[4][1], 0.1f);
  EXPECT_FLOAT_EQ(snd.pprobe[3][1], 0.1f);
  // An aerial child does not follow in the point pass.
  snd.pr_type[5] = 2, snd.probe_parent[5] = 0;
  snd.pprobe[0][2] = 0.4f;
  draw_probe();
  EXPECT_FLOAT_EQ(snd.pprobe[5][2], 0.0f);
}

// Points on a line along x at y = 0, 0.05 apart from -0.5, values rising with x.
struct Line {
  float x[40], y[40], v[40];
  explicit Line(int n)
  {
    for (int j = 0; j < n; j++)
      x[j] = -0.5f + 0.05f * float(j), y[j] = 0, v[j] = float(j) / 40;
  }
};

TEST_F(SoundTest, AreaTestCountsPointsInsideEitherShape)
{
  // Nine points on the x axis from -0.19 to 0.21, and one off it at (0.15, 0.08): inside the
  // rectangle along x but outside the ellipse.
  float x[10], y[10], v[10];
  for (int j = 0; j < 9; j++)
    x[j] = -0.19f + 0.05f * float(j), y[j] = 0, v[j] = 0.5f;
  x[9] = 0.15f, y[9] = 0.08f, v[9] = 0.5f;
  Object *o = make_points(10, x, y, v);
  snd.pr_type[0] = 2;
  snd.rad[0] = 0.1f, snd.factor[0] = 2.0f; // reaches 0.2 along the direction
  const struct {
    const char *what;
    int shape, angle;
    int inside;
  } cases[] = {
      {"ellipse along x: |x| <= 0.2 on the axis", 1, 0, 8},
      {"rectangle along x: the off-axis point too", 2, 0, 9},
      {"region is tested as the rectangle", 3, 0, 9},
      {"ellipse across x: |x| <= 0.1", 1, 90, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    snd.aerial_pr_type[0] = c.shape;
    snd.angle[0] = c.angle;
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_points(&snd, o), c.inside);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(snd.NrOfSounds, c.inside);
  }
}

TEST_F(SoundTest, AreaVoicesGetVolumePanAndPitch)
{
  float x[] = {0.1f, 0.0f, -0.05f, 0.9f}, y[] = {0.0f, 0.1f, 0.0f, 0.9f},
        v[] = {0.5f, 1.0f, 0.0f, 0.3f};
  Object *o = make_points(4, x, y, v);
  snd.pr_type[0] = 2;
  snd.rad[0] = 0.2f, snd.factor[0] = 1.0f;
  snd.sensit_type[0] = 2; // linear
  snd.scaltype = 0;
  snd.cha[0] = 1;
  testing::internal::CaptureStderr();
  ASSERT_EQ(check_points(&snd, o), 3);
  std::string err = testing::internal::GetCapturedStderr();
  // Point 0 straight ahead, halfway out: 0.5 * 1; point 1 to the left: 0.5 * 0.5; point 2
  // behind: 0.
  EXPECT_NEAR(snd.vol[0], 0.5f, 1e-6);
  EXPECT_NEAR(snd.vol[1], 0.25f, 1e-6);
  EXPECT_NEAR(snd.vol[2], 0.0f, 1e-6);
  EXPECT_EQ(snd.pan_pos[0], 63);
  EXPECT_EQ(snd.pan_pos[1], 0);
  EXPECT_EQ(snd.pan_pos[2], 64);
  EXPECT_EQ(snd.herz[0], 550); // 220 + 660 * 0.5
  EXPECT_EQ(snd.herz[1], 880);
  EXPECT_EQ(snd.herz[2], 220);
  EXPECT_NE(err.find("point = 1, herz = 880, dv1 = 1, dv2 = 1, dv3 = 0 \n volume = 0.25, pan pos = "
                     "0\n"),
            std::string::npos)
      << err;
  // The voices own the first slots: the point pass leaves them alone.
  EXPECT_TRUE(snd_voice_sounds(snd, 2));
  EXPECT_FALSE(snd_voice_sounds(snd, 3));
}

TEST_F(SoundTest, AreaWithNoneOrTooManyPoints)
{
  Line l(40);
  Object *o = make_points(40, l.x, l.y, l.v);
  snd.pr_type[0] = 2;
  snd.rad[0] = 2.0f, snd.factor[0] = 1.0f;
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_points(&snd, o), SND_SLOTS);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("aerial probe: 40 points inside, 24 sound\n"), std::string::npos);
  EXPECT_NE(err.find("point = 23,"), std::string::npos);
  EXPECT_EQ(err.find("point = 24,"), std::string::npos);

  snd.pprobe[0][1] = 1.0f; // far from the line
  snd.rad[0] = 0.1f;
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_points(&snd, o), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(snd.NrOfSounds, 0);
  for (int v = 0; v < SND_SLOTS; v++)
    EXPECT_FALSE(snd_voice_sounds(snd, v));

  make_grid(3, 3, 1, 1, 1, ramp); // a regular grid has no point coordinates
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_points(&snd, &objs[1]), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no point coordinates"), std::string::npos);
}

TEST_F(SoundTest, TwistOfTheFlyMapCamera)
{
  const struct {
    float from[3], to[3];
    float twist;
  } cases[] = {
      {{0, 0, 0.05f}, {1, 0, 0}, 90}, // looking along +x, nearly level
      {{0, 0, 0.05f}, {0, 1, 0}, 0},  // along +y: y and z project alike
      {{0, 0, 7}, {0, 0, 0}, 0},      // down the z axis: y and z agree
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    float t = Calculate_Twist(c.from, c.to);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("alpha"), std::string::npos);
    EXPECT_NEAR(std::fabs(t), c.twist, 3.0f);
  }
}

TEST_F(SoundTest, MouseMapsBackToTheProbePosition)
{
  // An orthographic view (as the panel sets while the mouse owns the probe) of an object
  // turned about z, scaled and moved.
  set_ortho(-2.5f, 2.5f, -2, 2, -10, 10);
  anim.viewport.width = 500, anim.viewport.height = 400;
  float c = std::cos(0.4f), s = std::sin(0.4f);
  float cm[4][4] = {{1.3f * c, 1.3f * s, 0, 0},
                    {-1.3f * s, 1.3f * c, 0, 0},
                    {0, 0, 1.3f, 0},
                    {0.2f, -0.1f, -5, 1}};
  std::copy(&cm[0][0], &cm[0][0] + 16, &CM[0][0]);
  snd.probe_nr = 3;
  const float target[2] = {0.37f, -0.61f};
  // Forward: the point through CM, then the projection, to pixels.
  float q[4] = {target[0], target[1], 0.2f, 1}, e[4] = {}, clip[4] = {};
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 4; k++)
      e[j] += q[k] * CM[k][j];
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 4; k++)
      clip[j] += e[k] * anim.viewport.view[k][j];
  double px = (clip[0] / clip[3] + 1) / 2 * 500, py = (clip[1] / clip[3] + 1) / 2 * 400;
  // Pixels are whole numbers: map back the nearest one and compare within half a pixel.
  float x, y;
  ASSERT_TRUE(snd_mouse_to_probe(int(std::lround(px)), int(std::lround(py)), &x, &y));
  double half = 0.5 * 5.0 / 500 / 1.3;
  EXPECT_NEAR(x, target[0], half);
  EXPECT_NEAR(y, target[1], half);
  snd.pprobe[3][2] = 0.2f;
  SoundProbeMouseControl(int(std::lround(px)), int(std::lround(py)));
  EXPECT_NEAR(snd.pprobe[3][0], target[0], half);
  EXPECT_FLOAT_EQ(snd.pprobe[3][2], 0.2f); // z unchanged

  // A window without size moves nothing.
  anim.viewport.width = 0;
  EXPECT_FALSE(snd_mouse_to_probe(10, 10, &x, &y));
}

TEST_F(SoundTest, ArrowKeysTurnAndStepTheCurrentProbe)
{
  snd.probe_nr = 2;
  snd.pr_type[2] = 2;
  for (int i = 0; i < 10; i++)
    snd_turn(5);
  EXPECT_EQ(snd.angle[2], 50);
  snd_turn(-5);
  EXPECT_EQ(snd.angle[2], 45);
  snd_step(0.05f);
  snd_step(0.05f);
  EXPECT_NEAR(snd.pprobe[2][0], 0.1f * std::cos(M_PI / 4), 1e-6);
  EXPECT_NEAR(snd.pprobe[2][1], 0.1f * std::sin(M_PI / 4), 1e-6);
  snd_step(-0.05f);
  EXPECT_NEAR(snd.pprobe[2][0], 0.05f * std::cos(M_PI / 4), 1e-6);
}

TEST_F(SoundTest, AerialEditsKeepUsableSizes)
{
  set_ortho(-1, 1, -1, 1, -10, 10);
  anim.viewport.width = anim.viewport.height = 200;
  std::copy(&Identity[0][0], &Identity[0][0] + 16, &CM[0][0]);
  snd.pr_type[0] = 2;
  // Pixel (150, 100) is (0.5, 0): the size becomes 0.5, the reach along stays 2 * 0.2.
  EditAerialProbeSize(150, 100);
  EXPECT_NEAR(snd.rad[0], 0.5f, 1e-5);
  EXPECT_NEAR(snd.factor[0], 0.8f, 1e-5);
  // On the centre: the old size stays.
  EditAerialProbeSize(100, 100);
  EXPECT_NEAR(snd.rad[0], 0.5f, 1e-5);
  EXPECT_NEAR(snd.factor[0], 0.8f, 1e-5);
  // Direction: straight up at distance 0.5 from the centre: 90 degrees, stretch 0.5 / 0.5.
  EditAerialProbeDirection(100, 150);
  EXPECT_EQ(snd.angle[0], 90);
  EXPECT_NEAR(snd.factor[0], 1.0f, 1e-5);
  EditAerialProbeDirection(100, 100);
  EXPECT_EQ(snd.angle[0], 90);
  EXPECT_NEAR(snd.factor[0], 1.0f, 1e-5);
}

TEST_F(SoundTest, FlyMapPlacesTheCameraAtAerialProbeZero)
{
  FlyMapMode = 1;
  int updated = -1;
  static int *seen;
  seen = &updated;
  snd_hooks.flymap_update = [](int, int frame) { *seen = frame; };
  snd.pr_type[0] = 2;
  snd.pon[0] = 0; // no area test here
  snd.pprobe[0][0] = 0.25f, snd.pprobe[0][1] = -0.5f;
  snd.angle[0] = 90;
  testing::internal::CaptureStderr();
  draw_aerial();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(updated, 0);
  EXPECT_FLOAT_EQ(anim.cam_from[0][0], 0.25f);
  EXPECT_FLOAT_EQ(anim.cam_from[2][0], 0.05f);
  EXPECT_NEAR(anim.cam_to[0][0], 0.25f, 1e-6);
  EXPECT_NEAR(anim.cam_to[1][0], 0.5f, 1e-6);
}

} // namespace
