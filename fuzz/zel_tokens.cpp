// Fuzz target: arbitrary bytes as command lines run through the read-execute loop with a few
// commands: logical lines, history, tokens, aliases, variables, quote removal and dispatch.
// Inputs that could reach a shell, a file or the end of the process are skipped here, by the
// driver: back quotes, redirections and pipes, "$" or "%" where a command word may start, and
// function definitions (a function calling itself never ends). Control structures are bounded
// by the event hook.
#include "zel/zel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int opt_a, opt_n[2], opt_e, par_i[1];
double par_d[1];
char opt_c[8], *opt_s, *par_s, *par_f;
int n_min = -5, n_max = 100, n_def[2] = {1, 2}, e_def = 1;
double d_max = 1e6;
const char *const words[] = {"alpha", "beta", "betamax", nullptr};

int fun_fzopt(int argc, char **argv)
{
  int sum = 0;
  for (int i = 0; i < argc; i++)
    sum += int(strlen(argv[i]));
  return sum + opt_a + opt_n[0] + opt_e + par_i[0] + (opt_s ? 1 : 0) + (par_s ? 1 : 0) +
         (par_f ? 1 : 0) + int(strlen(opt_c)) + (par_d[0] > 0);
}

int fun_fzargs(int argc, char **)
{
  return argc;
}

// Control structures stop after a number of steps.
int steps_left = 0;
int bounded_steps(void)
{
  return --steps_left < 0;
}

int no_input(char *, int, int, int)
{
  return 0;
}
void no_output(int, const char *) {}

void open_once()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  freopen("/dev/null", "w", stdout);
  zel_open(0, nullptr, "");
  zel_user_input(no_input);
  zel_user_output(no_output);
  zel_user_event(bounded_steps);
  // Commands that reach files or end the process stay out of the fuzzed table, and so do
  // aliases, which could make any word a command word.
  for (const char *name : {"exit", "manload", "history", "alias", "cd", "input", "sleep", "cat"})
    zel_exe_delete(zel_exe_find(name));
  static const char *const h[] = {"fuzzed", nullptr};
  ZelParam *opts = zel_exe_link_param(
      zel_exe_param("-a", ZEL_BOOLEAN, h, nullptr, 1, &opt_a),
      zel_exe_param("-nnumber", ZEL_INTEGER, h, "fz_default", 2, opt_n, &n_min, &n_max, n_def),
      zel_exe_param("-e", ZEL_ENUM, h, nullptr, 1, &opt_e, words, &e_def),
      zel_exe_param("-c", ZEL_CHARACTER, h, nullptr, 8, opt_c),
      zel_exe_param("-s", ZEL_STRING, h, nullptr, 1, &opt_s), nullptr);
  ZelParam *pars = zel_exe_link_param(
      zel_exe_param("count", ZEL_INTEGER, h, nullptr, -1, par_i, nullptr, nullptr, nullptr),
      zel_exe_param("scale", ZEL_DOUBLE, h, nullptr, 1, par_d, nullptr, &d_max, nullptr),
      zel_exe_param("name", ZEL_STRING, h, nullptr, 1, &par_s),
      zel_exe_param("path", ZEL_FILE, h, nullptr, 1, &par_f), nullptr);
  zel_exe_add("fzopt:fuzz", fun_fzopt, opts, pars, h);
  zel_exe_add("fzargs:fuzz", fun_fzargs, nullptr, nullptr, h);
}

// True when the text could start a shell, include a file or open a log. A command word starts
// a physical line or follows ";"; quotes, backslashes, blanks and parentheses before it are
// looked through. The internal variable line is left alone too: it sizes buffers.
bool unsafe(const std::string &text)
{
  for (const char *word : {"`", "<", ">", "|", "line", "define"})
    if (text.find(word) != std::string::npos)
      return true;
  // Inside a structure any word may start a command, and a history reference can bring any
  // word to the front: then no shell escapes at all.
  bool escapes = text.find_first_of("$%") != std::string::npos;
  for (const char *word : {"case", "for", "if", "loop", "while", "!"})
    if (escapes && text.find(word) != std::string::npos)
      return true;
  bool command_position = true;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ';') {
      command_position = true;
    } else if (command_position) {
      if (strchr("$%<>", c) && c != '\0')
        return true;
      if (!strchr(" \t\"'\\()", c))
        command_position = false;
    }
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  if (size > 65536 || unsafe(text))
    return 0;
  open_once();
  steps_left = 5000;
  zel_user_enable();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    zel_file_input(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  int argc;
  char **argv;
  while (zel_user_cmd(&argc, &argv)) {
  }
  // Every input starts from a fresh interpreter: no history, variables or locals carried over.
  zel_close();
  zel_open(0, nullptr, "");
  return 0;
}
