// The read-execute loop: logical lines, the pending queue, message levels, included files,
// program menus, echo and exit.
#include "zel_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// Appends the name straight onto testing::TempDir(), whose value ends in a path separator, so
// callers pass a bare file name.
std::string temp_path(const char *name)
{
  return std::string(testing::TempDir()) + name;
}

void write_file(const std::string &path, const std::string &text)
{
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // next line includes or reads it; an existing file is truncated.
  std::ofstream(path) << text;
}

std::string read_file(const std::string &path)
{
  // A file that cannot be opened yields an empty string, so the find checks that use it fail
  // instead of crashing.
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ZelLoop, LogicalLinesJoinAndDropComments)
{
  // Each case pairs a script with the exact standard output it must give, with no message text. In
  // the second case the script's lines are "echo a \\" and "echo b": the doubled backslash is an
  // escaped backslash, so the line ends there, and echo prints "a \" before the next line prints
  // "b".
  const struct {
    const char *lines, *out;
  } cases[] = {
      {"echo a \\\nb", "a b\n"},            // one backslash continues
      {"echo a \\\\\necho b", "a \\\nb\n"}, // two do not
      {"echo a # comment", "a\n"},
      {"# only a comment\necho b", "b\n"},
      {"echo 'a # b' \"c # d\"", "a # b c # d\n"},
      {"echo a\\#b", "a#b\n"},
      {"echo \"a \\\n# b\"", "a # b\n"}, // an open quote carries into the next line
      {"\n\n   \necho x", "x\n"},        // empty lines are skipped
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    ZelRun r = zel_test_run(c.lines);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.text, "");
  }
  // "$#" is a variable reference, not a comment: it fails as undefined outside a call.
  EXPECT_EQ(zel_test_run("echo x$#").text, "# ERR:ZEL-VARIABELE-SUBSTITUTE:Undefined variable #\n");
}

TEST(ZelLoop, FailingCommandCancelsTheRestOfItsLine)
{
  ZelRun r = zel_test_run("echo a; echo b");
  EXPECT_EQ(r.out, "a\nb\n");
  // After unset fails for lack of a name, the "echo b" after its semicolon is dropped, but the
  // following line is read and run as usual.
  r = zel_test_run("unset; echo b\necho c");
  EXPECT_EQ(r.text, "# ERR:SYNTAX:Parameter name(s) missing for the command unset\n");
  EXPECT_EQ(r.out, "c\n"); // the next line runs again
  // Empty commands between semicolons are skipped; only the last six characters are compared,
  // because the bare set before them prints a listing whose content does not matter here.
  r = zel_test_run("set;;;echo after");
  EXPECT_EQ(r.out.substr(r.out.size() - 6), "after\n");
}

TEST(ZelLoop, OverlongLineIsDroppedWhole)
{
  // 5000 characters exceed the 4096 limit named in the message, both for this typed line and for
  // the line read from an included file below.
  std::string lines = "echo " + std::string(5000, 'x') + "\necho next";
  ZelRun r = zel_test_run(lines);
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-READ:Line too long (more than 4096 characters), dropped.\n");
  EXPECT_EQ(r.out, "next\n");
  std::string path = temp_path("zel_long.zel");
  // The part after ";" sits on the overlong line, so it vanishes with it; only the file's next
  // line runs.
  write_file(path, "echo " + std::string(5000, 'y') + " ; echo tail\necho second\n");
  r = zel_test_run("< " + path);
  EXPECT_EQ(r.out, "second\n"); // the tail of the long line never runs as a command
}

TEST(ZelLoop, QueuedLineIsReadBeforeTheInputHook)
{
  zel_test_open();
  // The hook is a captureless lambda converted to a function pointer, so its call counter cannot
  // be a local and is a static, reset here.
  static int calls;
  calls = 0;
  ZelInputHook old = zel_user_input([](char *buffer, int room, int, int) -> int {
    // The first call fills the buffer with one line and returns 1; every later call returns 0,
    // which ends the zel_cmd loop below.
    if (calls++)
      return 0;
    snprintf(buffer, size_t(room), "echo from hook\n");
    return 1;
  });
  // A line queued with zel_file_input comes out before the hook is asked for input, giving
  // "queued" ahead of "from hook".
  zel_file_input("echo queued");
  ZelFdCapture out(1);
  while (zel_cmd(0)) {
  }
  EXPECT_EQ(out.finish(), "queued\nfrom hook\n");
  // The previous hook is put back so later tests in the process see the input source they expect.
  zel_user_input(old);
}

TEST(ZelLoop, IncludedFileRunsThenTheRestOfItsLine)
{
  std::string path = temp_path("zel_inc.zel");
  write_file(path, "echo in file\nset inc_var 7\n");
  // The variable set inside the included file is visible to the rest of the including line, so
  // both share one variable store.
  ZelRun r = zel_test_run("< " + path + " ; echo after $inc_var");
  EXPECT_EQ(r.out, "in file\nafter 7\n");
  EXPECT_EQ(r.text, "");
  // When the file cannot be read the rest of its line is cancelled too, which is why nothing is
  // printed.
  r = zel_test_run("< /nonexistent/zel.file ; echo not run");
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-INCLUDE:Cann't read /nonexistent/zel.file\n");
  EXPECT_EQ(r.out, "");
  r = zel_test_run("<");
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-INCLUDE:Supply a name\n");
  // Extra words after the name draw only a warning.
  r = zel_test_run("< " + path + " extra");
  EXPECT_EQ(r.text, "# WAR:ZEL-FILE-INCLUDE:Extra parameters discarded\n");
}

TEST(ZelLoop, UnknownCommandsAreHandedBack)
{
  // The unknown command is handed back, not reported, with quotes removed and its words joined by
  // single blanks; the loop then goes on to the next line.
  ZelRun r = zel_test_run("notacommand 1 \"2 3\"\necho x");
  ASSERT_EQ(r.returned.size(), 1u);
  EXPECT_EQ(r.returned[0], "notacommand 1 2 3");
  EXPECT_EQ(r.out, "x\n");
}

TEST(ZelMessages, LevelsGoToTheirStreams)
{
  zel_test_open();
  // Removing the output hook, and keeping the old one to restore at the end, sends messages to the
  // descriptors captured below.
  ZelOutputHook hook = zel_user_output(nullptr);
  zel_variable_set("logging", "on");
  ZelFdCapture err(2);
  ZelFdCapture out(1);
  // zel_out returns its first argument for a level it handles, here 7, and -1 for level 6.
  EXPECT_EQ(zel_out(7, 1, "ZEL-T:error %d", 1), 7);
  zel_out(0, 2, "ZEL-T:warning");
  zel_out(0, 3, "ZEL-T:message");
  zel_out(0, 4, "ZEL-T:log");
  zel_out(0, 5, "ZEL-T:debug"); // off on the terminal by default
  EXPECT_EQ(zel_out(0, 6, "never"), -1);
  // In brief mode the tag and the name before the format's first colon are dropped, leaving only
  // the text.
  zel_variable_set("brief", "on");
  zel_out(0, 1, "ZEL-OPEN:Cann't access %s (env %s)", "/x", "ZELRC");
  zel_out(0, 3, "ZEL-T:%s", "a:b"); // only the format's own name goes
  zel_variable_set("brief", "off");
  // The captures are finished before logging is switched off and the hook restored, so nothing
  // those steps print reaches the strings compared.
  std::string o = out.finish(), e = err.finish();
  zel_variable_set("logging", "off");
  zel_user_output(hook);
  // Only level 1 goes to standard error; levels 2 to 4 go to standard output with their tags, and
  // level 5 does not appear.
  EXPECT_EQ(e, "# ERR:ZEL-T:error 1\nCann't access /x (env ZELRC)\n");
  EXPECT_EQ(o, "# WAR:ZEL-T:warning\n# MSG:ZEL-T:message\n# LOG:ZEL-T:log\na:b\n");
}

TEST(ZelMessages, BriefModeAndFiltersThroughTheHook)
{
  ZelRun r = zel_test_run("set brief on");
  // Cleared after the brief setting so only the direct zel_out call below is seen; it shows the
  // hook also receives the shortened text.
  zel_test_messages().clear();
  zel_out(0, 1, "ZEL-OPEN:Cann't access %s (env %s)", "/x", "ZELRC");
  EXPECT_EQ(zel_test_messages(), "Cann't access /x (env ZELRC)\n");
  zel_test_run("set brief off");
  std::string log = temp_path("zel_log.txt");
  // The script opens a log, turns terminal errors off, makes unset fail, turns errors back on and
  // closes the log with a bare ">".
  r = zel_test_run("> " + log + "\nset error no\nunset\nset error yes\n>");
  // Errors are off on the terminal ...
  EXPECT_EQ(r.text, "# MSG:ZEL-FILE-LOG:Closing logfile " + log + ".\n");
  EXPECT_NE(read_file(log).find("# ERR:SYNTAX:Parameter name(s) missing for the command unset\n"),
            std::string::npos);                                        // ... but still logged
  EXPECT_NE(read_file(log).find("set error no\n"), std::string::npos); // input is logged
}

TEST(ZelMenu, NamesAreMatchedByUniquePrefix)
{
  zel_test_open();
  const char *names[] = {"print", "prompt", "quit", "Load", "list"};
  int lengths[5];
  // Each length is the shortest prefix that tells a name from all others: "print" and "prompt"
  // share "pr", so 3; "quit" needs only 1.
  zel_user_fmcl(names, lengths, 5);
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[2], 1);
  EXPECT_EQ(lengths[3], 2); // "Load" and "list" share "l" without regard to case
  const struct {
    const char *word;
    int index;
  } cases[] = {
      {"pri", 0},     {"print", 0}, {"pro", 1}, {"pr", -1}, // below the unique length
      {"printx", -1}, {"Pri", -1},  {"q", 2},   {"Lo", 3},  // exact case when matching
      {"lo", -1},     {"\\", 5},    {"", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    // A word matches when it is a prefix of a name, at least that name's unique length and of the
    // same case; the lone backslash gives 5, one past the last index.
    EXPECT_EQ(zel_user_cmdf(c.word, names, lengths, 5), c.index);
  }
  EXPECT_EQ(zel_user_cmdf("pri", names, nullptr, 5), -1); // no lengths: whole names
  EXPECT_EQ(zel_user_cmdf("print", names, nullptr, 5), 0);
}

TEST(ZelMenu, MenuReturnsItsOwnCommands)
{
  zel_test_open();
  const char *names[] = {"rsize", "video"};
  const char *helps[] = {"resample size", "video settings"};
  // rsize needs two arguments after its name, video none.
  int lengths[2], min_args[2] = {2, 0};
  zel_user_fmcl(names, lengths, 2);
  // A lone backslash at the end of a line continues it: the menu's "\" is typed doubled.
  for (const char *line : {"echo inside", "bogus", "rsize 1", "rs 10 20", "\\\\", "?"})
    zel_file_input(line);
  // Cleared after the lines are queued so the comparison sees only the menu's own messages.
  zel_test_messages().clear();
  ZelFdCapture out(1);
  int argc;
  char **argv;
  // The queue is read in order: "echo inside" runs as an ordinary command, "bogus" and "rsize 1"
  // are refused with messages, and "rs 10 20" is accepted as rsize, returning index 0 with argc 3
  // counting the name.
  EXPECT_EQ(zel_user_menu("tavix", &argc, &argv, names, helps, lengths, min_args, 2), 0);
  EXPECT_EQ(argc, 3);
  EXPECT_STREQ(argv[2], "20");
  // The doubled backslash makes this call return 2, the number of names.
  EXPECT_EQ(zel_user_menu("tavix", &argc, &argv, names, helps, lengths, min_args, 2), 2);
  // "?" prints the warning and the menu listing, then the empty queue reaches end of input and the
  // call returns -1.
  EXPECT_EQ(zel_user_menu("tavix", &argc, &argv, names, helps, lengths, min_args, 2), -1);
  std::string o = out.finish();
  EXPECT_EQ(zel_test_messages(), "# ERR:ZEL-USER-MENU:Illegal command:bogus\n"
                                 "# ERR:ZEL-USER-MENU:2 parameters needed for command rsize\n"
                                 "# WAR:syntax is changing, ? will be replaced by the man cmd\n"
                                 "# MSG::EOF in user input routine!\n");
  EXPECT_EQ(o.substr(0, 7), "inside\n");
  EXPECT_NE(o.find("\nOr one of the following\n\nrsize resample size\nvideo video settings\n"),
            std::string::npos);
}

TEST(ZelBuiltins, EchoWritesWordsAndEscapes)
{
  // Blanks between words collapse, -n drops the final newline, and \c in a quoted word ends all
  // output, newline included. In the fourth case \0101 is an octal escape, a doubled backslash
  // gives one backslash and \q is kept as written; "-5" is not taken as an option.
  const struct {
    const char *line, *out;
  } cases[] = {
      {"echo -n a b", "a b"},
      {"echo a   b", "a b\n"},
      {"echo 'a\\tb' 'x\\cy' z", "a\tb x"},
      {"echo 'a\\0101\\\\\\q'", "aA\\\\q\n"},
      {"echo", "\n"},
      {"echo -5", "-5\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.out, c.out);
    // Every case must report success as rc 1.
    EXPECT_EQ(r.rc, 1);
  }
}

TEST(ZelBuiltinsDeathTest, ExitCallsTheHookAndEndsWithTheStatus)
{
  // The body runs in a child process; the hook's line on standard error and exit code 3 show that
  // exit calls the hook with its status, and "echo never" is not reached.
  EXPECT_EXIT(
      {
        zel_test_open();
        zel_user_exit([](int status) { fprintf(stderr, "exit hook %d\n", status); });
        zel_test_run("echo -n before\nexit 3\necho never");
      },
      testing::ExitedWithCode(3), "exit hook 3");
}

TEST(ZelStartup, StartupFileFromTheEnvironment)
{
  zel_test_open();
  std::string path = temp_path("zel_rc.zel");
  write_file(path, "echo from rc\n");
  setenv("ZELRC_TEST_FILE", path.c_str(), 1);
  // zel_try_name takes the file name from the environment variable and returns 1 when it opens;
  // the file's lines then run on the next pass of the loop, even for an empty script.
  EXPECT_EQ(zel_try_name("ZELRC_TEST_FILE"), 1);
  EXPECT_EQ(zel_test_run("").out, "from rc\n");
  setenv("ZELRC_TEST_FILE", "/nonexistent/rc", 1);
  zel_test_messages().clear();
  EXPECT_EQ(zel_try_name("ZELRC_TEST_FILE"), 0); // no .zelrc_test_file here or in $HOME
  // The failure message names both the path tried and the variable it came from.
  EXPECT_EQ(zel_test_messages(),
            "# ERR:ZEL-OPEN:Cann't access /nonexistent/rc (env ZELRC_TEST_FILE)\n");
  unsetenv("ZELRC_TEST_FILE");
}

TEST(ZelInternalCommands, ShellEscapesTildesAndLogs)
{
  // Text after "$" goes to the shell, which collapses the blanks between words; no blank is needed
  // after "$", and printf's output has no newline.
  ZelRun r = zel_test_run("$ echo through   the shell\n$printf x");
  EXPECT_EQ(r.out, "through the shell\nx");
  r = zel_test_run("< ~no_such_user_zz/file");
  // A tilde name with no matching user draws a warning.
  EXPECT_EQ(r.text, "# WAR:ZEL-FILE-TILDE:[no_such_user_zz] no match.\n");
  std::string log = temp_path("zel_append.log");
  write_file(log, "old\n");
  // ">>" opens the log for appending; the failing unset both prints its error and writes it to the
  // log, and the closing message names the append mode.
  r = zel_test_run(">> " + log + "\nunset\n>");
  EXPECT_EQ(read_file(log).rfind("old\n", 0), 0u); // appended, not truncated
  EXPECT_NE(read_file(log).find("# ERR:SYNTAX:Parameter name(s) missing"), std::string::npos);
  EXPECT_EQ(r.text, "# ERR:SYNTAX:Parameter name(s) missing for the command unset\n"
                    "# MSG:ZEL-FILE-LOG:Closing logfile " +
                        log + " (append).\n");
  r = zel_test_run("> /nonexistent/dir/x.log");
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-LOG:Open failed for /nonexistent/dir/x.log.\n");
}

TEST(ZelBuffers, SizeLimits)
{
  zel_test_open();
  zel_test_messages().clear();
  // 31 and 255 are both refused as too small, and each call returns 0.
  EXPECT_EQ(zel_set_stack_size(31), 0);
  EXPECT_EQ(zel_set_line_size(255), 0);
  EXPECT_EQ(zel_test_messages(), "# ERR:ZEL-SET-STACK-SIZE:Too small(31).\n"
                                 "# ERR:ZEL-SET-LINE-SIZE:Too small (255).\n");
  EXPECT_EQ(zel_set_stack_size(1024), 1);
  // With a stack of 40, "echo" plus forty words makes 41 arguments, one too many; after restoring
  // 1024 the same line runs without a message.
  ASSERT_EQ(zel_set_stack_size(40), 1);
  std::string line = "echo";
  for (int i = 0; i < 40; i++)
    line += " w";
  EXPECT_EQ(zel_test_run(line).text, "# ERR:ZEL-LOAD-COMMAND:Too many arguments 41\n");
  ASSERT_EQ(zel_set_stack_size(1024), 1);
  EXPECT_EQ(zel_test_run(line).text, "");
  // Sizes that would make every later line cost seconds and gigabytes are refused.
  ZelRun r = zel_test_run("set line 2000000000\nset line 99999999999\nset line");
  EXPECT_EQ(r.text, "# ERR:ZEL-SET-LINE-SIZE:Too big (2000000000), at most 1048576.\n"
                    "# ERR:ZEL-SET-LINE-SIZE:Too big (2147483647), at most 1048576.\n");
  EXPECT_EQ(r.out, "line                 : 4096\n");
  zel_test_messages().clear();
  // 1 << 24 is 16777216, above the 65536 ceiling.
  EXPECT_EQ(zel_set_stack_size(1 << 24), 0);
  EXPECT_EQ(zel_test_messages(), "# ERR:ZEL-SET-STACK-SIZE:Too big (16777216), at most 65536.\n");
}

TEST(ZelRedirect, LostOutputFailsTheCommand)
{
  // The disk is full: what the command wrote is lost, so the command has failed.
  ZelRun r = zel_test_run("echo four > /dev/full; echo not run\necho rc $rc");
  // Echo's output to the full device fails, so the rest of the line is cancelled and $rc on the
  // next line is 0.
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-REDIRECT:Write error on /dev/full\n");
  EXPECT_EQ(r.out, "rc 0\n");
  // A defined command redirected the same way fails in the same manner.
  r = zel_test_run("define zz_w { echo inside }\nzz_w > /dev/full\necho rc $rc\nundefine zz_w");
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-REDIRECT:Write error on /dev/full\n");
  EXPECT_EQ(r.out, "rc 0\n");
  // A reader that stops early is no failure of the writer.
  r = zel_test_run("history | true; echo rc $rc");
  // When true exits without reading, the writer gets no message and rc stays 1.
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.out, "rc 1\n");
}

TEST(ZelRedirect, HereDocumentThatCannotBeKeptIsNeverRun)
{
  std::string dir = std::string(testing::TempDir()) + "zel_here";
  // The result of mkdir is ignored, so an existing directory is not an error.
  mkdir(dir.c_str(), 0755);
  std::string marker = dir + "/ran";
  // TMPDIR is saved and restored right after the run, before any expectation can end the test, so
  // later tests keep the real value.
  const char *old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent/dir", 1);
  // The body holds a shell line that would create the marker; with TMPDIR pointing nowhere the
  // body cannot be stored, so it is consumed without running and only "echo after" prints.
  ZelRun r = zel_test_run("cat << END\n$ touch " + marker + "\necho body\nEND\necho after");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(r.text, "# ERR:ZEL-FILE-HERE-DOCUMENT:open failed\n"
                    "# ERR:ZEL-FILE-REDIRECT:Here document open.\n");
  EXPECT_EQ(r.out, "after\n");
  // The marker must not exist, proving the shell line in the body never ran.
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}
