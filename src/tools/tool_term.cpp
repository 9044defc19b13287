// tools/tool_term.cpp -- the terminal side of the event loop: line editing with recall of
// earlier lines where the terminal allows it, else the terminal's own line discipline.
//
// Line editing puts the terminal in raw mode only while a line is being typed; commands run
// with the terminal as it was. The edited line goes to the interpreter unchanged: history
// substitution ("!") stays the interpreter's.
#include "tools/tool_internal.h"
#include "tools/tools.h"

#include "core/tavix.h"
#include "fileio/fileio.h"
#include "gfx/gfx_events.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef TAVIX_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

FILE *edit_input = nullptr; // the terminal that has line editing
std::string edit_prompt;
bool installed = false; // a line is being edited (the terminal is in raw mode)
bool typed = false;     // keys were read since the prompt (rl_line_buffer is current)
int line_state = 0;     // 0 typing, 1 a line came, 2 end of input
std::string edited;
std::string unfinished; // a line left half typed when a key in the window ended the turn

int waiting_bytes(int fd)
{
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// The terminal's own line discipline: whole lines arrive, already edited and echoed.
int read_plain(FILE *input)
{
  int fd = fileno(input);
  for (;;) {
    int waiting = waiting_bytes(fd);
    if (waiting <= 0 && !(gfx_wait(0, fd) & GFX_WAIT_FD))
      return -1;
    int c = FGetc(input);
    if (c == EOF) {
      if (sig_intr || (ferror(input) && errno == EINTR)) {
        clearerr(input);
        return -1;
      }
      return FEof(input) ? 0 : -1;
    }
    if (tool_key_char(c, false))
      return 1;
    if (waiting <= 1)
      return -1;
  }
}

#ifdef TAVIX_HAVE_LIBEDIT
void on_line(char *text)
{
  rl_callback_handler_remove();
  installed = false;
  unfinished.clear();
  if (!text) {
    line_state = 2;
    return;
  }
  edited = text;
  if (*text)
    add_history(text);
  std::free(text);
  line_state = 1;
}

int read_edited(FILE *input)
{
  int fd = fileno(input);
  if (waiting_bytes(fd) <= 0 && !(gfx_wait(0, fd) & GFX_WAIT_FD))
    return -1;
  line_state = 0;
  typed = true;
  do {
    rl_callback_read_char();
  } while (line_state == 0 && installed && !sig_intr && waiting_bytes(fd) > 0);
  if (line_state == 2) {
    std::fputc('\n', stderr);
    return 0;
  }
  if (line_state != 1)
    return -1;
  for (char c : edited)
    if (c != '\n' && c != '\r')
      tool_key_char(static_cast<unsigned char>(c), false);
  return tool_key_char('\n', false);
}
#endif

} // namespace

int tool_line_editing(FILE *input, const char *prompt)
{
#ifdef TAVIX_HAVE_LIBEDIT
  static int usable = -1;
  if (usable < 0) {
    const char *term = std::getenv("TERM");
    usable = input && isatty(fileno(input)) && isatty(fileno(stderr)) && term && *term &&
             std::strcmp(term, "dumb") != 0;
    if (usable) {
      edit_input = input;
      rl_instream = input;
      rl_outstream = stderr; // where the prompt goes
      using_history();
    }
  }
  if (!usable || input != edit_input)
    return 0;
  edit_prompt = prompt ? prompt : "";
  return 1;
#else
  (void)input;
  (void)prompt;
  return 0;
#endif
}

int tool_read_line(FILE *input, const char *prompt, char *buffer, int room)
{
#ifdef TAVIX_HAVE_LIBEDIT
  if (input != edit_input || room < 2)
    return 0;
  char *line = readline(prompt ? prompt : "");
  if (sig_intr) { // an interrupt abandons the line being typed, even when the editor hands it back
    std::free(line);
    return -1;
  }
  if (!line)
    return 0;
  size_t n = std::strlen(line);
  if (n > size_t(room) - 2) {
    std::fprintf(stderr, "interp_file: line longer than %d characters ignored\n", room - 2);
    buffer[0] = '\0';
  } else {
    if (n > 0)
      add_history(line);
    std::memcpy(buffer, line, n + 1);
  }
  std::free(line);
  return 1;
#else
  (void)input;
  (void)prompt;
  (void)buffer;
  (void)room;
  return 0;
#endif
}

void tool_term_begin(FILE *input)
{
#ifdef TAVIX_HAVE_LIBEDIT
  if (input && input == edit_input && !installed) {
    rl_callback_handler_install(edit_prompt.c_str(), on_line);
    installed = true;
    typed = false;
    if (unfinished.empty())
      return;
    rl_insert_text(unfinished.c_str()); // kept in `unfinished` until a key is read
    std::fputc('\r', stderr);           // the line is drawn again over the prompt just shown
    std::fflush(stderr);
    rl_forced_update_display();
  }
#else
  (void)input;
#endif
}

int tool_term_read(FILE *input)
{
#ifdef TAVIX_HAVE_LIBEDIT
  if (installed && input == edit_input)
    return read_edited(input);
#endif
  return read_plain(input);
}

void tool_term_end()
{
#ifdef TAVIX_HAVE_LIBEDIT
  if (installed) {
    // A window key ended the turn: the half-typed line comes back with the next prompt,
    // unless an interrupt dropped it.
    if (sig_intr)
      unfinished.clear();
    else if (typed)
      unfinished = rl_line_buffer ? rl_line_buffer : "";
    rl_callback_handler_remove(); // the terminal goes back to its own mode for the command
    installed = false;
    if (!unfinished.empty())
      std::fputc('\n', stderr);
  }
#endif
}
