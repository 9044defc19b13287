// Variables: internal variables, flag words, listings, locals and the programming interface.
#include "zel_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

// A line size of 100 is refused with an error, and rc becomes 0; the old value 4096 stays.
TEST(ZelInternalVariables, SettingActsOnTheInterpreter)
{
  ZelRun r = zel_test_run("set line 100");
  EXPECT_EQ(r.text, "# ERR:ZEL-SET-LINE-SIZE:Too small (100).\n");
  EXPECT_EQ(r.rc, 0);
  r = zel_test_run("echo $line");
  EXPECT_EQ(r.out, "4096\n");
  // The default 4096 is set again so later tests see the usual line size.
  r = zel_test_run("set line 300\necho $line\nset line 4096");
  EXPECT_EQ(r.out, "300\n");
  // Each read-only variable gives its own warning, one line per attempt.
  r = zel_test_run("set time 3\nset date x");
  EXPECT_EQ(r.text, "# WAR:ZEL-VARIABLE-INTERNAL:Read only [time]\n"
                    "# WAR:ZEL-VARIABLE-INTERNAL:Read only [date]\n");
  // arguments is refused without any message, and its value stays 1024.
  r = zel_test_run("set arguments 64\necho $arguments");
  EXPECT_EQ(r.text, ""); // refused without a word
  EXPECT_EQ(r.out, "1024\n");
  // The prompt is put back so later tests are not affected.
  r = zel_test_run("set prompt tavix\necho $prompt\nset prompt ZEL");
  EXPECT_EQ(r.out, "tavix\n");
  r = zel_test_run("set a-b 1");
  EXPECT_EQ(r.text, "# ERR:ZEL-VARIABLE-SET:Name illegal a-b.\n");
}

// Stored values are 1 for any word not read as off. zel_variable_flag gives 0 for off, 1 for on
// and -1 for unrecognised or empty words. A number counts by its value: "007" is on.
TEST(ZelInternalVariables, FlagWords)
{
  const struct {
    const char *word, *stored;
  } cases[] = {
      {"on", "1"},   {"of", "0"}, {"off", "0"},  {"o", "1"}, // "o" is no flag word: on
      {"yes", "1"},  {"y", "1"},  {"n", "0"},    {"no", "0"},
      {"f", "0"},    {"t", "1"},  {"true", "1"}, {"false", "0"},
      {"0", "0"},    {"2", "1"},  {"-1", "1"},   {"12x", "1"}, // digits then text: invalid
      {"offx", "1"}, {"On", "1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    // debug is reset to 0 after each case so one word's result cannot leak into the next.
    ZelRun r = zel_test_run(std::string("set debug ") + c.word + "\necho $debug\nset debug 0");
    EXPECT_EQ(r.out, std::string(c.stored) + "\n");
  }
  const struct {
    const char *word;
    int flag;
  } flags[] = {{"of", 0}, {"o", -1}, {"yes", 1}, {"12x", -1}, {"", -1}, {"007", 1}};
  for (const auto &c : flags) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(zel_variable_flag(c.word), c.flag);
  }
}

// set keeps only the first value word, so "ignored" is dropped. "set -i" lists the internal
// variables with their descriptions, and "set -n" prints names only, ending in a blank line.
TEST(ZelSet, ListingsAndCommands)
{
  ZelRun r = zel_test_run("set greeting \"hello world\" ignored\nset greeting");
  EXPECT_EQ(r.out, "greeting             : hello world\n");
  r = zel_test_run("set -i");
  EXPECT_EQ(r.out.rfind("ZEL-INTERNAL-VARIABLES\n\n"
                        "echo      on/off input on the stdout\n"
                        "error     on/off on the stdout\n",
                        0),
            0u);
  EXPECT_NE(r.out.find("\narguments internal argument buffer size (read only)\n"),
            std::string::npos);
  r = zel_test_run("set -n");
  EXPECT_EQ(r.out.rfind("echo ", 0), 0u); // names only, in columns
  EXPECT_EQ(r.out.find(':'), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  r = zel_test_run("set");
  // The plain listing includes the internal history size at its default 52.
  EXPECT_NE(r.out.find("\nhistory              : 52\n"), std::string::npos);
  r = zel_test_run("unset greeting nonexistent");
  EXPECT_EQ(zel_variable_get("greeting"), nullptr);
  // Outside any call, shift and a bare local only print their notices.
  r = zel_test_run("shift");
  EXPECT_EQ(r.text, "# WAR:shift: global positionals not implemented yet.\n");
  r = zel_test_run("local");
  EXPECT_EQ(r.out, "Not yet local listingd!\n");
}

// Looking up a missing name prints nothing and does not stop the rest of the line; run alone, it
// leaves rc at 1.
TEST(ZelSet, MissingNamesPrintNothingAndTheLineGoesOn)
{
  for (const char *lookup : {"set zz_none", "alias zz_none", "define zz_none"}) {
    SCOPED_TRACE(lookup);
    ZelRun r = zel_test_run(std::string(lookup) + "; echo after");
    EXPECT_EQ(r.out, "after\n");
    EXPECT_EQ(r.text, "");
    r = zel_test_run(lookup);
    EXPECT_EQ(r.rc, 1);
  }
}

// When the file ends, lv returns to "outer", and lv_new, which did not exist before, is removed
// again, so the last echo fails.
TEST(ZelLocal, LocalsEndWithTheirFile)
{
  std::string path = std::string(testing::TempDir()) + "zel_local.zel";
  std::ofstream(path) << "local lv lv_new\nset lv inner\nset lv_new made\necho $lv $lv_new\n";
  ZelRun r = zel_test_run("set lv outer\nunset lv_new\n< " + path + "\necho $lv\necho $lv_new");
  EXPECT_EQ(r.out, "inner made\nouter\n");
  EXPECT_EQ(r.text, "# ERR:ZEL-VARIABELE-SUBSTITUTE:Undefined variable lv_new\n");
}

// A bare name, a "$name" or a literal number is accepted; unknown names and the empty string read
// as 0.
TEST(ZelVariableInterface, ValuesAndNumbers)
{
  zel_test_open();
  ASSERT_TRUE(zel_variable_set_double("vx", 2.5));
  ASSERT_TRUE(zel_variable_set_int("vn", -3));
  ASSERT_TRUE(zel_variable_set("vname", "vx"));
  EXPECT_STREQ(zel_variable_get("vx"), "2.5");
  EXPECT_STREQ(zel_variable_get("vn"), "-3");
  EXPECT_EQ(zel_variable_get("nosuchvariable"), nullptr);
  const struct {
    const char *text;
    double value;
  } cases[] = {
      {"vx", 2.5}, {"$vx", 2.5},    {"vn", -3.0},     {"1.25", 1.25}, {"-4", -4.0},
      {".5", 0.5}, {"nosuch", 0.0}, {"$nosuch", 0.0}, {"", 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(zel_variable_get_double(c.text), c.value);
  }
  EXPECT_DOUBLE_EQ(zel_variable_get_double("$$"), double(getpid()));
  // "vx" holds 2.5, and the integer read gives 2.
  EXPECT_EQ(zel_variable_get_int("vx"), 2);
  zel_variable_unset("vx");
  zel_variable_unset("vx"); // no error when absent
  EXPECT_EQ(zel_variable_get("vx"), nullptr);
  // A name with a blank is refused, and the call returns 0.
  EXPECT_EQ(zel_variable_set("bad name", "1"), 0);
}

// "@1" is tried first; if it does not print "1" the test is skipped.
TEST(ZelAssignment, AssignmentAndCalculationLines)
{
  ZelRun probe = zel_test_run("@1");
  if (probe.out != "1\n")
    GTEST_SKIP() << "the expression evaluator is not built in";
  // "name = expression" prints the assignment in set's listing format and stores the result. A
  // bare parenthesised expression and "@ expression" only print the result.
  ZelRun r = zel_test_run("prod = 2*3\necho $prod");
  EXPECT_EQ(r.out, "prod                 : 6\n6\n");
  r = zel_test_run("q=(1+2)\n(1+2)\n@ 2+2");
  EXPECT_EQ(r.out, "q                    : 3\n3\n4\n");
}
