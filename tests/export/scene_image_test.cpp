// A saved scene read back by a fresh program with the same window size draws the same picture.
#include "gfx/gfx_image.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs tavix -b on the script in dir; returns its exit status, the output in *log.
int run_tavix(const fs::path &dir, const std::string &script, std::string *log)
{
  // The script is saved as s.zel and tavix runs from dir. Every relative name then resolves inside
  // dir: the data file, scene.cmd, the log and the image. HOME points at dir so each run has its
  // own home.
  std::ofstream(dir / "s.zel") << script;
  std::string cmd = "cd " + dir.string() + " && HOME=" + dir.string() +
                    " TAVIX_HOME=" + TAVIX_TEST_BINARY_DIR + "/share/tavix " +
                    TAVIX_TEST_BINARY_DIR + "/bin/tavix -b s.zel </dev/null >log 2>&1";
  // A zero status means the shell and tavix exited 0. The log is read in every case so a failed
  // assertion can print it.
  int status = std::system(cmd.c_str());
  std::ifstream in(dir / "log");
  std::stringstream s;
  s << in.rdbuf();
  *log = s.str();
  return status;
}

TEST(SceneImage, SavedSceneDrawsTheSamePicture)
{
  char tmpl[] = "/tmp/scene_imageXXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  fs::path dir = tmpl, first = dir / "first", second = dir / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  // Both directories get the same data file, because each run reads it relative to its own
  // directory.
  for (const fs::path &d : {first, second})
    std::ofstream(d / "sq.8x4x1") << "AZBYCXDWEFGHIJKLMNOPQRSTUVWXYabc";
  // Something other than the default on lights, texts, background, display records, the
  // object's settings and frame, and the camera.
  const std::string scene = "window -s 320 240\n"
                            "lights on\n"
                            "light -p 1 2 3 -c 1 0.8 0.6 1 on\n"
                            "background 0.1 0.15 0.3\n"
                            "text -a -s 20 -x -1.5 -y 1.5 -C 1 1 0 -f Helvetica 'saved scene'\n"
                            "bfile sq.8x4x1\n"
                            "dtype surface\n"
                            "surface -z 0.5\n"
                            "cmap 3\n"
                            "sgrid -x 2 -y 1 on\n"
                            "doubleside on\n"
                            "smoothshade -s on -a 40\n"
                            "colscale 6 12 0.3 2 -2.2 -1.5\n"
                            "material 0 -d1,0.5,0.2\n"
                            "rot 30 -20 10\n"
                            "scale 1.2 1 1\n"
                            "trans 0.1 0 0\n"
                            "camera -f0 -1 6 -r 1.2\n"
                            "save scene.cmd\n"
                            "video 4 0 1\n"
                            "play\n";
  std::string log;
  ASSERT_EQ(run_tavix(first, scene, &log), 0) << log;
  // The second run gets only scene.cmd and the same window size. Anything the save leaves out
  // would change its picture.
  fs::copy_file(first / "scene.cmd", second / "scene.cmd");
  ASSERT_EQ(run_tavix(second, "window -s 320 240\n< scene.cmd\nvideo 4 0 1\nplay\n", &log), 0)
      << log;

  std::vector<uint32_t> a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  // "video 4 0 1" followed by "play" in both scripts leaves im.0000.jpg in each directory.
  ASSERT_TRUE(gfx_read_jpeg((first / "im.0000.jpg").c_str(), &a, &aw, &ah));
  ASSERT_TRUE(gfx_read_jpeg((second / "im.0000.jpg").c_str(), &b, &bw, &bh));
  ASSERT_EQ(aw, bw);
  ASSERT_EQ(ah, bh);
  long drawn = 0, differing = 0;
  for (size_t i = 0; i < a.size(); i++) {
    bool differs = false, shown = false;
    // c takes 0, 8 and 16, the three 8-bit channels of a pixel. A pixel differs when any channel
    // is more than 8 apart between the two runs, which allows for JPEG noise. It counts as drawn
    // when it is more than 24 away from pixel 0, taken as the background.
    for (int c = 0; c < 24; c += 8) {
      differs |= std::abs(int(a[i] >> c & 255) - int(b[i] >> c & 255)) > 8;
      shown |= std::abs(int(a[i] >> c & 255) - int(a[0] >> c & 255)) > 24;
    }
    differing += differs;
    drawn += shown;
  }
  // At 320x240, that is 76800 pixels: more than 3840 must be drawn and at most 153 may differ.
  EXPECT_GT(drawn, long(a.size() / 20)) << "an almost empty picture";
  EXPECT_LE(differing, long(a.size() / 500)) << "see " << dir;
  // On failure the directory is kept so both pictures can be inspected.
  if (!HasFailure())
    fs::remove_all(dir);
}

} // namespace
