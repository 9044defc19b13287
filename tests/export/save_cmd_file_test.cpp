// SAVE.CMD: the scene saved when memory runs out, with every allocation of the memory helpers
// failing while it is written, and the same script as an ordinary save.
#include "core/mem.h"
#include "core/tavix.h"
#include "export/save.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

std::string read_file(const char *path)
{
  std::string text;
  FILE *f = std::fopen(path, "r");
  if (!f)
    return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  std::fclose(f);
  return text;
}

std::string stream_script()
{
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  save_anim_stream(f);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

class SaveCmdFile : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
    ASSERT_NE(mkdtemp(dir_), nullptr);
    ASSERT_EQ(chdir(dir_), 0);
    default_scene();
    object_use(&objs[4], 3);
    objs[4].smooth_shade = 1;
  }
  void TearDown() override
  {
    std::remove("SAVE.CMD");
    EXPECT_EQ(chdir(old_dir_), 0);
    rmdir(dir_);
    mem_set_save_hook(nullptr);
  }
  char old_dir_[4096] = {};
  char dir_[32] = "/tmp/savecmdXXXXXX";
};

TEST_F(SaveCmdFile, WrittenWhileEveryAllocationFails)
{
  std::string expected = stream_script();
  mem_fail_allocation(1); // the next allocation through the memory helpers fails
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_anim("SAVE.CMD"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mem_fail_allocation(0), 0); // the saver asked for nothing
  EXPECT_EQ(read_file("SAVE.CMD"), expected);
}

TEST_F(SaveCmdFile, OperatorGivingUpSavesTheScene)
{
  std::string expected = stream_script();
  mem_set_save_hook(save_anim);
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "r", stdin)) // no answer: save and stop
          std::exit(3);
        mem_stop(1L << 40);
      },
      testing::ExitedWithCode(EXIT_FAILURE), "Scene saved in SAVE.CMD");
  EXPECT_EQ(read_file("SAVE.CMD"), expected);
}

} // namespace
