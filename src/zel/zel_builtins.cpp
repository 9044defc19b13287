// The interpreter's general commands echo and exit, and the table that registers the
// interpreter's own commands in listing order.
#include "zel/zel_state.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Writes one argument with its escapes; false when "\c" ended the output.
bool echo_word(const char *s)
{
  // A plain character is written as it stands, and so is a backslash that ends the argument.
  for (; *s; s++) {
    if (*s != '\\' || !s[1]) {
      putchar(*s);
      continue;
    }
    // The escape letter is consumed here, so the loop's own increment moves past it.
    char c = *++s;
    switch (c) {
    case 'b':
      putchar('\b');
      break;
    case 'f':
      putchar('\f');
      break;
    case 'n':
      putchar('\n');
      break;
    case 'r':
      putchar('\r');
      break;
    case 't':
      putchar('\t');
      break;
    case 'v':
      putchar('\v');
      break;
    case '\\':
      putchar('\\');
      break;
    case 'c':
      return false;
    // Up to three octal digits after the 0 are taken, and only digits 0..7 count: "\012" writes
    // code 10, a newline, and "\0" alone writes a NUL byte.
    case '0': {
      int code = 0;
      for (int k = 0; k < 3 && s[1] >= '0' && s[1] <= '7'; k++)
        code = code * 8 + (*++s - '0');
      putchar(code);
      break;
    }
    // An unknown escape such as "\q" is written back with its backslash.
    default:
      putchar('\\');
      putchar(c);
      break;
    }
  }
  return true;
}

} // namespace

int fun_cmd_echo(int argc, char **argv)
{
  // The statics are the handler's option and parameter variables; the interpreter writes the
  // parsed values into them before each run.
  static int called = 0, no_newline = 0;
  static char *text = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_n[] = {"no newline at the end", nullptr};
    static const char *const help_t[] = {"the words to write", nullptr};
    static const char *const help[] = {
        "write words to the standard output",
        "The words are written separated by single blanks. Escapes: \\b \\f \\n \\r \\t \\v,",
        "\\\\ a backslash, \\0nnn the character with that octal code, \\c ends the output.",
        nullptr};
    ZelParam *opts = zel_exe_param("-nno-newline", ZEL_BOOLEAN, help_n, nullptr, 1, &no_newline);
    ZelParam *pars = zel_exe_param("text-token(s)", ZEL_STRING, help_t, nullptr, 1, &text);
    return zel_exe_add("echo:zel", fun_cmd_echo, opts, pars, help);
  }
  // text is the first word and argv[1..] hold the others, so "echo a b" writes "a b". After "\c"
  // no further word and no newline are written.
  bool go_on = true;
  if (text) {
    go_on = echo_word(text);
    for (int i = 1; go_on && i < argc; i++) {
      putchar(' ');
      go_on = echo_word(argv[i]);
    }
  }
  if (go_on && !no_newline)
    putchar('\n');
  fflush(stdout);
  return 1;
}

int fun_cmd_exit(int, char **)
{
  // status is a one-element array because integer parameters are declared with a count; status_def
  // makes a bare "exit" end with status 0.
  static int called = 0, status[1], status_def = 0;
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"exit status", nullptr};
    static const char *const help[] = {"end the program", nullptr};
    ZelParam *pars = zel_exe_param("status", ZEL_INTEGER, help_s, nullptr, 1, status, nullptr,
                                   nullptr, &status_def);
    return zel_exe_add("exit:zel", fun_cmd_exit, nullptr, pars, help);
  }
  // The program's exit hook runs first; if it returns, the streams are flushed and the process
  // still ends.
  if (zel_.user_exit)
    zel_.user_exit(status[0]);
  fflush(stdout);
  fflush(stderr);
  exit(status[0]);
}

// Registration order of the interpreter's commands after manload (set comes before it).
const ZelBuiltin zel_builtins[] = {
    {"alias", fun_cmd_alias},
    {"unalias", fun_cmd_unalias},
    {"args", fun_cmd_args},
    {"cat", fun_cmd_cat},
    {"cd", fun_cmd_cd},
    {"dates", fun_cmd_dates},
    {"echo", fun_cmd_echo},
    {"exit", fun_cmd_exit},
    {"input", fun_cmd_input},
    {"zel", fun_cmd_zel},
    {"local", fun_cmd_local},
    {"memcheck", fun_cmd_memcheck},
    {"sleep", fun_cmd_sleep},
    {"times", fun_cmd_times},
    {"close", fun_cmd_close},
    {"define", fun_cmd_define},
    {"undefine", fun_cmd_undefine},
    {"return", fun_cmd_return},
    {"history", fun_cmd_history},
    {"break", fun_cmd_break},
    {"man", fun_cmd_man},
    {"unset", fun_cmd_unset},
    {"shift", fun_cmd_shift},
    {nullptr, nullptr},
};
