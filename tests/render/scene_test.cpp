// The render pass off-screen: banded, per-facet coloured and transparent surfaces, lines, box,
// grid, balls, overlays, the transformation hierarchy, time interpolation, regeneration only
// on change, recording and anaglyph stereo, checked on real pixels from Mesa.
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include "gfx/gfx_image.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Tests a pixel by unpacking red from the low byte, green from the next byte and blue from the
// third, so that 0x0000FF counts as red; each channel must lie within tol of its target. With the
// default tol of 40, a red of 220 still matches 255.
long count_colour(const std::vector<uint32_t> &px, int r, int g, int b, int tol = 40)
{
  long n = 0;
  for (uint32_t p : px)
    if (std::abs(int(p & 255) - r) <= tol && std::abs(int(p >> 8 & 255) - g) <= tol &&
        std::abs(int(p >> 16 & 255) - b) <= tol)
      n++;
  return n;
}

using RenderScene = OffscreenScene;

TEST_F(RenderScene, LitBandedSurfaceMatchesBaseline)
{
  Object *o = fresh_object();
  make_grid_surface(o, 9);
  o->surface.contours.count = 8;
  objs[1].frame_rot[0][0] = -30;
  auto px = render();
  EXPECT_TRUE(compare_with_baseline("render_banded_surface", px.data(), RW, RH));
}

// Each view renders the surface twice, once as facets and once as strips. The two pictures must
// differ in fewer than 1% of their pixels, where a pixel differs when any one of its channels is
// more than 8 apart.
TEST_F(RenderScene, GridStripsDrawWhatTheFacetsDraw)
{
  const struct {
    const char *name;
    bool mirrored;
    float rot_y;
  } views[] = {{"front", false, 0}, {"mirrored", true, 180}}; // strips keep the facets' side
  for (const auto &v : views) {
    SCOPED_TRACE(v.name);
    Object *o = fresh_object();
    make_grid_surface(o, 12, v.mirrored);
    o->surface.contours.count = 6;
    o->frame_rot[0][0] = -40;
    o->frame_rot[1][0] = v.rot_y;
    o->double_side = 0;
    auto facets = render();
    o->data.is_pfile = 0; // a regular-grid surface: drawn as strips
    o->changed = 0;
    auto strips = render();
    // Requiring over 2000 drawn pixels keeps two empty pictures from passing the comparison below.
    EXPECT_GT(count_non_background(facets.data(), RW, RH, 0xFF000000u), 2000);
    long differ = 0;
    for (size_t i = 0; i < facets.size(); i++)
      differ += std::abs(red(facets[i]) - red(strips[i])) > 8 ||
                std::abs(green(facets[i]) - green(strips[i])) > 8 ||
                std::abs(blue(facets[i]) - blue(strips[i])) > 8;
    // Integer division sets the limit: for example, 100000 pixels allow at most 999 that differ.
    EXPECT_LT(differ, long(facets.size() / 100));
  }
}

TEST_F(RenderScene, FacetsTakeTheirMapColourWithoutTexture)
{
  anim.has_texture = 0;
  anim.lights_on = 0;
  Object *o = fresh_object();
  o->surface.contours.count = 2;
  o->surface.material.cmap_slot = 10; // blue (value 0) .. red (value 1)
  int a = add_vertex(o, -1, -1, 0), b = add_vertex(o, 0, -1, 0), c = add_vertex(o, 0, 1, 0),
      d = add_vertex(o, -1, 1, 0), e = add_vertex(o, 1, -1, 0), f = add_vertex(o, 1, 1, 0);
  // The facet's value picks its colour from map slot 10: the left quad (value 0) should come out
  // blue and the right quad (value 1) red.
  add_facet(o, {a, b, c, d}, 0, 0.0f);
  add_facet(o, {b, e, f, c}, 0, 1.0f);
  auto px = render();
  uint32_t left = at(px, RW / 2 - 20, RH / 2), right = at(px, RW / 2 + 20, RH / 2);
  // Pixels are packed with red in the low byte, so blue reads as 0xFF0000.
  EXPECT_EQ(left & 0xFFFFFF, 0xFF0000u) << std::hex << left;   // (0, 0, 255)
  EXPECT_EQ(right & 0xFFFFFF, 0x0000FFu) << std::hex << right; // (255, 0, 0)
}

TEST_F(RenderScene, ConcaveFacetsLeaveTheirNotchEmpty)
{
  anim.lights_on = 0;
  Object *o = fresh_object();
  // An L: the upper right quarter of the square is outside the facet. A fan from the first
  // corner would cover part of it.
  const float l[6][2] = {{1, 0}, {0, 0}, {0, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  int v[6];
  for (int k = 0; k < 6; k++)
    v[k] = add_vertex(o, l[k][0], l[k][1], 0);
  add_facet(o, {v[0], v[1], v[2], v[3], v[4], v[5]});
  auto px = render();
  // Row RH/2 + 20 lies in the upper half, so this pixel falls inside the missing upper right
  // quarter.
  EXPECT_EQ(at(px, RW / 2 + 20, RH / 2 + 20) & 0xFFFFFF, 0u); // the notch
  EXPECT_NE(at(px, RW / 2 - 20, RH / 2 + 20) & 0xFFFFFF, 0u);
  EXPECT_NE(at(px, RW / 2 + 20, RH / 2 - 20) & 0xFFFFFF, 0u);
}

TEST_F(RenderScene, TransparentFacetsAreBlendedBackToFront)
{
  anim.lights_on = 0;
  Object *o = fresh_object();
  Material &near_red = o->polys.materials[0], &far_green = o->polys.materials[1];
  near_red.diffuse[0] = 1, near_red.diffuse[1] = near_red.diffuse[2] = 0;
  far_green.diffuse[1] = 1, far_green.diffuse[0] = far_green.diffuse[2] = 0;
  // Both halves are 0.5 opaque, so the expected mix can be worked out: green over black gives (0,
  // 128, 0), and red over that gives (128, 64, 0).
  near_red.opacity = far_green.opacity = 0.5f;
  o->polys.transparent_count = 2;
  // The near facet comes first: drawn in the given order the far one would fail the depth test.
  for (float z : {0.5f, -0.5f}) {
    int a = add_vertex(o, -1, -1, z), b = add_vertex(o, 1, -1, z), c = add_vertex(o, 1, 1, z),
        d = add_vertex(o, -1, 1, z);
    add_facet(o, {a, b, c, d}, z > 0 ? 0 : 1);
  }
  uint32_t p = at(render(), RW / 2, RH / 2);
  EXPECT_NEAR(red(p), 128, 6);
  EXPECT_NEAR(green(p), 64, 6);
  EXPECT_NEAR(blue(p), 0, 6);
  // With the display type's opacity at 0 nothing is drawn.
  o->surface.material.opacity = 0;
  EXPECT_EQ(at(render(), RW / 2, RH / 2) & 0xFFFFFF, 0u);
}

TEST_F(RenderScene, LinesBoxAndGridMatchBaseline)
{
  anim.lights_on = 0;
  Object *o = fresh_object();
  o->data.is_pfile = 0;
  o->data.nx = 4, o->data.ny = 3, o->data.nz = 2;
  o->grid_on = 1;
  o->box_on = 1;
  o->frame_rot[0][0] = -20;
  o->frame_rot[1][0] = 30;
  o->cur_data = o->data;
  o->changed = 0; // keep the lines built here
  const Line pts[] = {{-1, -1, 0, 0.0f, 0},
                      {0, 0.5f, 0, 0.5f, 1},
                      {1, -1, 0, 1.0f, 1},
                      {-1, 1, 1, 3.0f, 0},
                      {1, 1, 1, 3.0f, 1}}; // map-0 entry 3 (yellow)
  // Room is reserved before items are written straight through count++.
  grow_lines(&o->lines, 5);
  for (const Line &l : pts)
    o->lines.items[o->lines.count++] = l;
  gra_set_lwidth(2);
  auto px = render();
  // At least 50 pixels within 30 of pure yellow must come from the last two line points.
  EXPECT_GT(count_colour(px, 255, 255, 0, 30), 50); // the yellow polyline
  EXPECT_TRUE(compare_drawing_with_baseline("render_lines_box_grid", px.data(), RW, RH));
}

TEST_F(RenderScene, BallsAndBondsMatchBaseline)
{
  Object *o = fresh_object();
  o->dtype = DTYPE_BALLS;
  o->balls.radius_scale = 0.3f;
  o->balls.cylinder_scale = 0.5f;
  o->data.x_min = -1, o->data.x_max = 1;
  int a = add_vertex(o, -0.8f, -0.4f, 0), b = add_vertex(o, 0.7f, -0.3f, 0),
      c = add_vertex(o, 0, 0.7f, 0.3f);
  grow_facets(&o->polys, 3);
  grow_index(&o->polys, 12);
  // Each facet's index list starts with the atom's vertex, then the vertices it bonds to, and ends
  // with -1. Here a bonds to b and c, b bonds to c, and c has no bonds; that uses 9 of the 12
  // reserved indices.
  auto atom = [&](std::initializer_list<int> vs) {
    Facet &f = o->polys.facets[o->polys.facet_count++];
    f = Facet{o->polys.index_used, o->polys.index_used, 0, 0, {0, 0, 1}};
    for (int v : vs)
      o->polys.index[o->polys.index_used++] = v;
    o->polys.index[o->polys.index_used++] = -1;
  };
  atom({a, b, c});
  atom({b, c});
  atom({c});
  auto px = render();
  EXPECT_TRUE(compare_with_baseline("render_balls", px.data(), RW, RH));
}

TEST_F(RenderScene, HalfBondsTakeTheMaterialOfTheirOwnAtom)
{
  anim.lights_on = 0;
  Object *o = fresh_object();
  o->dtype = DTYPE_BALLS;
  o->balls.radius_scale = -1;  // no spheres
  o->balls.cylinder_scale = 0; // bonds as plain lines, half in each atom's colour
  Material *mats = o->polys.materials;
  mats[0].diffuse[0] = 1, mats[0].diffuse[1] = mats[0].diffuse[2] = 0;
  mats[1].diffuse[1] = 1, mats[1].diffuse[0] = mats[1].diffuse[2] = 0;
  mats[1].opacity = 1;
  int a = add_vertex(o, -1, 0, 0), b = add_vertex(o, 1, 0, 0);
  grow_facets(&o->polys, 2);
  grow_index(&o->polys, 5);
  Polygons &p = o->polys;
  p.facets[p.facet_count++] = Facet{0, 0, 0, 0, {0, 0, 1}}; // atom a, bonded to b
  // Atom b's list starts at index 3, after the a, b, -1 of atom a, and it takes material 1
  // (green).
  p.facets[p.facet_count++] = Facet{3, 3, 1, 0, {0, 0, 1}}; // atom b
  for (int v : {a, b, -1, b, -1})
    p.index[p.index_used++] = v;
  gra_set_lwidth(3);
  auto px = render();
  EXPECT_GT(count_colour(px, 255, 0, 0, 20), 40);
  EXPECT_GT(count_colour(px, 0, 255, 0, 20), 40);
  // The left half of the bond belongs to atom a and shows no green; the right half belongs to atom
  // b and shows no red.
  EXPECT_EQ(green(at(px, RW / 2 - 30, RH / 2)), 0);
  EXPECT_EQ(red(at(px, RW / 2 + 30, RH / 2)), 0);
}

TEST_F(RenderScene, OverlayTextAndLegendMatchBaseline)
{
  Object *o = fresh_object();
  o->colscale.box_count = 5;
  o->colscale.label_size = 12;
  o->data.comp_min[1] = 0, o->data.comp_max[1] = 10;
  std::snprintf(HEADER, sizeof HEADER, "wave");
  texts[1] = TextRecord{-1.0f, 1.5f, 16, 1, 1, 0, 0, "field %h", "DejaVu Sans"};
  tc = 2;
  auto px = render();
  EXPECT_TRUE(compare_with_baseline("render_overlay", px.data(), RW, RH));
}

TEST_F(RenderScene, UnknownFontIsReportedOnceAndTheTextStillShows)
{
  static int run = 0; // a fresh name each run: a name is reported once per process
  std::string font = "No-Such-Font-" + std::to_string(run++);
  texts[1] = TextRecord{-2, 0, 24, 1, 1, 1, 0, "visible", ""};
  std::snprintf(texts[1].font, sizeof texts[1].font, "%s", font.c_str());
  tc = 2;
  testing::internal::CaptureStderr();
  auto px = render();
  // This second render uses the same font, and the stderr check below allows only one report.
  render();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "No such font: [" + font + "]\n");
  EXPECT_GT(count_non_background(px.data(), RW, RH, 0xFF000000u), 20);
}

TEST_F(RenderScene, TranslationIsTakenInTheParentFrame)
{
  Gfx *g = gfx_current();
  g->load_matrix(Identity);
  // Row 3 of CM holds the translation. A turn of 90 degrees with scale 2 puts the x axis onto y
  // with length 2, while the translation stays at (1, 0, 0).
  trans(1, 0, 0, 0, 0, 90, 2, 2, 2);
  EXPECT_NEAR(CM[3][0], 1, 1e-6); // not turned by the object's own rotation
  EXPECT_NEAR(CM[3][1], 0, 1e-6);
  EXPECT_NEAR(CM[0][1], 2, 1e-6); // x axis turned onto y and scaled
  g->load_matrix(Identity);
  trans(0, 0, 0, 0, 0, 90, 1, 1, 1);
  // This translation is applied inside the frame already turned by 90 degrees, so a step of 1
  // along x ends up at (0, 1).
  trans(1, 0, 0, 0, 0, 0, 1, 1, 1);
  EXPECT_NEAR(CM[3][0], 0, 1e-6); // the parent's x axis points along y
  EXPECT_NEAR(CM[3][1], 1, 1e-6);

  // In the render pass: object 2 hangs below object 1, which is moved but not shown.
  objs[1].display_on = 0;
  objs[1].frame_trans[0][0] = 1.5f;
  Object *o = fresh_object(2);
  o->parent = 1;
  render();
  // After the pass, CM holds object 2's matrix. It takes x = 1.5 from its hidden parent, even
  // though the parent is not shown.
  EXPECT_NEAR(CM[3][0], 1.5f, 1e-5);
  EXPECT_NEAR(CM[3][2], -7, 1e-5); // the camera at distance 7
  // Turning object 0 turns everything below it.
  objs[0].frame_rot[2][0] = 90;
  render();
  EXPECT_NEAR(CM[3][0], 0, 1e-5);
  // Turning the root by 90 degrees about z moves the inherited offset (1.5, 0) to (0, 1.5).
  EXPECT_NEAR(CM[3][1], 1.5f, 1e-5);
}

TEST_F(RenderScene, FractionalTimesInterpolateBetweenSteps)
{
  Object *o = fresh_object();
  o->data.is_pfile = 0;
  o->data.nx = 2, o->data.ny = 1, o->data.nz = 1, o->data.ncomp = 1;
  o->step_count = 3;
  static float comp[6] = {0.0f, 1.0f, 0.4f, 0.6f, 1.0f, 0.0f}; // steps of 2 points
  o->data.comp_data[0] = o->data.comp_data[1] = comp;
  const struct {
    float time, v0, v1;
    bool shares; // the working copy points into the stored steps
  } cases[] = {{0, 0, 1, true},       {0.5f, 0.2f, 0.8f, false},
               {1, 0.4f, 0.6f, true}, {1.75f, 0.85f, 0.15f, false},
               {2, 1, 0, true},       {2.5f, 1, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    o->changed = 1;
    drawobject(o, c.time, 0);
    const float *w = o->cur_data.comp_data[1];
    EXPECT_NEAR(w[0], c.v0, 1e-6);
    EXPECT_NEAR(w[1], c.v1, 1e-6);
    EXPECT_EQ(w >= comp && w < comp + 6, c.shares);
  }
  o->data.comp_data[0] = o->data.comp_data[1] = nullptr;
  o->data.ncomp = 0;
}

TEST_F(RenderScene, BadChannelIsReportedAndTheObjectWaits)
{
  Object *o = fresh_object();
  o->data.ncomp = 1;
  const struct {
    int DisplayParams::*field;
    const char *message;
  } cases[] = {{&DisplayParams::dchannel, "bad value for dchannel.\n"},
               {&DisplayParams::cchannel, "bad value for cchannel.\n"},
               {&DisplayParams::ochannel, "bad value for ochannel.\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    o->surface.dchannel = o->surface.cchannel = 1;
    o->surface.ochannel = -1;
    // With ncomp 1, channel 1 is accepted and channel 2 is rejected. Each case makes exactly one
    // channel bad.
    o->surface.*c.field = 2;
    o->changed = 1;
    unsigned serial = gra_geometry_serial(o);
    testing::internal::CaptureStderr();
    render();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The object stays marked as changed and its geometry serial does not advance. No geometry was
    // built, and the object waits for a good channel.
    EXPECT_EQ(o->changed, 1);
    EXPECT_EQ(gra_geometry_serial(o), serial);
  }
  o->data.ncomp = 0;
}

TEST_F(RenderScene, GeometryIsRegeneratedOnlyWhenSomethingChanged)
{
  Object *o = fresh_object();
  make_grid_surface(o, 5);
  render();
  unsigned serial = gra_geometry_serial(o);
  EXPECT_EQ(o->changed, 0);
  auto first = render();
  // A render with nothing changed must not rebuild the geometry.
  EXPECT_EQ(gra_geometry_serial(o), serial);
  // A frame whose time differs from the previous frame's regenerates on the way.
  scene_grow_frames(2);
  o->frame_time[1] = 1;
  o->step_count = 2;
  scene_ex(objs, 0, 1, 1, 0, 0.2f);
  // The frame at time 1 differs from the one before it, so the run of scene_ex rebuilds the
  // geometry exactly once.
  EXPECT_EQ(gra_geometry_serial(o), serial + 1);
  // An empty object draws nothing and breaks nothing.
  Object *empty = fresh_object(3);
  (void)empty;
  auto px = render();
  // Adding an object with no data must leave every pixel the same.
  EXPECT_EQ(px, first);
}

TEST_F(RenderScene, RecordingWritesOnePicturePerFrame)
{
  char dir[] = "/tmp/render_recordXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string here = std::filesystem::current_path();
  // Pictures are written to the current directory, so the test works inside a fresh temporary
  // directory.
  ASSERT_EQ(chdir(dir), 0);
  anim.video_flags = 4;
  // Recorded pictures are numbered from video_frame, which goes up by video_increment after each
  // picture.
  anim.video_frame = 3;
  anim.video_increment = 2;
  scene_grow_frames(2);
  testing::internal::CaptureStderr();
  scene_ex(objs, 0, 1, 1, 0, 0.2f);
  // The fourth argument of 0 marks an interactive redraw. Only the first call records, and it
  // writes both frames.
  scene_ex(objs, 0, 1, 0, 0, 0.2f); // an interactive redraw records nothing
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Time:, Frame: 0 3\nTime:, Frame: 0 5\n");
  // The counter starts at 3 and goes up by 2 for each of the two pictures, giving 3 + 2 + 2 = 7.
  // There is no picture 7.
  EXPECT_EQ(anim.video_frame, 7);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(gfx_read_jpeg("im.0003.jpg", &px, &w, &h));
  EXPECT_EQ(w, RW);
  EXPECT_EQ(h, RH);
  EXPECT_TRUE(std::filesystem::exists("im.0005.jpg"));
  EXPECT_FALSE(std::filesystem::exists("im.0007.jpg"));
  ASSERT_EQ(chdir(here.c_str()), 0);
  std::filesystem::remove_all(dir);
  // Recording is switched off again, so that later tests in the process do not write pictures.
  anim.video_flags = 0;
}

TEST_F(RenderScene, VideoSizeIsTakenAndGivenBackUnlessRecording)
{
  auto size = [] {
    int w, h;
    gfx_current()->get_size(&w, &h);
    return std::make_pair(w, h);
  };
  gra_pal(1);
  // gra_pal(1) resizes the drawing to 721 by 577, and gra_pal(0) gives back the fixture's RW by
  // RH.
  EXPECT_EQ(size(), std::make_pair(721, 577));
  gra_pal(0);
  EXPECT_EQ(size(), std::make_pair(RW, RH));
  anim.video_flags = 4; // while recording the picture keeps its size
  gra_pal(1);
  EXPECT_EQ(size(), std::make_pair(RW, RH));
  anim.video_flags = 0;
}

TEST_F(RenderScene, AnaglyphDrawsBothEyesInTheirColours)
{
  objs[0].box_on = 1;
  // Mode 3 draws the two eyes in red and blue. White box lines may not appear, because each eye
  // keeps only its own colour.
  StereoMode = 3;
  auto px = render();
  EXPECT_GT(count_colour(px, 255, 0, 0), 30);
  EXPECT_GT(count_colour(px, 0, 0, 255), 30);
  EXPECT_EQ(count_colour(px, 255, 255, 255, 10), 0); // no mono foreground lines
  // In mode 2, green takes the place of the second colour.
  StereoMode = 2;
  px = render();
  EXPECT_GT(count_colour(px, 0, 255, 0), 30);
  StereoMode = 0;
}

} // namespace
