// Interrupts: the handler behind the variable break only raises a flag; the interpreter serves
// the flag at its safe points (before each command, at each step of a structure, at each
// function call and while a back-quoted command is read), where nothing is half built.
#include "zel/zel_state.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t own_flag = 0;
volatile std::sig_atomic_t *flag = &own_flag; // the program's flag once it has given one
volatile std::sig_atomic_t caught_signal = 0;

// What the continue signal writes when the interpreter waits at the top level: a copy of the
// prompt kept where the handler may read it without taking a lock.
char prompt_copy[260];
volatile std::sig_atomic_t prompt_length = 0;

struct sigaction old_interrupt, old_continue;
int handler_installed = 0;

void install_handlers(void)
{
  struct sigaction action = {};
  action.sa_handler = zel_action_catch;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or sleep ends, so the flag is served soon.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &old_interrupt);
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, &old_continue);
}

} // namespace

volatile std::sig_atomic_t zel_reading_top = 0;

void zel_user_interrupt(volatile std::sig_atomic_t *program_flag)
{
  flag = program_flag ? program_flag : &own_flag;
}

int zel_interrupt_pending(void)
{
  return *flag != 0;
}

void zel_interrupt_prompt(const std::string &prompt)
{
  size_t n = 0;
  if (!prompt.empty()) {
    n = std::min(prompt.size(), sizeof prompt_copy - 3);
    prompt_length = 0; // a handler running now writes nothing rather than half a prompt
    memcpy(prompt_copy, prompt.data(), n);
    prompt_copy[n++] = '>';
    prompt_copy[n++] = ' ';
  }
  prompt_length = std::sig_atomic_t(n);
}

int zel_interrupt_serve(void)
{
  if (!zel_interrupt_pending())
    return 0;
  if (!zel_.stack && !zel_.rest && !zel_.quick) {
    // Nothing runs: the interrupt came while a line was awaited or a command typed at the
    // top level ran. The program's input hook answers it; a flag of our own is just cleared.
    if (flag == &own_flag)
      own_flag = 0;
    return 0;
  }
  int signal = caught_signal ? int(caught_signal) : SIGINT;
  *flag = 0;
  caught_signal = 0;
  zel_out(1, 3, "ZEL-ACTION-CATCH:signal %d", signal);
  zel_.raw_read = 0;
  zel_interrupt_unwind();
  printf("\n");
  fflush(stdout);
  return 1;
}

void zel_interrupt_unwind(void)
{
  zel_.quick = nullptr; // it points into a structure that goes now
  zel_file_restore();
  zel_token_delete_command();
  zel_.rest = zel_token_delete(zel_.rest, 1);
  zel_action_handler(-1);
  zel_.rest = zel_token_delete(zel_.rest, 1);
  zel_.call_depth = 0;
}

void zel_action_c_break(int on)
{
  if (on && !handler_installed) {
    install_handlers();
    handler_installed = 1;
    zel_out(1, 3, "ZEL-ACTION-C-BREAK:Interrupt handler loaded");
  } else if (!on && handler_installed) {
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGCONT, &old_continue, nullptr);
    handler_installed = 0;
    zel_out(1, 3, "ZEL-ACTION-C-BREAK:Interrupt handler removed");
  }
}

// Runs in the signal: only flags and write(2).
void zel_action_catch(int signal)
{
  if (signal == SIGCONT) {
    if (zel_reading_top && prompt_length > 0) {
      int saved = errno;
      ssize_t ignored = write(2, prompt_copy, size_t(prompt_length));
      (void)ignored;
      errno = saved;
    }
    return;
  }
  caught_signal = signal;
  *flag = 1; // the program's long operations stop on it too
}
