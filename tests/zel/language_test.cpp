// Control structures, functions and unwinding through the real loop: lines queued as a panel
// would queue them, the event hook, the interrupt handler and the list module.
#include "zel_test_util.h"

#include "zel/zel_state.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

int interrupt_command(int argc, char **)
{
  static int called = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"raise an interrupt", nullptr};
    return zel_exe_add("raiseint", interrupt_command, nullptr, nullptr, help);
  }
  (void)argc;
  raise(SIGINT);
  return 1;
}

volatile std::sig_atomic_t *flag_to_raise = nullptr;

// "raiseflag" does what the program's interrupt handler does: it sets the flag.
int raise_flag_command(int argc, char **)
{
  static int called = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {"set the interrupt flag", nullptr};
    return zel_exe_add("raiseflag", raise_flag_command, nullptr, nullptr, help);
  }
  (void)argc;
  *flag_to_raise = 1;
  return 1;
}

int events_left = 0;
int event_calls = 0;

int counting_event_hook(void)
{
  event_calls++;
  return --events_left < 0;
}

} // namespace

TEST(ZelLanguage, StructuresRunTheirCommandsInOrder)
{
  const struct {
    const char *lines, *out;
  } cases[] = {
      {"for i 1 3 do\necho $i\nendfor", "1\n2\n3\n"},
      {"for i 5 1 do echo $i; endfor", "5\n"}, // the end is tested after the first pass
      {"for i 1 2 step 0.5 do echo $i; endfor", "1\n1.5\n2\n"},
      {"for i 3 1 step (-1) do echo $i; endfor", "3\n2\n1\n"},
      {"for i 1 5 do\necho $i\ni = i + 1\nendfor", "1\n3\n5\n"}, // the body moves the variable
      {"loop w ( a b c ) do echo $w; endloop", "a\nb\nc\n"},
      {"loop w () do echo $w; endloop; echo after", "after\n"},
      {"set v 2\ncase v in (1 2) do echo one; endin in () do echo any; endin endcase", "one\n"},
      {"set v 7\ncase v in (1 2) do echo one; endin in () do echo any; endin endcase", "any\n"},
      {"unset v\ncase v in () do echo any; endin endcase; echo none", "none\n"},
      {"if (2 > 1) then echo yes else echo no endif", "yes\n"},
      {"if (2 < 1) then echo yes else echo no endif", "no\n"},
      {"if (0) then echo yes endif; echo after", "after\n"},
      {"n = 0\nwhile (n < 2) do\nn = n + 1\necho $n\nendwhile", "n                    : 0\n1\n2\n"},
      {"for i 1 2 do\nfor j 1 2 do\necho $i$j\nendfor\nendfor", "11\n12\n21\n22\n"},
      {"for i 1 2 do echo $i; endfor; echo after", "1\n2\nafter\n"},
      {"if (1) then\nif (0) then\necho a\nelse\necho b\nendif\nendif", "b\n"},
      // An assignment in a structure inside a function body belongs to the structure.
      {"define zz_fb {\nx = 0\nfor i 1 3 do\nx = x + 1\nendfor\necho x $x\n}\nzz_fb", "x 3\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    ZelRun r = zel_test_run(c.lines);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.text, "");
  }
}

TEST(ZelLanguage, BrokenStructuresAreDroppedWithTheirLine)
{
  const char *const broken[] = {
      "for i 1 do echo x; endfor",          // no "do" where it belongs
      "for a-b 1 2 do echo x; endfor",      // not a variable name
      "if 1 then echo x endif",             // no parentheses
      "while (1) echo x endwhile",          // no "do"
      "loop w a b do echo x endloop",       // no word list
      "case v (1) do echo x endin endcase", // no "in"
  };
  for (const char *lines : broken) {
    SCOPED_TRACE(lines);
    ZelRun r = zel_test_run(std::string(lines) + "\necho next line");
    EXPECT_EQ(r.out, "next line\n");
    EXPECT_EQ(r.text, "# ERR:ZEL-LANGUAGE-CREATE-COMMAND:Control creation failed\n");
  }
  // The input ends before "endfor": nothing of the structure runs.
  ZelRun r = zel_test_run("for i 1 2 do echo x\necho y");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.text, "# MSG::EOF in user input routine!\n"
                    "# ERR:ZEL-LANGUAGE-CREATE-COMMAND:Control creation failed\n");
}

TEST(ZelLanguage, BrokenHeaderTakesItsBodyWithIt)
{
  std::string long_condition = "set line 65536\nif (";
  for (int i = 0; i < 6000; i++)
    long_condition += "1 + ";
  long_condition += "1) then\necho body\nendif\nset line 4096";
  const std::string broken[] = {
      "for i 1 ) do\necho body\nendfor",
      "loop v a b do\necho body\nendloop",
      "for i 1 ) do\nfor j 1 2 do\necho body\nendfor\nif (1) then echo body endif\nendfor",
      "while (1) echo x\nwhile (1) do echo body; endwhile\necho body\nendwhile",
      long_condition,
  };
  for (const std::string &lines : broken) {
    SCOPED_TRACE(lines.substr(0, 60));
    ZelRun r = zel_test_run(lines + "\necho next");
    EXPECT_EQ(r.out, "next\n");
    EXPECT_NE(r.text.find("# ERR:ZEL-LANGUAGE-CREATE-COMMAND:Control creation failed\n"),
              std::string::npos);
    EXPECT_TRUE(r.returned.empty()); // no end word is left over as a command
  }
}

TEST(ZelLanguage, ExpressionsAreEvaluatedAgainAtEveryPass)
{
  // A remainder by zero fails its command only; an assignment stored compiled still reads the
  // variables as they are at each pass.
  ZelRun r = zel_test_run("d = 0\nfor i 1 3 do\nq = 6 % d\necho $i\nd = i\nendfor\necho $q");
  EXPECT_EQ(r.out, "d                    : 0\n1\n2\n3\n0\n");
  EXPECT_EQ(r.text, "# ERR:ZEL-MATH-EVALUATE:Division by zero\n");
  // At top level the failing assignment cancels the rest of its line.
  r = zel_test_run("x = 1 % 0; echo not run\necho next");
  EXPECT_EQ(r.out, "next\n");
  EXPECT_EQ(r.text, "# ERR:ZEL-MATH-EVALUATE:Division by zero\n");
}

TEST(ZelLanguage, FunctionsTakeWordsAndReturnCodes)
{
  ZelRun r = zel_test_run("define f {\necho $0 $# [$*] $2 [$3]\nreturn 3\necho not run\n}\n"
                          "f a b; echo rc $rc");
  EXPECT_EQ(r.out, "f 2 [a b] b []\nrc 3\n");
  r = zel_test_run("define g { echo one-line }\ng\ndefine g");
  EXPECT_EQ(r.out, "one-line\ndefine g { echo one-line }\n\n");
  // Redefining a running function is refused; undefine removes it.
  r = zel_test_run("define hq9 {\ndefine hq9 { echo new }\n}\nhq9\nundefine hq9\nhq9");
  EXPECT_EQ(r.text, "# ERR:ZEL-FUNCTION-CREATE:Function in use\n");
  EXPECT_EQ(r.returned, std::vector<std::string>{"hq9"});
  // Assignment lines of a body read their arguments at each call; a new body replaces the
  // old one, also where it was kept compiled.
  r = zel_test_run("define m {\nq = $1 % $2\necho q $q\n}\nm 7 4\nm 1 0\n"
                   "define m {\nq = $1 * $2\necho q $q\n}\nm 7 4");
  EXPECT_EQ(r.out, "q 3\nq 3\nq 28\n");
  EXPECT_EQ(r.text, "# ERR:ZEL-MATH-EVALUATE:Division by zero\n");
  r = zel_test_run("set debug 1\nm 2 3\nset debug 0");
  EXPECT_NE(r.text.find("# DBG:ZEL-FILE-READ:q = $1 * $2\n"), std::string::npos);
  r = zel_test_run("return; echo goes on");
  EXPECT_EQ(r.text, "# WAR:ZEL-FUNCTION-RETURN:Not executing a function\n");
  EXPECT_EQ(r.out, "goes on\n");
  r = zel_test_run("define k {\necho x\n");
  EXPECT_EQ(r.text, "# MSG::EOF in user input routine!\n"
                    "# ERR:ZEL-FUNCTION-CREATE:End of input before '}'\n");
}

TEST(ZelLanguage, LocalsComeBackWhenTheCallEnds)
{
  ZelRun r = zel_test_run("set a outer\ndefine f {\nlocal a b\nset a inner\nset b new\n"
                          "echo $a $b\n}\nf\necho $a");
  EXPECT_EQ(r.out, "inner new\nouter\n");
  EXPECT_EQ(zel_variable_get("b"), nullptr); // b did not exist before the call
}

TEST(ZelLanguage, BreakAllUnwindsEverything)
{
  ZelRun r = zel_test_run("define f {\necho in f\nbreak -a; echo no\necho no\n}\n"
                          "for i 1 3 do\nf\necho no\nendfor; echo no\necho next");
  EXPECT_EQ(r.out, "in f\nnext\n");
  r = zel_test_run("break; echo goes on");
  EXPECT_EQ(r.text, "# WAR:ZEL-LANGUAGE-BREAK:Break is NA\n");
  EXPECT_EQ(r.out, "goes on\n");
  r = zel_test_run("close");
  EXPECT_EQ(r.text, "# WAR:ZEL-FILE-CLOSE:Not including files\n");
}

TEST(ZelLanguage, EventHookStopsStructures)
{
  // A step of 0 never ends by itself: the event hook, called at every step (a command or the
  // turn to the next pass), stops it.
  events_left = 5;
  event_calls = 0;
  zel_user_event(counting_event_hook);
  ZelRun r = zel_test_run("for i 1 2 step 0 do echo $i; endfor\necho after");
  EXPECT_EQ(r.out, "1\n1\n1\nafter\n");
  EXPECT_EQ(event_calls, 6);
  // Disabled until enabled again: a structure ends at once.
  r = zel_test_run("for i 1 2 do echo $i; endfor\necho after");
  EXPECT_EQ(r.out, "after\n");
  zel_user_event(nullptr);
  zel_user_enable();
  r = zel_test_run("for i 1 2 do echo $i; endfor");
  EXPECT_EQ(r.out, "1\n2\n");
}

TEST(ZelLanguage, InterruptUnwindsToTheLoop)
{
  zel_test_open();
  interrupt_command(0, nullptr);
  ZelRun r = zel_test_run("set break 1\nfor i 1 5 do\necho $i\nif (i == 2) then raiseint endif\n"
                          "endfor; echo no\necho next\nset break 0");
  EXPECT_EQ(r.out, "1\n2\n\nnext\n");
  EXPECT_EQ(r.text, "# MSG:ZEL-ACTION-C-BREAK:Interrupt handler loaded\n"
                    "# MSG:ZEL-ACTION-CATCH:signal 2\n"
                    "# MSG:ZEL-ACTION-C-BREAK:Interrupt handler removed\n");
  // Removed again: the previous handler (here the default is replaced by ignoring) is back.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, zel_action_catch);
}

TEST(ZelLanguage, RunawayRecursionStopsAtTheDepthLimit)
{
  ZelRun r = zel_test_run("define zz_f { zz_f }\nzz_f; echo not run\necho next\nundefine zz_f");
  EXPECT_EQ(r.text, "# ERR:ZEL-FUNCTION-CALL:Too deep (1000 calls running), zz_f not called\n");
  EXPECT_EQ(r.out, "next\n");
  EXPECT_EQ(zel_.stack, nullptr);
  EXPECT_EQ(zel_.call_depth, 0);
}

TEST(ZelLanguage, ProgramInterruptFlagEndsARunawayScript)
{
  // The program's own handler sets its flag (break off): loops, calls and compiled lines all
  // stop at the next safe point, and everything they had begun is undone.
  static volatile std::sig_atomic_t program_flag = 0;
  zel_user_interrupt(&program_flag);
  flag_to_raise = &program_flag;
  raise_flag_command(0, nullptr);
  const char *const runaway[] = {
      "x = 0\nwhile (1) do\nx = x + 1\nif (x == 500) then raiseflag endif\nendwhile",
      "x = 0\nwhile (1) do x = x + 1; set y $x; if (x == 500) then raiseflag endif; endwhile",
      "define zz_r {\nx = x + 1\nif (x == 500) then raiseflag endif\nzz_r\nzz_r\n}\n"
      "x = 0\nzz_r",
      "loop w ( a b c ) do\nlocal x\nraiseflag\necho not run\nendloop",
  };
  for (const char *lines : runaway) {
    SCOPED_TRACE(lines);
    ZelRun r = zel_test_run(std::string(lines) + "; echo not run\necho next");
    EXPECT_EQ(r.text.substr(r.text.find("# MSG:ZEL-ACTION")), "# MSG:ZEL-ACTION-CATCH:signal 2\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "\nnext\n");
    EXPECT_EQ(r.out.find("not run"), std::string::npos);
    EXPECT_EQ(zel_.stack, nullptr);
    EXPECT_EQ(program_flag, 0);
  }
  zel_test_run("undefine zz_r");
  zel_user_interrupt(nullptr);
}

TEST(ZelLanguage, StatusReportAndLists)
{
  ZelRun r = zel_test_run("set message 0\nalias zz echo\nzel\nset message 1");
  EXPECT_NE(r.text.find("# MSG:ZEL-MISC-STATUS:Status of the module ZEL\n"
                        "# MSG:Terminal filters     0 1 1 0 0 0\n"),
            std::string::npos);
  EXPECT_NE(r.text.find("# MSG:Input buffer size    4096\n"), std::string::npos);
  EXPECT_NE(r.text.find("# MSG:FILES:               0 0 0 0\n"), std::string::npos);
  r = zel_test_run("zel -f");
  EXPECT_NE(r.out.find("ALIAS::\nzz                   : echo\nFUNCTION::\n"), std::string::npos);
  EXPECT_NE(r.out.find("VARIABLE::\n"), std::string::npos);
  zel_test_run("unalias zz");

  testing::internal::CaptureStdout();
  zel_test_run("alias a1 x y\nalias a22 z");
  EXPECT_EQ(zel_list_count(ZEL_LIST_ALIAS), 2);
  EXPECT_EQ(zel_list_mlen(ZEL_LIST_ALIAS), 3);
  EXPECT_EQ(zel_list_print(ZEL_LIST_ALIAS, "a1"), 1);
  EXPECT_EQ(zel_list_print(ZEL_LIST_ALIAS, "nope"), 0);
  zel_list_print_all(ZEL_LIST_ALIAS, 2);
  zel_list_delete_all(ZEL_LIST_ALIAS);
  EXPECT_EQ(zel_list_count(ZEL_LIST_ALIAS), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1                   : x y\na1   a22  \n\n");
}

TEST(ZelLanguage, StoredCommandsActAsTypedOnes)
{
  // Inside a structure plain commands take a shorter way; each line must give there exactly
  // what it gives typed at top level.
  zel_test_run("set one word\nset two \"a  b\"\nset none \"\"\nset q '\"x\"'\nset bs 'a\\\\b'\n"
               "alias al args aliased\ndefine fn { args fn \\$# \\$* }");
  const char *const lines[] = {
      "args $one x$one$one \"$one\"",
      "args $two \"$two\" [$two]",
      "args [$none] \"$none\" $none",
      "args $q \"$q\"",
      "args $bs \"$bs\"",
      "args $undefined_here",
      "al $one",
      "fn $one $two",
      "args \"$one $one\" '$one'",
      "ar $one",
      "set one",
  };
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    ZelRun typed = zel_test_run(line);
    EXPECT_FALSE(typed.out.empty() && typed.text.empty());
    ZelRun stored = zel_test_run(std::string("for k 1 1 do\n") + line + "\nendfor");
    EXPECT_EQ(stored.out, typed.out);
    EXPECT_EQ(stored.text, typed.text);
    EXPECT_EQ(stored.rc, typed.rc);
  }
  zel_test_run("unalias al\nundefine fn\nunset one two none q bs");
}

TEST(ZelLanguage, StoredSetGivesWhatTypedSetGives)
{
  // A stored "set name value" is run where the structure steps it; what it stores, and what
  // a later command reads from it, must be what the typed line gives.
  zel_test_run("set one word\nset two \"a  b\"\nset q '\"x\"'\nn = 12\nf = 2.5\nset pl a b");
  const char *const lines[] = {
      "set t $one\nargs $t $rc",
      "set t x$one$one\nargs [$t]",
      "set t \"$one  $one\"\nargs [$t] \"$t\"",
      "set t $two\nargs [$t]",
      "set t \"$two\"\nargs [$t]",
      "set t \"a b\"\nset u $t\nargs [$u]",
      "set t $q\nargs [$t] \"$t\"",
      "set t $n\nset u \"[$f $n]\"\nargs $t $u",
      "set t $undefined_here\nargs [$t] $rc",
      "set t -x\nargs [$t] $rc",
      "set t $pl\nset pl $pl$pl\nargs $t $pl",
  };
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    zel_test_run("unset t u\nset pl a");
    ZelRun typed = zel_test_run(line);
    zel_test_run("unset t u\nset pl a");
    ZelRun stored = zel_test_run(std::string("for k 1 1 do\n") + line + "\nendfor");
    EXPECT_FALSE(typed.out.empty() && typed.text.empty());
    EXPECT_EQ(stored.out, typed.out);
    EXPECT_EQ(stored.text, typed.text);
    EXPECT_EQ(stored.rc, typed.rc);
  }
  zel_test_run("unset one two q n f pl t u");
}

TEST(ZelLanguage, LoopsFollowNamesThatChangeWhileTheyRun)
{
  // A variable removed and made again inside the body: the stored commands find the new one.
  ZelRun r = zel_test_run("for i 1 3 do\nset a $i\necho $a\nunset a\na = i * 10\necho $a\n"
                          "endfor\nunset a");
  EXPECT_EQ(r.out, "1\n10\n2\n20\n3\n30\n");
  EXPECT_EQ(r.text, "");
  // An alias made inside the body takes over the command word from the next pass on.
  r = zel_test_run("for i 1 3 do\nset a $i\necho $a\nif (i == 1) then\nalias set echo aliased\n"
                   "endif\nendfor\nunalias set\nunset a");
  EXPECT_EQ(r.out, "1\naliased a 2\n1\naliased a 3\n1\n");
  // A function given a new body between calls of a loop runs the new body at the next call,
  // and one removed is no longer called.
  r = zel_test_run("define g {\ns = $1 + 1\n}\nfor i 1 4 do\ng $i\necho $s\nif (i == 2) then\n"
                   "define g { s = \\$1 * 100 }\nendif\nif (i == 3) then\nundefine g\nendif\n"
                   "endfor\nunset s");
  EXPECT_EQ(r.out, "2\n3\n300\n300\n");
  EXPECT_EQ(r.returned, std::vector<std::string>{"g 4"});
}

TEST(ZelLanguage, CallWordsPassedAsNumbersReadAsTyped)
{
  // Numbers handed to a call read the same as text, as numbers, after shift and in $*; a word
  // that is a name reads as its variable.
  const char *const body = "define h {\necho [$1] [$2] [$*] $#\nt = $1 + $2\nshift\n"
                           "echo [$1]\nu = $1 * 2\n}\n";
  const char *const calls = "h $x $y\necho $t $u\nh $w $x\necho $t $u\nh $x\necho $t $u\n";
  zel_test_run(std::string(body) + "x = 5\ny = -2.5\nset w abc\nabc = 7");
  ZelRun typed = zel_test_run(calls);
  EXPECT_EQ(typed.out, "[5] [-2.5] [5 -2.5] 2\n[-2.5]\n2.5 -5\n[abc] [5] [abc 5] 2\n[5]\n"
                       "12 10\n[5] [] [5] 1\n[]\n5 0\n");
  ZelRun stored = zel_test_run(std::string("for k 1 1 do\n") + calls + "endfor");
  EXPECT_EQ(stored.out, typed.out);
  EXPECT_EQ(stored.text, typed.text);
  zel_test_run("undefine h\nunset x y w abc t u");
}
