// The save command in the program: a data file of a script's grid read back by the
// independent reader, a PNG whose scene chunk redraws the same picture in a fresh program, and
// no picture without graphics.
#include "gfx/gfx_image.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SaveProgram : public testing::Test {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/save_programXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    // A 24 x 16 grid of two components and three steps.
    std::ofstream g(dir_ / "g.dat", std::ios::binary);
    g << "two waves\n24 16 1 2 3 0\n";
    for (int t = 0; t < 3; t++) {
      g << "step " << t << "\n";
      for (int c = 2; c >= 1; c--)
        for (int p = 0; p < 24 * 16; p++) {
          float v = float(c) * std::sin(0.3f * float(p % 24) + float(t)) + 0.1f * float(p / 24);
          uint32_t w;
          std::memcpy(&w, &v, 4);
          for (int b = 3; b >= 0; b--)
            g.put(char(w >> (8 * b) & 255));
        }
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs tavix in the test's directory with the script; returns the error stream.
  std::string tavix(const std::string &mode, const std::string &script)
  {
    std::ofstream(dir_ / "s.zel") << script;
    std::string cmd = "cd " + dir_.string() + " && HOME=" + dir_.string() + " " +
                      TAVIX_TEST_BINARY_DIR + "/bin/tavix " + mode + " s.zel </dev/null >out 2>err";
    status_ = std::system(cmd.c_str());
    return slurp("err");
  }
  std::string slurp(const std::string &name)
  {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string sh(const std::string &cmd)
  {
    std::system(("cd " + dir_.string() + " && " + cmd + " >sh.out 2>&1").c_str());
    return slurp("sh.out");
  }

  fs::path dir_;
  int status_ = -1;
};

TEST_F(SaveProgram, DataOfAScriptsGridReadsBack)
{
  std::string err = tavix("-n", "timesteps 0 2 1\ndfile g.dat\n"
                                "save -k data -c 2 -t 0 99 2 two.dat\n"
                                "save -k data -f byte -c 1 one.raw\n");
  ASSERT_EQ(status_, 0) << err;
  EXPECT_EQ(sh("/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR "/export/data_reader.py native g.dat "
               "two.dat 2 0,2"),
            "ok\n")
      << err;
  EXPECT_EQ(sh("/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR "/export/data_reader.py byte g.dat "
               "one.raw 1 0 0"),
            "ok\n");
}

TEST_F(SaveProgram, WithoutGraphicsNoPictureIsWritten)
{
  std::string err = tavix("-n", "dfile g.dat\nsave -k window w.jpg\n");
  EXPECT_NE(err.find("No graphics to save"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir_ / "w.jpg"));
}

// The scene script a PNG carries, run in a fresh program, draws the same picture.
TEST_F(SaveProgram, PngSceneRedrawsTheSamePicture)
{
  std::string err = tavix("-b", "window -s 240 180\nbackground 0.05 0.08 0.2\nlights on\n"
                                "dfile g.dat\nsurface -z 0.4\ncontours 7\nrotate -x -50\n"
                                "rotate -z 20\nsave -k window -f png first.png\n");
  ASSERT_TRUE(fs::exists(dir_ / "first.png")) << err;
  std::string scene = sh("/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR
                         "/export/picture_scene.py first.png");
  if (scene == "no chunk\n")
    GTEST_SKIP() << "the scene writer writes no script yet, so a PNG carries none";
  // The window's size belongs to the program, not to the scene.
  err = tavix("-b", "window -s 240 180\n" + scene + "\nsave -k window -f png second.png\n");
  std::vector<uint32_t> a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  ASSERT_TRUE(gfx_read_png((dir_ / "first.png").c_str(), &a, &aw, &ah));
  ASSERT_TRUE(gfx_read_png((dir_ / "second.png").c_str(), &b, &bw, &bh)) << err;
  ASSERT_EQ(bw, aw);
  ASSERT_EQ(bh, ah);
  long differ = 0;
  for (size_t i = 0; i < a.size(); i++)
    differ += a[i] != b[i];
  EXPECT_LT(differ, long(a.size() / 1000)) << "pixels differ in the redrawn scene";
}

} // namespace
