// gfx/gfx_fltk.cpp -- the window: an FLTK OpenGL window, its events translated into the device
// event queue, cursors and pop-up menus.
#include "gfx/gfx_backends.h"
#include "gfx/gfx_events.h"
#include "gfx/gfx_gl.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/x.H>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int MIN_SIZE = 16;
constexpr double MAP_TIMEOUT = 5.0; // seconds to wait for the window to appear

// Turns FLTK's event state bits into the GFX_MOD_* bits carried by each event.
unsigned modifiers()
{
  int s = Fl::event_state();
  return (s & FL_SHIFT ? GFX_MOD_SHIFT : 0) | (s & FL_CTRL ? GFX_MOD_CTRL : 0) |
         (s & FL_ALT ? GFX_MOD_ALT : 0);
}

// Device of a key, 0 for keys that only type characters.
int key_device(int key)
{
  // FL_F + n is function key n, so F1 gives GFX_F1KEY and F12 gives GFX_F1KEY + 11, which equals
  // GFX_F12KEY.
  if (key > FL_F && key <= FL_F + 12)
    return GFX_F1KEY + (key - FL_F - 1);
  switch (key) {
  case FL_Escape:
    return GFX_ESCKEY;
  case FL_Left:
    return GFX_LEFTARROWKEY;
  case FL_Right:
    return GFX_RIGHTARROWKEY;
  case FL_Up:
    return GFX_UPARROWKEY;
  case FL_Down:
    return GFX_DOWNARROWKEY;
  case FL_Shift_L:
    return GFX_LEFTSHIFTKEY;
  case FL_Shift_R:
    return GFX_RIGHTSHIFTKEY;
  case FL_Control_L:
    return GFX_LEFTCTRLKEY;
  case FL_Control_R:
    return GFX_RIGHTCTRLKEY;
  case FL_Alt_L:
    return GFX_LEFTALTKEY;
  case FL_Alt_R:
    return GFX_RIGHTALTKEY;
  default:
    return 0;
  }
}

// FLTK OpenGL window that turns its mouse, key, enter/leave and draw callbacks into queue events
// with y measured upwards.
class GlWindow : public Fl_Gl_Window {
public:
  GlWindow(int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h) {}

  // Called with the new size when the window was resized, before the redraw event.
  std::function<void(int, int)> resized;

  int ux() const { return Fl::event_x(); }
  // FLTK counts y down from the top: in a 300-pixel-high window, FLTK row 0 becomes 299 and row
  // 299 becomes 0.
  int uy() const { return h() - 1 - Fl::event_y(); } // y upwards

  int handle(int e) override
  {
    switch (e) {
    case FL_PUSH:
    case FL_RELEASE: {
      // Indexed by FLTK's button number 1 to 3; other buttons are consumed but produce no event.
      static const int dev[4] = {0, GFX_LEFTMOUSE, GFX_MIDDLEMOUSE, GFX_RIGHTMOUSE};
      int b = Fl::event_button();
      // A click takes keyboard focus so the following keys reach this window.
      if (e == FL_PUSH)
        Fl::focus(this);
      if (b >= 1 && b <= 3)
        gfx_events_window(dev[b], e == FL_PUSH, ux(), uy(), modifiers());
      // Returning 1 claims the push, so FLTK keeps sending the drag and release here.
      return 1;
    }
    case FL_MOVE:
    case FL_DRAG:
      // The pointer is always recorded. MOUSEX/MOUSEY events are built only when switched on,
      // since gfx_events_window would not queue them otherwise.
      gfx_events_pointer(ux(), uy());
      if (gfx_isqueued(GFX_MOUSEX))
        gfx_events_window(GFX_MOUSEX, ux(), ux(), uy(), modifiers());
      if (gfx_isqueued(GFX_MOUSEY))
        gfx_events_window(GFX_MOUSEY, uy(), ux(), uy(), modifiers());
      return 1;
    case FL_ENTER:
    case FL_LEAVE:
      gfx_events_window(GFX_INPUTCHANGE, e == FL_ENTER, ux(), uy(), modifiers());
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Returning 1 accepts focus, which the window needs to receive key events.
      return 1;
    case FL_KEYDOWN:
    case FL_KEYUP:
      key(e == FL_KEYDOWN);
      return 1;
    default:
      return Fl_Gl_Window::handle(e);
    }
  }

  void draw() override
  {
    // The picture is the program's to draw: tell it through the queue. A new size gets a
    // viewport over the whole window first.
    if (!valid()) {
      // valid() is false on first show and after a resize, so the viewport follows the new size
      // before the program sees the redraw.
      if (resized)
        resized(w(), h());
      valid(1);
    }
    // Nothing is drawn here; the program draws when it reads GFX_REDRAW, which is queued only if
    // that device is switched on.
    gfx_events_window(GFX_REDRAW, 1, 0, 0, 0);
  }

private:
  void key(bool down)
  {
    int k = Fl::event_key();
    // Keys with a device get a press and release event; the same key may also type characters
    // below.
    if (int dev = key_device(k))
      gfx_events_window(dev, down, ux(), uy(), modifiers());
    if (!down)
      return;
    // Enter is sent as carriage return, and Backspace and Delete as 8 and 127, instead of whatever
    // text FLTK reports for them.
    if (k == FL_Enter || k == FL_KP_Enter) {
      gfx_events_window(GFX_KEYBD, '\r', ux(), uy(), modifiers());
      return;
    }
    if (k == FL_BackSpace || k == FL_Delete) {
      gfx_events_window(GFX_KEYBD, k == FL_BackSpace ? 8 : 127, ux(), uy(), modifiers());
      return;
    }
    const char *t = Fl::event_text();
    // Each byte of FLTK's text becomes its own keyboard event, so a multi-byte UTF-8 character
    // arrives as several events.
    for (int n = 0; t && n < Fl::event_length(); n++)
      gfx_events_window(GFX_KEYBD, static_cast<unsigned char>(t[n]), ux(), uy(), modifiers());
  }
};

void close_pressed(Fl_Widget *, void *)
{
  // Escape must not close the window; the close button asks the program to quit.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
    return;
  // The close button queues both quit and shut, each only if switched on.
  gfx_events_window(GFX_WINQUIT, 1, 0, 0, 0);
  gfx_events_window(GFX_WINSHUT, 1, 0, 0, 0);
}

void fd_ready(int, void *) {} // wakes Fl::wait; the reader takes the data

void pump_check()
{
  Fl::check();
}

void pump_wait(double t, int fd, int wake)
{
  // The wake pipe and fd are watched only for this wait and removed afterwards. Fl::wait returns
  // when either becomes readable, a window event arrives or t seconds pass.
  if (wake >= 0)
    Fl::add_fd(wake, FL_READ, fd_ready);
  if (fd >= 0)
    Fl::add_fd(fd, FL_READ, fd_ready);
  Fl::wait(t);
  if (fd >= 0)
    Fl::remove_fd(fd);
  if (wake >= 0)
    Fl::remove_fd(wake);
}

// Installed by GfxWindow::open once the window is shown and removed by the destructor; gfx_wait,
// gfx_qread, gfx_qtest and gfx_qreset call through it.
const GfxEventPump PUMP = {pump_check, pump_wait};

// Opens the X display once for the process. FLTK itself would exit on failure.
// Gives the reason a window cannot open to the caller, or to standard error.
void fail(std::string *why, const std::string &reason)
{
  if (why)
    *why = reason;
  else
    std::fprintf(stderr, "gfx_open_window: %s\n", reason.c_str());
}

bool display_open(std::string *why)
{
  // Only success is remembered; after a failure the next window tries to open the display again.
  static bool open = false;
  if (open)
    return true;
  const char *name = std::getenv("DISPLAY");
  // A null name makes Xlib use DISPLAY; the variable is read only to name it in the error.
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    fail(why, std::string("cannot open display ") + (name && *name ? name : "(DISPLAY not set)"));
    return false;
  }
  // Hands this connection to FLTK so it does not open one itself.
  fl_open_display(d);
  open = true;
  return true;
}

// Flattens a menu tree into FLTK's item array; labels stay in `labels`.
void build_menu(const std::vector<GfxMenuItem> &items, std::vector<Fl_Menu_Item> *out)
{
  for (size_t i = 0; i < items.size(); i++) {
    const GfxMenuItem &it = items[i];
    // An empty label turns the previous item into a divider; an empty label with no item before it
    // is dropped.
    if (it.label.empty()) {
      if (!out->empty())
        out->back().flags |= FL_MENU_DIVIDER;
      continue;
    }
    Fl_Menu_Item m{};
    // Points into the strings of `items`, so the array is usable only while `items` lives
    // unchanged.
    m.text = it.label.c_str();
    // The item's value travels in user_data and is read back by popup_menu.
    m.user_data_ = reinterpret_cast<void *>(intptr_t(it.value));
    if (!it.sub.empty()) {
      m.flags = FL_SUBMENU;
      out->push_back(m);
      build_menu(it.sub, out);
      // FLTK ends each submenu with a zeroed item: A with sub-items B and C flattens to A
      // (submenu), B, C, terminator.
      out->push_back(Fl_Menu_Item{});
    } else {
      out->push_back(m);
    }
  }
}

class GfxWindow : public GfxGl {
public:
  // The pump is removed first so no later wait calls into a window being destroyed; GL objects are
  // freed with this context current before the window goes.
  ~GfxWindow() override
  {
    gfx_events_set_pump(nullptr);
    if (!win_)
      return;
    win_->make_current();
    release_gl();
    win_->hide();
    delete win_;
    Fl::check();
  }

  int open(const GfxWindowRequest &req, std::string *why)
  {
    if (!display_open(why))
      return 0;
    int mode = FL_RGB8 | FL_DOUBLE | FL_DEPTH | FL_ALPHA;
    // Falls back to plain RGB without alpha when 8-bit RGBA is not offered.
    if (!Fl_Gl_Window::can_do(mode))
      mode = FL_RGB | FL_DOUBLE | FL_DEPTH;
    if (!Fl_Gl_Window::can_do(mode)) {
      fail(why, "the display offers no double-buffered OpenGL");
      return 0;
    }
    int sw = Fl::w(), sh = Fl::h(), w, h;
    gfx_request_size(req, &w, &h);
    // Mode 'f' takes the whole screen. Each side is then clamped to MIN_SIZE..screen: a request of
    // 5000x10 on a 1920x1080 screen gives 1920x16.
    if (req.mode == 'f') {
      w = sw;
      h = sh;
    }
    w = std::max(MIN_SIZE, std::min(w, sw));
    h = std::max(MIN_SIZE, std::min(h, sh));
    bool placed = req.x >= 0 && req.y >= 0;
    // req.y counts from the screen bottom and FLTK's y from the top, hence sh - req.y - h.
    // Unplaced windows are centred: 800 wide on 1920 starts at x 560.
    int x = placed ? req.x : (sw - w) / 2, y = placed ? sh - req.y - h : (sh - h) / 2;
    win_ = new GlWindow(x, y, w, h);
    win_->resized = [this](int nw, int nh) { set_viewport(0, 0, nw, nh); };
    win_->mode(mode);
    win_->copy_label(req.title.c_str());
    win_->callback(close_pressed);
    // 'p' fixes the size; other non-fullscreen modes resize from MIN_SIZE up, with FLTK's aspect
    // flag set when req.width is below 1.
    if (req.mode == 'p')
      win_->size_range(w, h, w, h);
    else if (req.mode != 'f')
      win_->size_range(MIN_SIZE, MIN_SIZE, 0, 0, 0, 0, req.width < 1);
    win_->end();
    win_->show();
    if (req.mode == 'f')
      win_->fullscreen();
    auto start = std::chrono::steady_clock::now();
    // Polls in 50 ms steps until the window is mapped, giving up after MAP_TIMEOUT, because GL
    // setup needs a shown window.
    while (!win_->visible() || !win_->shown()) {
      Fl::wait(0.05);
      if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(MAP_TIMEOUT)) {
        fail(why, "the window did not appear");
        return 0;
      }
    }
    win_->make_current();
    gfx_events_set_pump(&PUMP);
    // Lets FLTK handle the events from showing; the context is made current again because event
    // handling may switch it.
    Fl::check();
    win_->make_current();
    init_gl(win_->w(), win_->h());
    // Drawing goes to the back buffer and appears on swap.
    glDrawBuffer(GL_BACK);
    return 1;
  }

  GfxMode mode() const override { return GfxMode::window; }
  void get_size(int *w, int *h) const override
  {
    *w = win_->w();
    *h = win_->h();
  }
  // Converts to a bottom-left origin: a 200-high window at FLTK y 100 on a 1080 screen reports y
  // 780.
  void get_origin(int *x, int *y) const override
  {
    *x = win_->x();
    *y = Fl::h() - win_->y() - win_->h();
  }
  void get_screen_size(int *w, int *h) const override
  {
    *w = Fl::w();
    *h = Fl::h();
  }
  int set_geometry(int x, int y, int w, int h) override
  {
    // Sizes beyond the screen are refused, not clamped.
    if (w < 1 || h < 1 || w > Fl::w() || h > Fl::h()) {
      std::fprintf(stderr, "gfx_set_geometry: bad size %dx%d\n", w, h);
      return 0;
    }
    int fx = x >= 0 ? x : win_->x();
    // Negative coordinates keep the current position; for y, the lower edge stays put while the
    // height changes.
    int fy = y >= 0 ? Fl::h() - y - h : win_->y() + win_->h() - h; // keep the lower edge
    // Replaces any fixed range set by open so the new size is accepted.
    win_->size_range(MIN_SIZE, MIN_SIZE);
    win_->resize(fx, fy, w, h);
    Fl::check();
    win_->make_current();
    set_viewport(0, 0, w, h);
    return 1;
  }
  void set_title(const char *t) override { win_->copy_label(t ? t : ""); }
  void set_cursor(GfxCursor c) override
  {
    Fl_Cursor fc = FL_CURSOR_DEFAULT;
    switch (c) {
    case GfxCursor::standard:
      fc = FL_CURSOR_DEFAULT;
      break;
    case GfxCursor::busy:
      fc = FL_CURSOR_WAIT;
      break;
    case GfxCursor::arrow:
      fc = FL_CURSOR_ARROW;
      break;
    case GfxCursor::cross:
      fc = FL_CURSOR_CROSS;
      break;
    case GfxCursor::move:
      fc = FL_CURSOR_MOVE;
      break;
    }
    win_->cursor(fc);
    // Flushes so the new cursor shows without waiting for the event loop.
    Fl::flush();
  }
  void make_current() override { win_->make_current(); }
  void swap() override { win_->swap_buffers(); }
  void set_front_buffer(bool on) override { glDrawBuffer(on ? GL_FRONT_AND_BACK : GL_BACK); }

  int popup_menu(const std::vector<GfxMenuItem> &items, const char *title) override
  {
    std::vector<Fl_Menu_Item> menu;
    build_menu(items, &menu);
    if (menu.empty())
      return -1;
    // Terminates the top-level item array.
    menu.push_back(Fl_Menu_Item{});
    int mx, my;
    gfx_mouse_position(&mx, &my);
    // Opens at the last pointer position, turned back into FLTK's downward y.
    const Fl_Menu_Item *picked = menu[0].popup(mx, win_->h() - 1 - my, title);
    win_->make_current();
    // A cancelled menu or a picked submenu title returns -1.
    if (!picked || (picked->flags & FL_SUBMENU))
      return -1;
    return int(reinterpret_cast<intptr_t>(picked->user_data_));
  }

protected:
  void select_read_buffer(bool front) override { glReadBuffer(front ? GL_FRONT : GL_BACK); }

private:
  GlWindow *win_ = nullptr;
};

} // namespace

std::unique_ptr<Gfx> gfx_fltk_create(const GfxWindowRequest &req, std::string *why)
{
  auto g = std::make_unique<GfxWindow>();
  // Returns null when opening fails; the reason is in `why` when given, otherwise on standard
  // error.
  if (!g->open(req, why))
    return nullptr;
  return g;
}
