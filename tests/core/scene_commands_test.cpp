// The scene commands through the interpreter, with no graphics linked: current lists,
// transformation flags, times, frame copies and growth with the later-frame camera,
// interpolation of objects and camera, parent links, materials and their transparency count,
// and bad words that must leave the scene as it was.
#include "core/scene.h"
#include "core/tavix.h"
#include "zel/zel_test_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class SceneCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The interpreter is opened once for the whole suite, and each scene handler is called once
    // with 0 and a null pointer before any test runs lines through it.
    zel_test_open();
    for (ZelHandler h : {fun_cmd_graph, fun_cmd_camera, fun_cmd_parent, fun_cmd_rotate,
                         fun_cmd_scale, fun_cmd_translate, fun_cmd_fcopy, fun_cmd_time,
                         fun_cmd_intp, fun_cmd_object, fun_cmd_frame, fun_cmd_material})
      h(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    // Objects 2 and up are made unused for every test: hidden, with no tracks and hanging below
    // object 0, so a test that names one meets a never-used object.
    for (int i = 2; i < MAX_OBJECTS; i++)
      objs[i].display_on = 0, objs[i].frame_count = 0, objs[i].parent = 0;
    // The screen aspect and stereo mode are global and the camera command changes them, so each
    // test starts from the same values.
    CurrentScreenAspect = 1.25f;
    StereoMode = 0;
  }
  static ZelRun ok(const std::string &lines)
  {
    // Success means a return code of 1 and no error text; on failure the lines and the text are
    // printed with the expectation.
    ZelRun r = zel_test_run(lines);
    EXPECT_EQ(r.rc, 1) << lines << "\n" << r.text;
    EXPECT_EQ(r.text, "") << lines;
    return r;
  }
};

TEST_F(SceneCommands, ObjectAndFrameListsSkipWhatIsOutside)
{
  // The 70 and the -1 are dropped from the list and the rest kept in order; likewise frame -2 is
  // skipped, while frame 4 grows the scene to 5 frames.
  gra_select_objects({3, 70, -1, 2});
  ZelRun r = ok("frame 4 -2 1\nframe");
  EXPECT_EQ(r.out, "Current frames: 4 1 (5 frames)\n");
  EXPECT_EQ(anim.cur_objects[0], 3);
  EXPECT_EQ(anim.cur_objects[1], 2);
  EXPECT_EQ(anim.cur_objects[2], -1);
  // Object 3 is selected but not shown, so the frame growth passes it by; the rotate that writes
  // its tracks grows them to 5 with an identity scale in frame 4.
  EXPECT_EQ(objs[3].frame_count, 1); // selected objects get tracks; not shown: not grown
  ok("rotate 1 1 1");
  EXPECT_EQ(objs[3].frame_count, 5); // until a command writes them
  EXPECT_FLOAT_EQ(objs[3].frame_scale[0][4], 1);
  EXPECT_EQ(objs[9].frame_count, 0);
}

TEST_F(SceneCommands, TransformFlagsPickComponentsFromTheFirstValue)
{
  // Each line runs with frames 0 and 2 current on objects 1 and 2, and all four object-frame pairs
  // must end with the expected rotation, translation and scale.
  const struct {
    const char *line;
    float rot[3], trans[3], scale[3];
  } cases[] = {
      {"rotate -y 30", {0, 30, 0}, {0, 0, 0}, {1, 1, 1}},
      {"rotate 10 20 30\nrotate -r -z 5", {10, 20, 35}, {0, 0, 0}, {1, 1, 1}},
      {"rotate -x -y 7 8 9", {7, 0, 0}, {0, 0, 0}, {1, 1, 1}}, // x is tested first
      {"translate -z 4 9 9", {0, 0, 0}, {0, 0, 4}, {1, 1, 1}},
      {"translate 1 2 3\ntranslate -r 1 1 1", {0, 0, 0}, {2, 3, 4}, {1, 1, 1}},
      {"scale -r 0.5 0.5 0.5", {0, 0, 0}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}}, // added, not multiplied
      {"scale -a 2 7 7", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}},
      {"scale 3", {0, 0, 0}, {0, 0, 0}, {3, 1, 1}}, // the others keep their default
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    default_scene();
    default_object(&objs[2], 1);
    gra_select_objects({1, 2});
    // frame 0 2 grows the scene to three frames; frame 1 is not current, so it must keep its
    // identity values.
    ok(std::string("frame 0 2\n") + c.line);
    for (Object *o : {&objs[1], &objs[2]})
      for (int f : {0, 2})
        for (int a = 0; a < 3; a++) {
          EXPECT_FLOAT_EQ(o->frame_rot[a][f], c.rot[a]);
          EXPECT_FLOAT_EQ(o->frame_trans[a][f], c.trans[a]);
          EXPECT_FLOAT_EQ(o->frame_scale[a][f], c.scale[a]);
        }
    EXPECT_FLOAT_EQ(objs[1].frame_rot[0][1] + objs[1].frame_trans[0][1], 0); // not current
    EXPECT_FLOAT_EQ(objs[1].frame_scale[0][1], 1);
  }
  // -o 5 acts on object 5 alone, not on the current list, so object 1 keeps a zero rotation.
  ok("rotate -o 5 -x 45");
  EXPECT_FLOAT_EQ(objs[5].frame_rot[0][0], 45); // an object never selected comes into use
  EXPECT_FLOAT_EQ(objs[1].frame_rot[0][0], 0);
}

TEST_F(SceneCommands, TimeIsClampedToTheStepsHeld)
{
  objs[1].step_count = 5;
  objs[1].changed = 0;
  // With five steps held the last step is 4, so time 7 is clamped to 4 on both current frames, and
  // the object is marked changed.
  ok("frame 0 1\ntime 7");
  EXPECT_FLOAT_EQ(objs[1].frame_time[0], 4);
  EXPECT_FLOAT_EQ(objs[1].frame_time[1], 4);
  EXPECT_EQ(objs[1].changed, 1);
  ok("frame 1\ntime 2");
  EXPECT_FLOAT_EQ(objs[1].frame_time[0], 4);
  EXPECT_FLOAT_EQ(objs[1].frame_time[1], 2);
}

TEST_F(SceneCommands, NewFramesTakeTheLaterFrameCamera)
{
  objs[1].display_on = 1;
  // Naming frame 5 grows the scene to six frames; frame 0 keeps its startup camera of near 0.05
  // and far 20, while frames 1 to 5 get the later-frame values.
  ok("frame 5");
  EXPECT_EQ(anim.frame_count, 6);
  EXPECT_FLOAT_EQ(anim.cam_near[0], 0.05f); // the first frame keeps its own
  EXPECT_FLOAT_EQ(anim.cam_far[0], 20);
  for (int f = 1; f <= 5; f++) {
    SCOPED_TRACE(f);
    EXPECT_FLOAT_EQ(anim.cam_near[f], 0.01f);
    EXPECT_FLOAT_EQ(anim.cam_far[f], 1000);
    EXPECT_FLOAT_EQ(anim.cam_from[2][f], 7);
  }
  EXPECT_EQ(objs[1].frame_count, 6);
  ok("frame 2");
  EXPECT_EQ(anim.frame_count, 6); // never shrinks
}

TEST_F(SceneCommands, FcopyGrowsTheSceneAndCopiesWhatItIsTold)
{
  objs[1].display_on = 1;
  // Rotation and camera are set only at frame 3, the one current frame; fcopy 20 copies its object
  // and camera values into frame 20, growing the scene to 21 frames.
  ok("frame 0 1 2 3 4 5 6 7 8 9\nframe 3\nrotate 1 2 3\ncamera -f 1 2 3 -r 2\nfcopy 20");
  EXPECT_EQ(anim.frame_count, 21);
  EXPECT_FLOAT_EQ(objs[1].frame_rot[2][20], 3);
  EXPECT_FLOAT_EQ(anim.cam_from[1][20], 2);
  EXPECT_FLOAT_EQ(anim.cam_ratio[20], 2);
  EXPECT_FLOAT_EQ(anim.cam_near[20], 0.01f);
  // -c copies only the camera and -o 1 only object 1, so the other side of each target frame keeps
  // its identity values.
  ok("fcopy -c 12");
  EXPECT_FLOAT_EQ(anim.cam_from[0][12], 1);
  EXPECT_FLOAT_EQ(objs[1].frame_rot[2][12], 0); // only the camera
  ok("fcopy -o 1 14");
  EXPECT_FLOAT_EQ(objs[1].frame_rot[2][14], 3);
  EXPECT_FLOAT_EQ(anim.cam_from[0][14], 0); // only the object
}

TEST_F(SceneCommands, IntpFillsObjectsAndCameraBetweenKeys)
{
  objs[1].step_count = 20;
  // Keys at frames 0 and 10 run rotation from 0,0,0 to 10,-20,100, time 0 to 10, camera x 0 to 10
  // and near 1 to 2, so with two keys frame f gets f, -2f, 10f, time f and near 1 + 0.1f.
  ok("frame 0\nrotate 0 0 0\ntime 0\ncamera -f 0 0 5 -N 1\nframe 10\nrotate 10 -20 100\n"
     "time 10\ncamera -f 10 0 5 -N 2\nframe 0 10\nintp");
  for (int f = 0; f <= 10; f++) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(objs[1].frame_rot[0][f], f, 1e-5);
    EXPECT_NEAR(objs[1].frame_rot[1][f], -2 * f, 1e-5);
    EXPECT_NEAR(objs[1].frame_rot[2][f], 10 * f, 1e-4);
    EXPECT_NEAR(objs[1].frame_time[f], f, 1e-5);
    EXPECT_NEAR(anim.cam_from[0][f], f, 1e-5);
    EXPECT_NEAR(anim.cam_near[f], 1 + 0.1 * f, 1e-5);
  }
  // Degree 3 over three keys: the spline through the keys, times still straight.
  ok("frame 5\nrotate 50 0 0\ntime 2\nframe 0 5 10\nintp -d 3");
  EXPECT_FLOAT_EQ(objs[1].frame_rot[0][5], 50);
  // Keys 0, 50, 10: (8/5) d1 = 6*50/25 - 6*40/25, d1 = 1.5; frame 2 is e = 0.4 of the first piece.
  EXPECT_NEAR(objs[1].frame_rot[0][2], 0.352f * 50 + 5 * -0.096f * 1.5f, 1e-3);
  EXPECT_NEAR(objs[1].frame_time[1], 0.4f, 1e-5);
  // Times go straight between keys 0, 2 and 10: frame 1 is 0.4 and frame 7 is 2 + 8 * 2/5 = 5.2.
  EXPECT_NEAR(objs[1].frame_time[7], 2 + 0.4f * 8, 1e-5);
}

TEST_F(SceneCommands, ParentLinksThatWouldLoopAreRefused)
{
  // Object 2 now hangs below 3 and object 4 below 2; every refused line below must leave these
  // parents and the others as they were.
  ok("parent -o 2 3\nparent -o 4 2");
  gra_select_objects({0}); // the root: every chain leads to it
  const struct {
    const char *line, *message;
  } cases[] = {
      {"parent -o 3 2", "# ERR:parent: object 3 cannot hang below object 2, which hangs below "
                        "it\n"},
      {"parent -o 3 4", "# ERR:parent: object 3 cannot hang below object 4, which hangs below "
                        "it\n"},
      {"parent -o 5 5", "# ERR:parent: object 5 cannot be its own parent\n"},
      {"parent 1", "# ERR:parent: object 0 cannot hang below object 1, which hangs "
                   "below it\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text, c.message);
    EXPECT_EQ(objs[2].parent, 3);
    EXPECT_EQ(objs[3].parent, 0);
    EXPECT_EQ(objs[4].parent, 2);
    EXPECT_EQ(objs[5].parent, 0);
    EXPECT_EQ(objs[0].parent, -1);
  }
}

TEST_F(SceneCommands, CameraSetsCurrentFramesAndListsTheFirst)
{
  // Frames 2 and 1 are current, so both get the settings while frame 0 keeps its own; -l lists the
  // first current frame, and -p off shows as an orthographic projection.
  ZelRun r = ok("frame 2 1\ncamera -t 1 0 0 -f 0 1 9 -N 0.5 -F 50 -r 2 -p off -T 15 -a 0.1 "
                "-i 0.2 -l");
  EXPECT_EQ(r.out, "\nCAMERA PARAMETER SETTTINGS:\n\n\tprojection: ORTHOGRAPHIC\n"
                   "\tperspective ratio: 2\n\tView from: 0 1 9\n\tView to: 1 0 0\n"
                   "\tClipping planes: 0.5 (near), 50 (far)\n"
                   "\tIncrements: 0.1 (angle), 0.2 (step)\n\tTwist: 15 \n\n");
  EXPECT_FLOAT_EQ(anim.cam_from[2][1], 9);
  EXPECT_FLOAT_EQ(anim.cam_from[2][0], 7); // not a current frame
  EXPECT_FLOAT_EQ(anim.cam_near[0], 0.05f);
  // red-blue stereo is mode 3, and -w and -d set the eye position and distance.
  ok("camera -s red-blue -w 0.3 -d 8");
  EXPECT_EQ(StereoMode, 3);
  EXPECT_FLOAT_EQ(anim.stereoeyepos, 0.3f);
  EXPECT_FLOAT_EQ(anim.stereoeyedist, 8);
  ok("camera -s off");
  EXPECT_EQ(StereoMode, 0);
  // Split-screen stereo takes the 25:20 screen while it is on and gives the aspect back; with
  // no graphics there is no display to ask.
  CurrentScreenAspect = 1.6f;
  // Turning split-screen stereo on sets the aspect to 1.25 with nothing written to stderr; leaving
  // it for red-blue restores the 1.6 in use before.
  testing::internal::CaptureStderr();
  ok("camera -s on");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(StereoMode, 1);
  EXPECT_FLOAT_EQ(CurrentScreenAspect, 1.25f);
  ok("camera -s red-blue");
  EXPECT_EQ(StereoMode, 3);
  EXPECT_FLOAT_EQ(CurrentScreenAspect, 1.6f);
}

TEST_F(SceneCommands, GraphSwitchesTheFirstCurrentObject)
{
  const struct {
    const char *line;
    int on;
  } cases[] = {{"graph", 1}, {"graph off", 0}, {"graph on", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Only the first current object, 2, is switched; a bare graph turns it on.
    gra_select_objects({2, 1});
    ok(c.line);
    EXPECT_EQ(objs[2].graph_on, c.on);
    EXPECT_EQ(objs[1].graph_on, 0);
  }
}

TEST_F(SceneCommands, BadWordsLeaveTheSceneAsItWas)
{
  // The baseline is five frames, rotation 5 on frames 0 and 4 and frame 4 current; every bad line
  // must return a code other than 1, print its message and leave this state as it is.
  ok("frame 0 4\nrotate 5 5 5\nframe 4");
  const struct {
    const char *line, *message;
  } cases[] = {
      {"frame 10001", "frame: frame 10001 is beyond the last frame allowed (10000)"},
      {"frame 2 x", "frame: x is not a number"},
      {"intp", "intp: at least two key frames are needed"},
      {"frame 3 1\nintp", "intp: key frames must be given in increasing order"},
      {"fcopy 10001", "SYNTAX:Parameter (frame_to) out of range"},
      {"fcopy", "SYNTAX:Parameter frame_to missing"},
      {"rotate -o 64 1", "SYNTAX:Parameter (o) out of range"},
      {"time 10001", "SYNTAX:Parameter (timestep) out of range"},
      {"rotate nan", "rotate: values must be numbers"},
      {"scale -x inf", "scale: values must be numbers"},
      {"camera -N 3 -F 3", "camera: near and far clipping planes must differ"},
      {"camera -d 0", "camera: the stereo eye distance must not be 0"},
      {"camera -f 1 nan 1", "camera: the value of -f must be a number"},
      {"camera -r 11", "SYNTAX:Parameter (r) out of range"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_NE(r.rc, 1);
    EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    EXPECT_EQ(anim.frame_count, 5);
    EXPECT_FLOAT_EQ(objs[1].frame_rot[0][4], 5);
    EXPECT_FLOAT_EQ(objs[1].frame_rot[0][2], 0);
    EXPECT_FLOAT_EQ(objs[1].frame_scale[0][4], 1);
    EXPECT_FLOAT_EQ(anim.cam_near[4], 0.01f);
    EXPECT_FLOAT_EQ(anim.cam_from[1][4], 0);
    EXPECT_FLOAT_EQ(anim.stereoeyedist, 6);
    // Lines such as frame 3 1 make other frames current, so frame 4 is made current again before
    // the next case.
    zel_test_run("frame 4"); // the case may have changed the current list
  }
  EXPECT_EQ(objs[1].frame_count, 5);
}

TEST_F(SceneCommands, MaterialSetsGivenComponentsOfCurrentObjects)
{
  default_object(&objs[2], 1);
  default_object(&objs[3], 1);
  // object 1 2 makes objects 1 and 2 current; a comma list sets only the leading components it
  // gives, and the rest keep their default 0.8.
  ok("object 1 2\nmaterial 3 -d 0.1,0.2 -s 0.5 -n 12 -a 0.3,0.4,0.5");
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    Material &m3 = objs[i].polys.materials[3];
    EXPECT_FLOAT_EQ(m3.diffuse[0], 0.1f);
    EXPECT_FLOAT_EQ(m3.diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(m3.diffuse[2], 0.8f); // not given: unchanged
    EXPECT_FLOAT_EQ(m3.specular[0], 0.5f);
    EXPECT_FLOAT_EQ(m3.specular[1], 0.8f);
    EXPECT_FLOAT_EQ(m3.shininess, 12);
    EXPECT_FLOAT_EQ(m3.ambient[2], 0.5f);
    EXPECT_FLOAT_EQ(objs[i].polys.materials[0].diffuse[0], 0.8f);
  }
  EXPECT_FLOAT_EQ(objs[3].polys.materials[3].diffuse[0], 0.8f); // not a current object
}

TEST_F(SceneCommands, OpacityRoundTripRestoresTheTransparencyCount)
{
  Polygons &p = objs[1].polys;
  const struct {
    const char *line;
    int count;
  } steps[] = {{"material 0 -o 0.5", 1}, {"material 0 -o 0.25", 1}, {"material 5 -o 0", 2},
               {"material 0 -o 1", 1},   {"material -o 1 5", 0},    {"material 5 -o 1", 0}};
  for (const auto &s : steps) {
    SCOPED_TRACE(s.line);
    ok(s.line);
    EXPECT_EQ(p.transparent_count, s.count);
  }
}

TEST_F(SceneCommands, BadMaterialWordsChangeNothing)
{
  // Each line fails with return code 0 and a message starting with the command name, and neither
  // the transparency count nor material 0's opacity may change.
  const char *lines[] = {"material 128 -o 0.5", "material -1 -o 0.5", "material -o",
                         "material -d x",       "material -o nan",    "material red"};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    ZelRun r = zel_test_run(line);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.text.find("material:"), std::string::npos) << r.text;
    EXPECT_EQ(objs[1].polys.transparent_count, 0);
    EXPECT_FLOAT_EQ(objs[1].polys.materials[0].opacity, 1);
  }
}

} // namespace
