// Table of the processes this program started, and ending them on quit.
#include "core/children.h"

#include <csignal>
#include <ctime>
#include <sys/wait.h>

namespace {
constexpr int MAX_CHILDREN = 64;
pid_t children[MAX_CHILDREN];

bool any_running()
{
  bool running = false;
  for (pid_t &pid : children) {
    if (pid <= 0)
      continue;
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && kill(pid, 0) != 0))
      pid = 0;
    else
      running = true;
  }
  return running;
}
}  // namespace

int children_add(pid_t pid)
{
  for (pid_t &slot : children)
    if (slot <= 0) {
      slot = pid;
      return 1;
    }
  return 0;
}

void children_remove(pid_t pid)
{
  for (pid_t &slot : children)
    if (slot == pid)
      slot = 0;
}

void children_end_all()
{
  for (pid_t pid : children)
    if (pid > 0)
      kill(pid, SIGTERM);
  // Up to half a second for them to go, then no more asking.
  for (int i = 0; i < 50 && any_running(); i++) {
    timespec tick = {0, 10000000};
    nanosleep(&tick, nullptr);
  }
  for (pid_t &pid : children)
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
}
