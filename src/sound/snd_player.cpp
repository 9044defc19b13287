// sound/snd_player.cpp -- starting the player process and feeding it: the program beside the
// running one, spawned (never forked: this process may hold graphics and audio threads) with
// the sample pipe on its standard input, the control pipe on descriptor 3 and its report line
// on its standard output.
#include "sound/snd_out.h"

#include "core/children.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int REPORT_WAIT_MS = 10000; // the device may take a while to open

struct Player {
  pid_t pid = -1;
  int samples = -1; // write ends
  int control = -1;
} player;

std::string player_path()
{
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return "tavix_player";
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.rfind('/') + 1);
  return dir + "tavix_player";
}

void close_fd(int *fd)
{
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

// The first line of the player, within the wait; empty when none came.
std::string read_report(int fd)
{
  std::string line;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= REPORT_WAIT_MS)
      return line;
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, int(REPORT_WAIT_MS - spent));
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return line;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got <= 0 || c == '\n')
      return line;
    line += c;
  }
}

// Writes all of buf to a pipe whose reader may be gone: a broken pipe is an error here, never
// a signal that ends the program.
int write_all(int fd, const void *buf, size_t len)
{
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  const char *p = static_cast<const char *>(buf);
  int ok = 1;
  while (len > 0) {
    ssize_t w = write(fd, p, len);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      ok = 0;
      break;
    }
    p += w;
    len -= size_t(w);
  }
  if (!ok && errno == EPIPE) {
    timespec zero = {0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero); // the pending SIGPIPE goes with the error
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

bool player_alive()
{
  if (player.pid <= 0)
    return false;
  int status;
  if (waitpid(player.pid, &status, WNOHANG) == player.pid) {
    children_remove(player.pid);
    player.pid = -1;
    return false;
  }
  return true;
}

void forget_player()
{
  close_fd(&player.samples);
  close_fd(&player.control);
  if (player.pid > 0) {
    int status;
    if (waitpid(player.pid, &status, WNOHANG) == player.pid)
      children_remove(player.pid);
  }
  player.pid = -1;
}

} // namespace

int snd_player_start(int *rate, std::string *why)
{
  forget_player();
  int sp[2], cp[2], rp[2];
  if (pipe2(sp, O_CLOEXEC) != 0)
    return *why = std::strerror(errno), 0;
  if (pipe2(cp, O_CLOEXEC) != 0) {
    close(sp[0]), close(sp[1]);
    return *why = std::strerror(errno), 0;
  }
  if (pipe2(rp, O_CLOEXEC) != 0) {
    close(sp[0]), close(sp[1]), close(cp[0]), close(cp[1]);
    return *why = std::strerror(errno), 0;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, sp[0], 0);
  posix_spawn_file_actions_adddup2(&fa, rp[1], 1);
  posix_spawn_file_actions_adddup2(&fa, cp[0], 3);
  std::string path = player_path();
  char *argv[] = {const_cast<char *>("tavix_player"), nullptr};
  pid_t pid;
  int err = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(sp[0]), close(cp[0]), close(rp[1]);
  if (err != 0) {
    close(sp[1]), close(cp[1]), close(rp[0]);
    *why = path + ": " + std::strerror(err);
    return 0;
  }
  children_add(pid);
  player = Player{pid, sp[1], cp[1]};
  std::string line = read_report(rp[0]);
  close(rp[0]);
  int r = 0;
  if (std::sscanf(line.c_str(), "ok %d", &r) == 1 && r > 0) {
    *rate = r;
    return 1;
  }
  *why = line.empty() ? "the player did not answer" : line;
  snd_player_stop();
  return 0;
}

int snd_player_running()
{
  return player_alive() && player.samples >= 0;
}

int snd_player_send(int mode, const short *samples, int n)
{
  for (int attempt = 0; attempt < 2; attempt++) {
    if (!snd_player_running()) {
      int rate;
      std::string why;
      if (!snd_player_start(&rate, &why)) {
        std::fprintf(stderr, "play_sound: no player: %s\n", why.c_str());
        return 0;
      }
    }
    int32_t m = mode, count = n;
    if (write_all(player.control, &m, sizeof m) &&
        (!samples || (write_all(player.samples, &count, sizeof count) &&
                      write_all(player.samples, samples, size_t(n) * sizeof(short)))))
      return 1;
    std::fputs("wnope\n", stderr); // the player is gone: start another for this block
    forget_player();
  }
  return 0;
}

void snd_player_stop()
{
  pid_t pid = player.pid;
  close_fd(&player.samples); // the player ends at the end of its input
  close_fd(&player.control);
  if (pid > 0) {
    for (int i = 0; i < 100; i++) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid)
        break;
      usleep(10000);
    }
    children_remove(pid);
  }
  player.pid = -1;
}
