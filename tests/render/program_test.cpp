// The program with its graphics: scripts run off-screen record their frames, the demo scene
// draws, and without a display the program falls back to off-screen drawing by itself.
#include <gtest/gtest.h>

#include "gfx/gfx_image.h"
#include "support/batch_load_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// Processor seconds and peak memory (kB) of one tavix run on a script in dir, alone.
struct Cost {
  double cpu = -1;
  long peak_kb = -1;
};

Cost run_cost(const fs::path &dir, const char *mode, const char *script)
{
  std::string prog = std::string(TAVIX_TEST_BINARY_DIR) + "/bin/tavix";
  std::string home = "HOME=" + dir.string();
  std::string share = std::string("TAVIX_HOME=") + TAVIX_TEST_SOURCE_DIR + "/../share/tavix";
  char *const argv[] = {prog.data(), const_cast<char *>(mode), const_cast<char *>(script), nullptr};
  char *const envp[] = {home.data(), share.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Cost c;
  pid_t pid;
  std::string here = fs::current_path();
  if (chdir(dir.c_str()) != 0)
    return c;
  int spawned = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage ru;
  if (spawned == 0 && wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0) {
    c.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    c.peak_kb = ru.ru_maxrss;
  }
  if (chdir(here.c_str()) != 0)
    return Cost();
  return c;
}

// Loading and setting up a 1000 x 1000 grid off-screen costs what it costs without graphics:
// nothing is drawn before a picture is wanted. What each costs is taken over a run that only
// starts the program, so the graphics' own start-up is not counted.
TEST_F(Program, OffscreenLoadingCostsWhatLoadingWithoutGraphicsCosts)
{
  const int n = 1000;
  write_batch_load_files(dir_, n);
  Cost cost[2][2]; // [-n, -b][empty, load]
  const char *modes[2] = {"-n", "-b"}, *scripts[2] = {"empty.zel", "load.zel"};
  for (int m = 0; m < 2; m++)
    for (int s = 0; s < 2; s++) {
      cost[m][s] = run_cost(dir_, modes[m], scripts[s]);
      ASSERT_GE(cost[m][s].cpu, 0) << modes[m] << " " << scripts[s] << " did not run";
    }
  double cpu_n = cost[0][1].cpu - cost[0][0].cpu, cpu_b = cost[1][1].cpu - cost[1][0].cpu;
  long mem_n = cost[0][1].peak_kb - cost[0][0].peak_kb;
  long mem_b = cost[1][1].peak_kb - cost[1][0].peak_kb;
  // A surface of a million points drawn once takes seconds and hundreds of megabytes.
  EXPECT_LT(cpu_b, 1.5 * cpu_n + 0.3) << "-n " << cpu_n << " s, -b " << cpu_b << " s";
  EXPECT_LT(mem_b, mem_n + 40000) << "-n " << mem_n << " kB, -b " << mem_b << " kB";
}

// Every script in examples/ runs off-screen and draws a picture with something in it; the
// pictures go to <build>/examples-gallery/NAME.jpg, so a newcomer can pick the script that
// makes the figure they want.
TEST_F(Program, ExamplesDrawTheirGalleryPictures)
{
  fs::path examples = fs::path(TAVIX_TEST_SOURCE_DIR) / ".." / "examples";
  fs::path gallery = fs::path(TAVIX_TEST_BINARY_DIR) / "examples-gallery";
  fs::create_directories(gallery);
  std::string make =
      "/usr/bin/python3 " + (examples / "make_example_data.py").string() + " " + dir_.string();
  ASSERT_EQ(std::system(make.c_str()), 0);
  fs::path terrain = fs::path(TAVIX_TEST_BINARY_DIR) / "demo" / "jacksboro_fault_dem.grid";
  bool have_terrain = fs::exists(terrain);
  if (have_terrain)
    fs::copy_file(terrain, dir_ / "terrain.grid");
  int drawn = 0;
  for (const auto &entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".zel")
      continue;
    std::string name = entry.path().stem();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    if (!have_terrain && text.str().find("terrain.grid") != std::string::npos)
      continue; // the build had no elevation model to convert
    fs::remove(dir_ / "im.0000.jpg");
    ProgramRun r = tavix("-b", text.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("No such font"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERR"), std::string::npos) << r.err;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx_read_jpeg((dir_ / "im.0000.jpg").c_str(), &px, &w, &h)) << r.err;
    long shown = 0;
    for (uint32_t p : px)
      for (int c = 0; c < 24; c += 8)
        if (std::abs(int(p >> c & 255) - int(px[0] >> c & 255)) > 24) {
          shown++;
          break;
        }
    EXPECT_GT(shown, long(px.size() / 20)) << "an almost empty picture";
    fs::copy_file(dir_ / "im.0000.jpg", gallery / (name + ".jpg"),
                  fs::copy_options::overwrite_existing);
    drawn++;
  }
  EXPECT_GE(drawn, 2);
}

TEST_F(Program, NoGraphicsModeDrawsNothing)
{
  ProgramRun r = tavix("-n", "box -o 0 on\nvideo 4 0 1\nplay\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists("im.0000.jpg"));
  EXPECT_EQ(r.err, "Welcome\n");
}

} // namespace
