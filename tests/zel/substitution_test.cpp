// History, alias, variable and back-quote substitution.
#include "zel_test_util.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

// "subargs" prints each argument it gets as [text].
int fun_subargs(int argc, char **argv)
{
  for (int i = 1; i < argc; i++)
    printf("[%s]", argv[i]);
  printf("\n");
  return 1;
}

void register_subargs()
{
  zel_test_open();
  static bool done = false;
  if (!done) {
    done = true;
    static const char *const help[] = {"print the arguments", nullptr};
    zel_exe_add("subargs:test", fun_subargs, nullptr, nullptr, help);
  }
}

} // namespace

TEST(ZelHistory, ReferencesAreReplacedByEvents)
{
  register_subargs();
  ZelRun r = zel_test_run("subargs one two\n!!\nsubargs \\!x\nsubargs ! a\nsubargs a!");
  EXPECT_EQ(r.out, "[one][two]\n[one][two]\n[!x]\n[!][a]\n[a!]\n");
  EXPECT_EQ(r.text, "# MSG:subargs one two\n"); // the expanded line is shown
  r = zel_test_run("subargs alpha\necho beta\n!sub x\n!-1 y\n!ec z");
  // "!-1" is the event one before the last; "!ec" the latest starting with "ec".
  EXPECT_EQ(r.out, "[alpha]\nbeta\n[alpha][x]\nbeta y\nbeta y z\n");
  const char *number = zel_variable_get("history");
  ASSERT_STREQ(number, "52");
}

TEST(ZelHistory, BadReferencesDropTheLine)
{
  register_subargs();
  const struct {
    const char *line, *message;
  } cases[] = {
      {"subargs !nosuchcommand",
       "# ERR:ZEL-HISTORY-SUBSTITUTION:nosuchcommand: Event not found.\n"},
      {"subargs !999999", "# ERR:ZEL-HISTORY-SUBSTITUTION:999999: Event not found.\n"},
      {"subargs !?x", "# WAR:ZEL-HISTORY-SUBSTITUTION:? Not implemented yet! Sorry.\n"},
      {"subargs !,", "# ERR:ZEL-HISTORY-SUBSTITUTE:Bad name.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(std::string(c.line) + "; echo not run");
    EXPECT_EQ(r.text, c.message);
    EXPECT_EQ(r.out, "");
  }
  // A failed line leaves no event: "!!" still finds the line before it.
  ZelRun r = zel_test_run("echo kept\nsubargs !nosuchcommand\n!!");
  EXPECT_EQ(r.out, "kept\nkept\n");
}

TEST(ZelHistory, SizeLimitsTheEvents)
{
  ZelRun r = zel_test_run("set history 3\necho 1\necho 2\necho 3\necho 4\nhistory");
  // Five lines after the size was set; the last three are kept.
  EXPECT_NE(r.out.find("echo 3\n"), std::string::npos);
  size_t listing = r.out.find("echo 3");
  std::string list = r.out.substr(r.out.rfind('\n', listing) + 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3);
  EXPECT_NE(list.find(" echo 4\n"), std::string::npos);
  EXPECT_NE(list.find(" history\n"), std::string::npos);
  r = zel_test_run("history 2");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  r = zel_test_run("set history 1\necho $history\necho !!\nset history 52");
  EXPECT_EQ(r.out, "0\n!!\n"); // 1 turns history off and stores 0
}

TEST(ZelAlias, AliasesReplaceTheCommandWord)
{
  register_subargs();
  ZelRun r = zel_test_run("alias subargs subargs first\nsubargs x");
  EXPECT_EQ(r.out, "[first][x]\n"); // an alias naming itself expands once
  r = zel_test_run("alias both echo a \\; echo b\nboth\nalias both");
  EXPECT_EQ(r.out, "a\nb\nboth                 : echo a ; echo b\n");
  r = zel_test_run("unalias subargs both\nsubargs x");
  EXPECT_EQ(r.out, "[x]\n");
  r = zel_test_run("alias v echo $undefined_here\nv"); // the alias text is substituted at use
  EXPECT_EQ(r.text, "# ERR:ZEL-VARIABELE-SUBSTITUTE:Undefined variable undefined_here\n");
}

TEST(ZelVariables, SubstitutionFollowsTheQuotes)
{
  register_subargs();
  zel_test_run("set two \"a  b\"\nset empty \"\"\nset q \"'x'\"");
  const struct {
    const char *line, *out;
  } cases[] = {
      {"subargs $two", "[a][b]"},    // unquoted: one argument per word
      {"subargs \"$two\"", "[a b]"}, // in double quotes: one argument, blanks joined
      {"subargs '$two'", "[$two]"},  // single quotes: left alone
      {"subargs x${two}y", "[xa][by]"},
      {"subargs \\$two", "[$two]"},
      {"subargs $empty z", "[][z]"}, // the command's own empty token stays
      {"subargs $q", "[x]"},         // quotes in a value are removed afterwards
      {"subargs $two$two", "[a][ba][b]"},
      {"subargs `echo $two`", "[a][b]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.out, std::string(c.out) + "\n");
    EXPECT_EQ(r.text, "");
  }
  ZelRun r = zel_test_run("subargs $$");
  EXPECT_EQ(r.out, "[" + std::to_string(getpid()) + "]\n");
}

TEST(ZelVariables, BadReferencesFailTheCommand)
{
  register_subargs();
  const struct {
    const char *line, *message;
  } cases[] = {
      {"subargs $nosuch; echo not run",
       "# ERR:ZEL-VARIABELE-SUBSTITUTE:Undefined variable nosuch\n"},
      {"subargs $; echo not run", "# ERR:ZEL-VARIABELE-SUBSTITUTE:Variable syntax\n"},
      {"subargs ${two; echo not run", "# ERR:ZEL-VARIABELE-SUBSTITUTE:Variable syntax\n"},
      {"subargs $time", "# ERR:ZEL-VARIABELE-SUBSTITUTE:Undefined variable time\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.text, c.message);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ZelVariables, SubstitutedWordMustFitTheLine)
{
  register_subargs();
  std::string setup = "set big x";
  for (int i = 0; i < 13; i++)
    setup += "\nset big $big$big"; // doubles until a word would pass 4096 characters
  ZelRun r = zel_test_run(setup);
  EXPECT_EQ(r.text, "# ERR:ZEL-VARIABELE-SUBSTITUTE:Result too long.\n");
  EXPECT_EQ(strlen(zel_variable_get("big")), 4096u);
}

TEST(ZelVariables, CommandWordIsNotSubstituted)
{
  // "$echo" is not the value of the variable echo: it is the shell escape running "echo".
  ZelRun r = zel_test_run("$echo from the shell");
  EXPECT_EQ(r.out, "from the shell\n");
}

TEST(ZelBackQuotes, OutputWordsBecomeArguments)
{
  register_subargs();
  ZelRun r = zel_test_run("subargs a`printf 'b c\\nd\\n'`e \"`x`\" '`y`'");
  EXPECT_EQ(r.out, "[ab][c][de][`x`][`y`]\n"); // text around the quotes joins the ends
  r = zel_test_run("subargs `true`");
  EXPECT_EQ(r.out, "[]\n"); // no output: the argument stays, empty
  std::string big = "subargs `head -c 10000 /dev/zero | tr '\\\\0' x`; echo not run";
  r = zel_test_run(big);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.text.find("# ERR:ZEL-SHELL-GET:Output longer than 4096 characters:"),
            std::string::npos);
  // Output without an end is not waited for: reading stops at the line size.
  r = zel_test_run("subargs `yes`; echo not run");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.text, "# ERR:ZEL-SHELL-GET:Output longer than 4096 characters:yes\n");
}

TEST(ZelBackQuotes, TextFromValuesIsNeverRun)
{
  register_subargs();
  std::string dir = std::string(testing::TempDir()) + "zel_data";
  std::system(("rm -rf " + dir + "; mkdir -p " + dir + "/names").c_str());
  std::ofstream(dir + "/line") << "`touch made_by_line` plain\n";
  std::ofstream(dir + "/names/`touch made_by_name`") << "";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ZelRun r = zel_test_run("cd " + dir +
                          "\ninput v < line\nsubargs $v \"$v\"\n"
                          "set files `ls names`\nsubargs $files\n"
                          "loop f ( $files ) do subargs $f; endloop\ncd " +
                          cwd);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.out, "> [`touch made_by_line`][`touch made_by_line`]\n[`touch made_by_name`]\n"
                   "[`touch made_by_name`]\n");
  EXPECT_NE(access((dir + "/made_by_line").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/made_by_name").c_str(), F_OK), 0);
  // Back quotes the user typed still run, with values inside them.
  r = zel_test_run("set w hi\nsubargs `echo $w`");
  EXPECT_EQ(r.out, "[hi]\n");
  zel_test_run("unset v files w");
}
