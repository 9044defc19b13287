// The command table: lookup by prefix, option clusters, parameters, defaults and range checks.
#include "zel_test_util.h"

#include <gtest/gtest.h>

namespace {

// The parser stores into these globals and the handler prints them, so each expected output line
// shows exactly what the parser stored.
int opt_a, opt_b, opt_o[1], opt_e, first[1];
double opt_d[2];
char *opt_s, *second;
char opt_c[5];
// These are passed by address as range and default. The expected outputs show o defaulting to 1
// and e defaulting to 2, the index of "grey".
int o_min = 0, o_max = 63, o_def = 1, first_def = 0, e_def = 2;
double d_min = 0.0, d_max = 1.0, d_def[2] = {0.5, 0.25};
// A null-terminated word list. "gre" is a prefix of both green and grey, which the error cases
// rely on.
const char *const colours[] = {"red", "green", "grey", nullptr};

// argc - 1 counts the words left after the declared parameters. For example, "opttest 1 two three
// four" prints left=2 [three] [four].
int fun_opttest(int argc, char **argv)
{
  printf("a=%d b=%d o=%d s=%s d=%g,%g e=%d c=%s first=%d second=%s left=%d", opt_a, opt_b, opt_o[0],
         opt_s ? opt_s : "-", opt_d[0], opt_d[1], opt_e, opt_c, first[0], second ? second : "-",
         argc - 1);
  for (int i = 1; i < argc; i++)
    printf(" [%s]", argv[i]);
  printf("\n");
  // A first value of 99 makes the handler return 0. SyntaxErrorsKeepTheHandlerFromRunning expects
  // rc 0 and the rest of the line dropped.
  return first[0] == 99 ? 0 : 1; // 99 makes the command fail
}

int bool_flag, enum_word;
int fun_typetest(int, char **)
{
  printf("flag=%d word=%d\n", bool_flag, enum_word);
  return 1;
}

// Prints argv[0], which the cases show is the registered name even when it was reached through
// "/abc".
int fun_named(int, char **argv)
{
  printf("%s\n", argv[0]);
  return 1;
}

// zel_test_open runs for every test, but the table is filled once per process. Adding a name twice
// is an error, as RegistrationErrors shows.
void register_commands()
{
  zel_test_open();
  static bool done = false;
  if (done)
    return;
  done = true;
  static const char *const h[] = {"a test command", nullptr};
  static const char *const h_o[] = {"object number", nullptr};
  // The cases show "-d" taking two values ("-d 0.1 1 2" gives d=0.1,1 and first=2). They also show
  // "-c" with room for 5 keeping four letters of "abcdefg".
  ZelParam *opts = zel_exe_link_param(
      zel_exe_param("-a", ZEL_BOOLEAN, h, nullptr, 1, &opt_a),
      zel_exe_param("-b", ZEL_BOOLEAN, h, nullptr, 1, &opt_b),
      zel_exe_param("-oobject", ZEL_INTEGER, h_o, nullptr, 1, opt_o, &o_min, &o_max, &o_def),
      zel_exe_param("-sstring", ZEL_STRING, h, nullptr, 1, &opt_s),
      zel_exe_param("-d", ZEL_DOUBLE, h, nullptr, 2, opt_d, &d_min, &d_max, d_def),
      zel_exe_param("-e", ZEL_ENUM, h, nullptr, 1, &opt_e, colours, &e_def),
      zel_exe_param("-c", ZEL_CHARACTER, h, nullptr, 5, opt_c), nullptr);
  // "opt_second" names a variable. DefaultVariableOverridesTheDefault shows that when the variable
  // is set it supplies the missing second word.
  ZelParam *pars = zel_exe_link_param(
      zel_exe_param("first", ZEL_INTEGER, h, nullptr, -1, first, nullptr, nullptr, &first_def),
      zel_exe_param("second", ZEL_STRING, h, "opt_second", 1, &second), nullptr);
  ASSERT_TRUE(zel_exe_add("opttest:test", fun_opttest, opts, pars, h));
  // The negated enum type rejects "gre" even though "-e gree" is accepted, so this parameter takes
  // whole words only.
  ZelParam *tpars = zel_exe_link_param(
      zel_exe_param("flag", ZEL_BOOLEAN, h, nullptr, 1, &bool_flag),
      zel_exe_param("word", -ZEL_ENUM, h, nullptr, 1, &enum_word, colours, nullptr), nullptr);
  ASSERT_TRUE(zel_exe_add("typetest:test", fun_typetest, nullptr, tpars, h));
  // Three names share the prefix "ab" for the lookup rules: "ab" is ambiguous, while each full
  // name is exact.
  for (const char *name : {"abc:test", "abcd:test", "abx:test"})
    ASSERT_TRUE(zel_exe_add(name, fun_named, nullptr, nullptr, h));
}

} // namespace

TEST(ZelLookup, PrefixRules)
{
  register_commands();
  const struct {
    const char *typed, *out, *message;
  } cases[] = {
      {"abc", "abc\n", ""}, // an exact name wins over a longer one
      {"abx", "abx\n", ""},
      {"abcd", "abcd\n", ""},
      {"opt 1", "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=1 second=- left=0\n", ""},
      {"/abc", "abc\n", ""}, // "/" forces the table
      {"ab", "", "# ERR:SYNTAX:multiple matches for ab\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    ZelRun r = zel_test_run(c.typed);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.text, c.message);
    EXPECT_TRUE(r.returned.empty());
  }
  // "abcde" is longer than every name, so nothing matches. The line is handed back through
  // returned instead of raising an error message.
  ZelRun r = zel_test_run("abcde");
  ASSERT_EQ(r.returned.size(), 1u); // not found: handed back
  EXPECT_EQ(zel_exe_find("abcde"), nullptr);
  EXPECT_EQ(zel_exe_find(""), nullptr);
  EXPECT_EQ(zel_exe_find("ab"), nullptr);
  ASSERT_NE(zel_exe_find("abcd"), nullptr);
  EXPECT_STREQ(zel_exe_find("abcd")->section, "test");
}

TEST(ZelDispatch, OptionsAndParameters)
{
  register_commands();
  const struct {
    const char *typed, *out;
  } cases[] = {
      {"opttest -ab 5", "a=1 b=1 o=1 s=- d=0.5,0.25 e=2 c= first=5 second=- left=0"},
      {"opttest -o5 1", "a=0 b=0 o=5 s=- d=0.5,0.25 e=2 c= first=1 second=- left=0"},
      {"opttest -ao 7 1", "a=1 b=0 o=7 s=- d=0.5,0.25 e=2 c= first=1 second=- left=0"},
      {"opttest -sval -b 1", "a=0 b=1 o=1 s=val d=0.5,0.25 e=2 c= first=1 second=- left=0"},
      {"opttest -s val 1", "a=0 b=0 o=1 s=val d=0.5,0.25 e=2 c= first=1 second=- left=0"},
      {"opttest -d 0.1 1 2", "a=0 b=0 o=1 s=- d=0.1,1 e=2 c= first=2 second=- left=0"},
      {"opttest -e gree 1", "a=0 b=0 o=1 s=- d=0.5,0.25 e=1 c= first=1 second=- left=0"},
      {"opttest -cabcdefg 1", "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c=abcd first=1 second=- left=0"},
      {"opttest -5", "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=-5 second=- left=0"},
      {"opttest - -a", "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=0 second=- left=0"},
      {"opttest 1 two three four",
       "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=1 second=two left=2 [three] [four]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    ZelRun r = zel_test_run(c.typed);
    EXPECT_EQ(r.out, std::string(c.out) + "\n");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.rc, 1);
  }
  // zel_exe_options gives the option letters of the last command run, in the order they were
  // typed. It returns the same result with no buffer as with a caller's buffer.
  zel_test_run("opttest -ab -o 3 1");
  EXPECT_STREQ(zel_exe_options(nullptr), "abo");
  char letters[16];
  EXPECT_STREQ(zel_exe_options(letters), "abo");
}

TEST(ZelDispatch, DefaultVariableOverridesTheDefault)
{
  register_commands();
  // Unsets the variable at the end so that later tests see second print as "-" again.
  ZelRun r = zel_test_run("set opt_second fromvar\nopttest 1\nopttest 1 given\nunset opt_second");
  EXPECT_EQ(r.out, "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=1 second=fromvar left=0\n"
                   "a=0 b=0 o=1 s=- d=0.5,0.25 e=2 c= first=1 second=given left=0\n");
}

TEST(ZelDispatch, SyntaxErrorsKeepTheHandlerFromRunning)
{
  register_commands();
  const struct {
    const char *typed, *message;
  } cases[] = {
      {"opttest", "SYNTAX:Parameter first missing for the command opttest"},
      {"opttest -x 1", "SYNTAX:Illegal option: x for opttest"},
      {"opttest -o", "SYNTAX:Optarg missing: o for opttest"},
      {"opttest -d 0.5", "SYNTAX:Optarg missing: d for opttest"},
      {"opttest -o 64 1", "SYNTAX:Parameter (o) out of range: (0 - 63) given 64 "},
      {"opttest -o -1 1", "SYNTAX:Parameter (o) out of range: (0 - 63) given -1 "},
      {"opttest -d 0.5 2 1", "SYNTAX:Parameter (d) out of range: (0 - 1) given 2 "},
      {"opttest -e blue 1", "SYNTAX:Illegal enum value: blue cmd opttest optio e"},
      {"opttest -e gre 1", "SYNTAX:Illegal enum value: gre cmd opttest optio e"}, // green, grey
      {"typetest maybe", "SYNTAX:Illegal boolean value: maybe cmd typetest param flag"},
      {"typetest on gre", "SYNTAX:Illegal enum value: gre cmd typetest param word"}, // whole words
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // The appended "; echo not run" must produce no output, which shows that a syntax error also
    // drops the rest of the line.
    ZelRun r = zel_test_run(std::string(c.typed) + " ; echo not run");
    EXPECT_EQ(r.text, "# ERR:" + std::string(c.message) + "\n");
    EXPECT_EQ(r.out, "");
  }
  ZelRun r = zel_test_run("typetest yes grey");
  EXPECT_EQ(r.out, "flag=1 word=2\n");
  r = zel_test_run("opttest 99; echo not run"); // the handler fails: rc 0, rest dropped
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.find("not run"), std::string::npos);
}

TEST(ZelDispatch, RegistrationErrors)
{
  register_commands();
  static int v;
  static const char *const h[] = {"x", nullptr};
  zel_test_messages().clear();
  // "abc" is already registered in section test, so adding it under another section fails with a
  // message. Type 99 is likewise rejected.
  EXPECT_EQ(zel_exe_add("abc:other", fun_named, nullptr, nullptr, h), 0);
  EXPECT_EQ(zel_exe_param("x", 99, h, nullptr, 1, &v), nullptr);
  EXPECT_EQ(zel_test_messages(), "# ERR:ZEL-EXE-ADD:Multiple adds for abc\n"
                                 "# ERR:ZEL-EXE-PARAMETER:User error!\n");
  // zel_exe_argv returns a null-terminated array that the caller frees with free.
  const char **lines = zel_exe_argv("one", "two", nullptr);
  ASSERT_NE(lines, nullptr);
  EXPECT_STREQ(lines[1], "two");
  EXPECT_EQ(lines[2], nullptr);
  free(lines);
  ASSERT_TRUE(zel_exe_add("tempcmd", fun_named, nullptr, nullptr, h));
  EXPECT_EQ(zel_test_run("tempcmd").out, "tempcmd\n");
  // After deletion the name is unknown, so the line is handed back and the name can be added
  // again.
  zel_exe_delete(zel_exe_find("tempcmd"));
  EXPECT_EQ(zel_test_run("tempcmd").returned.size(), 1u);
  ASSERT_TRUE(zel_exe_add("tempcmd", fun_named, nullptr, nullptr, h)); // the name is free again
}

TEST(ZelDispatch, TooManyArguments)
{
  register_commands();
  std::string line = "abc";
  // 1100 extra words plus the name make 1101 arguments. The "abc" on the next line still runs, so
  // the error stops only the long line.
  for (int i = 0; i < 1100; i++)
    line += " x";
  ZelRun r = zel_test_run(line + "\nabc");
  EXPECT_EQ(r.text, "# ERR:ZEL-LOAD-COMMAND:Too many arguments 1101\n");
  EXPECT_EQ(r.out, "abc\n");
}
