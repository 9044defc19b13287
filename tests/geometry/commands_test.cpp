// The geometry commands through the interpreter: surface, contours (with files), sgrid, grid,
// axis, plane and cartesian.
#include "geometry_fixture.h"
#include "zel/zel_test_util.h"

#include <fstream>
#include <unistd.h>

namespace {

// Before any test runs, each command handler is called once with no arguments, which readies its
// command so later script lines can use it. Before each test, SetUp resets the scene and makes
// objects 1 and 2 the current objects with their changed flags cleared, so a test sees which
// objects a command marked for regeneration.
class GeometryCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    for (ZelHandler h : {fun_cmd_grid, fun_cmd_sgrid, fun_cmd_cartesian, fun_cmd_contours,
                         fun_cmd_surface, fun_cmd_axis, fun_cmd_plane})
      h(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    // Object 2 gets its own defaults so that commands sent to both current objects have a second,
    // known target.
    default_object(&objs[2], 1);
    // The list of current objects ends at the -1, so commands reach only objects 1 and 2.
    anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
    for (int i : {1, 2})
      objs[i].changed = 0;
  }
  // The name holds the process id, so two processes running the suite do not share a file. Within
  // one process every call returns the same path and overwrites the last file.
  static std::string write_file(const std::string &text)
  {
    std::string path = testing::TempDir() + "levels_" + std::to_string(getpid());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is used.
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(GeometryCommands, SurfaceSetsTheZScaleAndLists)
{
  // Both lines run in one script, and rc 1 means every line succeeded; only the -l line prints the
  // listing checked next.
  ZelRun r = zel_test_run("surface -z 2.5\nsurface -l");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "\nSURFACE DISPLAY PARAMETER SETTINGS: \n\nSurface z-scale: 2.5\n\n");
  for (int i : {1, 2}) {
    EXPECT_EQ(objs[i].surface.z_scale, 2.5f);
    EXPECT_EQ(objs[i].changed, 1);
  }
  objs[1].changed = 0;
  zel_test_run("surface -z 2.5"); // unchanged value: no regeneration
  EXPECT_EQ(objs[1].changed, 0);
  // A value that is not a number is refused with rc 0 and leaves the z-scale as it was.
  EXPECT_EQ(zel_test_run("surface -z nan").rc, 0);
  EXPECT_EQ(objs[1].surface.z_scale, 2.5f);
}

// Scene scripts write "surf -z 2" for surfaces, "surf 0.5" for the line height of contour
// lines and "contours 6 0.5" with the opacity.
TEST_F(GeometryCommands, ScriptFormsOfHeightsAndOpacity)
{
  objs[2].dtype = DTYPE_CONTOURS;
  // Object 1 is a surface and object 2 shows contour lines. "-z" sets the surface z-scale of both
  // objects, while the free word and the opacity go to the parameters of each object's own display
  // type.
  ASSERT_EQ(zel_test_run("surf -z 2\nsurf 0.5\ncontours 6 0.25").rc, 1);
  EXPECT_EQ(objs[1].surface.z_scale, 0.5f); // a surface: the free word is its z-scale
  EXPECT_EQ(objs[2].surface.z_scale, 2.0f);
  EXPECT_EQ(objs[2].contlin.line_height, 0.5f);
  EXPECT_EQ(objs[1].surface.material.opacity, 0.25f);
  EXPECT_EQ(objs[2].contlin.material.opacity, 0.25f);
  EXPECT_EQ(objs[2].contlin.contours.count, 6);
  // Each refused line returns 0 and leaves the count set by "contours 6".
  for (const char *line : {"surface high", "contours 3 2", "contours 3 x"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(zel_test_run(line).rc, 0);
  }
  EXPECT_EQ(objs[2].contlin.contours.count, 6);
}

TEST_F(GeometryCommands, ContoursCountDiscardsLevelsOfTheCurrentDisplayType)
{
  objs[1].dtype = DTYPE_CONTOURS;
  objs[1].contlin.contours.levels = {0.3f};
  objs[1].contlin.material.opacity = 0.4f;
  // No opacity word is given, so the opacity goes back to 1; the explicit levels are dropped, so
  // the count alone sets the levels again.
  EXPECT_EQ(zel_test_run("contours 4").rc, 1);
  EXPECT_EQ(objs[1].contlin.contours.count, 4);
  EXPECT_TRUE(objs[1].contlin.contours.levels.empty());
  EXPECT_EQ(objs[1].contlin.material.opacity, 1.0f);
  EXPECT_EQ(objs[1].surface.contours.count, 1); // other display types keep theirs
  EXPECT_EQ(objs[2].surface.contours.count, 4);
  EXPECT_EQ(objs[1].changed, 1);
  EXPECT_EQ(zel_test_run("contours 65537").rc, -1); // refused by the range check
}

TEST_F(GeometryCommands, ContourFilesSetLevelsAndIsosurfaceMaterials)
{
  objs[2].dtype = DTYPE_ISOSURFACE;
  // The file holds two levels with the material flag set. Level 0.2 carries colour 1 0 0 and
  // opacity 0.5, and level 0.6 has no colour words.
  std::string path = write_file("2 1\n0.2 1 0 0 0.5\n0.6\n");
  EXPECT_EQ(zel_test_run("contours -f " + path).rc, 1);
  EXPECT_EQ(objs[1].surface.contours.levels, (std::vector<float>{0.2f, 0.6f}));
  EXPECT_EQ(objs[1].surface.contours.count, 2);
  EXPECT_EQ(objs[1].polys.contour_has_materials, 1);
  EXPECT_EQ(objs[1].polys.materials[0].opacity, 1.0f); // not an isosurface
  const Material &m = objs[2].polys.materials[0];
  EXPECT_EQ(m.diffuse[0], 1.0f);
  EXPECT_EQ(m.diffuse[1], 0.0f);
  EXPECT_EQ(m.opacity, 0.5f);
  // One level has an opacity below 1, so one material is counted as transparent.
  EXPECT_EQ(objs[2].polys.transparent_count, 1);
  EXPECT_EQ(objs[2].polys.materials[1].opacity, 1.0f); // a level without a colour
  std::remove(path.c_str());
}

TEST_F(GeometryCommands, BadContourFilesChangeNothing)
{
  objs[1].surface.contours.levels = {0.5f};
  objs[1].surface.contours.count = 1;
  std::string bad = write_file("2 0\n0.4\n1.7\n");
  const struct {
    std::string line, message;
  } cases[] = {
      {"contours -f /nonexistent/levels", "contours: Can't open file /nonexistent/levels"},
      {"contours -f " + bad, "level 1.700000 is outside 0..1"},
  };
  // Both failures return 0 and print a message naming the cause; the earlier single level and the
  // cleared changed flag must survive.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    EXPECT_EQ(objs[1].surface.contours.levels, std::vector<float>{0.5f});
    EXPECT_EQ(objs[1].changed, 0);
  }
  std::remove(bad.c_str());
}

// Selection `which`: 0..2 the axes x, y, z; 3..5 the plane kinds xy, xz, yz.
const int *selection(const DataSet &d, int which)
{
  // Each selection is three ints, which the cases read as min, max and increment.
  const int *all[6] = {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz};
  return all[which];
}

TEST_F(GeometryCommands, AxisAndPlaneSelections)
{
  const struct {
    std::string line;
    int object, which;
    int expect[3];
  } cases[] = {
      {"axis -i 3 x 2 5", 1, 0, {2, 5, 3}},
      {"axis y 2 1", 2, 1, {2, 2, 0}}, // max raised to min; increment left alone
      {"plane xz 4", 1, 4, {4, 4, 1}},
      {"plane -o 2 -i 2 yz -1 3", 2, 5, {-1, 3, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // SetUp is called again so each case starts from a fresh scene.
    SetUp();
    // The x and y increments are zeroed, so a command that leaves the increment alone shows 0
    // rather than a default.
    for (int i : {1, 2})
      objs[i].data.axis_x[2] = objs[i].data.axis_y[2] = 0;
    ASSERT_EQ(zel_test_run(c.line).rc, 1);
    const int *sel = selection(objs[c.object].data, c.which);
    EXPECT_EQ(std::vector<int>(sel, sel + 3), std::vector<int>(c.expect, c.expect + 3));
    EXPECT_EQ(objs[c.object].changed, 1);
  }
  // The checks after the loop see the state left by the last case, "plane -o 2 ... yz".
  EXPECT_EQ(objs[1].data.plane_yz[1], 0); // -o 2 left object 1 alone
  // The planes are numbered xy 0, xz 1 and yz 2, so yz gives 2.
  EXPECT_EQ(objs[2].data.last_plane, 2);
  EXPECT_EQ(zel_test_run("axis w 1 2").rc, -1);
  EXPECT_EQ(zel_test_run("plane xy 10001").rc, -1);
}

TEST_F(GeometryCommands, SgridGridAndCartesian)
{
  ASSERT_EQ(zel_test_run("sgrid -x 3 on\ngrid -y 4 -s 0.5 on\ncartesian -o 2 0.25").rc, 1);
  // sgrid sets the sub-grid of every display type of the object. Only the x increment was given,
  // so y keeps 1.
  for (const DisplayParams *dp : objs[1].dtype_params) {
    EXPECT_EQ(dp->sgrid.x_inc, 3);
    EXPECT_EQ(dp->sgrid.y_inc, 1);
    EXPECT_EQ(dp->sgrid.on, 1);
  }
  EXPECT_EQ(objs[1].grid_on, 1);
  EXPECT_EQ(objs[1].grid_inc[1], 4);
  EXPECT_EQ(objs[1].grid_inc[0], 1);
  EXPECT_EQ(objs[1].grid_displace_scale, 0.5f);
  EXPECT_EQ(objs[1].cartesian_blend, 1.0f);
  // "-o 2" limits cartesian to object 2, so object 1 keeps a factor of 1.
  EXPECT_EQ(objs[2].cartesian_blend, 0.25f);
  ASSERT_EQ(zel_test_run("sgrid -y 2").rc, 1); // no switch word: on stays on
  EXPECT_EQ(objs[1].surface.sgrid.on, 1);
  EXPECT_EQ(objs[1].surface.sgrid.x_inc, 3);
  // An increment of 0 fails the range check, which returns -1.
  EXPECT_EQ(zel_test_run("sgrid -x 0").rc, -1);
  EXPECT_EQ(zel_test_run("cartesian").rc, -1); // the factor is required
}

} // namespace
