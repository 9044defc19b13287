// Start-up of both programs: tavix (options, graphics, start-up files, then standard input)
// and Quillet (one command line, then exit), and the interrupt flag's handler.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "core/mem.h"
#include "core/tavix.h"
#include "fileio/fileio.h"
#ifdef TAVIX_HAVE_RENDER
#include "render/render.h"
#endif
#ifdef TAVIX_HAVE_TOOLS
#include "tools/tools.h"
#endif
#include "zel/zel.h"

char ProgName[256];
int gmode = ' ';
const char Usage[] = "\ntavix [-h]         Print this text.\n"
                     "      [-n]         No graphics window.\n"
                     "      [-b]         Off-screen graphics, no window.\n"
                     "      [-f]         Full screen window.\n"
                     "      [-p]         768x576 pixels size window.\n"
                     "      [-s x,y]     Set graphics window size in pixels.\n"
                     "      [-o x,y]     Set graphics window origo.\n"
                     "      [-a aspect]  Set aspect ratio of graphics window.\n\n";

namespace {

// "x,y" with each whole number within lo..hi. Returns 1 with both set; else says why on
// standard error and returns 0, leaving them as they were.
int option_pair(char option, const char *text, int lo, int hi, int *x, int *y)
{
  long v[2];
  const char *at = text;
  for (int k = 0; k < 2; k++) {
    char *end = nullptr;
    errno = 0;
    v[k] = std::strtol(at, &end, 10);
    bool ok = end != at && errno != ERANGE && v[k] >= lo && v[k] <= hi &&
              (k == 0 ? *end == ',' : *end == '\0');
    if (!ok) {
      std::fprintf(stderr, "tavix: -%c wants x,y with whole numbers %d..%d, not [%s]; ignored\n",
                   option, lo, hi, text);
      return 0;
    }
    at = end + 1;
  }
  *x = int(v[0]), *y = int(v[1]);
  return 1;
}

void copy_home_variable(const char *warning)
{
  const char *home = std::getenv("TAVIX_HOME");
  if (home)
    zel_variable_set("TAVIX_HOME", home);
  else
    std::fputs(warning, stderr);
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

} // namespace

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
      if (i + 1 < argc) {
        const char *text = argv[++i];
        char *end = nullptr;
        float a = std::strtof(text, &end);
        if (end != text && *end == '\0' && std::isfinite(a) && a > 0 && a <= 100)
          aspect = a;
        else
          std::fprintf(stderr,
                       "tavix: -a wants an aspect ratio above 0 and up to 100, not [%s]; "
                       "ignored\n",
                       text);
      }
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
        option_pair('o', argv[++i], -32768, 32767, &origin_x, &origin_y);
      break;
    case 's':
      if (i + 1 < argc)
        option_pair('s', argv[++i], 1, 32767, &size_x, &size_y);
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
