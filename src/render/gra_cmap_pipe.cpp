// render/gra_cmap_pipe.cpp -- the map editors' pipes: an editor program runs as a child
// process, a reader thread parses the maps it writes and posts them to a mailbox, and the
// main thread moves them into the map tables.
//
// Only the main thread touches the tables (it alone resizes colour-map slots). A reader owns
// its pipe, its parser and its buffers; it shares nothing with the rest but the mailbox.
#include "render/gra_cmap.h"
#include "render/gra_cmap_io.h"
#include "render/gra_maps.h"

#include "core/tavix.h"
#include "gfx/gfx_events.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// One map from an editor, or the news that a reader has ended.
struct Posted {
  int kind = GRA_EDIT_COLOUR;
  int target = 0; // colour: slot; alpha: object index
  std::vector<float> values;
  int count = 0;
  bool ended = false;
  std::string why; // why the reader ended, when it was not the editor's end mark or end
};

struct Editor {
  int kind = GRA_EDIT_COLOUR;
  int target = 0;
  pid_t pid = -1;
  int fd = -1; // read end of the editor's standard output
  int stop_pipe[2] = {-1, -1};
  std::atomic<bool> finished{false};
  std::thread reader;
};

std::mutex mailbox_lock;
std::vector<Posted> mailbox;                  // guarded by mailbox_lock
std::vector<std::unique_ptr<Editor>> editors; // main thread only
bool exit_hook = false;

void post(Posted &&p)
{
  {
    std::lock_guard<std::mutex> g(mailbox_lock);
    mailbox.push_back(std::move(p));
  }
  gfx_qenter(GFX_REDRAW, 1); // wakes a waiting event loop, which then applies the mailbox
}

// Waits for the editor to end: for ever while nobody asks the reader to stop, and when asked,
// a terminate signal to its process group, a short grace, then a kill signal.
void reap(Editor *e)
{
  for (;;) {
    int status;
    pid_t r = waitpid(e->pid, &status, WNOHANG);
    if (r == e->pid || (r < 0 && errno != EINTR))
      return;
    struct pollfd p = {e->stop_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 20) > 0)
      break;
  }
  kill(-e->pid, SIGTERM);
  for (int i = 0; i < 50; i++) {
    if (waitpid(e->pid, nullptr, WNOHANG) != 0)
      return;
    struct timespec tick = {0, 10000000};
    nanosleep(&tick, nullptr);
  }
  kill(-e->pid, SIGKILL);
  waitpid(e->pid, nullptr, 0);
}

void read_editor(Editor *e)
{
  int per_entry = e->kind == GRA_EDIT_COLOUR ? 3 : 1;
  int bound = e->kind == GRA_EDIT_COLOUR ? CMAP_MAX_ENTRIES : ALPHA_MAP_MAX;
  MapStreamParser parser(per_entry, bound, false, [e](std::vector<float> &values, int count) {
    Posted p;
    p.kind = e->kind;
    p.target = e->target;
    p.values.swap(values);
    p.count = count;
    post(std::move(p));
  });
  char buffer[8192];
  bool stopping = false;
  while (!parser.stopped()) {
    struct pollfd p[2] = {{e->fd, POLLIN, 0}, {e->stop_pipe[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (p[1].revents) {
      stopping = true;
      break;
    }
    ssize_t n = read(e->fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0) {
      parser.finish();
      break;
    }
    parser.feed(buffer, size_t(n));
  }
  close(e->fd);
  e->fd = -1;
  reap(e);
  Posted end;
  end.kind = e->kind;
  end.ended = true;
  if (!stopping && parser.end_reason() != "the input ended")
    end.why = parser.end_reason();
  e->finished = true;
  if (!stopping)
    post(std::move(end));
}

// The editor's command line for the shell: exec of the quoted program path and the mode.
std::string command_line(const std::string &path, int mode)
{
  std::string quoted = "'";
  for (char c : path)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return "exec " + quoted + " " + std::to_string(mode);
}

bool executable(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void forget_finished()
{
  for (auto it = editors.begin(); it != editors.end();) {
    if ((*it)->finished) {
      if ((*it)->reader.joinable())
        (*it)->reader.join();
      for (int &fd : (*it)->stop_pipe)
        if (fd >= 0)
          close(fd), fd = -1;
      it = editors.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace

std::string gra_editor_find(const char *program)
{
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (executable(candidate))
      return candidate;
    start = end + 1;
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string beside(self);
    beside = beside.substr(0, beside.rfind('/') + 1) + program;
    if (executable(beside))
      return beside;
  }
  return "";
}

int gra_editor_start(int kind, int slot, int object, int mode, std::string *why)
{
  const char *program = kind == GRA_EDIT_COLOUR ? "Vexlin" : "Ostrel";
  std::string path = gra_editor_find(program);
  if (path.empty()) {
    *why = std::string("the map editor ") + program + " is not on the PATH nor beside tavix";
    return 0;
  }
  forget_finished();
  auto e = std::make_unique<Editor>();
  e->kind = kind;
  e->target = kind == GRA_EDIT_COLOUR ? slot : object;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(e->stop_pipe, O_CLOEXEC) != 0) {
    *why = std::string("no pipe: ") + std::strerror(errno);
    return 0;
  }
  // The editor writes into the pipe, reads nothing from the terminal, and has a process group
  // of its own: an interrupt typed at the terminal stops tavix's work, not the editor.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  std::string line = command_line(path, mode);
  char sh[] = "/bin/sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, line.data(), nullptr};
  int rc = posix_spawn(&e->pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    *why = std::string("cannot start ") + path + ": " + std::strerror(rc);
    return 0;
  }
  e->fd = out[0];
  if (!exit_hook) {
    exit_hook = true;
    std::atexit(gra_editor_stop_all);
  }
  Editor *raw = e.get();
  try {
    e->reader = std::thread(read_editor, raw);
  } catch (const std::system_error &err) {
    kill(-e->pid, SIGKILL);
    waitpid(e->pid, nullptr, 0);
    close(e->fd);
    *why = std::string("no reader thread: ") + err.what();
    return 0;
  }
  editors.push_back(std::move(e));
  return 1;
}

int gra_editor_apply()
{
  std::vector<Posted> taken;
  {
    std::lock_guard<std::mutex> g(mailbox_lock);
    if (mailbox.empty())
      return 0;
    taken.swap(mailbox);
  }
  int applied = 0;
  for (Posted &p : taken) {
    if (p.ended) {
      if (!p.why.empty())
        std::fprintf(stderr, "%s editor: %s; the map is left as it was\n",
                     p.kind == GRA_EDIT_COLOUR ? "colour-map" : "alpha-map", p.why.c_str());
      continue;
    }
    applied++;
    if (p.kind == GRA_EDIT_COLOUR) {
      if (p.target < 0 || p.target >= CMAP_SLOTS)
        continue;
      Cmap[p.target].rgb.swap(p.values);
      Cmap[p.target].count = p.count;
      // Images and volumes bake the map into what they build: those showing it rebuild.
      for (Object &obj : objs)
        if ((obj.dtype == DTYPE_IMAGE || obj.dtype == DTYPE_VOLUME) &&
            obj.dtype_params[obj.dtype] &&
            obj.dtype_params[obj.dtype]->material.cmap_slot == p.target)
          obj.changed = 1;
    } else if (p.target >= 0 && p.target < MAX_OBJECTS) {
      gra_amap_set(&objs[p.target], p.values.data(), p.count);
    }
    GlobalRedrawFlag = 1;
  }
  forget_finished();
  return applied;
}

int gra_editor_count()
{
  int n = 0;
  for (const auto &e : editors)
    n += !e->finished;
  return n;
}

void gra_editor_stop_all()
{
  for (auto &e : editors)
    if (!e->finished && e->stop_pipe[1] >= 0) {
      char c = 1;
      ssize_t w = write(e->stop_pipe[1], &c, 1);
      (void)w;
    }
  for (auto &e : editors)
    if (e->reader.joinable())
      e->reader.join();
  for (auto &e : editors)
    for (int &fd : e->stop_pipe)
      if (fd >= 0)
        close(fd), fd = -1;
  editors.clear();
  std::lock_guard<std::mutex> g(mailbox_lock);
  mailbox.clear();
}
