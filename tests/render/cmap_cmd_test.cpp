// The map commands through the interpreter: which slot every number and name selects, map
// and alpha-map files, the colour range and the normalisation of components worked by hand.
#include "render/gra_maps.h"
#include "render/render_fixture.h"
#include "zel/zel_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// A file in the test's temporary directory holding text; its path.
std::string write_file(const char *name, const std::string &text)
{
  std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

class MapCommands : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    for (ZelHandler h :
         {fun_cmd_cmap, fun_cmd_amap, fun_cmd_colscale, fun_cmd_cscale, fun_cmd_fscale})
      h(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    gra_initgraphics('n', 1.25f, 0, 0, -1, -1);
    gra_lcmap();
    default_object(&objs[2], 1);
    objs[1].must_load = objs[2].must_load = 0; // their data are made here
    anim.cur_objects[0] = 1;
    anim.cur_objects[1] = -1;
  }
  static int slot(int object = 1)
  {
    Object &o = objs[object];
    return o.dtype_params[o.dtype]->material.cmap_slot;
  }
  // Gives objs[k] one component of the given values over `steps` steps (points per step =
  // values / steps) stored normalised against the data range lo..hi.
  static float *give_data(int k, std::vector<float> stored, float lo, float hi, int steps = 1)
  {
    Object &o = objs[k];
    DataSet &d = o.data;
    int points = int(stored.size()) / steps;
    d.nx = points, d.ny = 1, d.nz = 1, d.ncomp = 1;
    d.comp_data[1] = static_cast<float *>(mem_malloc(long(stored.size() * sizeof(float))));
    std::copy(stored.begin(), stored.end(), d.comp_data[1]);
    d.comp_min[1] = lo;
    d.comp_max[1] = hi;
    o.step_count = steps;
    return d.comp_data[1];
  }
};

TEST_F(MapCommands, NumbersAndNamesSelectTheirSlots)
{
  const struct {
    const char *line;
    int slot;
  } cases[] = {
      {"cmap 7", 8},
      {"cmap -1", 0},
      {"cmap 0", 1},
      {"cmap 11", 12},
      {"cmap", 12},
      {"cmap -n viridis", 20},
      {"cmap -n magma", 21},
      {"cmap -n cividis", 22},
      {"cmap -n coolwarm", 23},
      {"cmap", 23}, // the current map, named or not, is applied again
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.rc, 1) << r.text;
    EXPECT_EQ(slot(), c.slot);
    EXPECT_EQ(gra_material_map(&objs[1].surface.material), c.slot);
  }
  EXPECT_STREQ(gra_cmap_name(21), "magma");
  EXPECT_EQ(gra_cmap_name(8), nullptr);
  EXPECT_EQ(gra_cmap_named_slot("coolwarm"), 23);
  EXPECT_EQ(slot(2), 8); // not a current object
}

TEST_F(MapCommands, RefusedRequestsLeaveSlotsAndMapsAlone)
{
  std::string good = write_file("three.cmap", "3\n1 0 0\n0 1 0\n0 0 1\n");
  Cmap[19] = ColourMap();
  const struct {
    std::string line;
    const char *message;
  } cases[] = {
      {"cmap -f " + good + " 19", "SYNTAX"}, // map 19 would be slot 20, a named map's
      {"cmap 15", "holds no colours"},
      {"cmap -n plasma", "SYNTAX"},
      {"cmap -f " + good + " -n viridis", "numbered map"},
      {"cmap -f /no/such/file 14", "cannot open"},
      {"cmap -e requested -1", "maps 0..18"},
      {"cmap -n magma -e requested 2", "not edited"},
      {"cmap -e requested 2", "Vexlin is not on the PATH"}, // and nothing changed
      {"cmap -e sometimes 2", "SYNTAX"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_NE(r.rc, 1);
    EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    EXPECT_EQ(slot(), 8);
    EXPECT_EQ(Cmap[15].count, 0);
    EXPECT_EQ(Cmap[19].count, 0);
  }
}

TEST_F(MapCommands, FileCreatesAUserMapAndResetRebuilds)
{
  std::string three = write_file("three.cmap", "3\n1 0 0\n0 1 0\n0 0 1\n");
  objs[1].dtype = DTYPE_IMAGE;
  objs[1].changed = 0;
  ASSERT_EQ(zel_test_run("cmap -f " + three + " 12").rc, 1);
  EXPECT_EQ(Cmap[13].count, 3);
  EXPECT_EQ(slot(), 13);
  EXPECT_EQ(objs[1].changed, 1); // an image is rebuilt in the new colours
  float c[3];
  ASSERT_TRUE(gra_cmap_entry(13, 2, c));
  EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{0, 0, 1}));
  // A bad file leaves the loaded map.
  std::string bad = write_file("bad.cmap", "3\n1 0 0\n0 1\n");
  EXPECT_EQ(zel_test_run("cmap -f " + bad + " 12").rc, 0);
  EXPECT_EQ(Cmap[13].count, 3);
  // -r rebuilds the built-in maps and leaves the loaded one.
  DefColor(9, 10, 1, 0, 0);
  ASSERT_EQ(zel_test_run("cmap -r").rc, 1);
  ASSERT_TRUE(gra_cmap_entry(9, 10, c));
  EXPECT_FLOAT_EQ(c[0], 10 / 255.0f);
  EXPECT_EQ(Cmap[13].count, 3);
}

TEST_F(MapCommands, AlphaMapFiles)
{
  std::string values = "600\n";
  for (int i = 0; i < 600; i++)
    values += std::to_string(float(i % 100) / 100) + "\n";
  std::string big = write_file("big.amap", values);
  anim.cur_objects[1] = 2;
  anim.cur_objects[2] = -1;
  objs[2].dtype = DTYPE_VOLUME;
  objs[1].changed = objs[2].changed = 0;
  ASSERT_EQ(zel_test_run("amap " + big).rc, 1);
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(objs[k].alpha_map_size, 512);
    EXPECT_FLOAT_EQ(objs[k].alpha_map[511], 0.11f);
  }
  EXPECT_EQ(objs[1].changed, 0); // only volumes need building again
  EXPECT_EQ(objs[2].changed, 1);
  std::string shrt = write_file("short.amap", "5\n0.5\n");
  ZelRun r = zel_test_run("amap " + shrt);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.text.find("inside a map"), std::string::npos) << r.text;
  EXPECT_EQ(objs[1].alpha_map_size, 512);
  EXPECT_EQ(zel_test_run("amap /no/such/map").rc, 0);
  EXPECT_EQ(zel_test_run("amap").rc, 0);
}

TEST_F(MapCommands, ColourRangeSpreadsOverTheWholeMap)
{
  give_data(1, {0, 1}, 0, 1);
  objs[1].cchannel = 1;
  Material *m = &objs[1].surface.material;
  int top = Cmap[8].count - 1;
  ASSERT_EQ(zel_test_run("cscale 0.2 0.8").rc, 1);
  EXPECT_EQ(objs[1].data.cscale_auto, 0);
  const struct {
    float value;
    int entry;
  } cases[] = {{0.2f, 0}, {0.1f, 0}, {0.8f, top}, {0.95f, top}, {0.5f, (top + 1) / 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(gra_value_entry(&objs[1], m, c.value), c.entry);
  }
  objs[1].changed = 0;
  ASSERT_EQ(zel_test_run("cscale 0.2 0.8").rc, 1);
  EXPECT_EQ(objs[1].changed, 0); // the same range changes nothing
  ASSERT_EQ(zel_test_run("cscale 0 0").rc, 1);
  EXPECT_EQ(objs[1].data.cscale_auto, 1);
  EXPECT_EQ(gra_value_entry(&objs[1], m, 0.2f), int(top * 0.2f + 0.5f));
  EXPECT_NE(zel_test_run("cscale nan 1").rc, 1);
}

TEST_F(MapCommands, FscaleWorkedByHand)
{
  // Two steps of three points stored over the data range 10..20: 10 15 20 | 12.5 17.5 15.
  float *v = give_data(1, {0, 0.5f, 1, 0.25f, 0.75f, 0.5f}, 10, 20, 2);
  ASSERT_EQ(zel_test_run("fscale 1 0 40").rc, 1);
  const float fixed[] = {0.25f, 0.375f, 0.5f, 0.3125f, 0.4375f, 0.375f};
  for (int i = 0; i < 6; i++)
    EXPECT_FLOAT_EQ(v[i], fixed[i]) << i;
  EXPECT_EQ(objs[1].data.fscale_auto[1], 0);
  EXPECT_FLOAT_EQ(objs[1].data.comp_max[1], 40);
  // Automatic: the data's own range over both steps, 10..20, and the values as they were.
  ASSERT_EQ(zel_test_run("fscale 1 0 0").rc, 1);
  const float back[] = {0, 0.5f, 1, 0.25f, 0.75f, 0.5f};
  for (int i = 0; i < 6; i++)
    EXPECT_NEAR(v[i], back[i], 1e-6) << i;
  EXPECT_EQ(objs[1].data.fscale_auto[1], 1);
  EXPECT_FLOAT_EQ(objs[1].data.comp_min[1], 10);
  EXPECT_FLOAT_EQ(objs[1].data.comp_max[1], 20);
  // Values outside the fixed range fall outside 0..1.
  ASSERT_EQ(zel_test_run("fscale 1 12 14").rc, 1);
  EXPECT_FLOAT_EQ(v[0], -1);
  EXPECT_FLOAT_EQ(v[2], 4);
  // A channel beyond the components only sets its flag.
  EXPECT_EQ(zel_test_run("fscale 3 1 2").rc, 1);
  EXPECT_EQ(objs[1].data.fscale_auto[3], 0);
  EXPECT_NE(zel_test_run("fscale 50 0 1").rc, 1);
}

TEST_F(MapCommands, FscaleInSlicesGivesThePlainLoopsValues)
{
  // Large enough for threads and four-at-a-time arithmetic; NaN and an odd tail included.
  const long n = (1L << 20) + 3;
  std::vector<float> in(static_cast<size_t>(n));
  for (long i = 0; i < n; i++)
    in[size_t(i)] = float((i * 7919) % 1000) / 999.0f;
  in[12345] = NAN;
  for (int nprocs : {1, 2, 3}) {
    for (int automatic : {0, 1}) {
      SCOPED_TRACE(testing::Message() << nprocs << " slices, automatic " << automatic);
      anim.nprocs = nprocs;
      std::vector<float> v = in, want = in;
      float lo = -5, hi = 35;
      testing::internal::CaptureStderr();
      gra_fscale_values(v.data(), n, 10, 20, automatic, &lo, &hi);
      testing::internal::GetCapturedStderr();
      if (automatic) {
        EXPECT_FLOAT_EQ(lo, 10);
        EXPECT_FLOAT_EQ(hi, 20);
      }
      double f = 1.0 / (double(hi) - double(lo)), g = 0.0 - double(lo) * f;
      for (float &x : want)
        x = float(double(float(10.0 + 10.0 * double(x))) * f + g);
      for (long i = 0; i < n; i++)
        if (!(v[size_t(i)] == want[size_t(i)] || (std::isnan(v[size_t(i)]) && i == 12345)))
          FAIL() << "value " << i << ": " << v[size_t(i)] << " not " << want[size_t(i)];
    }
  }
  anim.nprocs = 1;
}

TEST_F(MapCommands, FscaleAutomaticRangeOfEveryConversion)
{
  // The automatic range is the range of the finite converted values, whatever the stored ones
  // hold: a reversed old range, stored values that are not finite, conversions that overflow.
  const float inf = INFINITY;
  const struct {
    const char *name;
    float lo_c, hi_c;
    std::vector<float> v;
  } cases[] = {
      {"plain", 10, 20, {0.5f, 0, 1, 0.25f, 0.75f}},
      {"reversed", 20, -10, {0.5f, 0, 1, 0.25f, 0.75f}},
      {"not finite stored", -1, 1, {inf, 0.5f, NAN, 0.25f, -inf, 0.75f}},
      {"an end overflows", 0, 3e38f, {0.1f, 2.0f, 0.5f, 0.3f}},
      {"nothing finite", 0, 1, {NAN, inf}},
      {"zero width", 5, 5, {0, 1, 0.5f}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // By hand: back to data units, the range of the finite ones, then onto 0..1.
    std::vector<float> want = c.v;
    for (float &x : want)
      x = float(double(c.lo_c) + (double(c.hi_c) - double(c.lo_c)) * double(x));
    float want_lo = INFINITY, want_hi = -INFINITY;
    for (float x : want)
      if (std::isfinite(x))
        want_lo = std::min(want_lo, x), want_hi = std::max(want_hi, x);
    if (want_lo > want_hi)
      want_lo = want_hi = NAN;
    utl_scaled(want.data(), long(want.size()), want_lo, want_hi, 0, 1);

    std::vector<float> v = c.v;
    float lo = 0, hi = 0;
    testing::internal::CaptureStderr();
    gra_fscale_values(v.data(), long(v.size()), c.lo_c, c.hi_c, 1, &lo, &hi);
    std::string said = testing::internal::GetCapturedStderr();
    char line[80];
    std::snprintf(line, sizeof line, "min & max %g %g\n", double(want_lo), double(want_hi));
    EXPECT_EQ(said, line);
    if (std::isnan(want_lo)) {
      EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
    } else {
      EXPECT_EQ(lo, want_lo);
      EXPECT_EQ(hi, want_hi);
    }
    for (size_t i = 0; i < v.size(); i++)
      EXPECT_TRUE(v[i] == want[i] || (std::isnan(v[i]) && std::isnan(want[i])))
          << i << ": " << v[i] << " not " << want[i];
  }
}

TEST_F(MapCommands, FscaleOfPolygonDataCountsVertices)
{
  float *v = give_data(1, {0, 0.5f, 1, 0.5f}, 0, 2);
  DataSet &d = objs[1].data;
  d.is_pfile = 1;
  d.node_count = 4;
  d.nx = 99; // not the size of polygon data
  ASSERT_EQ(zel_test_run("fscale 1 0 4").rc, 1);
  const float want[] = {0, 0.25f, 0.5f, 0.25f};
  for (int i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ(v[i], want[i]) << i;
}

TEST_F(MapCommands, FscaleConvertsALinkedArrayOnce)
{
  float *v = give_data(1, {0, 1}, 0, 10);
  DataSet &linked = objs[2].data;
  linked.ncomp = 1, linked.nx = 2, linked.ny = linked.nz = 1;
  linked.linked = 1;
  linked.comp_data[1] = v;
  linked.comp_min[1] = 0, linked.comp_max[1] = 10;
  objs[2].step_count = 1;
  for (const char *list : {"both", "the linked one only"}) {
    SCOPED_TRACE(list);
    if (list[0] == 'b') {
      anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
    } else {
      anim.cur_objects[0] = 2, anim.cur_objects[1] = -1;
    }
    ASSERT_EQ(zel_test_run("fscale 1 0 20").rc, 1);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    for (int k : {1, 2})
      EXPECT_FLOAT_EQ(objs[k].data.comp_max[1], 20) << k;
    ASSERT_EQ(zel_test_run("fscale 1 0 10").rc, 1);
    EXPECT_FLOAT_EQ(v[1], 1);
  }
  linked.comp_data[1] = nullptr;
  linked.linked = 0;
}

TEST_F(MapCommands, ColscaleSetsTheGivenSettings)
{
  ASSERT_EQ(zel_test_run("colscale -n 7.9 -t 20 -x 1 -f off").rc, 1);
  const ColScale &cs = objs[1].colscale;
  EXPECT_EQ(cs.box_count, 7);
  EXPECT_FLOAT_EQ(cs.label_size, 20);
  EXPECT_FLOAT_EQ(cs.x, 1);
  EXPECT_FLOAT_EQ(cs.y, -1.5f); // not given
  EXPECT_EQ(cs.frame, 0);
  ZelRun r = zel_test_run("colscale -x 3");
  EXPECT_NE(r.rc, 1);
  EXPECT_NE(r.text.find("SYNTAX"), std::string::npos) << r.text;
  EXPECT_FLOAT_EQ(cs.x, 1);
}

} // namespace
