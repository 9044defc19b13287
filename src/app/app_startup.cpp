// Start-up of both programs, the input hook, the program menu commands and the interrupt flag.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "core/children.h"
#include "core/mem.h"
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
#include "zel/zel.h"

char ProgName[256];
int gmode = ' ';
int fflag;
FILE *fp;
int bufp;
char buffer0[2048];
const char *const cmd[5] = {"rsize", "video", "pal", "dot", "cross"};
const char *const shelp[5] = {
    "x y: resample data to size x,y", "on/off, start frame, frame number increment", "on/off",
    "dot",
    "object: cross product of current object and object given            will replace current "
    "objects vector components"};
int lengths[5];
const char Usage[] = "\ntavix [-h]         Print this text.\n"
                     "      [-n]         No graphics window.\n"
                     "      [-b]         Off-screen graphics, no window.\n"
                     "      [-f]         Full screen window.\n"
                     "      [-p]         768x576 pixels size window.\n"
                     "      [-s x,y]     Set graphics window size in pixels.\n"
                     "      [-o x,y]     Set graphics window origo.\n"
                     "      [-a aspect]  Set aspect ratio of graphics window.\n\n";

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

void copy_home_variable(const char *warning)
{
  const char *home = std::getenv("TAVIX_HOME");
  if (home)
    zel_variable_set("TAVIX_HOME", home);
  else
    std::fputs(warning, stderr);
}

// Skips the rest of a physical line that did not fit into the buffer.
void skip_rest_of_line(FILE *stream)
{
  int c;
  while ((c = FGetc(stream)) != EOF && c != '\n') {
  }
}

// Start-up files that do not exist are skipped silently; a script named on the command line
// that cannot be opened is reported, so a mistyped name does not pass unnoticed.
void run_file_if_present(const std::string &path, bool named = false)
{
  FILE *stream = FOpen(path.c_str(), "r");
  if (!stream) {
    if (named)
      std::fprintf(stderr, "tavix: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return;
  }
  do_file(stream, objs, &SObject, isatty(fileno(stream)));
  FClose(stream);
}

}  // namespace

void sig_trap(int)
{
  sig_intr = 1;
  fnc_set_signal();
}

// The handler is installed without SA_RESTART so that an interrupt also ends a blocking read
// at the terminal.
void fnc_set_signal()
{
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = sig_trap;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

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
      if (sig_intr) {  // the read was interrupted: serve the interrupt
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

void do_file(FILE *stream, Object *objects, Object *scratch, int interactive)
{
  fflag = interactive;
  fp = stream;
  if (interactive)
    FFsetbuf(stream, nullptr);
  while (!FEof(fp)) {
    int argc = 0;
    char **argv = nullptr;
    int index = zel_user_menu("tavix", &argc, &argv, cmd, shelp, lengths, nullptr, 5);
    if (index < 0)
      break;
    if (index < 5) {
      buffer0[0] = '\0';
      size_t used = 0;
      for (int i = 1; i < argc; i++) {
        int n = std::snprintf(buffer0 + used, sizeof buffer0 - used, i > 1 ? " %s" : "%s",
                              argv[i]);
        if (n < 0 || used + size_t(n) >= sizeof buffer0)
          break;
        used += size_t(n);
      }
      interp_command(stream, objects, scratch, interactive, index, buffer0);
    }
    zel_token_delete_command();
  }
}

int interp_command(FILE *, Object *objects, Object *scratch, int, int index, const char *text)
{
  int a = 0, b = 0, c = 0;
  switch (index) {
  case 0:  // rsize
    if (std::sscanf(text, "%d %d", &a, &b) != 2)
      return std::fprintf(stderr, "rsize: %s\n", shelp[0]), 0;
    scratch->data.rsize_x = a;
    scratch->data.rsize_y = b;
    for (int i = 0; anim.cur_objects[i] >= 0; i++) {
      Object &o = objects[anim.cur_objects[i]];
      if (o.data.rsize_x != a || o.data.rsize_y != b) {
        o.data.rsize_x = a;
        o.data.rsize_y = b;
        o.must_load = 1;
        o.changed = 1;
      }
    }
    return 1;
  case 1:  // video
    if (std::sscanf(text, "%d %d %d", &a, &b, &c) != 3)
      return std::fprintf(stderr, "video: %s\n", shelp[1]), 0;
    anim.video_flags = a;
    anim.video_frame = b;
    anim.video_increment = c;
    return 1;
  case 2:  // pal
    if (std::sscanf(text, "%d", &a) != 1)
      return std::fprintf(stderr, "pal: %s\n", shelp[2]), 0;
#ifdef TAVIX_HAVE_RENDER
    if (gmode != 'n')
      gra_pal(a);
#endif
    return 1;
  case 3:  // dot
    if (std::sscanf(text, "%d", &a) != 1)
      return std::fprintf(stderr, "dot: %s\n", shelp[3]), 0;
    if (anim.cur_objects[0] >= 0)
      objects[anim.cur_objects[0]].graph_on = a;
    return 1;
  case 4:  // cross
    return std::fprintf(stderr, "cross: vector calculus is not available in this version\n"), 0;
  }
  return 0;
}

void init_zel()
{
  zel_user_interrupt(&sig_intr);  // scripts stop at the interpreter's next safe point
  zel_open(0, nullptr, nullptr);
  zel_variable_set("prompt", "");
  copy_home_variable("\nWarning: TAVIX_HOME not set!\n\n");
  zel_user_input(interp_file);
  zel_user_fmcl(cmd, lengths, 5);
  fun_cmd_init();
}

int tavix_main(int argc, char **argv)
{
  std::fputs("Welcome\n", stderr);
  mem_install_new_handler();
  default_scene();
  std::snprintf(ProgName, sizeof ProgName, "%s", argv[0]);
  gmode = ' ';

  float aspect = 1.25f;
  int origin_x = -1, origin_y = -1, size_x = 0, size_y = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    switch (argv[i][1]) {
    case 'a':
      if (i + 1 < argc)
        std::sscanf(argv[++i], "%f", &aspect);
      break;
    case 'b':
    case 'f':
    case 'n':
    case 'p':
      gmode = argv[i][1];
      break;
    case 'h':
      std::fputs(Usage, stdout);
      return 0;
    case 'o':
      if (i + 1 < argc)
        std::sscanf(argv[++i], "%d,%d", &origin_x, &origin_y);
      break;
    case 's':
      if (i + 1 < argc)
        std::sscanf(argv[++i], "%d,%d", &size_x, &size_y);
      break;
    default:
      break;
    }
  }
  fnc_set_signal();
#ifdef TAVIX_HAVE_RENDER
  gmode = gra_initgraphics(gmode, aspect, size_x, size_y, origin_x, origin_y);
  quit_stereo_off = stereo_off;
#ifdef TAVIX_HAVE_TOOLS
  if (gmode != 'n')
    tool_queue_devices();
#endif
#else
  (void)aspect;
#endif
  init_zel();
  fnc_set_signal();

  if (const char *home = std::getenv("TAVIX_HOME"))
    run_file_if_present(std::string(home) + "/init/default");
  if (const char *home = std::getenv("HOME"))
    run_file_if_present(std::string(home) + "/.tavixrc");
  run_file_if_present(".tavixrc");
  for (; i < argc; i++)
    run_file_if_present(argv[i], true);
  do_file(stdin, objs, &SObject, isatty(fileno(stdin)));
  return 0;
}

int quillet_main(int argc, char **argv)
{
  mem_install_new_handler();
  default_scene();
  zel_user_interrupt(&sig_intr);
  zel_open(0, nullptr, nullptr);
  copy_home_variable("\nWarning: TAVIX_HOME not set.\n\n");
  zel_file_input("< $TAVIX_HOME/manuals/MANUALS");
  fun_cmd_init();
  zel_file_input(argc > 1 ? argv[1] : "");
  zel_file_input("exit");
  int n = 0;
  char **v = nullptr;
  zel_user_cmd(&n, &v);
  return 0;
}
