// render/gra_window.cpp -- opening the graphics, projections and stereo, clearing, cursors,
// the window's size and place, and redrawing between command lines.
#include "render/gra_cmap.h"
#include "render/gra_maps.h"
#include "render/render.h"

#include "core/overlay.h"
#include "core/scene.h"
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Opens the drawing surface and keeps the shared window state: gra_state, anim.viewport,
// CurrentScreenAspect and the overlay matrix m derived from that aspect. gra_initgraphics must run
// first. It picks no graphics, an off-screen surface or a window, falling back to off-screen and
// then to none, registers the stereo hooks, and then reads the real size, rebuilds the overlay,
// queues the input devices and sets the projection and line state. Resizes through gra_window,
// gra_pal or redraw events re-read the window facts, rebuild the overlay and set GlobalRedrawFlag.
// gra_between_lines and gra_serve_until_input redraw the scene while waiting for the next input.
GraState gra_state;

namespace {

constexpr float STEREO_EYE_DIST = 6.0f; // convergence distance when the scene sets none
constexpr int YMAXSTEREO = 491, YOFFSET = 532;
// The window size that gra_pal switches to.
constexpr int PAL_WIDTH = 721, PAL_HEIGHT = 577;
// Stands in for the screen size when the surface reports no screen width.
constexpr int MAX_OFFSCREEN = 16384;

// The devices the window delivers to the event loop.
constexpr int QUEUED_DEVICES[] = {
    GFX_REDRAW,       GFX_INPUTCHANGE, GFX_WINQUIT,      GFX_LEFTMOUSE,     GFX_MIDDLEMOUSE,
    GFX_RIGHTMOUSE,   GFX_KEYBD,       GFX_LEFTARROWKEY, GFX_RIGHTARROWKEY, GFX_UPARROWKEY,
    GFX_DOWNARROWKEY, GFX_F1KEY,       GFX_F1KEY + 1,    GFX_F1KEY + 2,     GFX_F1KEY + 3,
    GFX_LEFTCTRLKEY,  GFX_ESCKEY};

// Copies the surface size and origin into anim.viewport and the screen size into gra_state;
// screen_max is the larger screen side. A screen width below 1 sets both screen sides to
// MAX_OFFSCREEN.
void read_window_facts()
{
  Gfx *g = gfx_current();
  int w, h, x, y;
  g->get_size(&w, &h);
  g->get_origin(&x, &y);
  anim.viewport.width = w;
  anim.viewport.height = h;
  anim.viewport.origin_x = x;
  anim.viewport.origin_y = y;
  g->get_screen_size(&gra_state.screen_width, &gra_state.screen_height);
  if (gra_state.screen_width < 1)
    gra_state.screen_width = gra_state.screen_height = MAX_OFFSCREEN;
  gra_state.screen_max = std::max(gra_state.screen_width, gra_state.screen_height);
}

// The overlay projection: x -2A..2A, y -2..2, z -1000..1000.
void build_overlay_matrix()
{
  // With A 1.25 the overlay spans x -2.5..2.5. The 16 floats are copied row by row into the global
  // m, which the overlay guards load.
  float a = CurrentScreenAspect;
  GfxMatrix o = gfx_matrix_ortho(-2 * a, 2 * a, -2, 2, -1000, 1000);
  std::copy(&o.m[0][0], &o.m[0][0] + 16, &m[0][0]);
}

// Split-screen stereo as the camera command asks for it: the whole screen height at the
// stereo aspect, or the window given back.
void stereo_enter(float aspect)
{
  if (gra_window_open()) // an off-screen picture has no screen to fill
    gra_window(0, gra_state.screen_height, 0, 0, aspect);
  stereo_on();
}

void stereo_leave(int x, int y, int width, int height, float aspect)
{
  stereo_off();
  // The window is restored only when a positive size is given.
  if (gra_window_open() && width > 0 && height > 0)
    gra_window(width, height, x, y, aspect);
}

} // namespace

int gra_initgraphics(int mode, float aspect, int width, int height, int x, int y)
{
  // Rejects NaN, infinite, zero and negative aspects.
  if (!std::isfinite(aspect) || aspect <= 0) {
    std::fprintf(stderr, "gra_initgraphics: bad aspect %g, using 1.25\n", double(aspect));
    aspect = 1.25f;
  }
  CurrentScreenAspect = aspect;
  // Registered before any surface exists, so that scene code reaches these functions for every
  // mode, no graphics included.
  scene_stereo_hooks.enter = stereo_enter;
  scene_stereo_hooks.leave = stereo_leave;
  gra_lcmap();
  // Built from the requested aspect so that m is valid even when no surface opens. It is rebuilt
  // below once the real size is known.
  build_overlay_matrix();
  GfxWindowRequest request;
  request.mode = char(mode);
  request.aspect = aspect;
  // A size is requested only when both sides are positive; otherwise both are left at 0.
  request.width = width >= 1 && height >= 1 ? width : 0;
  request.height = width >= 1 && height >= 1 ? height : 0;
  request.x = x;
  request.y = y;
  // The mode actually obtained: 'n' for none, 'b' for off-screen, or the requested letter for a
  // window. It is stored in gra_state.mode and returned.
  int effective = mode;
  if (mode == 'n') {
    gfx_open_none();
  } else if (mode == 'b') {
    int w, h;
    gfx_request_size(request, &w, &h);
    if (!gfx_open_offscreen(w, h)) {
      std::fprintf(stderr, "gra_initgraphics: no off-screen graphics either: nothing is drawn\n");
      effective = 'n';
    }
  } else {
    int fell_back = 0;
    std::string why;
    if (!gfx_open_auto(request, &fell_back, &why)) {
      std::fprintf(stderr, "gra_initgraphics: no graphics could be opened: nothing is drawn\n");
      effective = 'n';
    } else if (fell_back) {
      std::fprintf(stderr, "gra_initgraphics: no window (%s), drawing off-screen\n",
                   why.empty() ? "no display" : why.c_str());
      effective = 'b';
    }
  }
  gra_state.mode = char(effective);
  // Runs for every outcome, before the early return when nothing can be drawn.
  gra_forget_buffers();
  if (effective == 'n')
    return effective;

  Gfx *g = gfx_current();
  anim.window_id = 1;
  anim.has_texture = 1;
  anim.has_dials = 0;
  read_window_facts();
  // The aspect becomes the window's real proportions, for example 1000x800 gives 1.25, and the
  // overlay matrix follows it.
  if (anim.viewport.height > 0)
    CurrentScreenAspect = float(anim.viewport.width) / float(anim.viewport.height);
  build_overlay_matrix();
  for (int dev : QUEUED_DEVICES)
    gfx_qdevice(dev);
  gfx_qreset();
  g->set_depth_test(true);
  g->set_blend(false);
  // Clears the front buffer to the background colour; see gra_initscreen.
  gra_initscreen(2);
  g->load_matrix(Identity);
  // The starting projection comes from camera 0's ratio, near and far values.
  gra_set_projection(anim.perspective, anim.cam_ratio[0], anim.cam_near[0], anim.cam_far[0], 0, 0);
  gra_state.line_width = 2;
  gra_apply_state();
  gra_init_cursors();
  return effective;
}

// Pushes line width, smoothing and fog to the surface. A stored width below 1 is drawn as 1, while
// gra_state keeps the stored value.
void gra_apply_state()
{
  Gfx *g = gfx_current();
  g->set_line_width(std::max(gra_state.line_width, 1.0f));
  g->set_line_smooth(gra_state.line_smooth);
  g->set_fog(gra_state.fog_on, gra_state.fog_near, gra_state.fog_far, gra_state.fog_colour);
}

int gra_window_open()
{
  return gfx_current()->mode() == GfxMode::window;
}

// fovy is in tenths of a degree. The horizontal half-extent is tan(aspect*fovy/2), not aspect
// times the vertical one. The frustum is shifted sideways by s = eye*near/conv, and the projection
// is then combined with a translation by -eye along x, so that both eyes converge at distance
// conv. For example, eye 0.1, near 1 and conv 6 give s ≈ 0.0167.
void stereopersp(float fovy, float aspect, float near_, float far_, float conv, float eye)
{
  const double deg = M_PI / 1800.0; // tenths of a degree
  float h = float(std::tan(fovy * deg / 2)), w = float(std::tan(aspect * fovy * deg / 2));
  float s = eye * near_ / conv;
  Gfx *g = gfx_current();
  g->frustum(-w * near_ - s, w * near_ - s, -h * near_, h * near_, near_, far_);
  float p[4][4];
  g->get_projection(p);
  GfxMatrix shifted = gfx_matrix_mul(gfx_matrix_translate(-eye, 0, 0), gfx_matrix_from(p));
  g->load_projection(shifted.m);
}

void gra_set_projection(int perspective, float ratio, float near_, float far_, int eye,
                        float offset)
{
  Gfx *g = gfx_current();
  g->load_projection(Identity);
  float a = CurrentScreenAspect;
  // A ratio of 1 gives 300 tenths, which is a 30-degree field of view.
  float fov = ratio * 300.0f; // tenths of a degree
  // Eye 0 is the plain view: a perspective, or an orthographic box of the overlay's width and
  // height that ignores ratio. Eye 1 takes +offset, and any other eye takes -offset.
  if (eye == 0) {
    if (perspective)
      g->perspective(fov / 10.0f, a, near_, far_);
    else
      g->ortho(-2 * a, 2 * a, -2, 2, near_, far_);
    return;
  }
  // Split-screen hardware stereo is not available: its eyes are drawn like the anaglyph ones.
  float conv = anim.stereoeyedist != 0 ? anim.stereoeyedist : STEREO_EYE_DIST;
  stereopersp(fov, a, near_, far_, conv, eye == 1 ? offset : -offset);
}

// how 0 only reads the size and sets the viewport. how 1 clears the current buffer, and how 2
// clears the front buffer and then selects the buffer named by gra_state.front_buffer. The
// background is entry 0 of map 0, starting from black.
void gra_initscreen(int how)
{
  Gfx *g = gfx_current();
  if (g->mode() == GfxMode::none)
    return;
  read_window_facts();
  if (anim.viewport.width > 0 && anim.viewport.height > 0)
    g->set_viewport(0, 0, anim.viewport.width, anim.viewport.height);
  float bg[3] = {0, 0, 0};
  gra_cmap_entry(0, 0, bg);
  if (how == 1) {
    g->clear(bg[0], bg[1], bg[2], 1, true);
  } else if (how == 2) {
    g->set_front_buffer(true);
    g->clear(bg[0], bg[1], bg[2], 1, true);
    g->set_front_buffer(gra_state.front_buffer != 0);
  }
}

// Returns 0 for a non-finite, negative or over-1000 width. Otherwise the width is truncated toward
// zero (2.7 becomes 2). A width of 0 is stored but drawn as 1.
int gra_set_lwidth(float width)
{
  if (!std::isfinite(width) || width < 0 || width > 1000) {
    std::fprintf(stderr, "gra_set_lwidth: bad line width %g\n", double(width));
    return 0;
  }
  gra_state.line_width = float(int(width));
  if (gfx_current()->mode() != GfxMode::none)
    gfx_current()->set_line_width(std::max(gra_state.line_width, 1.0f));
  return 1;
}

void gra_init_cursors()
{
  gra_set_cursor(0);
}

void gra_set_cursor(int cursor)
{
  static const GfxCursor kinds[4] = {GfxCursor::standard, GfxCursor::busy, GfxCursor::arrow,
                                     GfxCursor::cross};
  // A cursor number outside 0..3 falls back to the standard cursor.
  gfx_current()->set_cursor(kinds[cursor >= 0 && cursor < 4 ? cursor : 0]);
}

int stereo_on()
{
  (void)YMAXSTEREO;
  (void)YOFFSET;
  std::fprintf(stderr, "stereo_on: this display offers no hardware stereo\n");
  // Always reports that there is no hardware stereo and returns 0.
  return 0;
}

void stereo_off() {}

// A width or height below 1 keeps the current one. A positive aspect replaces the width with
// height*aspect, rounded and at least 1; for example, h 600 at aspect 1.5 gives 900. With no
// graphics the call reports success without doing anything, and it returns 0 only when
// set_geometry fails.
int gra_window(int width, int height, int x, int y, float aspect)
{
  Gfx *g = gfx_current();
  if (g->mode() == GfxMode::none)
    return 1;
  read_window_facts();
  int w = width >= 1 ? width : anim.viewport.width;
  int h = height >= 1 ? height : anim.viewport.height;
  if (aspect > 0)
    w = std::max(1, int(std::lround(float(h) * aspect)));
  if (!g->set_geometry(x, y, w, h))
    return 0;
  // Read again after the change, so that anim.viewport holds the size that resulted.
  read_window_facts();
  // Without an aspect, the ratio of the requested w and h is used, not the re-read size.
  CurrentScreenAspect = aspect > 0 ? aspect : float(w) / float(h);
  build_overlay_matrix();
  gra_initscreen(0);
  GlobalRedrawFlag = 1;
  return 1;
}

void gra_pal(int on)
{
  Gfx *g = gfx_current();
  if (g->mode() == GfxMode::none)
    return;
  // Switching on saves the current geometry into anim.saved_* and moves the window to the origin
  // at PAL size. It does nothing while anim.video_flags is set. Switching off restores the saved
  // geometry only when its size is positive.
  if (on) {
    if (anim.video_flags)
      return;
    read_window_facts();
    anim.saved_origin_x = anim.viewport.origin_x;
    anim.saved_origin_y = anim.viewport.origin_y;
    anim.saved_width = anim.viewport.width;
    anim.saved_height = anim.viewport.height;
    g->set_geometry(0, 0, PAL_WIDTH, PAL_HEIGHT);
  } else if (anim.saved_width > 0 && anim.saved_height > 0) {
    g->set_geometry(anim.saved_origin_x, anim.saved_origin_y, anim.saved_width, anim.saved_height);
  }
  gra_initscreen(0);
  gfx_qreset();
  GlobalRedrawFlag = 1;
}

// Returns 1 only when it redrew the scene. A redraw is pending when GlobalRedrawFlag is set or any
// displayed object from index 1 on is changed.
int gra_between_lines()
{
  gra_editor_apply(); // maps the editors sent, even when nothing is drawn
  // Off-screen nobody looks between lines: pictures are drawn when one is wanted (play, a
  // recorded frame), and changed objects regenerate then.
  if (gfx_current()->mode() != GfxMode::window)
    return 0;
  int pending = GlobalRedrawFlag;
  for (int i = 1; i < MAX_OBJECTS && !pending; i++)
    pending = objs[i].display_on && objs[i].changed;
  // Cleared whenever a window is open, even when the redraw is then skipped because anim.ilevel is
  // nonzero.
  GlobalRedrawFlag = 0;
  if (!pending || anim.ilevel != 0)
    return 0;
  // Camera 0's current frame, or 0 when it is negative, is drawn as a single-frame range.
  int f = anim.cur_frames[0] >= 0 ? anim.cur_frames[0] : 0;
  scene_ex(objs, f, f, 0, StereoMode, anim.stereoeyepos);
  return 1;
}

// Keeps the window served until fd is readable: it redraws, returns on an interrupt, waits without
// a timeout for events or fd, and drains the event queue. Redraw events take in the new size and
// aspect and request a redraw. When fd is ready it redraws once more and returns.
void gra_serve_until_input(int fd)
{
  if (fd < 0 || !gra_window_open())
    return;
  for (;;) {
    gra_between_lines();
    if (sig_intr)
      return;
    int ready = gfx_wait(-1, fd);
    GfxEvent ev;
    while (gfx_qread(&ev)) {
      if (ev.device == GFX_REDRAW) {
        read_window_facts();
        if (anim.viewport.height > 0)
          CurrentScreenAspect = float(anim.viewport.width) / float(anim.viewport.height);
        build_overlay_matrix();
        GlobalRedrawFlag = 1;
      }
    }
    if (ready & GFX_WAIT_FD) {
      gra_between_lines();
      return;
    }
  }
}
