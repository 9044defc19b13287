// The interpreter record, its opening and closing, buffer sizes, hooks, prompts and messages.
#include "zel/zel_state.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

// The single state record that every interpreter function reads and changes.
ZelState zel_;

namespace {

// Indexed by level, and level 0 has no tag. For the levels above 0, the first character is
// replaced by the comment character.
const char *const level_tags[6] = {"", "# ERR", "# WAR", "# MSG", "# LOG", "# DBG"};

__attribute__((format(printf, 1, 0))) std::string format_message(const char *format, va_list ap)
{
  char small[512];
  va_list copy;
  // The copy is used for the first try, so ap is still unused for the second vsnprintf.
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A formatting error gives an empty message.
  if (n < 0)
    return std::string();
  // Messages up to 511 characters need one pass; longer ones are formatted again into a buffer of
  // exactly n + 1.
  if (size_t(n) < sizeof small)
    return std::string(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  vsnprintf(big.data(), big.size(), format, ap);
  big.resize(size_t(n));
  return big;
}

// Brief mode drops the operation name: everything up to a first ':' that comes before any '%'.
size_t brief_skip(const char *format)
{
  const char *colon = strchr(format, ':');
  const char *pct = strchr(format, '%');
  // Example: "ZEL-CMD-CD:%s" skips 11 characters, while "%d:x" skips nothing because its '%' comes
  // first.
  if (colon && (!pct || colon < pct))
    return size_t(colon - format) + 1;
  return 0;
}

__attribute__((format(printf, 4, 0))) int out_v(int where, int ret, int level, const char *format,
                                                va_list ap)
{
  // Levels outside 0..5 print nothing and return -1 instead of ret.
  if (level < 0 || level > 5)
    return -1;
  bool to_terminal = (where & ZEL_TO_TERMINAL) && zel_.show_on[level];
  bool to_log = (where & ZEL_TO_LOG) && zel_.log_file && zel_.log_on[level];
  if (!to_terminal && !to_log)
    return ret; // nothing to format
  // Brief mode shortens every level except debug.
  int terse = zel_.brief && level != 5;
  std::string msg = format_message(format, ap);
  if (terse) {
    // The skip is computed on the format so that a ':' produced by an argument stays.
    size_t skip = brief_skip(format);
    // The prefix is dropped only when the formatted message really starts with it.
    if (skip && msg.compare(0, skip, format, skip) == 0)
      msg.erase(0, skip);
  }
  char tag[6];
  // tag holds at most five characters and the NUL.
  snprintf(tag, sizeof tag, "%s", level_tags[level]);
  if (level > 0)
    tag[0] = zel_comment_char();
  if (to_terminal) {
    // The hook gets one line without a newline; level 0 and brief messages get no tag.
    if (zel_.user_output) {
      zel_.msg_buf.clear();
      if (level > 0 && !terse) {
        zel_.msg_buf = tag;
        zel_.msg_buf += ':';
      }
      zel_.msg_buf += msg;
      zel_.user_output(level, zel_.msg_buf.c_str());
    } else {
      // Errors go to standard error and everything else to standard output; stdout is flushed
      // first so that the two appear in the order written.
      FILE *f = level == 1 ? stderr : stdout;
      if (f == stderr)
        fflush(stdout); // keep the order of what reaches a shared terminal
      // On this path, level 0 lines start with a bare ':', unlike those passed to the hook.
      if (!terse)
        fprintf(f, "%s:", level == 0 ? "" : tag);
      fputs(msg.c_str(), f);
      fputc('\n', f);
      if (f == stderr)
        fflush(stderr);
    }
  }
  if (to_log) {
    // The log gets the tag even in brief mode and is flushed after each message.
    if (level > 0)
      fprintf(zel_.log_file, "%s:", tag);
    fputs(msg.c_str(), zel_.log_file);
    fputc('\n', zel_.log_file);
    fflush(zel_.log_file);
  }
  return ret;
}

void fatal_open_error()
{
  zel_out(0, 1, "ZEL-OPEN:Internal buffer allocation error.");
  fflush(stdout);
  fflush(stderr);
  exit(1);
}

} // namespace

int zel_out(int ret, int level, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  // Sends to both terminal and log, each still filtered by its level flags.
  int r = out_v(ZEL_TO_BOTH, ret, level, format, ap);
  va_end(ap);
  return r;
}

int zel_out_to(int where, int ret, int level, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  // where selects the terminal, the log or both.
  int r = out_v(where, ret, level, format, ap);
  va_end(ap);
  return r;
}

int zel_open(int, char **, const char *rc_name)
{
  static int registered = 0;
  // A second open while the interpreter is open changes nothing.
  if (zel_.open)
    return 1;
  try {
    zel_.brief = 0;
    zel_.menu_show = zel_.menu_prompt = 0;
    zel_.special[1] = '#';
    zel_.argc = 0;
    zel_.msg_buf.reserve(1024);
    // 4096 characters plus one for the NUL; argv gets stack_size + 1 entries for its terminating
    // null.
    zel_.line_size = 4096;
    zel_.line.reserve(4097);
    zel_.work.reserve(4097);
    zel_.stack_size = 1024;
    zel_.argv.assign(1025, nullptr);
  } catch (const std::bad_alloc &) {
    fatal_open_error();
  }
  zel_.open = 1;
  zel_variable_init();
  static const char *const internal_names[2] = {"Set", "Unset"};
  zel_user_fmcl(internal_names, zel_.set_lengths, 2);
  if (!rc_name)
    zel_try_name("ZELRC");
  else if (*rc_name)
    zel_try_name(rc_name);
  // The command table is not cleared by zel_close, so manload registers the commands only on the
  // first open of the process.
  if (!registered) {
    registered = 1;
    fun_cmd_manload(0, nullptr);
  }
  // Taken after the start-up file was read, so times counts from the end of opening.
  zel_.start_time = time(nullptr);
  return 1;
}

void zel_close(void)
{
  if (!zel_.open)
    return;
  zel_file_restore();
  zel_out(1, 4, "ZEL-CLOSE:Closing down the ZEL.");
  // Breaks out of frames until the input stack is empty.
  while (zel_.stack)
    zel_action_break();
  if (zel_.log_file) {
    fclose(zel_.log_file);
    zel_.log_file = nullptr;
    zel_.log_name.clear();
  }
  zel_token_delete_command();
  zel_.rest = zel_token_delete(zel_.rest, 1);
  zel_.pending.clear();
  zel_.pending_head = 0;
  zel_.aliases.clear();
  zel_.names_epoch++;
  zel_function_delete_all();
  zel_variable_clear_all();
  zel_.history.clear();
  zel_.history_number = 0;
  // argv keeps its size; only its pointers are cleared.
  zel_.argv.assign(zel_.argv.size(), nullptr);
  zel_.line.clear();
  zel_.work.clear();
  zel_.failed = 0;
  zel_.raw_read = 0;
  // The command table and the hooks are kept; a later zel_open sets the buffer sizes again.
  zel_.open = 0;
}

int zel_set_stack_size(int n)
{
  if (n == zel_.stack_size)
    return 1;
  // Accepted sizes are 32..65536 and not below the number of arguments currently held.
  if (n < 32)
    return zel_out(0, 1, "ZEL-SET-STACK-SIZE:Too small(%d).", n);
  if (n > ZEL_STACK_SIZE_MAX)
    return zel_out(0, 1, "ZEL-SET-STACK-SIZE:Too big (%d), at most %d.", n, ZEL_STACK_SIZE_MAX);
  if (n < zel_.argc)
    return zel_out(0, 1, "ZEL-SET-STACK-SIZE:Too small(%d).", n);
  try {
    // One extra entry holds the terminating null.
    zel_.argv.resize(size_t(n) + 1, nullptr);
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-SET-STACK-SIZE:No mem (%d).", n);
  }
  zel_.stack_size = n;
  return 1;
}

int zel_set_line_size(int n)
{
  if (n == zel_.line_size)
    return 1;
  // Accepted sizes are 256..1048576.
  if (n < 256)
    return zel_out(0, 1, "ZEL-SET-LINE-SIZE:Too small (%d).", n);
  if (n > ZEL_LINE_SIZE_MAX)
    return zel_out(0, 1, "ZEL-SET-LINE-SIZE:Too big (%d), at most %d.", n, ZEL_LINE_SIZE_MAX);
  try {
    zel_.line.reserve(size_t(n) + 1);
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-SET-LINE-SIZE-1:No mem (%d).", n);
  }
  try {
    zel_.work.reserve(size_t(n) + 1);
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-SET-LINE-SIZE-2:No mem (%d).", n);
  }
  // line_size changes only after both buffers could grow; a smaller size cuts the line in
  // progress.
  zel_.line_size = n;
  if (zel_.line.size() > size_t(n))
    zel_.line.resize(size_t(n));
  return 1;
}

ZelInputHook zel_user_input(ZelInputHook hook)
{
  // Each setter returns the old hook so that a caller can put it back.
  ZelInputHook old = zel_.user_input;
  zel_.user_input = hook;
  return old;
}

ZelOutputHook zel_user_output(ZelOutputHook hook)
{
  ZelOutputHook old = zel_.user_output;
  zel_.user_output = hook;
  return old;
}

ZelExitHook zel_user_exit(ZelExitHook hook)
{
  ZelExitHook old = zel_.user_exit;
  zel_.user_exit = hook;
  return old;
}

ZelEventHook zel_user_event(ZelEventHook hook)
{
  ZelEventHook old = zel_.user_event;
  zel_.user_event = hook;
  return old;
}

void zel_user_enable(void)
{
  zel_.user_disabled = 0;
}

void zel_user_prompt_load(const char *text)
{
  // The prompt is kept to 255 characters, and each change is passed on to zel_interrupt_prompt.
  zel_.prompt = text ? std::string(text).substr(0, 255) : std::string();
  zel_interrupt_prompt(zel_.prompt);
}

void zel_user_prompt_add(const char *text)
{
  // Prompts nest with '/': "zel" plus "plot" gives "zel/plot".
  zel_.prompt += '/';
  zel_.prompt += text ? text : "";
  if (zel_.prompt.size() > 255)
    zel_.prompt.resize(255);
  zel_interrupt_prompt(zel_.prompt);
}

void zel_user_prompt_delete(void)
{
  // Removes the last level, so "zel/plot" becomes "zel"; a prompt without '/' stays unchanged.
  size_t slash = zel_.prompt.rfind('/');
  if (slash != std::string::npos)
    zel_.prompt.erase(slash);
  zel_interrupt_prompt(zel_.prompt);
}
