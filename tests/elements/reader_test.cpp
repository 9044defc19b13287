// The polygon, element and atom file reader on files written in code: elements with added
// nodes, plain entries with and without normals, time steps in text and binary, ranges, and
// files that must be refused without touching the object.
#include "elements_fixture.h"

#include <cmath>

namespace {

// Each test starts from a fresh scene through element_scene() and reads into objects[1].
class PolyReader : public testing::Test {
protected:
  void SetUp() override { element_scene(); }
  Object *o = &objs[1];
};

// Four corners of a square (0,0,0)..(2,2,0) with values 1, 2, 3, 6.
MeshText square(int code)
{
  // The four values add up to 12, so an added centre node carries the mean, 3.
  MeshText m;
  for (Point p : {Point{0, 0, 0}, Point{2, 0, 0}, Point{2, 2, 0}, Point{0, 2, 0}})
    m.add(p);
  m.entry(0, code, {0, 1, 2, 3});
  m.steps = {{1, 2, 3, 6}};
  m.components = 1;
  return m;
}

TEST_F(PolyReader, QuadrilateralGainsItsCentre)
{
  std::string err;
  // Code 404 gains a centre node, index 4, and is cut into four triangles that meet at it.
  ASSERT_TRUE(read_text(o, square(404).text(), &err)) << err;
  const DataSet &d = o->data;
  EXPECT_EQ(d.is_pfile, 1);
  EXPECT_EQ(d.node_count, 5);
  EXPECT_EQ(d.element_count, 1);
  EXPECT_EQ(o->polys.facet_count, 4);
  EXPECT_EQ(o->vertex_count, 5);
  EXPECT_EQ(d.elements[0].node_list[4], 4);
  EXPECT_EQ(d.elements[0].first_facet, 0);
  // The centre (1,1,0) normalised: extent 2 around the middle (1,1,0).
  EXPECT_NEAR(d.coord_x[4], 0, 1e-6);
  EXPECT_NEAR(d.coord_y[4], 0, 1e-6);
  // The square spans 0..2 around the middle 1, so x = 0 is stored as (0 - 1) / 1 = -1.
  EXPECT_NEAR(d.coord_x[0], -1, 1e-6);
  EXPECT_NEAR(physical(*o, 1, 4), 3.0, 1e-5); // mean of the corners
  EXPECT_FLOAT_EQ(d.x_min, 0);
  EXPECT_FLOAT_EQ(d.x_max, 2);
  // The reader sets these interpreter variables from the counts it read.
  EXPECT_EQ(zel_variable_get_int("NofNodes"), 5);
  EXPECT_EQ(zel_variable_get_int("NofElements"), 1);
  EXPECT_EQ(zel_variable_get_int("NofChannels"), 1);
  EXPECT_EQ(zel_variable_get_int("NofTimesteps"), 1);
  for (const char *line :
       {"\nX: 0 2\n", "Y: 0 2\n", "Z: 0 0\n", "scaling... \n", "da da da...\n", "\ndone\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line;
  // Every vertex's facet list names exactly the facets that use it.
  int listed = 0;
  for (int v = 0; v < o->vertex_count; v++)
    listed += o->vertices[v].facet_list_count;
  // 12 is four triangles times three corners. The centre belongs to all four.
  EXPECT_EQ(listed, 12);
  EXPECT_EQ(o->vertices[4].facet_list_count, 4);
}

TEST_F(PolyReader, PlainEntriesAreFacets)
{
  // Code 4 is a plain entry. Its code becomes the facet value, and its four corners end with -1 in
  // the index list.
  ASSERT_TRUE(read_text(o, square(4).text()));
  EXPECT_EQ(o->data.element_count, 0);
  EXPECT_EQ(o->data.node_count, 4);
  ASSERT_EQ(o->polys.facet_count, 1);
  const Facet &f = o->polys.facets[0];
  EXPECT_EQ(f.value, 4.0f);
  EXPECT_EQ(o->polys.index[f.vertex_list + 4], -1);
  EXPECT_NEAR(f.normal[2], 1.0f, 1e-6); // the facet normal is computed
  // Fresh corner normals, smoothed because the file has none.
  EXPECT_EQ(o->normal_count, 4);
  EXPECT_NEAR(o->normals[o->polys.index[f.normal_list]].z, 1.0f, 1e-6);
}

TEST_F(PolyReader, FileNormalsAndIndexPairs)
{
  // Header 3/2 means 3 coordinates, then 2 normals. Corners are given as coordinate/normal pairs.
  // Of the two entries, only one becomes a facet.
  std::string text = "3/2 2 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 0 -1\n0.6 0 0.8\n"
                     "3 7 0/0 1/1 2/0\n"
                     "3 2 0/1 1\n"; // the second lacks a normal on its last corner
  std::string err;
  ASSERT_TRUE(read_text(o, text, &err)) << err;
  ASSERT_EQ(o->polys.facet_count, 1);
  EXPECT_EQ(o->normal_count, 2);
  const Facet &f = o->polys.facets[0];
  EXPECT_EQ(o->polys.index[f.normal_list + 1], 1);
  // 0.6, 0, 0.8 already has length 1.
  EXPECT_FLOAT_EQ(o->normals[1].x, 0.6f); // kept as read
  EXPECT_NE(err.find("entry 1: corner 1 has no normal index"), std::string::npos) << err;
}

TEST_F(PolyReader, TooFewNodesSkipsTheElement)
{
  std::string err;
  // The first 303 element lists only two nodes and is skipped. The second is kept, which gives one
  // element and one facet.
  ASSERT_TRUE(read_text(o, "3 2 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 303 0 1\n0 303 0 1 2\n", &err));
  EXPECT_NE(err.find("Too few nodes for element [0].\n"), std::string::npos) << err;
  EXPECT_EQ(o->data.element_count, 1);
  EXPECT_EQ(o->polys.facet_count, 1);
}

TEST_F(PolyReader, OutOfRangeElementNodesBecomeZero)
{
  std::string err;
  // Node 7 is outside 0..2 and is replaced by node 0.
  ASSERT_TRUE(read_text(o, "3 1 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 303 0 7 2\n", &err));
  EXPECT_NE(err.find("WARNING:: ELEMENT: 0, NODE: 1:\nnode index [7] out of range, should be "
                     "0<=NI<3.\nNode pointer set to zero (Your geometry won't be correct).\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(o->data.elements[0].node_list[1], 0);
}

// Entries that name coordinates or normals outside the file, negative codes and materials
// outside the 128 materials.
TEST_F(PolyReader, BadPlainEntriesAndMaterials)
{
  // Entries 0, 1 and 5 are rejected. The -808 and 300 entries become triangles, and the 200 entry
  // becomes an element with four facets.
  std::string text = "4 6 0 0 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                     "1 3 0 1 -1\n"      // a negative index would count back from the pool end
                     "1 3 0 1 4\n"       // one past the last coordinate
                     "2 -808 0 1 2\n"    // a negative code is a plain entry
                     "200 404 0 1 2 3\n" // material outside 0..127
                     "300 3 0 2 3\n"
                     "1 2 0 x\n";
  std::string err;
  ASSERT_TRUE(read_text(o, text, &err)) << err;
  EXPECT_NE(err.find("entry 0: corner 2 names coordinate -1"), std::string::npos) << err;
  EXPECT_NE(err.find("entry 1: corner 2 names coordinate 4"), std::string::npos) << err;
  EXPECT_NE(err.find("entry 5: \"x\" is not an index"), std::string::npos) << err;
  EXPECT_NE(err.find("entry 3: material 200 lies outside 0..127"), std::string::npos) << err;
  size_t warn = err.find("lies outside 0..127");
  // The search resumes after the first hit; finding nothing means material 300 got no second
  // warning.
  EXPECT_EQ(err.find("lies outside 0..127", warn + 1), std::string::npos) << "warned once";
  ASSERT_EQ(o->data.element_count, 1);
  // The element keeps 200 as its tag, while its facets fall back to material 0.
  EXPECT_EQ(o->data.elements[0].tag, 200);
  // Facets: the -808 triangle, the 300 triangle, then the element's four.
  ASSERT_EQ(o->polys.facet_count, 6);
  EXPECT_EQ(o->polys.facets[0].value, -808.0f);
  EXPECT_EQ(o->polys.facets[0].material, 2);
  EXPECT_EQ(o->polys.facets[1].material, 0);
  for (int f = 2; f < 6; f++)
    EXPECT_EQ(o->polys.facets[f].material, 0);
}

TEST_F(PolyReader, AtomsAndLinesGetZeroNormalBlocks)
{
  // The first entry has two corners and the second has one. Neither defines a plane, so their
  // normals are zero.
  ASSERT_TRUE(read_text(o, "3 2 0 0 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0 1\n2 1 2\n"));
  ASSERT_EQ(o->polys.facet_count, 2);
  for (int f = 0; f < 2; f++)
    for (float c : o->polys.facets[f].normal)
      EXPECT_EQ(c, 0.0f);
  // The file has no steps, yet one step is counted; NofTimesteps still reports 0.
  EXPECT_EQ(o->step_count, 1);
  EXPECT_EQ(o->data.ncomp, 0);
  EXPECT_EQ(zel_variable_get_int("NofTimesteps"), 0);
}

// Three steps of two components; the selection 1..2 keeps steps 1 and 2, text and binary alike.
TEST_F(PolyReader, TimeStepsTextAndBinaryAlike)
{
  // Bits 0, 1 and 2 of i give x, y and z. The entry order 0,1,3,2 then 4,5,7,6 walks each face
  // around.
  MeshText m;
  for (int i = 0; i < 8; i++)
    m.add({double(i & 1), double(i >> 1 & 1), double(i >> 2)});
  m.entry(0, 808, {0, 1, 3, 2, 4, 5, 7, 6});
  for (int s = 0; s < 3; s++)
    m.step(2, [s](const Point &p, int c) { return 10.0 * s + c * (p[0] + 2 * p[1] + 4 * p[2]); });
  std::vector<float> text_values[3];
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    element_scene();
    // The selection is steps 1..2 in steps of 1, so file step 0 is skipped.
    o->steps_first = 1, o->steps_inc = 1, o->steps_last = 2;
    std::string err;
    ASSERT_TRUE(read_text(o, m.text(binary), &err)) << err;
    const DataSet &d = o->data;
    ASSERT_EQ(o->step_count, 2);
    // 14 nodes: 8 corners plus 6 face centres.
    ASSERT_EQ(d.node_count, 14);
    for (int s = 0; s < 2; s++)
      for (int v = 0; v < 8; v++)
        for (int c = 1; c <= 2; c++)
          EXPECT_NEAR(physical(*o, c, long(s) * 14 + v),
                      m.steps[size_t(s + 1)][size_t(2 * v + c - 1)], 1e-4);
    // Added face centres carry the mean of their face for each step.
    EXPECT_NEAR(physical(*o, 1, 14 + 8), 21.5, 1e-4); // face w = 0 of step 2
    for (int c = 0; c <= 2; c++) {
      // 28 is 2 steps times 14 values. Component 0 is compared too.
      std::vector<float> v(d.comp_data[c], d.comp_data[c] + 28);
      if (!binary)
        text_values[c] = v;
      else
        EXPECT_EQ(v, text_values[c]) << "component " << c;
    }
  }
}

TEST_F(PolyReader, BinaryStepSelectionSkipsEarlierSteps)
{
  // Code 405 with an explicit fifth node at the centre (1, 1, 0).
  MeshText m = square(405);
  m.coords.push_back({1, 1, 0});
  m.entries = {"0 405 0 1 2 3 4"};
  m.steps.clear();
  for (int s = 0; s < 3; s++)
    m.step(1, [s](const Point &p, int) { return 100.0 * s + p[0]; });
  // Selecting only step 1: node 1 has x = 2, so its value is 100 + 2. In binary the reader must
  // skip step 0's bytes to get there.
  o->steps_first = 1, o->steps_inc = 1, o->steps_last = 1;
  ASSERT_TRUE(read_text(o, m.text(true)));
  EXPECT_EQ(o->step_count, 1);
  EXPECT_NEAR(physical(*o, 1, 1), 102, 1e-4);
  EXPECT_EQ(zel_variable_get_int("NofTimesteps"), 1);
}

TEST_F(PolyReader, ZeroComponentIsStoredAsOne)
{
  MeshText m = square(404);
  // Every value is 0 once read as a float.
  m.steps = {{0, 1e-50, 0, 0}}; // below the float range: read as 0, as "%f" does
  ASSERT_TRUE(read_text(o, m.text()));
  // A constant 0 is stored as min 1, max 0 and normalised value 1. Its physical value is 1 * (0 -
  // 1) + 1 = 0.
  EXPECT_FLOAT_EQ(o->data.comp_min[1], 1);
  EXPECT_FLOAT_EQ(o->data.comp_max[1], 0);
  for (int v = 0; v < 5; v++) {
    EXPECT_FLOAT_EQ(o->data.comp_data[1][v], 1);
    EXPECT_FLOAT_EQ(physical(*o, 1, v), 0);
  }
}

TEST_F(PolyReader, CoincidentCoordinatesAreOnlyCentred)
{
  // All three points coincide, giving a zero extent; they are only moved to the origin.
  ASSERT_TRUE(read_text(o, "3 1 0 0 0\n5 5 5\n5 5 5\n5 5 5\n0 3 0 1 2\n"));
  for (int v = 0; v < 3; v++)
    EXPECT_EQ(o->data.coord_x[v], 0.0f);
}

TEST_F(PolyReader, BricksAddSixFaceCentresAndCubicBricksNone)
{
  // An 808 brick adds 6 face centres, giving 14 vertices and 6 faces times 4 triangles. An 827
  // brick has 27 nodes and adds none; each face's 3 x 3 nodes give 8 triangles, so 48 in all.
  for (int code : {808, 827}) {
    SCOPED_TRACE(code);
    element_scene();
    int type = elm_type_of_code(code);
    MeshText m = one_element(
        type, [](Point p) { return p; }, 0, [](const Point &, int) { return 0; });
    ASSERT_TRUE(read_text(o, m.text()));
    EXPECT_EQ(o->polys.facet_count, code == 808 ? 24 : 48);
    EXPECT_EQ(o->vertex_count, code == 808 ? 14 : 27);
    if (code == 808) {
      for (int k = 8; k < 14; k++)
        EXPECT_EQ(o->data.elements[0].node_list[k], k);
    }
  }
}

// Files that are refused leave the object with what it held before.
TEST_F(PolyReader, RefusedFilesLeaveTheObjectAsItWas)
{
  // 1100 characters is over the 1023 limit, and 129 indices is over the 128 limit.
  std::string long_line(1100, '1');
  std::string many = "0 3";
  for (int i = 0; i < 129; i++)
    many += " 0";
  const struct {
    const char *name;
    std::string text, message;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"short header", "4 1 1\n", "the header must hold"},
      {"negative count", "-4 1 0 0 0\n", "impossible counts"},
      {"more coordinates than bytes", "900 0 0 0 0\n0 0 0\n", "cannot hold them"},
      {"missing coordinates", "3 0 0 0 0\n0 0 0\n1 0 0\n" + std::string(40, ' ') + "\n",
       "coordinate 2: three numbers expected"},
      {"bad coordinate", "2 0 0 0 0\n0 0 0\n1 zero 0\n", "coordinate 1: three numbers expected"},
      {"long entry line", "1 1 0 0 0\n0 0 0\n" + long_line + "\n",
       "entry 0: the line is longer than 1023 characters"},
      {"too many indices", "1 1 0 0 0\n0 0 0\n" + many + "\n",
       "entry 0 lists more than 128 coordinates"},
      {"entry without code", "1 1 0 0 0\n0 0 0\n7      \n", "entry 0: a material index and a type"},
      {"missing values", "2 1 1 1 0\n0 0 0\n1 0 0\n0 2 0 1\n1      \n",
       "the file ends in the data values"},
      {"bad value", "2 1 1 1 0\n0 0 0\n0 0 1\n0 2 0 1\n1 x\n", "not a number"},
      {"short binary", "1 1 1 1 1\n0 0 0\n0 1 0\n\x3f\x80", "bytes of data values"},
      {"too many components", "1 0 50 1 0\n0 0 0\n", "50 components"},
  };
  // A good file is read before each case, so every refusal can be checked against that object's
  // data, facet count and node count.
  MeshText good = square(404);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    element_scene();
    ASSERT_TRUE(read_text(o, good.text()));
    const float *before = o->data.comp_data[1];
    int facets = o->polys.facet_count;
    std::string err;
    EXPECT_FALSE(read_text(o, c.text, &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(o->data.comp_data[1], before);
    EXPECT_EQ(o->polys.facet_count, facets);
    EXPECT_EQ(o->data.node_count, 5);
  }
}

TEST_F(PolyReader, ShortEntryListKeepsTheEntriesRead)
{
  std::string err;
  // The header promises 5 entries but the file holds 1. The one read is kept, with a warning.
  ASSERT_TRUE(read_text(o, "3 5 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 303 0 1 2\n", &err));
  EXPECT_NE(err.find("the file ends after 1 of 5 entries"), std::string::npos) << err;
  EXPECT_EQ(o->data.element_count, 1);
}

TEST_F(PolyReader, InterruptLeavesNoData)
{
  ASSERT_TRUE(read_text(o, square(404).text()));
  // Unlike a refused file, an interrupt leaves the object with no data at all.
  sig_intr = 1;
  EXPECT_FALSE(read_text(o, square(404).text()));
  sig_intr = 0;
  EXPECT_EQ(o->data.comp_data[1], nullptr);
  EXPECT_EQ(o->polys.facet_count, 0);
}

// The command reads through data's hook; a failed pfile keeps the object's file name.
TEST_F(PolyReader, PfileCommand)
{
  // Called once with no arguments before the command is run.
  fun_cmd_pfile(0, nullptr);
  std::string path = testing::TempDir() + "square.poly";
  FILE *f = std::fopen(path.c_str(), "w");
  // Code 408 is given only four nodes, so no element results.
  std::fputs(square(408).text().c_str(), f);
  std::fclose(f);
  ZelRun r = zel_test_run("pfile " + path);
  EXPECT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(o->display_on, 1);
  EXPECT_EQ(o->data.element_count, 0) << "408 needs eight nodes";
  // An rc of 0 means failure. file_name still holds the path from the read that succeeded.
  ZelRun bad = zel_test_run("pfile /nonexistent/poly");
  EXPECT_EQ(bad.rc, 0);
  EXPECT_STREQ(o->file_name, path.c_str());
}

} // namespace
