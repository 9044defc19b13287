// The graphics commands through the interpreter: the text table, fog, lights, line width,
// background, display and box, split-screen stereo through the graphics, and what bad values
// do.
#include "core/scene.h"
#include "render/render_fixture.h"
#include "zel/zel_test_util.h"

namespace {

// Before any test runs a line through the interpreter, the suite calls each graphics handler once
// with no arguments. Every test then starts from the default scene, freshly initialised graphics,
// a blank GraState and an empty text table.
class GraphicsCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    for (ZelHandler h :
         {fun_cmd_linesmooth, fun_cmd_window, fun_cmd_ilevel, fun_cmd_lights, fun_cmd_light,
          fun_cmd_display, fun_cmd_box, fun_cmd_doubleside, fun_cmd_background, fun_cmd_clearscreen,
          fun_cmd_lwidth, fun_cmd_text, fun_cmd_fog, fun_cmd_play, fun_cmd_camera})
      h(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    gra_initgraphics('n', 1.25f, 0, 0, -1, -1);
    // Resetting the graphics state and the text count here stops fog, line and text settings left
    // by one test from changing the results of the next.
    gra_state = GraState();
    tc = 0;
  }
};

TEST_F(GraphicsCommands, TextTableKeepsTheHeaderEntryAndAppends)
{
  // The first line has no -a, so it starts the table as entry 0. The next two append, which brings
  // tc to 3. The doubled space in "second  line" comes back as a single space. The third line
  // gives no -s or -C and gets size 20, while the second line's font is Times-Roman because it
  // names none.
  ZelRun r = zel_test_run("text -x 1 title line\ntext -a -C 1 0 0 -s 30 -c first\n"
                          "text -a -f Courier -y -1 second  line");
  EXPECT_EQ(r.rc, 1) << r.text;
  ASSERT_EQ(tc, 3);
  EXPECT_STREQ(texts[0].text, "title line");
  EXPECT_FLOAT_EQ(texts[0].x, 1);
  EXPECT_STREQ(texts[1].text, "first");
  EXPECT_FLOAT_EQ(texts[1].size, 30);
  EXPECT_EQ(texts[1].centred, 1);
  EXPECT_FLOAT_EQ(texts[1].green, 0);
  EXPECT_STREQ(texts[1].font, "Times-Roman");
  EXPECT_STREQ(texts[2].text, "second line");
  EXPECT_STREQ(texts[2].font, "Courier");
  EXPECT_FLOAT_EQ(texts[2].size, 20);
  EXPECT_FLOAT_EQ(texts[2].y, -1);
  // Without -a the table starts again; an entry keeps its colour unless -C is given.
  EXPECT_EQ(zel_test_run("text -a -C 2 0 0 refused").rc, -1);
  // "text again" starts the table over at entry 0 and "-a kept" appends entry 1. No -C is given,
  // so entry 1 keeps the green of 0 that the earlier entry 1 had.
  zel_test_run("text again\ntext -a kept");
  EXPECT_EQ(tc, 2);
  EXPECT_FLOAT_EQ(texts[1].green, 0);
  EXPECT_STREQ(texts[1].text, "kept");
}

TEST_F(GraphicsCommands, TextTableRefusesTheHundredAndFirstLine)
{
  // One header line plus ANNOTATIONS_MAX - 1 appended lines fill the table exactly, and every line
  // is accepted.
  std::string lines = "text header";
  for (int i = 1; i < ANNOTATIONS_MAX; i++)
    lines += "\ntext -a line";
  EXPECT_EQ(zel_test_run(lines).rc, 1);
  // The append past the limit returns rc 0 with a message, and tc stays at the limit.
  ZelRun r = zel_test_run("text -a one too many");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.text.find("text table is full"), std::string::npos) << r.text;
  EXPECT_EQ(tc, ANNOTATIONS_MAX);
}

TEST_F(GraphicsCommands, TextSubstitutesTimeLabelAndHeader)
{
  // HEADER feeds %h. TEXTS[TIME] feeds %t, and Ntext bounds it, so TIME 5 with Ntext 2 gives an
  // empty label. A '%' that is not followed by h or t is copied as it is: "100%" stays, and in
  // "%%h" the first '%' is kept while the second one starts %h.
  std::snprintf(HEADER, sizeof HEADER, "run 7");
  std::snprintf(TEXTS[1], TEXT_LINE_SIZE, "t=0.5");
  Ntext = 2;
  const struct {
    int time;
    const char *in, *out;
  } cases[] = {{1, "%h at %t", "run 7 at t=0.5"},
               {5, "[%t]", "[]"},
               {1, "100%", "100%"},
               {0, "%%h", "%run 7"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    TIME = c.time;
    char out[64];
    gra_text_substitute(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(GraphicsCommands, FogKeepsItsSettingsOnABadRange)
{
  EXPECT_EQ(zel_test_run("fog -n 2 -f 12 -c 0.5 0.5 0.5 on").rc, 1);
  EXPECT_EQ(gra_state.fog_on, 1);
  EXPECT_FLOAT_EQ(gra_state.fog_near, 2);
  EXPECT_FLOAT_EQ(gra_state.fog_far, 12);
  EXPECT_FLOAT_EQ(gra_state.fog_colour[1], 0.5f);
  // A near plane equal to the far plane is a bad range. The command returns 0 and drops everything
  // on the line, including the off switch.
  ZelRun r = zel_test_run("fog -n 5 -f 5 off");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.text.find("fog: bad range"), std::string::npos) << r.text;
  EXPECT_EQ(gra_state.fog_on, 1);
  EXPECT_FLOAT_EQ(gra_state.fog_near, 2);
  EXPECT_EQ(zel_test_run("fog -f 30").rc, 1); // the switch is left alone
  EXPECT_EQ(gra_state.fog_on, 1);
  EXPECT_FLOAT_EQ(gra_state.fog_far, 30);
  EXPECT_EQ(zel_test_run("fog off").rc, 1);
  EXPECT_EQ(gra_state.fog_on, 0);
}

TEST_F(GraphicsCommands, LightsAndLineSettings)
{
  const struct {
    const char *line;
    int rc;
  } lines[] = {{"light -p 1 2 3 -c 0.5 0.25 1 -l local 2 on", 1},
               {"lights off", 1},
               {"lwidth 3.7", 1},
               {"lwidth 1e9", 0}, // absurd: refused with a message, width kept
               {"linesmooth -s on", 1},
               {"light 8 on", -1}, // no light 8: refused before the handler runs
               {"light -c 2 0 0 1", -1}};
  for (const auto &l : lines) {
    SCOPED_TRACE(l.line);
    EXPECT_EQ(zel_test_run(l.line).rc, l.rc);
  }
  const Light &l2 = anim.lights[2];
  EXPECT_EQ(l2.on, 1);
  EXPECT_FLOAT_EQ(l2.position[2], 3);
  EXPECT_FLOAT_EQ(l2.position[3], 1); // local
  EXPECT_FLOAT_EQ(l2.colour[1], 0.25f);
  // Light 1 still has red 1, so the refused "light -c 2 0 0 1" changed nothing.
  EXPECT_FLOAT_EQ(anim.lights[1].colour[0], 1);
  EXPECT_EQ(anim.lights_on, 0);
  EXPECT_FLOAT_EQ(gra_state.line_width, 3);
  EXPECT_EQ(gra_state.line_smooth, GFX_SMOOTH_SMOOTHER);
  // "infinite" sets w back to 0, and "off" clears the light's switch.
  ZelRun off = zel_test_run("light -l infinite 2 off\nlinesmooth off");
  EXPECT_EQ(off.rc, 1) << off.text;
  EXPECT_FLOAT_EQ(l2.position[3], 0);
  EXPECT_EQ(l2.on, 0);
  EXPECT_EQ(gra_state.line_smooth, 0);
}

TEST_F(GraphicsCommands, BackgroundFlagsTakeTheFirstValue)
{
  float c[3];
  zel_test_run("background 0.2 0.4 0.6");
  gra_cmap_entry(0, 0, c);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  EXPECT_FLOAT_EQ(c[2], 0.6f);
  // -g sets only green, so red and blue keep the values from the three-value form above.
  zel_test_run("background -g 0.9");
  gra_cmap_entry(0, 0, c);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  EXPECT_FLOAT_EQ(c[1], 0.9f);
  EXPECT_FLOAT_EQ(c[2], 0.6f);
  EXPECT_EQ(zel_test_run("background 2").rc, -1);    // out of range: refused before the handler
  EXPECT_EQ(zel_test_run("background 0 0 0").rc, 1); // and the bad value does not linger
  // Each line puts a NaN where a number goes. Some are caught by the range table and some by the
  // command itself, and none of them returns 1.
  const char *not_numbers[] = {"background nan", "fog -c 0 nan 0 on", "light -p nan 0 0 1",
                               "text -a -x nan word", "text -a -C 1 nan 1 word"};
  for (const char *line : not_numbers) {
    SCOPED_TRACE(line);
    ZelRun r = zel_test_run(line); // refused by the range check or by the command
    EXPECT_NE(r.rc, 1);
    EXPECT_TRUE(r.text.find("values must be numbers") != std::string::npos ||
                r.text.find("out of range") != std::string::npos)
        << r.text;
  }
  // Red is still the 0 from "background 0 0 0", so "background nan" did not reach the system map.
  gra_cmap_entry(0, 0, c);
  EXPECT_FLOAT_EQ(c[0], 0);
}

TEST_F(GraphicsCommands, ObjectFlagsFollowTheOptionOrTheCurrentList)
{
  // -o picks the object: object 5 for display and object 0 for box. doubleside takes no -o, so it
  // acts on the current object list, which here includes object 1. Object 1's box_on stays 0
  // because "box -o 0" touched only object 0.
  ZelRun r = zel_test_run("display -o 5 on\nbox -o 0 on\ndoubleside off\nclearscreen off\n"
                          "ilevel asreq");
  EXPECT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(objs[5].display_on, 1);
  EXPECT_EQ(objs[5].frame_count, anim.frame_count); // tracks sized on the way
  EXPECT_EQ(objs[0].box_on, 1);
  EXPECT_EQ(objs[1].box_on, 0);
  EXPECT_EQ(objs[1].double_side, 0);
  EXPECT_EQ(anim.clear_screen, 0);
  EXPECT_EQ(anim.ilevel, 1);
  EXPECT_EQ(GlobalRedrawFlag, 1);
  EXPECT_EQ(zel_test_run("display -o 64 on").rc, -1);
  objs[5].display_on = 0;
}

TEST_F(GraphicsCommands, WithoutGraphicsNothingIsDrawnAndNothingBreaks)
{
  // There is no window, so these drawing commands succeed without drawing anything, and
  // gra_between_lines reports 0.
  EXPECT_EQ(zel_test_run("window -s 300 200 -o 10 10\nplay\nclearscreen now").rc, 1);
  EXPECT_EQ(gra_between_lines(), 0);
  EXPECT_EQ(zel_test_run("window -s 0 10").rc, -1); // zero size: refused by the table
}

TEST_F(GraphicsCommands, SplitStereoAsksTheGraphicsForHardwareStereo)
{
  StereoMode = 0;
  CurrentScreenAspect = 1.6f;
  // stderr is captured because the stereo request prints its refusal there, not into r.text.
  testing::internal::CaptureStderr();
  ZelRun r = zel_test_run("camera -s on");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "stereo_on: this display offers no hardware stereo\n");
  EXPECT_EQ(r.rc, 1) << r.text;
  // Split stereo is chosen and the aspect becomes 1.25. "off" brings back the 1.6 that was in
  // force before, so the aspect must be saved when stereo is switched on.
  EXPECT_EQ(StereoMode, 1);
  EXPECT_FLOAT_EQ(CurrentScreenAspect, 1.25f);
  EXPECT_EQ(zel_test_run("camera -s off").rc, 1);
  EXPECT_EQ(StereoMode, 0);
  EXPECT_FLOAT_EQ(CurrentScreenAspect, 1.6f);
}

} // namespace
