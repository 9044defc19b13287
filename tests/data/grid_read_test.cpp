// The floating-point grid reader: normalisation, component order, magnitude, step selection,
// curvilinear grids, constant components, the progress lines and the interpreter variables.
#include <gtest/gtest.h>

#include "data_test_util.h"

TEST(GridRead, ScalarFileGivesMagnitudeAndNormalisedComponent)
{
  fresh_scene();
  Object &o = objs[1];
  std::string err;
  ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat"), &err), 1) << err;
  const DataSet &d = o.data;
  EXPECT_EQ(d.ncomp, 1);
  EXPECT_EQ(o.step_count, 1);
  EXPECT_EQ(o.must_load, 0);
  // The fixture's values are (i - 2) + 0.5 j - 3 k. The smallest is -2 - 3 = -5 at (0, 0, 1), and
  // the largest is 1 + 1 = 2 at (3, 2, 0). The magnitude is |v|, which runs from 0 at (2, 0, 0) to
  // 5.
  EXPECT_EQ(d.comp_min[1], -5.0f);
  EXPECT_EQ(d.comp_max[1], 2.0f);
  EXPECT_EQ(d.comp_min[0], 0.0f);
  EXPECT_EQ(d.comp_max[0], 5.0f);
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 4; i++) {
        // x runs fastest, so point (i, j, k) sits at (k * 3 + j) * 4 + i. For example, (1, 2, 1)
        // is at (3 + 2) * 4 + 1 = 21.
        long n = (k * 3 + j) * 4 + i;
        float v = float(i - 2) + 0.5f * float(j) - 3.0f * float(k);
        // Physical values are compared, because comp_data holds the values after normalisation,
        // and those are only checked to lie within 0..1.
        EXPECT_FLOAT_EQ(physical(o, 1, n), v) << n;
        EXPECT_FLOAT_EQ(physical(o, 0, n), std::fabs(v)) << n;
        EXPECT_GE(d.comp_data[1][n], 0.0f);
        EXPECT_LE(d.comp_data[1][n], 1.0f);
      }
  EXPECT_STREQ(HEADER, "fixture grid");
  EXPECT_EQ(Ntext, 1);
  EXPECT_STREQ(TEXTS[0], "time 0");
  // The whole progress text on stderr is matched, so any change in its wording or order fails
  // here. The first line echoes the file's six size numbers.
  EXPECT_EQ(err, "nx ny nz nf nt 4 3 2 1 1 0\n"
                 "X: 0 3\nY: 0 2\nZ: 0 1\n"
                 ".4 3 2 1 1 done\n"
                 "scaling... \nda da da...\n"
                 "min & max 0 5\n"
                 ".min & max -5 2\n"
                 "\ndone\n");
  // The interpreter variables are set from the sizes just loaded.
  for (auto [name, value] : {std::pair{"GridXdim", 4},
                             {"GridYdim", 3},
                             {"GridZdim", 2},
                             {"NofChannels", 1},
                             {"NofTimesteps", 1}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(zel_variable_get_int(name), value);
  }
}

TEST(GridRead, ComponentsComeHighestFirstAndMagnitudeFollowsDimension)
{
  const struct {
    const char *file;
    int nz;
    // vec3d sums all three components into its magnitude. vec2d, with nz of 1, sums only the first
    // two.
    int squares; // components in the magnitude; 0: |component 1|
  } cases[] = {
      {"grid_vec3d.dat", 2, 3},
      {"grid_vec2d.dat", 1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    fresh_scene();
    Object &o = objs[1];
    ASSERT_EQ(load_named(&o, fixture(c.file)), 1);
    ASSERT_EQ(o.data.ncomp, 3);
    for (int k = 0; k < c.nz; k++)
      for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) {
          // These fixtures are 3 x 2 points per plane, so point (i, j, k) is at (k * 2 + j) * 3 +
          // i.
          long n = (k * 2 + j) * 3 + i;
          double sum = 0;
          for (int comp = 1; comp <= 3; comp++) {
            EXPECT_NEAR(physical(o, comp, n), vec_value(0, comp, i, j, k), 1e-4);
            if (comp <= c.squares)
              sum += double(vec_value(0, comp, i, j, k)) * vec_value(0, comp, i, j, k);
          }
          EXPECT_NEAR(physical(o, 0, n), std::sqrt(sum), 1e-4);
        }
  }

  // A line of points takes |component 1| whatever the other components hold.
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_line.dat")), 1);
  for (int i = 0; i < 5; i++)
    EXPECT_FLOAT_EQ(physical(o, 0, i), std::fabs(float(i - 2))) << i;
  EXPECT_FLOAT_EQ(physical(o, 2, 3), 7.0f);
}

TEST(GridRead, TimeStepSelection)
{
  const struct {
    int first, inc, last;
    std::vector<int> steps;
  } cases[] = {
      {2, 3, 8, {2, 5, 8}},
      {4, 1, 4, {4}},
      {8, 1, 20, {8, 9}},   // past the file's ten steps: only those present
      {0, 4, 9, {0, 4, 8}}, // the last wanted step is not a selected one
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.inc << " " << c.last);
    fresh_scene();
    Object &o = objs[1];
    o.steps_first = c.first, o.steps_inc = c.inc, o.steps_last = c.last;
    ASSERT_EQ(load_named(&o, fixture("grid_vec3d.dat")), 1);
    ASSERT_EQ(o.step_count, int(c.steps.size()));
    ASSERT_EQ(Ntext, int(c.steps.size()));
    // Each loaded step holds 3 * 2 * 2 = 12 points, so loaded step s starts at s * 12. Point 5 is
    // (2, 1, 0): (0 * 2 + 1) * 3 + 2.
    long points = 12;
    for (size_t s = 0; s < c.steps.size(); s++) {
      EXPECT_EQ(std::string(TEXTS[s]), "time " + std::to_string(c.steps[s]));
      EXPECT_NEAR(physical(o, 2, long(s) * points + 5), vec_value(c.steps[s], 2, 2, 1, 0), 1e-3);
    }
  }
}

TEST(GridRead, StandardInputSkipsStepsByReading)
{
  fresh_scene();
  Object &o = objs[1];
  // First 2, increment 3 and last 5 select file steps 2 and 5. Index 12 + 11 is then point (2, 1,
  // 1) of the second of them, file step 5.
  o.steps_first = 2, o.steps_inc = 3, o.steps_last = 5;
  int ok = load_from_stdin(&o, file_bytes(fixture("grid_vec3d.dat")));
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(o.step_count, 2);
  EXPECT_NEAR(physical(o, 1, 12 + 11), vec_value(5, 1, 2, 1, 1), 1e-3);
}

TEST(GridRead, CurvilinearGridIsCentredAndKeepsItsRanges)
{
  fresh_scene();
  Object &o = objs[1];
  std::string err;
  ASSERT_EQ(load_named(&o, fixture("grid_curv.dat"), &err), 1) << err;
  const DataSet &d = o.data;
  EXPECT_EQ(d.x_min, 10.0f);
  EXPECT_EQ(d.x_max, 12.0f);
  EXPECT_EQ(d.y_min, -1.0f);
  EXPECT_EQ(d.y_max, 0.0f);
  EXPECT_EQ(d.z_max, 5.0f);
  ASSERT_TRUE(d.coord_x && d.coord_y && d.coord_z);
  // Point (1, 0, 1): x 12 -> 2 * (12 - 11), y -1 -> -1, z 5 -> 5.
  EXPECT_FLOAT_EQ(d.coord_x[5], 2.0f);
  EXPECT_FLOAT_EQ(d.coord_y[5], -1.0f);
  EXPECT_FLOAT_EQ(d.coord_z[5], 5.0f);
  EXPECT_NE(err.find("X: 10 12\nY: -1 0\nZ: 0 5\n"), std::string::npos) << err;

  // Coordinates repeated in every step are passed over.
  o.steps_first = 1, o.steps_last = 2;
  // First 1 and last 2 keep two steps of 4 points each, so index s * 4 + 1 is point 1 of loaded
  // step s.
  ASSERT_EQ(load_named(&o, fixture("grid_moving.dat")), 1);
  EXPECT_EQ(o.step_count, 2);
  for (int s = 0; s < 2; s++)
    EXPECT_FLOAT_EQ(physical(o, 1, s * 4 + 1), float(s + 1 + 1)) << s;
}

TEST(GridRead, ConstantComponentsAreScaledByTheirMaximum)
{
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_const.dat")), 1);
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(o.data.comp_data[1][n], 0.0f); // all 0: left as it is
    EXPECT_EQ(o.data.comp_data[2][n], 1.0f); // all 5: divided by 5
    EXPECT_EQ(o.data.comp_data[0][n], 1.0f); // magnitude 5
  }
}

TEST(GridRead, UserRangeIsKeptAndNotClamped)
{
  fresh_scene();
  Object &o = objs[1];
  // With automatic scaling off for component 1, the load keeps the given 0..1 range and scales
  // against it. A value outside that range is stored outside 0..1 rather than clamped.
  o.data.fscale_auto[1] = 0;
  o.data.comp_min[1] = 0.0f;
  o.data.comp_max[1] = 1.0f;
  ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
  EXPECT_EQ(o.data.comp_min[1], 0.0f);
  EXPECT_FLOAT_EQ(o.data.comp_data[1][0], -2.0f); // (0 - 2) against 0..1
}

TEST(GridRead, InterruptLeavesNoDataAndLoadPending)
{
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
  o.must_load = 1;
  // The interrupt flag is raised before the load starts. The read returns 0 with the component
  // arrays gone and must_load still 1, so the object stays pending.
  sig_intr = 1;
  EXPECT_EQ(load_named(&o, fixture("grid_vec3d.dat")), 0);
  // The flag is cleared so that later loads in this test binary are not cut short.
  sig_intr = 0;
  EXPECT_EQ(o.data.ncomp, 0);
  EXPECT_EQ(o.data.comp_data[1], nullptr);
  EXPECT_EQ(o.must_load, 1);
}

TEST(GridRead, PendingObjectsReloadOnlyWhenShown)
{
  fresh_scene();
  for (int i : {1, 2, 3}) {
    ASSERT_EQ(load_named(&objs[i], fixture("grid_scalar.dat")), 1);
    objs[i].must_load = 1;
  }
  objs[1].display_on = 1;
  objs[2].display_on = 0;
  objs[3].display_on = 1;
  object_set_file_name(&objs[3], "no-such-file");
  ZelFdCapture cap(2);
  // Only objects with both must_load and display_on set are reloaded. Object 3's file cannot be
  // opened, yet the call still returns 1; its error goes to the captured stderr.
  EXPECT_EQ(load_pending_objects(), 1);
  std::string err = cap.finish();
  EXPECT_EQ(objs[1].must_load, 0);
  EXPECT_EQ(objs[2].must_load, 1);
  EXPECT_EQ(objs[3].must_load, 1);
  EXPECT_NE(err.find("Can't open file no-such-file\n"), std::string::npos);
  EXPECT_EQ(objs[3].data.ncomp, 1); // the failed reload kept the data
}

namespace {

// Nearest-point resampling, standing in for the filter module's.
int nearest_plane(Object *, const float *in, int nx, int ny, float *out, int new_nx, int new_ny)
{
  // Each new point (i, j) takes the file's point (i * nx / new_nx, j * ny / new_ny) by integer
  // division. From 3 x 2 to 6 x 4, new point (5, 3) takes (15 / 6, 6 / 4) = (2, 1).
  for (int j = 0; j < new_ny; j++)
    for (int i = 0; i < new_nx; i++)
      out[j * new_nx + i] = in[(j * ny / new_ny) * nx + i * nx / new_nx];
  return 1;
}

// These hold the last arguments given to the relink hook, so the test can check which object was
// relinked to which source.
int relinked_object = -1, relinked_source = -1;
int record_relink(int object, int source)
{
  relinked_object = object, relinked_source = source;
  return 1;
}

} // namespace

TEST(GridRead, RequestedSizeResamplesPlanesOnly)
{
  fresh_scene();
  Object &o = objs[1];
  o.data.rsize_x = 6, o.data.rsize_y = 4;
  std::string err;
  // The reader's resampling hook is saved here and put back at the end of the test, so later tests
  // use the original.
  auto *resampler = read_resample_plane;
  read_resample_plane = nearest_plane;
  ASSERT_EQ(load_named(&o, fixture("grid_vec2d.dat"), &err), 1) << err;
  EXPECT_EQ(o.data.nx, 6);
  EXPECT_EQ(o.data.ny, 4);
  EXPECT_EQ(zel_variable_get_int("GridXdim"), 6);
  EXPECT_NE(err.find("6 4 1 3 1 done"), std::string::npos) << err;
  // Point (5, 3) of the new plane is point (2, 1) of the file's.
  EXPECT_NEAR(physical(o, 2, 3 * 6 + 5), vec_value(0, 2, 2, 1, 0), 1e-4);
  EXPECT_EQ(o.data.comp_min[1], vec_value(0, 1, 0, 0, 0));

  // A three-dimensional grid keeps its size.
  ASSERT_EQ(load_named(&o, fixture("grid_vec3d.dat"), &err), 1);
  // The three-dimensional fixture is not resampled: the reader notes this on stderr and keeps the
  // file's nx of 3.
  EXPECT_NE(err.find("only two-dimensional regular grids are resampled"), std::string::npos);
  EXPECT_EQ(o.data.nx, 3);
  read_resample_plane = resampler;
}

TEST(GridRead, ReloadRelinksObjectsSharingTheData)
{
  fresh_scene();
  read_relink = nullptr; // no channel module: links are dropped
  ASSERT_EQ(load_named(&objs[1], fixture("grid_scalar.dat")), 1);
  // Object 2 shares object 1's arrays.
  objs[2].data = objs[1].data;
  objs[2].data.linked = 1;
  // Reloading object 1 replaces those arrays. Without a relink hook, object 2's link flag and
  // pointers are cleared instead.
  ASSERT_EQ(load_named(&objs[1], fixture("grid_scalar.dat")), 1);
  // Without the channel module the link is dropped: nothing points at the freed arrays.
  EXPECT_EQ(objs[2].data.linked, 0);
  EXPECT_EQ(objs[2].data.comp_data[1], nullptr);

  read_relink = record_relink;
  objs[3].data.linked = 1;
  // With the hook set, the reload passes the linked object 3 and its source object 1 to it.
  ASSERT_EQ(load_named(&objs[1], fixture("grid_scalar.dat")), 1);
  EXPECT_EQ(relinked_object, 3);
  EXPECT_EQ(relinked_source, 1);
  // The hook and object 3's link flag are reset so that later tests start without links.
  read_relink = nullptr;
  objs[3].data.linked = 0;
}
