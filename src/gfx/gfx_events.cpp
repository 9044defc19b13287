// gfx/gfx_events.cpp -- the device event queue, button state and the blocking wait.
#include "gfx/gfx_events.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace {

// Events are few and small: a plain locked deque, bounded so that a flood cannot eat memory.
constexpr size_t MAX_QUEUED = 4096;

// Process-wide state behind every queue function: the event deque guarded by `lock`, and
// per-device switches, held flags, pointer and modifiers kept as atomics so they are read and
// written without the lock. It also holds the wake pipe and the window pump.
struct Queue {
  std::mutex lock;
  std::deque<GfxEvent> events;
  // queued[d] decides whether gfx_events_window queues device d; gfx_qenter ignores it.
  std::array<std::atomic<bool>, GFX_MAX_DEVICE> queued{};
  std::array<std::atomic<bool>, GFX_MAX_DEVICE> down{};
  std::atomic<int> mouse_x{0}, mouse_y{0};
  std::atomic<unsigned> modifiers{0};
  // wake[0] is the read end and wake[1] the write end; both stay -1 if pipe2 fails, so wake_up
  // writes nothing and gfx_wait's poll skips the negative descriptor.
  int wake[2] = {-1, -1};
  std::once_flag wake_once;
  // Set by the window backend; while null, the queue reads skip the window check and gfx_wait
  // polls the wake pipe and fd itself.
  const GfxEventPump *pump = nullptr;
};

Queue &queue()
{
  // Function-local static, built on first use whatever the order of static initialisation.
  static Queue q;
  return q;
}

bool valid(int device)
{
  // Device 0 is excluded because gfx_qtest returns 0 to mean an empty queue.
  return device > 0 && device < GFX_MAX_DEVICE;
}

int wake_pipe_read()
{
  Queue &q = queue();
  // call_once creates the pipe exactly once even when first callers race on different threads.
  // Non-blocking, so neither a write to a full pipe nor the drain loop can block.
  std::call_once(q.wake_once, [&q] {
    if (pipe2(q.wake, O_NONBLOCK | O_CLOEXEC) != 0)
      q.wake[0] = q.wake[1] = -1;
  });
  return q.wake[0];
}

void wake_up()
{
  Queue &q = queue();
  // Makes sure the pipe exists before wake[1] is read.
  wake_pipe_read();
  if (q.wake[1] >= 0) {
    char c = 1;
    ssize_t n = write(q.wake[1], &c, 1); // a full pipe already wakes the waiter
    (void)n;
  }
}

void drain_wake()
{
  int fd = wake_pipe_read();
  char buf[64];
  // Reads until read returns 0 or -1, which the non-blocking pipe gives (EAGAIN) once it is empty.
  while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
  }
}

void push(const GfxEvent &ev)
{
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> g(q.lock);
    // Keeps the deque at most MAX_QUEUED long: the 4097th push discards the earliest event.
    if (q.events.size() >= MAX_QUEUED)
      q.events.pop_front(); // the oldest event is the least useful one
    q.events.push_back(ev);
  }
  // The pipe write happens after the lock is released.
  wake_up();
}

bool fd_readable(int fd)
{
  struct pollfd p = {fd, POLLIN, 0};
  // Zero timeout makes this a probe. POLLHUP and POLLERR count as ready, so a closed or failed
  // descriptor ends the wait.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

} // namespace

void gfx_qdevice(int device)
{
  if (valid(device))
    queue().queued[device] = true;
}

void gfx_unqdevice(int device)
{
  if (valid(device))
    queue().queued[device] = false;
}

int gfx_isqueued(int device)
{
  return valid(device) && queue().queued[device];
}

void gfx_qreset()
{
  Queue &q = queue();
  if (q.pump)
    q.pump->check(); // window events already delivered belong to the past as well
  std::lock_guard<std::mutex> g(q.lock);
  q.events.clear();
}

void gfx_qenter(int device, int value)
{
  if (!valid(device))
    return;
  Queue &q = queue();
  GfxEvent ev;
  ev.device = device;
  ev.value = value;
  // Stamped with the last recorded pointer and modifiers, not a fresh reading.
  ev.x = q.mouse_x;
  ev.y = q.mouse_y;
  ev.modifiers = q.modifiers;
  push(ev);
}

void gfx_post_newline()
{
  gfx_qenter(GFX_KEYBD, '\n');
}

int gfx_qlength()
{
  Queue &q = queue();
  std::lock_guard<std::mutex> g(q.lock);
  return int(q.events.size());
}

int gfx_qtest()
{
  Queue &q = queue();
  if (q.pump)
    q.pump->check();
  std::lock_guard<std::mutex> g(q.lock);
  return q.events.empty() ? 0 : q.events.front().device;
}

int gfx_qread(GfxEvent *ev)
{
  Queue &q = queue();
  if (q.pump)
    q.pump->check();
  std::lock_guard<std::mutex> g(q.lock);
  if (q.events.empty())
    return 0;
  *ev = q.events.front();
  q.events.pop_front();
  return 1;
}

int gfx_getbutton(int device)
{
  return valid(device) && queue().down[device];
}

void gfx_mouse_position(int *x, int *y)
{
  *x = queue().mouse_x;
  *y = queue().mouse_y;
}

int gfx_wait(double timeout, int fd)
{
  using Clock = std::chrono::steady_clock;
  Queue &q = queue();
  auto start = Clock::now();
  int wake = wake_pipe_read();
  for (;;) {
    if (q.pump)
      q.pump->check();
    drain_wake(); // before looking at the queue, so a later gfx_qenter wakes the wait below
    int ready = 0;
    if (gfx_qlength() > 0)
      ready |= GFX_WAIT_EVENT;
    if (fd >= 0 && fd_readable(fd))
      ready |= GFX_WAIT_FD;
    if (ready)
      return ready;
    // With a negative timeout, each pass waits at most 1e6 seconds and then loops again.
    double left = 1e6;
    if (timeout >= 0) {
      // Measured from the single start, e.g. timeout 2.0 after 0.5 s of passes leaves 1.5.
      left = timeout - std::chrono::duration<double>(Clock::now() - start).count();
      if (left <= 0)
        return 0;
    }
    if (q.pump) {
      // The pump blocks on the window system, fd and wake pipe together; its return says nothing
      // about what fired, so the loop checks everything again.
      q.pump->wait(left, fd, wake);
      continue;
    }
    struct pollfd p[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
    // Rounded up so a remainder under a millisecond still waits: 0.0004 s becomes 1 ms, not a 0 ms
    // spin.
    int ms = int(std::ceil(std::min(left, 1e6) * 1000));
    // EINTR simply reruns the loop; any other poll failure returns 0, as a timeout would.
    if (poll(p, fd >= 0 ? 2 : 1, ms) < 0 && errno != EINTR)
      return 0;
    if (fd >= 0 && (p[1].revents & POLLNVAL))
      return 0; // not an open descriptor: nothing will ever come from it
  }
}

void gfx_events_set_pump(const GfxEventPump *pump)
{
  queue().pump = pump;
}

void gfx_events_pointer(int x, int y)
{
  queue().mouse_x = x;
  queue().mouse_y = y;
}

void gfx_events_window(int device, int value, int x, int y, unsigned modifiers)
{
  if (!valid(device))
    return;
  Queue &q = queue();
  q.mouse_x = x;
  q.mouse_y = y;
  q.modifiers = modifiers;
  // Only button and key devices get held state; characters, redraws, input changes and pointer
  // axes carry values that are not presses.
  if (device != GFX_KEYBD && device != GFX_REDRAW && device != GFX_INPUTCHANGE &&
      device != GFX_MOUSEX && device != GFX_MOUSEY)
    q.down[device] = value != 0;
  // Pointer and button state are updated even for devices not switched on, so gfx_getbutton and
  // gfx_mouse_position work without queuing.
  if (!q.queued[device])
    return;
  GfxEvent ev;
  ev.device = device;
  ev.value = value;
  ev.x = x;
  ev.y = y;
  ev.modifiers = modifiers;
  push(ev);
}

int gfx_events_wake_fd()
{
  return wake_pipe_read();
}
