// The map editors' pipes end to end: scripted editors on the PATH stream maps, which the main
// thread applies; two editors at once; garbage, an editor dying mid-map, a missing editor;
// and tavix quitting or ending its input while an editor still runs.
#include "render/gra_maps.h"
#include "render/render_fixture.h"
#include "zel/zel_test_util.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class EditorPipe : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    for (ZelHandler h : {fun_cmd_cmap, fun_cmd_amap})
      h(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    gra_initgraphics('n', 1.25f, 0, 0, -1, -1);
    gra_lcmap();
    dir_ = testing::TempDir() + "editors-" + std::to_string(getpid()) + "/";
    mkdir(dir_.c_str(), 0755);
    const char *path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override
  {
    gra_editor_stop_all();
    for (int slot = CMAP_BUILTIN; slot < CMAP_NUMBERED; slot++)
      Cmap[slot] = ColourMap(); // the user maps the editors filled

    setenv("PATH", old_path_.c_str(), 1);
    std::remove((dir_ + "Ostrel").c_str());
    std::remove((dir_ + "Vexlin").c_str());
    rmdir(dir_.c_str());
  }
  // An editor program that runs the shell text body.
  void editor(const char *name, const std::string &body)
  {
    std::string path = dir_ + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  // Applies what arrives until done() holds or ten seconds pass.
  template <class F> bool wait_for(F done)
  {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      gra_editor_apply();
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string dir_, old_path_;
};

TEST_F(EditorPipe, TwoEditorsAtOnceStreamTheirMaps)
{
  // The alpha editor sends two maps, the second of 256 values, then its end mark; the colour
  // editor sends one map of 4 entries and stays until it is told to go.
  editor("Ostrel", "[ \"$1\" = 2 ] || exit 3\n"
                   "printf '2\\n0.5\\n1\\n'\n"
                   "awk 'BEGIN { print 256; for (i = 0; i < 256; i++) print i / 255 }'\n"
                   "echo 0");
  editor("Vexlin", "printf '4\\n0 0 0\\n1 0 0\\n0 1 0\\n0 0 1\\n'\nexec sleep 60");
  objs[1].dtype = DTYPE_VOLUME;
  ZelRun r = zel_test_run("amap -e continuous\ncmap -e requested 14");
  ASSERT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(objs[1].surface.material.cmap_slot, 8);
  EXPECT_EQ(objs[1].volume.material.cmap_slot, 15);
  EXPECT_EQ(Cmap[15].count, 256); // room for the editor
  ASSERT_TRUE(wait_for([] { return Cmap[15].count == 4 && objs[1].alpha_map[255] == 1.0f; }));
  EXPECT_EQ(objs[1].alpha_map_size, 256);
  EXPECT_FLOAT_EQ(objs[1].alpha_map[128], 128 / 255.0f);
  float c[3];
  ASSERT_TRUE(gra_cmap_entry(15, 3, c));
  EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(GlobalRedrawFlag, 1);
  EXPECT_EQ(objs[1].changed, 1);
  ASSERT_TRUE(wait_for([] { return gra_editor_count() == 1; })); // the alpha editor ended
  auto start = Clock::now();
  gra_editor_stop_all(); // ends the colour editor
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(gra_editor_count(), 0);
}

TEST_F(EditorPipe, BadStreamsLeaveTheMapsAsTheyWere)
{
  const struct {
    const char *name, *body, *message;
  } cases[] = {
      {"end mark first", "echo 0; echo 1; echo 0.5", nullptr},
      {"dies mid-map", "printf '3\\n0.1\\n'; kill -9 $$", "inside a map"},
      {"garbage", "echo 2; echo 0.5; echo bad", "not a number"},
      {"oversized", "echo 513", "more than 512"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    default_object(&objs[1], 1);
    editor("Ostrel", c.body);
    ZelFdCapture err(2);
    ASSERT_EQ(zel_test_run("amap -e continuous").rc, 1);
    ASSERT_TRUE(wait_for([] { return gra_editor_count() == 0; }));
    gra_editor_apply();
    std::string text = err.finish();
    EXPECT_EQ(objs[1].alpha_map_size, 256);
    EXPECT_FLOAT_EQ(objs[1].alpha_map[255], 255 / 256.0f);
    if (c.message) {
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
}

TEST_F(EditorPipe, MissingEditorOrTargetIsNamed)
{
  setenv("PATH", dir_.c_str(), 1);
  ZelRun r = zel_test_run("cmap -e requested 3");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.text.find("Vexlin is not on the PATH"), std::string::npos) << r.text;
  anim.cur_objects[0] = -1;
  r = zel_test_run("amap -e requested");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.text.find("no current object"), std::string::npos) << r.text;
}

// tavix -n on a script; returns how long it took, or a negative time when it failed.
double run_tavix(const std::string &dir, const std::string &script)
{
  std::string path = dir + "script.zel";
  std::ofstream(path) << script;
  std::string cmd = "PATH=" + dir + ":$PATH timeout 30 " TAVIX_TEST_BINARY_DIR "/bin/tavix -n " +
                    path + " </dev/null >/dev/null 2>&1";
  auto start = Clock::now();
  int rc = std::system(cmd.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

TEST_F(EditorPipe, TavixEndsWhileEditorsRun)
{
  editor("Ostrel", "trap '' TERM; exec sleep 60"); // even one that ignores a polite request
  editor("Vexlin", "echo 256; exec sleep 60");
  for (const char *end : {"quit\n", ""}) {
    SCOPED_TRACE(*end ? "quit" : "end of input");
    double t = run_tavix(dir_, std::string("amap -e continuous\ncmap -e requested 3\n") + end);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 10);
  }
}

} // namespace

namespace {

// Frames drawn off-screen while an editor streams maps as fast as it can: the last map is
// the one shown, and (under ThreadSanitizer, scripts/tsan.sh) no table is touched by two
// threads at once.
class EditorWhileDrawing : public OffscreenScene {
protected:
  void TearDown() override
  {
    gra_editor_stop_all();
    setenv("PATH", old_path_.c_str(), 1);
    Cmap[15] = ColourMap();
    OffscreenScene::TearDown();
  }
  std::string old_path_;
};

TEST_F(EditorWhileDrawing, FramesShowTheLastMap)
{
  std::string dir = testing::TempDir() + "drawing-" + std::to_string(getpid()) + "/";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "Vexlin")
      << "#!/bin/sh\nawk 'BEGIN { for (m = 1; m <= 200; m++) { print 256;"
         " for (i = 0; i < 256; i++) print (m == 200 ? 1 : 0), 0, m / 200 } }'\necho 0\n";
  chmod((dir + "Vexlin").c_str(), 0755);
  const char *path = std::getenv("PATH");
  old_path_ = path ? path : "";
  setenv("PATH", (dir + ":" + old_path_).c_str(), 1);
  zel_test_open();
  fun_cmd_cmap(0, nullptr);
  anim.lights_on = 0;
  anim.has_texture = 0; // facets take their map colours each frame
  Object *o = fresh_object();
  make_grid_surface(o, 11);
  o->surface.contours.count = 2;
  ASSERT_EQ(zel_test_run("cmap -e continuous 14").rc, 1);
  std::vector<uint32_t> px;
  auto until = Clock::now() + std::chrono::seconds(20);
  while (gra_editor_count() > 0 && Clock::now() < until)
    px = render(); // applies what has arrived, then draws
  px = render();
  EXPECT_EQ(gra_editor_count(), 0);
  ASSERT_EQ(Cmap[15].count, 256);
  uint32_t mid = at(px, RW / 2, RH / 2);
  EXPECT_GT(red(mid), 150) << std::hex << mid; // the last map is red throughout
  EXPECT_LT(green(mid), 40);
  std::remove((dir + "Vexlin").c_str());
  rmdir(dir.c_str());
}

} // namespace
