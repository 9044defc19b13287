// The input stack: stored-command frames, call words with their special names, unwinding.
#include "zel/zel_state.h"
#include "zel_test_util.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs one command without reading: the words go straight to dispatch.
int dispatch(const char *line)
{
  zel_token_delete_command();
  zel_.command = zel_token_parse(line);
  zel_.last_ok = 1;
  if (!zel_load_command())
    return 0;
  return zel_exe_substitute() == 0 && zel_.last_ok;
}

} // namespace

TEST(ZelStack, StoredCommandFrameRunsNext)
{
  zel_test_open();
  ZelFrame *f = zel_frame_new(ZEL_FRAME_TOKENS, "stored");
  f->tokens.reset(zel_token_parse("echo stored ; echo second"));
  zel_stack_push(f);
  ZelRun r = zel_test_run("echo queued");
  EXPECT_EQ(r.out, "stored\nsecond\nqueued\n");
  EXPECT_EQ(zel_.stack, nullptr);
}

TEST(ZelStack, CallWordsAndShift)
{
  zel_test_open();
  ZelFrame *call = zel_frame_new(ZEL_FRAME_FUNCTION, "f");
  call->words = {"f", "a", "b", "c"};
  zel_stack_push(call);
  const struct {
    const char *name, *value;
  } cases[] = {{"0", "f"}, {"1", "a"}, {"3", "c"}, {"4", ""}, {"#", "3"}, {"*", "a b c"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(zel_variable_specials(c.name), c.value);
  }
  EXPECT_TRUE(dispatch("shift 2"));
  EXPECT_STREQ(zel_variable_specials("0"), "b"); // the former second argument
  EXPECT_STREQ(zel_variable_specials("*"), "c");
  // A local made inside the call belongs to it and ends with it.
  zel_variable_set("cv", "outer");
  EXPECT_TRUE(dispatch("local cv"));
  EXPECT_EQ(zel_variable_get("cv"), nullptr);
  zel_variable_set("cv", "inner");
  zel_token_delete_command();
  zel_action_handler(-1);
  EXPECT_STREQ(zel_variable_get("cv"), "outer");
  EXPECT_EQ(zel_variable_specials("0"), nullptr); // no call: "$0" is an ordinary name
  EXPECT_EQ(zel_.stack, nullptr);
}

TEST(ZelStack, UnwindingClosesFilesAndDropsTheirRest)
{
  zel_test_open();
  std::string path = std::string(testing::TempDir()) + "zel_unwind.zel";
  std::ofstream(path) << "echo never\n";
  zel_.rest = zel_token_parse("echo rest of the including line");
  ASSERT_TRUE(zel_file_include(path.c_str()));
  ASSERT_NE(zel_action_is_there(ZEL_FRAME_FILE), nullptr);
  zel_variable_set("logging", "on");
  zel_test_messages().clear();
  zel_action_handler(-1);
  zel_variable_set("logging", "off");
  EXPECT_EQ(zel_test_messages(), "# LOG:ZEL-FILE-ESCAPE:EOF forced for " + path + "\n");
  EXPECT_EQ(zel_.stack, nullptr);
  EXPECT_EQ(zel_test_run("").out, ""); // neither the file nor the saved rest runs
  zel_test_messages().clear();
  EXPECT_EQ(zel_file_escape(0), 0);
  EXPECT_EQ(zel_test_messages(), "# WAR:ZEL-FILE-ESCAPE:Stack is empty, ignored\n");
}
