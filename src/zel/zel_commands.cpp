// The interpreter's general commands args, cat, cd, dates, input, zel, memcheck, sleep and
// times.
#include "zel/zel_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/times.h>
#include <unistd.h>

namespace {

// These tables are indexed with tm_wday % 7 and tm_mon % 12, so an index never leaves them.
const char *const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The names given to a command whose first parameter took the first of them.
std::vector<const char *> names_of(const char *first, int argc, char **argv)
{
  // A null first means no argument was given, and the rest of argv is then ignored. Example: "args
  // a b c" gives first "a" and argv {"args", "b", "c"}, so the list is a, b, c.
  std::vector<const char *> names;
  if (first) {
    names.push_back(first);
    for (int i = 1; i < argc; i++)
      names.push_back(argv[i]);
  }
  return names;
}

// Stores values in the named variables, as many as there are names.
void store_all(const std::vector<const char *> &names, const std::vector<std::string> &values)
{
  // Stops at the shorter list: names beyond the values are left untouched, and values beyond the
  // names are dropped.
  for (size_t i = 0; i < names.size() && i < values.size(); i++)
    zel_variable_set(names[i], values[i].c_str());
}

bool input_redirected(void)
{
  // Input counts as redirected when the current redirection or any redirect frame on the input
  // stack replaced standard input.
  if (zel_.redir.in)
    return true;
  for (ZelFrame *f = zel_.stack; f; f = f->next)
    if (f->kind == ZEL_FRAME_REDIRECT && f->redirection.in)
      return true;
  return false;
}

void copy_stream(FILE *from)
{
  char buffer[8192];
  size_t n;
  // Copies in 8 KB blocks until fread gives nothing, which happens at end of file and on a read
  // error alike.
  while ((n = fread(buffer, 1, sizeof buffer, from)) > 0)
    fwrite(buffer, 1, n, stdout);
  fflush(stdout);
}

int set_cwd(void)
{
  // getcwd fails for a path longer than 4095 characters; that failure is reported and leaves cwd
  // unchanged.
  std::string path(4096, '\0');
  if (!getcwd(path.data(), path.size()))
    return zel_out(0, 1, "ZEL-CMD-CD:getwd %s", strerror(errno));
  // Trims the string at the NUL that getcwd wrote, dropping the zero padding.
  path.resize(strlen(path.c_str()));
  zel_variable_set("cwd", path.c_str());
  return 1;
}

std::string two_digits_clock(long seconds)
{
  char text[64];
  // Hours are not wrapped at 24: 3725 seconds give 01:02:05, and 90000 give 25:00:00.
  snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Reads one line of the standard input (at most the line size); false at the end of input.
bool read_input_line(std::string &line)
{
  line.clear();
  int c;
  bool any = false;
  while ((c = getc(stdin)) != EOF) {
    any = true;
    if (c == '\n')
      return true;
    // Characters beyond line_size are dropped but still read, so the rest of an overlong line
    // never becomes the next line.
    if (line.size() < size_t(zel_.line_size))
      line += char(c);
  }
  // A last line without a newline still counts; the result is false only when not one character
  // was read.
  return any;
}

} // namespace

int fun_cmd_args(int argc, char **argv)
{
  static int called = 0, separate = 0;
  static char *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"each argument on a line of its own", nullptr};
    static const char *const help_a[] = {"the arguments to show", nullptr};
    static const char *const help[] = {
        "show the arguments as the command gets them",
        "Each argument is written in brackets, after every substitution.", nullptr};
    ZelParam *opts = zel_exe_param("-sseparate", ZEL_BOOLEAN, help_s, nullptr, 1, &separate);
    ZelParam *pars = zel_exe_param("arguments", ZEL_STRING, help_a, nullptr, 1, &first);
    return zel_exe_add("args:zel", fun_cmd_args, opts, pars, help);
  }
  // The brackets show where each argument begins and ends, so blanks kept inside a quoted argument
  // stay visible.
  for (const char *a : names_of(first, argc, argv))
    printf(separate ? "[%s]\n" : "[%s]", a);
  if (!separate)
    printf("\n");
  fflush(stdout);
  return 1;
}

int fun_cmd_cat(int argc, char **argv)
{
  static int called = 0;
  static char *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_f[] = {"files to copy", nullptr};
    static const char *const help[] = {
        "copy files to the standard output",
        "Without files the standard input is copied when it is redirected.", nullptr};
    ZelParam *pars = zel_exe_param("file(s)", ZEL_STRING, help_f, nullptr, 1, &first);
    return zel_exe_add("cat:zel", fun_cmd_cat, nullptr, pars, help);
  }
  std::vector<const char *> files = names_of(first, argc, argv);
  // Without files, standard input is copied only when it is redirected; otherwise the command
  // fails with a message.
  if (files.empty()) {
    if (!input_redirected())
      return zel_out(0, 1, "ZEL-CMD-CAT:Can't cat stdin");
    copy_stream(stdin);
    return 1;
  }
  int ok = 1;
  // A file that cannot be opened is reported and makes the result 0, but the other files are still
  // copied.
  for (const char *name : files) {
    FILE *f = fopen(name, "r");
    if (!f) {
      ok = zel_out(0, 1, "ZEL-CMD-CAT:Coulnd't open file %s", name);
      continue;
    }
    copy_stream(f);
    fclose(f);
  }
  return ok;
}

int fun_cmd_cd(int, char **)
{
  static int called = 0;
  static char *path = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_p[] = {"the new directory (default $HOME)", nullptr};
    static const char *const help[] = {"change the current directory",
                                       "The variable cwd holds the current directory.", nullptr};
    ZelParam *pars = zel_exe_param("path", ZEL_FILE, help_p, nullptr, 1, &path);
    int r = zel_exe_add("cd:zel", fun_cmd_cd, nullptr, pars, help);
    // Registration also sets the variable cwd, so it holds the starting directory before any cd
    // runs.
    set_cwd();
    return r;
  }
  // Without a path the target is $HOME; when HOME is unset, a warning is given and the result is
  // 0.
  const char *target = path ? path : getenv("HOME");
  if (!target)
    return zel_out(0, 2, "ZEL-CMD-CD:%s", "UNKNOWN SYSTEM error.");
  // errno is cleared so that a failure which sets no errno gets the generic text instead of a
  // stale one.
  errno = 0;
  if (chdir(target) != 0)
    return zel_out(0, 2, "ZEL-CMD-CD:%s", errno ? strerror(errno) : "UNKNOWN SYSTEM error.");
  return set_cwd();
}

int fun_cmd_dates(int argc, char **argv)
{
  static int called = 0, gmt = 0;
  static char *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_u[] = {"universal time instead of local time", nullptr};
    static const char *const help_v[] = {
        "variables for: the text, seconds since 1970, seconds, minutes, hours, day,",
        "month, year, weekday name, month name", nullptr};
    static const char *const help[] = {"show or store the date and time", nullptr};
    ZelParam *opts = zel_exe_param("-uGMT", ZEL_BOOLEAN, help_u, nullptr, 1, &gmt);
    ZelParam *pars = zel_exe_param("variables(s)", ZEL_STRING, help_v, nullptr, 1, &first);
    return zel_exe_add("dates:zel", fun_cmd_dates, opts, pars, help);
  }
  time_t now = time(nullptr);
  struct tm t;
  // The _r forms fill the local t rather than a shared static buffer.
  if (gmt)
    gmtime_r(&now, &t);
  else
    localtime_r(&now, &t);
  char text[128];
  snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", weekdays[t.tm_wday % 7],
           months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  std::vector<const char *> names = names_of(first, argc, argv);
  // Without names the text is printed; with names it is stored and nothing is printed.
  if (names.empty()) {
    printf("%s\n", text);
    fflush(stdout);
    return 1;
  }
  // The values follow the help text's order: the month as 1..12, the year in full, and the names
  // from the same tables as the text.
  store_all(names,
            {text, std::to_string(long(now)), std::to_string(t.tm_sec), std::to_string(t.tm_min),
             std::to_string(t.tm_hour), std::to_string(t.tm_mday), std::to_string(t.tm_mon + 1),
             std::to_string(t.tm_year + 1900), weekdays[t.tm_wday % 7], months[t.tm_mon % 12]});
  return 1;
}

int fun_cmd_input(int argc, char **argv)
{
  static int called = 0, must = 0;
  static char *prompt = nullptr, *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_m[] = {"read lines until every variable has a value", nullptr};
    static const char *const help_p[] = {"the prompt (default \"> \")", nullptr};
    static const char *const help_n[] = {"variables to set, in order", nullptr};
    static const char *const help[] = {"read words from the standard input into variables",
                                       "rc is the number of variables set.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-mmust", ZEL_BOOLEAN, help_m, nullptr, 1, &must),
        zel_exe_param("-pprompt", ZEL_STRING, help_p, nullptr, 1, &prompt), nullptr);
    // Count -1 makes the first name compulsory.
    ZelParam *pars = zel_exe_param("name(s)", ZEL_STRING, help_n, nullptr, -1, &first);
    return zel_exe_add("input:zel", fun_cmd_input, opts, pars, help);
  }
  std::vector<const char *> names = names_of(first, argc, argv);
  // The prompt is written once, before the first line, even when -m reads more lines.
  fputs(prompt ? prompt : "> ", stdout);
  fflush(stdout);
  size_t set = 0;
  std::string line;
  do {
    // At end of input the variables set so far stay set, and their count is returned.
    if (!read_input_line(line)) {
      zel_out(0, 1, "input:EOF reached\n:");
      break;
    }
    ZelToken *tokens = zel_token_parse(line.c_str());
    // Words after the last name are ignored; with -m each new line fills the names still left.
    for (ZelToken *t = tokens; t && set < names.size(); t = t->next) {
      // Quotes are removed before the emptiness test, so a quoted empty word "" sets no variable
      // and does not use up a name.
      zel_unquote(t->text);
      if (t->text[0])
        zel_variable_set(names[set++], t->text);
    }
    zel_token_delete(tokens, 1);
  } while (must && set < names.size());
  // The count becomes rc, so a run that sets no variable reads as failure.
  return int(set);
}

int fun_cmd_zel(int, char **)
{
  static int called = 0, full = 0;
  if (!called) {
    called = 1;
    static const char *const help_f[] = {"also every alias, function, event and variable", nullptr};
    static const char *const help[] = {"status of the interpreter", nullptr};
    ZelParam *opts = zel_exe_param("-ffull", ZEL_BOOLEAN, help_f, nullptr, 1, &full);
    return zel_exe_add("zel:zel", fun_cmd_zel, opts, nullptr, help);
  }
  std::string flags[2];
  // There are six levels, 0 echo through 5 debug, each with one flag for the terminal and one for
  // the log file.
  for (int i = 0; i < 6; i++) {
    flags[0] += " " + std::to_string(zel_.show_on[i]);
    flags[1] += " " + std::to_string(zel_.log_on[i]);
  }
  // The report is shown even where informative messages are switched off.
  int saved = zel_.show_on[3];
  // The level-3 terminal flag is forced on for the report and restored afterwards; the log flags
  // are left as they are.
  zel_.show_on[3] = 1;
  int manuals = 0;
  for (ZelCommand *c = zel_.commands; c; c = c->next)
    manuals += c->handler == nullptr;
  zel_out(1, 3, "ZEL-MISC-STATUS:Status of the module ZEL");
  zel_out(1, 3, "Terminal filters    %s", flags[0].c_str());
  zel_out(1, 3, "Logfile filters     %s", flags[1].c_str());
  zel_out(1, 3, "Logging              %s%s", zel_.log_file ? "on" : "off",
          zel_.log_file ? (" ===> " + zel_.log_name).c_str() : "");
  zel_out(1, 3, "Input buffer size    %d", zel_.line_size);
  zel_out(1, 3, "History number       %d", zel_.history_number);
  zel_out(1, 3, "History stack size   %d", zel_.history_size);
  zel_out(1, 3, "Argument buffer size %d", zel_.stack_size);
  zel_out(1, 3, "The lists::");
  zel_out(1, 3, "ALIAS                %d", int(zel_.aliases.size()));
  zel_out(1, 3, "FUNCTION             %d", int(zel_.functions.size()));
  zel_out(1, 3, "HISTORY              %d", int(zel_.history.size()));
  zel_out(1, 3, "MANUALS              %d", manuals);
  zel_out(1, 3, "VARIABLE             %d", int(zel_.variables.size()));
  // One 0/1 for each saved descriptor of standard input, output and error, then the pipe flag.
  zel_out(1, 3, "FILES:               %d %d %d %d", zel_.redir.saved_fd[0] >= 0,
          zel_.redir.saved_fd[1] >= 0, zel_.redir.saved_fd[2] >= 0, zel_.redir.pipe);
  zel_.show_on[3] = saved;
  // The full lists are written with printf directly, so the message filters and brief mode do not
  // apply to them.
  if (full) {
    printf("ALIAS::\n");
    zel_list_print(ZEL_LIST_ALIAS, nullptr);
    printf("FUNCTION::\n");
    zel_list_print(ZEL_LIST_FUNCTION, nullptr);
    printf("HISTORY::\n");
    zel_list_print(ZEL_LIST_HISTORY, nullptr);
    printf("VARIABLE::\n");
    zel_list_print(ZEL_LIST_VARIABLE, nullptr);
    fflush(stdout);
  }
  return 1;
}

int fun_cmd_memcheck(int, char **)
{
  static int called = 0, log = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_l[] = {"also write the address to the log", nullptr};
    static const char *const help_n[] = {"variable for the address", nullptr};
    static const char *const help[] = {"where the allocator puts a 64 KB block", nullptr};
    ZelParam *opts = zel_exe_param("-llog", ZEL_BOOLEAN, help_l, nullptr, 1, &log);
    ZelParam *pars = zel_exe_param("name", ZEL_STRING, help_n, nullptr, 1, &name);
    return zel_exe_add("memcheck:zel", fun_cmd_memcheck, opts, pars, help);
  }
  // The block is freed at once; the number reports where the allocator placed it, so repeated
  // calls show whether that place moves.
  void *block = malloc(65536);
  if (!block)
    return zel_out(0, 1, "ZEL-CMD-MEMCHECK:No mem.");
  // The block is written to so that the allocation is not optimised away.
  memset(block, 0, 65536);
  // The address is only printed or stored as a decimal number; the pointer itself is not used
  // after the free.
  long address = long(reinterpret_cast<intptr_t>(block));
  free(block);
  if (name)
    zel_variable_set(name, std::to_string(address).c_str());
  else
    printf("next free: %ld\n", address);
  // Level 4 is logging; the line also reaches the terminal when that level's terminal filter is
  // on.
  if (log)
    zel_out(1, 4, "memcheck: next free %ld", address);
  fflush(stdout);
  return 1;
}

int fun_cmd_sleep(int, char **)
{
  // The interpreter checks the bounds 0..9999999; without an argument the wait is 1 second.
  static int called = 0, seconds[1], seconds_min = 0, seconds_max = 9999999, seconds_def = 1;
  if (!called) {
    called = 1;
    static const char *const help_t[] = {"seconds", nullptr};
    static const char *const help[] = {"wait", nullptr};
    ZelParam *pars = zel_exe_param("time", ZEL_INTEGER, help_t, nullptr, 1, seconds, &seconds_min,
                                   &seconds_max, &seconds_def);
    return zel_exe_add("sleep:zel", fun_cmd_sleep, nullptr, pars, help);
  }
  // Flushed first so that output of earlier commands appears before the pause.
  fflush(stdout);
  sleep(unsigned(seconds[0]));
  return 1;
}

int fun_cmd_times(int argc, char **argv)
{
  static int called = 0, brief = 0;
  static char *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"only the time since the start", nullptr};
    static const char *const help_v[] = {
        "variables for: the text, elapsed seconds, user, system, children's user and",
        "children's system seconds", nullptr};
    static const char *const help[] = {"processor and elapsed times", nullptr};
    ZelParam *opts = zel_exe_param("-sshort", ZEL_BOOLEAN, help_s, nullptr, 1, &brief);
    ZelParam *pars = zel_exe_param("variables(s)", ZEL_STRING, help_v, nullptr, 1, &first);
    return zel_exe_add("times:zel", fun_cmd_times, opts, pars, help);
  }
  // Whole seconds since start_time, which is set at the end of zel_open.
  long elapsed = long(time(nullptr) - zel_.start_time);
  if (brief) {
    printf("%s\n", two_digits_clock(elapsed).c_str());
    fflush(stdout);
    return 1;
  }
  struct tms t;
  times(&t);
  // tms values are clock ticks; dividing by the ticks per second gives seconds, e.g. 250 ticks at
  // 100 per second are 2.50.
  double tick = double(sysconf(_SC_CLK_TCK));
  double user = double(t.tms_utime) / tick, system = double(t.tms_stime) / tick;
  double child_user = double(t.tms_cutime) / tick, child_system = double(t.tms_cstime) / tick;
  char text[160];
  // Text such as "0.12u 0.03s 0.00cu 0.00cs 00:01:05": user, system, children's user and
  // children's system seconds, then the elapsed clock.
  snprintf(text, sizeof text, "%.2fu %.2fs %.2fcu %.2fcs %s", user, system, child_user,
           child_system, two_digits_clock(elapsed).c_str());
  std::vector<const char *> names = names_of(first, argc, argv);
  if (names.empty()) {
    printf("%s\n", text);
    fflush(stdout);
    return 1;
  }
  auto number = [](double x) {
    char s[64];
    snprintf(s, sizeof s, "%.2f", x);
    return std::string(s);
  };
  // Stored in the help order: the text, elapsed whole seconds, then the four processor times with
  // two decimals.
  store_all(names, {text, std::to_string(elapsed), number(user), number(system), number(child_user),
                    number(child_system)});
  return 1;
}
