// The quit command: ends the program and every process it started.
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "core/children.h"
#include "core/tavix.h"
#include "zel/zel.h"

namespace {
const char *const help[] = {"end tavix",
                            "Ends the program. Every process tavix started (the sound player,",
                            "map editors, pipes) is ended with it; the shell or script that",
                            "started tavix goes on.",
                            nullptr};
}  // namespace

// Start-up sets this to stereo_off when the render code is built in; otherwise it stays null,
// hence the check before calling it.
void (*quit_stereo_off)() = nullptr;

int fun_cmd_quit(int, char **argv)
{
  static int called = 0;
  if (!called) {
    called = 1;
    return zel_exe_add("quit:general", fun_cmd_quit, nullptr, nullptr, help);
  }
  (void)argv;
  if (StereoMode && quit_stereo_off)
    quit_stereo_off();
  std::fflush(stdout);
  std::fflush(stderr);
  // The started processes are ended before exit, so they do not outlive the program.
  children_end_all();
  std::exit(0);
}
