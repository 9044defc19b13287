// gfx/gfx_events.h -- the device event queue: window, mouse and keyboard events as numbered
// devices, filled from the window system and by the program itself (gfx_qenter).
//
// Only devices switched on with gfx_qdevice are queued. Buttons and keys give value 1 when
// pressed and 0 when released; GFX_KEYBD gives the typed character; GFX_REDRAW and
// GFX_INPUTCHANGE give 1 (0 for INPUTCHANGE when the pointer leaves the window). Every event
// carries the pointer position in window coordinates (y upwards) and the modifier keys held.
// The queue may be filled from any thread; everything else belongs to the main thread.
#pragma once

// Device numbers.
enum {
  GFX_LEFTCTRLKEY = 3,
  GFX_RIGHTSHIFTKEY = 4,
  GFX_LEFTSHIFTKEY = 5,
  GFX_ESCKEY = 7,
  GFX_LEFTARROWKEY = 73,
  GFX_DOWNARROWKEY = 74,
  GFX_RIGHTARROWKEY = 80,
  GFX_UPARROWKEY = 81,
  GFX_RIGHTMOUSE = 101,
  GFX_MIDDLEMOUSE = 102,
  GFX_LEFTMOUSE = 103,
  GFX_LEFTALTKEY = 143,
  GFX_RIGHTALTKEY = 144,
  GFX_RIGHTCTRLKEY = 145,
  GFX_F1KEY = 146, // F1 to F12 are 146 to 157
  GFX_F12KEY = 157,
  GFX_DIAL0 = 257, // dials 0 to 7 are 257 to 264 (no dial box here: never delivered)
  GFX_MOUSEX = 266,
  GFX_MOUSEY = 267,
  GFX_KEYBD = 513,
  GFX_REDRAW = 528,
  GFX_INPUTCHANGE = 534,
  GFX_WINQUIT = 542,
  GFX_WINSHUT = 543,
  GFX_MAX_DEVICE = 1024
};

// Modifier bits of GfxEvent::modifiers.
enum { GFX_MOD_SHIFT = 1, GFX_MOD_CTRL = 2, GFX_MOD_ALT = 4 };

struct GfxEvent {
  int device = 0;
  int value = 0;
  int x = 0, y = 0;
  unsigned modifiers = 0;
};

void gfx_qdevice(int device);
void gfx_unqdevice(int device);
int gfx_isqueued(int device);
// Empties the queue (devices stay switched on).
void gfx_qreset();
// Adds an event as if it came from the window (whether or not the device is switched on);
// wakes a waiting gfx_wait. Safe from any thread.
void gfx_qenter(int device, int value);
// Posts a keyboard event carrying a newline: ends the line being typed (command submission).
void gfx_post_newline();
// Device of the first waiting event, 0 when the queue is empty. Takes pending window events
// in first.
int gfx_qtest();
// Takes the first event; 0 when the queue is empty (nothing blocks).
int gfx_qread(GfxEvent *ev);
int gfx_qlength();
// 1 while a button or key device is held down (tracked from window events).
int gfx_getbutton(int device);
// Last pointer position in window coordinates, y upwards.
void gfx_mouse_position(int *x, int *y);

// Result bits of gfx_wait.
enum { GFX_WAIT_EVENT = 1, GFX_WAIT_FD = 2 };
// Waits without spinning until an event is queued, `fd` (if >= 0) is readable, or `timeout`
// seconds have passed (a negative timeout waits for ever). Returns the bits of what is
// ready, 0 after the timeout.
int gfx_wait(double timeout, int fd);

// For the window backend: the window system's pump. `check` takes pending window events in
// without blocking, `wait` blocks for at most t seconds (also on fd and the wake pipe).
struct GfxEventPump {
  void (*check)();
  void (*wait)(double t, int fd, int wake_fd);
};
void gfx_events_set_pump(const GfxEventPump *pump); // null: no window
// Records a window event: updates button state and the pointer, queues it when switched on.
void gfx_events_window(int device, int value, int x, int y, unsigned modifiers);
void gfx_events_pointer(int x, int y);
// Read end of the pipe that gfx_qenter writes to; drained by gfx_wait.
int gfx_events_wake_fd();
