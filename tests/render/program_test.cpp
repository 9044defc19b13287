// The program with its graphics: scripts run off-screen record their frames, the demo scene
// draws, and without a display the program falls back to off-screen drawing by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

class Program : public testing::Test {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/render_programXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs tavix with args and the script text in the test's directory, input from /dev/null.
  ProgramRun tavix(const std::string &args, const std::string &script, const std::string &env = "")
  {
    std::ofstream(dir_ / "s.zel") << script;
    std::string cmd = "cd " + dir_.string() + " && HOME=" + dir_.string() +
                      " TAVIX_HOME=" + TAVIX_TEST_SOURCE_DIR + "/../share/tavix " + env + " " +
                      TAVIX_TEST_BINARY_DIR + "/bin/tavix " + args + " s.zel </dev/null >out 2>err";
    ProgramRun r;
    r.status = std::system(cmd.c_str());
    r.out = slurp("out");
    r.err = slurp("err");
    return r;
  }
  std::string slurp(const char *name)
  {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const char *name) { return fs::exists(dir_ / name); }

  fs::path dir_;
};

TEST_F(Program, PlayedFramesAreRecordedOffscreen)
{
  ProgramRun r = tavix("-b", "box -o 0 on\nvideo 4 3 2\nplay\nplay\nvideo 0 0 1\nplay\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists("im.0003.jpg"));
  EXPECT_TRUE(exists("im.0005.jpg"));
  EXPECT_FALSE(exists("im.0007.jpg")); // recording was off for the last play
  EXPECT_EQ(r.err, "Welcome\nTime:, Frame: 0 3\nTime:, Frame: 0 5\n");
}

TEST_F(Program, DemoSceneDraws)
{
  std::string examples = std::string(TAVIX_TEST_SOURCE_DIR) + "/../examples";
  // The demo reads the terrain grid the build converts; the demo script copies it beside it.
  std::filesystem::path terrain =
      std::filesystem::path(TAVIX_TEST_BINARY_DIR) / "demo" / "jacksboro_fault_dem.grid";
  if (!std::filesystem::exists(terrain))
    GTEST_SKIP() << "no terrain grid was built (numpy or the elevation model missing)";
  std::filesystem::copy_file(terrain, dir_ / "terrain.grid");
  std::ifstream demo(examples + "/demo.zel");
  std::stringstream s;
  s << demo.rdbuf();
  ASSERT_FALSE(s.str().empty());
  ProgramRun r = tavix("-b", s.str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists("im.0000.jpg")) << r.err;
  EXPECT_TRUE(exists("im.0001.jpg")) << r.err;
  EXPECT_EQ(r.err.find("No such font"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Can't"), std::string::npos) << r.err; // the data file was read
}

TEST_F(Program, WithoutADisplayTheWindowFallsBackOffscreenOnce)
{
  ProgramRun r = tavix("", "video 4 0 1\nplay\nplay\n", "DISPLAY=:9999");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Welcome\ngra_initgraphics: no window (cannot open display :9999), drawing "
                   "off-screen\nTime:, Frame: 0 0\nTime:, Frame: 0 1\n");
  EXPECT_TRUE(exists("im.0001.jpg"));
}

TEST_F(Program, NoGraphicsModeDrawsNothing)
{
  ProgramRun r = tavix("-n", "box -o 0 on\nvideo 4 0 1\nplay\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists("im.0000.jpg"));
  EXPECT_EQ(r.err, "Welcome\n");
}

} // namespace
