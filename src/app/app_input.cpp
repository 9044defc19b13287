// The interpreter's input hook: one line of the stream being run, with the graphics, the
// event loop and line editing served while a terminal line is typed.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "core/tavix.h"
#include "fileio/fileio.h"
#ifdef TAVIX_HAVE_RENDER
#include "gfx/gfx_events.h"
#include "render/render.h"
#endif
#ifdef TAVIX_HAVE_TOOLS
#include "data/data.h"
#include "tools/tools.h"
#endif

int fflag;
FILE *fp;
int bufp;

namespace {

// The graphics are live between command lines when a window is open and the event loop is
// built: a terminal line is then typed while the window, its keys and its mouse stay served.
int graphics_live()
{
#if defined(TAVIX_HAVE_TOOLS)
  return gmode != 'n' && gra_window_open();
#else
  return 0;
#endif
}

// Typed characters, window events and redraws stay served until a line is complete.
// Returns 1 with the line (newline removed), 0 at the end of the input, -1 when an interrupt
// came first.
int serve_terminal_line(char *buffer, int room)
{
#if defined(TAVIX_HAVE_TOOLS)
  load_pending_objects();
  if (sig_intr)
    return -1;
  int r = graph_edit(fp, buffer, room, &bufp, objs);
  if (r == 1 && bufp > 0 && buffer[bufp - 1] == '\n')
    buffer[--bufp] = '\0';
  return r;
#else
  (void)buffer;
  (void)room;
  return 0;
#endif
}

// At a terminal that allows it the line is edited, with recall of earlier lines, and the
// editor shows the prompt: the event loop does it while the window is live, a plain edited
// read otherwise.
int edited_terminal()
{
#if defined(TAVIX_HAVE_TOOLS)
  return fflag && tool_line_editing(fp, "oh gee> ");
#else
  return 0;
#endif
}

// An edited line at a terminal without a live window: 1 with the line, 0 at the end of the
// input, -1 when an interrupt came first.
int read_edited_line(char *buffer, int room)
{
#if defined(TAVIX_HAVE_TOOLS)
  return tool_read_line(fp, "oh gee> ", buffer, room);
#else
  (void)buffer;
  (void)room;
  return 0;
#endif
}

void reset_event_queue()
{
#ifdef TAVIX_HAVE_RENDER
  if (gmode != 'n')
    gfx_qreset();
#endif
}

// Between command lines the picture is redrawn when something changed; at a terminal with a
// window open, the window is served (exposed, resized) until a line can be read.
void serve_graphics()
{
#ifdef TAVIX_HAVE_RENDER
  gra_between_lines();
  if (fflag && fp && gra_window_open())
    gra_serve_until_input(fileno(fp));
#endif
}

// Skips the rest of a physical line that did not fit into the buffer.
void skip_rest_of_line(FILE *stream)
{
  int c;
  while ((c = FGetc(stream)) != EOF && c != '\n') {
  }
}

} // namespace

int interp_file(char *buffer, int room, int, int)
{
  bufp = 0;
  buffer[0] = '\0';
  if (fflag && !edited_terminal()) {
    std::fputs("oh gee> ", stderr);
    std::fflush(stderr);
  }
  while (!FEof(fp)) {
    if (sig_intr) {
      std::fputs("^C\n", stdout);
      std::fflush(stdout);
      reset_event_queue();
      if (fflag)
        break;
      sig_intr = 0;
      return 1;
    }
    if (fflag && graphics_live()) {
      int r = serve_terminal_line(buffer, room);
      if (r >= 0)
        return r;
      continue;
    }
    serve_graphics();
    if (sig_intr)
      continue;
    if (fflag && edited_terminal()) {
      int r = read_edited_line(buffer, room);
      if (r >= 0)
        return r;
      continue;
    }
    if (!FGets(buffer, room, fp)) {
      if (sig_intr) { // the read was interrupted: serve the interrupt
        clearerr(fp);
        continue;
      }
      return 0;
    }
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
      buffer[n - 1] = '\0';
    } else if (n + 1 >= size_t(room) && !FEof(fp)) {
      // A line longer than the interpreter's line buffer would otherwise run as two
      // commands; drop it whole and say so.
      skip_rest_of_line(fp);
      std::fprintf(stderr, "interp_file: line longer than %d characters ignored\n", room - 2);
      buffer[0] = '\0';
    }
    return 1;
  }
  if (sig_intr) {
    sig_intr = 0;
    reset_event_queue();
    buffer[0] = '\0';
    return 1;
  }
  return 0;
}
