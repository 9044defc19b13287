// What the save panel shows and submits: the status lines of grid, element and image objects,
// the step inputs' clamping, and save lines that the interpreter runs as they were meant.
#include "elements/elements_fixture.h"
#include "export/export.h"
#include "export/save.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs one command line; the error stream and the interpreter's messages go to *err.
int run_cmd_line(const std::string &line, std::string *err)
{
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run(line);
  *err = cap.finish() + r.text;
  return r.rc;
}

class SavePanel : public testing::Test {
protected:
  void SetUp() override
  {
    element_scene();
    static bool registered = false;
    if (!registered) {
      registered = true;
      fun_cmd_save(0, nullptr);
    }
    for (int i = 2; i <= 4; i++)
      default_object(&objs[i], 1);
  }
};

TEST_F(SavePanel, StatusLinesOfGridElementAndImageObjects)
{
  Object &g = objs[2];
  g.data.nx = 4, g.data.ny = 3, g.data.nz = 2, g.data.ncomp = 2;
  g.step_count = 5;
  g.data.comp_min[1] = -1.5f, g.data.comp_max[1] = 2;
  g.data.comp_min[2] = 0, g.data.comp_max[2] = 1e6f;
  g.image.pixels.resize(30 * 20);
  g.image.built = 1;
  g.image.clip[2] = 30, g.image.clip[3] = 20;
  std::vector<std::string> want = {"Object 2 has 2 channels in 5 timesteps",
                                   " ",
                                   "Grid size is 4x3x2",
                                   " ",
                                   "Object has an 30 by 20 image",
                                   " ",
                                   "Channel 1: Min -1.5 Max 2",
                                   "Channel 2: Min 0 Max 1e+06"};
  EXPECT_EQ(save_status_lines(2), want);

  MeshText m;
  for (int i = 0; i < 4; i++)
    m.add({double(i % 2), double(i / 2), 0.0});
  m.entry(1, 404, {0, 1, 3, 2});
  m.step(1, [](const Point &p, int) { return p[0] + 3; });
  std::string err;
  ASSERT_EQ(read_text(&objs[3], m.text(), &err), 1) << err;
  want = {"Object 3 has 1 channels in 1 timesteps", " ", "Object has 5 Nodes and",
          "           1 Element/Atoms", " ", "Channel 1: Min 3 Max 4"};
  EXPECT_EQ(save_status_lines(3), want);
}

// Min and Max each within 0..step_count-1, Inc at least 1, as the inputs rewrite them.
TEST_F(SavePanel, StepInputsClamp)
{
  const struct {
    int steps, first, last, inc;
    int want_first, want_last, want_inc;
  } cases[] = {
      {5, 0, 99, 1, 0, 4, 1},  {5, 2, 3, 0, 2, 3, 1},  {5, -3, -1, -7, 0, 0, 1},
      {5, 7, 2, 2, 4, 2, 2},   {1, 0, 4, 3, 0, 0, 3},  {0, 1, 1, 1, 0, 0, 1},
  };
  for (const auto &c : cases) {
    int first = c.first, last = c.last, inc = c.inc;
    save_clamp_steps(c.steps, &first, &last, &inc);
    EXPECT_EQ(first, c.want_first) << c.steps << " " << c.first;
    EXPECT_EQ(last, c.want_last) << c.steps << " " << c.last;
    EXPECT_EQ(inc, c.want_inc) << c.inc;
  }
}

// A built line, run by the interpreter, writes what the request asks, even for a file name
// full of characters the command language treats specially.
TEST_F(SavePanel, SaveLineRunsAsBuilt)
{
  std::string dir = testing::TempDir() + "save_line_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  Object &o = objs[2];
  MeshText m;
  for (int i = 0; i < 3; i++)
    m.add({double(i), double(i * i), 1.0});
  m.entry(3, 303, {0, 1, 2});
  for (int t = 0; t < 3; t++)
    m.step(3, [t](const Point &p, int c) { return p[0] * c + t; });
  o.steps_last = 2;
  std::string err;
  ASSERT_EQ(read_text(&o, m.text(), &err), 1) << err;

  SaveRequest r;
  r.object = 2;
  r.kind = SAVE_KIND_DATA;
  r.format = SAVE_FORMAT_NATIVE;
  r.channels = {1, 3};
  r.first = 0, r.last = 2, r.inc = 2;
  r.filename = dir + "a b'c\"d$HOME;`x`!{e}.dat";
  std::string line = save_line(r);
  EXPECT_EQ(line.substr(0, line.find(" " + dir)), "save -o 2 -k data -f native -c 1,3 -t 0 2 2");
  ASSERT_EQ(run_cmd_line(line, &err), 1) << line << "\n" << err;
  SaveRequest direct = r;
  direct.filename = dir + "direct.dat";
  {
    ZelFdCapture cap(2);
    ASSERT_EQ(save_data(direct), 1);
  }
  std::string written = slurp(r.filename);
  EXPECT_FALSE(written.empty()) << "no file at the name asked for";
  EXPECT_EQ(written, slurp(direct.filename));

  SaveRequest picture;
  picture.object = 2;
  picture.kind = SAVE_KIND_WINDOW;
  picture.format = SAVE_FORMAT_PNG;
  picture.channels = {1};
  picture.filename = "w.png";
  EXPECT_EQ(save_line(picture), "save -o 2 -k window -f png w.png");
  std::filesystem::remove_all(dir);
}

} // namespace
