// Allocation helpers and the out-of-memory dialogue, run in child processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "core/mem.h"

// A failed malloc must come back as null here, as it does without the sanitizer.
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options()
{
  return "allocator_may_return_null=1";
}

namespace fs = std::filesystem;

namespace {

// More than any machine can give: malloc fails at once instead of overcommitting.
volatile long huge = LONG_MAX / 2;
// Keeps a new-expression from being optimised away with its delete.
char *volatile kept;

// Makes the child's standard input read `answer` from a file.
void feed_stdin(const std::string &answer)
{
  // The answer file is named after the process id, so parallel children do not share it; a failed
  // reopen exits with 90.
  std::string path = fs::temp_directory_path() / ("core_mem_answer_" + std::to_string(getpid()));
  std::ofstream(path) << answer;
  if (!std::freopen(path.c_str(), "r", stdin))
    _exit(90);
}

// A save hook that creates the file it is given and reports success only if the file closes
// cleanly.
int write_scene(const char *file)
{
  std::FILE *f = std::fopen(file, "w");
  if (!f)
    return 0;
  std::fputs("# scene\n", f);
  return std::fclose(f) == 0;
}

// A save hook that always reports failure.
int refuse_scene(const char *)
{
  return 0;
}

fs::path fresh_dir(const char *name)
{
  // A fresh, empty directory per process id, so no SAVE.CMD is left over from an earlier case.
  fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

} // namespace

// Each of the three calls prints the line once and still returns a usable byte; freeing null
// prints its own message.
TEST(MemHelpers, ZeroSizesGiveOneByteAndSayWhy)
{
  testing::internal::CaptureStderr();
  char *p = static_cast<char *>(mem_malloc(0));
  char *q = static_cast<char *>(mem_calloc(0, 8));
  char *r = static_cast<char *>(mem_realloc(nullptr, -4));
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(r, nullptr);
  p[0] = 'x'; // usable
  EXPECT_EQ(q[0], 0);
  std::string line = "can't alloc negative or 0 bytes,returning 1\n";
  EXPECT_EQ(err, line + line + line);
  mem_free(p);
  mem_free(q);
  mem_free(r);

  testing::internal::CaptureStderr();
  mem_free(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tried free'ing NULL pointer.\n");
}

TEST(MemHelpers, ReallocKeepsContents)
{
  int *p = static_cast<int *>(mem_malloc(2 * sizeof(int)));
  p[0] = 4;
  p[1] = 5;
  p = static_cast<int *>(mem_realloc(p, 1000 * sizeof(int)));
  EXPECT_EQ(p[1], 5);
  mem_free(p);
}

TEST(MemDialogueDeathTest, ContinueGivesNull)
{
  char expected[256];
  // The prompt must show the size that was asked for.
  std::snprintf(expected, sizeof expected,
                "\nUnable to allocate %ld bytes of memory.\n\n0 = Try saveing and exit\n"
                "1 = Continue and hope for the best...\n>> ",
                long(huge));
  EXPECT_EXIT(
      {
        feed_stdin("1\n1\n");
        void *p = mem_malloc(huge);
        void *q = mem_calloc(LONG_MAX, 4); // a product past the range is a failure too
        _exit(p == nullptr && q == nullptr ? 7 : 8);
      },
      testing::ExitedWithCode(7), testing::HasSubstr(expected));
}

// Every answer but "1", including end of input and non-numbers, tries to save and exits with
// EXIT_FAILURE. SAVE.CMD exists only when the hook wrote it.
TEST(MemDialogueDeathTest, OtherAnswersSaveAndFail)
{
  const struct {
    const char *name;
    const char *answer;
    int (*hook)(const char *);
    bool saved;
    const char *says;
  } cases[] = {
      {"zero", "0\n", write_scene, true, "Scene saved in SAVE.CMD"},
      {"other number", "5\n", write_scene, true, "Scene saved in SAVE.CMD"},
      {"end of input", "", write_scene, true, "Scene saved in SAVE.CMD"},
      {"no number", "continue\n", write_scene, true, "Scene saved in SAVE.CMD"},
      {"no saver", "0\n", nullptr, false, "The scene could not be saved"},
      {"saver fails", "0\n", refuse_scene, false, "The scene could not be saved"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = fresh_dir("core_mem_save_");
    EXPECT_EXIT(
        {
          fs::current_path(dir);
          feed_stdin(c.answer);
          mem_set_save_hook(c.hook);
          mem_stop(100);
          _exit(0); // must not be reached
        },
        testing::ExitedWithCode(EXIT_FAILURE), testing::HasSubstr(c.says));
    EXPECT_EQ(fs::exists(dir / "SAVE.CMD"), c.saved);
    fs::remove_all(dir);
  }
}

TEST(MemDialogueDeathTest, NewTakesTheDialogue)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's operator new does not call the new handler";
#endif
  // Answering "1" lets the handler give up, so new throws bad_alloc instead of calling the handler
  // again.
  EXPECT_EXIT(
      {
        feed_stdin("1\n");
        mem_install_new_handler();
        try {
          kept = new char[size_t(huge)];
        } catch (const std::bad_alloc &) {
          _exit(7); // continuing makes new throw instead of asking forever
        }
        _exit(8);
      },
      testing::ExitedWithCode(7), testing::HasSubstr("\nUnable to allocate memory.\n"));
  // End of input with no save hook exits with failure after saying that the scene could not be
  // saved.
  EXPECT_EXIT(
      {
        feed_stdin("");
        mem_set_save_hook(nullptr);
        mem_install_new_handler();
        kept = new char[size_t(huge)];
        _exit(0);
      },
      testing::ExitedWithCode(EXIT_FAILURE), testing::HasSubstr("could not be saved"));
}
