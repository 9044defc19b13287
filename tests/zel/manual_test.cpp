// Manual pages: manual files, the man listings, declaration lines, titles and the old help.
#include "zel_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// Storage that the option and parameter declarations below fill in; m_obj holds one value because
// -o takes a count of 1.
int m_obj[1], m_enum;
double m_pair[2];
char *m_file;
// Bounds and defaults that the full manual page prints, as "0 - 63 def=1" for -o.
int obj_min = 0, obj_max = 63, obj_def = 1, enum_def = 2;
double pair_min = 0.0, pair_max = 1.0, pair_def[2] = {0.5, 0.25};
// The enum choices end with a null entry; enum_def 2 picks "grey", shown as the default in the
// page.
const char *const colours[] = {"red", "green", "grey", nullptr};

int fun_mcmd(int, char **)
{
  return 1;
}

// Commands can be added only once per process, so the static flag skips the adds on later calls,
// while zel_test_open still runs each time.
void register_manual_commands()
{
  zel_test_open();
  static bool done = false;
  if (done)
    return;
  done = true;
  static const char *const h_obj[] = {"object number", nullptr};
  static const char *const h_pair[] = {"two values", nullptr};
  static const char *const h_enum[] = {"a colour", "", "second line", nullptr};
  static const char *const h_file[] = {"input", nullptr};
  static const char *const help[] = {"summary line", "description one", "", nullptr};
  // The page shows "-oobject" as "-o [object]", the count of 2 for -p as "[x2]" with a range and
  // default per value, and the file parameter with count -1 as compulsory.
  ZelParam *opts = zel_exe_link_param(
      zel_exe_param("-oobject", ZEL_INTEGER, h_obj, nullptr, 1, m_obj, &obj_min, &obj_max,
                    &obj_def),
      zel_exe_param("-p", ZEL_DOUBLE, h_pair, nullptr, 2, m_pair, &pair_min, &pair_max, pair_def),
      zel_exe_param("-e", ZEL_ENUM, h_enum, "m_colour", 1, &m_enum, colours, &enum_def), nullptr);
  ZelParam *pars = zel_exe_param("file", ZEL_FILE, h_file, nullptr, -1, &m_file);
  ASSERT_TRUE(zel_exe_add("mcmd:mantest", fun_mcmd, opts, pars, help));
  static const char *const short_help[] = {"w", nullptr};
  // Eight names share the prefix "wrapname0", making "man wrapname0" ambiguous; at eleven
  // characters with a blank each, seven fill a listing row before the 80-column wrap.
  for (int i = 1; i <= 8; i++) {
    std::string name = "wrapname0" + std::to_string(i) + ":wraptest";
    ASSERT_TRUE(zel_exe_add(name.c_str(), fun_mcmd, nullptr, nullptr, short_help));
  }
}

std::string manual_path()
{
  // Written once and reused; the comment and the text before the first header are dropped, and the
  // empty line inside "first" is kept.
  static std::string path;
  if (path.empty()) {
    path = std::string(testing::TempDir()) + "zel_manual.man";
    std::ofstream(path) << "# a comment\n"
                           " text before any page is dropped\n"
                           "first:topic\n"
                           " line one\n"
                           "\n"
                           " line three\n"
                           "echo:zel\n" // repeats a command: refused
                           " not loaded\n"
                           "second:topic\n"
                           " l2\n";
  }
  return path;
}

void load_manual()
{
  // Loading again would add the pages twice, so this runs once; the only message is the refused
  // "echo" page, and the command still ends with rc 1.
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    ZelRun r = zel_test_run("manload " + manual_path());
    EXPECT_EQ(r.text, "# ERR:ZEL-EXE-ADD:Multiple adds for echo\n");
    EXPECT_EQ(r.rc, 1);
  }
}

} // namespace

TEST(ZelManual, FileLoadsPagesAndRefusesRepeatedNames)
{
  register_manual_commands();
  load_manual();
  // -s lists the names in a section, -q adds each page's first line, and a bare name prints the
  // page under its title line.
  const struct {
    const char *line, *out;
  } cases[] = {
      {"man -s topic", "COMMANDS\n\n\nMANUALS\n\nfirst  second \n\n"},
      {"man -q -s topic", "COMMANDS\n\n\nMANUALS\n\nfirst  line one\nsecond l2\n"},
      {"man -q first second", "first(topic) line one\nsecond(topic) l2\n"},
      {"man first",
       "first(topic)                      Zelcom                       first(topic)\n\n"
       "  line one\n  \n  line three\n\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.text, "");
  }
  // A manual page is not a command: it is handed back when typed.
  EXPECT_EQ(zel_test_run("second").returned.size(), 1u);
}

TEST(ZelManual, ReadErrors)
{
  register_manual_commands();
  const struct {
    const char *line, *message;
  } cases[] = {
      {"manload /nonexistent/x.man", "# ERR:ZEL-MAN-READ:Couldn't read file /nonexistent/x.man\n"},
      {"manload", "# ERR:ZEL-MAN-READ:Can't read stdin\n"},
      {"man nosuchpage", "# WAR:ZEL-EXE-LIST:[nosuchpage] not found!\n"},
      {"man wrapname0", "# ERR:ZEL-EXE-LIST:multiple matches for wrapname0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.text, c.message);
    // Each failure leaves rc at 0.
    EXPECT_EQ(r.rc, 0);
  }
  std::string path = std::string(testing::TempDir()) + "zel_garbled.man";
  // Control bytes, a blank line, a header with no name and an overlong line; only the nameless
  // header is reported, and the next line still runs.
  std::ofstream(path) << "\x01\x02:junk\n   \n:nosection\n\t\xff\xfe\n"
                      << std::string(5000, 'z') << "\n z\n";
  ZelRun r = zel_test_run("manload " + path + "\necho still here");
  EXPECT_EQ(r.out, "still here\n");
  EXPECT_EQ(r.text, "# ERR:ZEL-EXE-ADD:Empty name [:nosection]\n");
}

TEST(ZelManual, FullPageListsDeclarations)
{
  register_manual_commands();
  ZelRun r = zel_test_run("man mcmd");
  EXPECT_EQ(r.out, "mcmd(mantest)                     Zelcom                      mcmd(mantest)\n\n"
                   "    summary line\n\n"
                   "OPTIONS\n\n"
                   "    -o [object] (integer) 0 - 63 def=1\n"
                   "        object number\n\n"
                   "    -p (double) [x2] 0 - 1 def=0.5 , 0 - 1 def=0.25\n"
                   "        two values\n\n"
                   "    -e (enum) {m_colour}\n\n       <red,green,grey> (grey)\n"
                   "        a colour\n\n        second line\n\n"
                   "\n"
                   "PARAMETERS\n\n"
                   "    file (file) [compulsory]\n"
                   "        input\n\n"
                   "\n"
                   "DESCRIPTION\n\n"
                   "    description one\n    \n"
                   "\n");
}

TEST(ZelManual, NamesListingWrapsAtEightyColumns)
{
  register_manual_commands();
  ZelRun r = zel_test_run("man -s wraptest");
  std::string row;
  // Seven names fill the first row and the eighth starts a new one.
  for (int i = 1; i <= 7; i++)
    row += "wrapname0" + std::to_string(i) + " ";
  EXPECT_EQ(r.out, "COMMANDS\n\n" + row + "\nwrapname08 \n\n");
  r = zel_test_run("man -q -s wraptest");
  EXPECT_EQ(r.out.substr(0, 23), "COMMANDS\n\nwrapname01 w\n"); // no section column
  r = zel_test_run("man -q");
  size_t at = r.out.find("\nmcmd ");
  ASSERT_NE(at, std::string::npos);
  std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  // Without -s the listing adds a section column between name and summary; the pattern allows any
  // run of blanks.
  EXPECT_TRUE(std::regex_match(line, std::regex("mcmd +mantest +summary line"))) << line;
}

TEST(ZelManual, TitleLine)
{
  register_manual_commands();
  const ZelCommand *c = zel_exe_find("mcmd");
  ASSERT_NE(c, nullptr);
  const struct {
    const char *title;
    int width;
    const char *line;
  } cases[] = {
      {nullptr, 75, "mcmd(mantest)                     Zelcom                      mcmd(mantest)"},
      {"A Much Longer Manual Title For Testing The Fallback Forms Of It", 75,
       "mcmd  A Much Longer Manual Title For Testing The Fallback Forms Of It  mcmd"},
      {nullptr, 10, "mcmd  mcmd"},
      {nullptr, 6, "mcmd"},
      {nullptr, 3, "mc"},
  };
  // The default title puts "name(section)" at both ends with fixed text in the middle; a long
  // zel_title drops the sections, and narrower widths fall back to the name twice, once, and
  // finally a cut name.
  for (const auto &k : cases) {
    SCOPED_TRACE(k.width);
    if (k.title)
      zel_variable_set("zel_title", k.title);
    else
      zel_variable_unset("zel_title");
    char buffer[128];
    EXPECT_STREQ(zel_man_title(buffer, k.width, c), k.line);
  }
  // Unset so later tests print pages under the default title.
  zel_variable_unset("zel_title");
}

TEST(ZelManual, OldHelpSyntax)
{
  register_manual_commands();
  const std::string warning = "# WAR:syntax is changing, ? will be replaced by the man cmd\n";
  // Each old "?" form draws the same warning; with or without a blank the name's summary line is
  // printed.
  ZelRun r = zel_test_run("?mcmd");
  EXPECT_EQ(r.text, warning);
  EXPECT_EQ(r.out, "mcmd(mantest) summary line\n");
  EXPECT_EQ(r.rc, 1);
  r = zel_test_run("? mcmd");
  EXPECT_EQ(r.out, "mcmd(mantest) summary line\n");
  r = zel_test_run("?? nothing_here");
  EXPECT_EQ(r.text, warning + "# WAR:ZEL-EXE-LIST:[nothing_here] not found!\n");
  EXPECT_EQ(r.rc, 0);
  // A bare "?" prints the command listing followed by the built-in line forms.
  r = zel_test_run("?");
  EXPECT_EQ(r.out.rfind("COMMANDS\n\n", 0), 0u);
  EXPECT_NE(r.out.find("\nOr one of the following\n\n< filename"), std::string::npos);
  EXPECT_NE(r.out.find("% cmd [arg(s)] to execute operating system command in csh\n"),
            std::string::npos);
}
