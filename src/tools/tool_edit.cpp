// tools/tool_edit.cpp -- one turn of the event loop: waiting on the window and the terminal,
// edit-mode events, mouse motion into the accumulators, key-frame updates and redraws.
#include "tools/tool_internal.h"
#include "tools/tools.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "render/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ToolAccumulators tool_acc;
ToolAccumulators tool_dial_last;
float gts[64];
int scaling;
float angle1, angle2;
ToolMouse tool_mouse;
ToolHooks tool_hooks;
ToolLine tool_line;
Object *tool_objects = objs;
int tool_redraw;

namespace {

constexpr double TICK = 0.01; // seconds
// While nothing happens the loop still looks round now and then, for flags raised by other
// threads (the map editors' readers) that post no event.
constexpr double IDLE_LOOK = 0.5;

// Devices the loop needs beyond those the graphics start-up queues.
constexpr int LOOP_DEVICES[] = {
    GFX_F1KEY + 4,  GFX_F1KEY + 5, GFX_F1KEY + 6,  GFX_F1KEY + 7,    GFX_F1KEY + 8, GFX_F1KEY + 9,
    GFX_F1KEY + 10, GFX_F12KEY,    GFX_LEFTALTKEY, GFX_LEFTSHIFTKEY, GFX_DIAL0,     GFX_DIAL0 + 1,
    GFX_DIAL0 + 2,  GFX_DIAL0 + 3, GFX_DIAL0 + 4,  GFX_DIAL0 + 5,    GFX_DIAL0 + 6, GFX_DIAL0 + 7};

int current_object()
{
  // The first entry of anim.cur_objects is the edited object; a value outside 0..MAX_OBJECTS-1
  // becomes -1, which dial and shows_volume take as no object.
  int o = anim.cur_objects[0];
  return o >= 0 && o < MAX_OBJECTS ? o : -1;
}

int current_frame()
{
  // A negative current frame falls back to frame 0.
  return anim.cur_frames[0] >= 0 ? anim.cur_frames[0] : 0;
}

// The integer part of acc + amount, kept inside the accumulator's range.
short step_acc(short acc, float amount)
{
  // std::trunc cuts toward zero, so the fraction of a step is lost. From 3, adding 0.7 gives
  // trunc(3.7) = 3, and adding -0.7 gives trunc(2.3) = 2. The clamp keeps a result such as 32767 +
  // 5 at 32767 instead of letting it wrap.
  float v = std::trunc(float(acc) + amount);
  return short(std::clamp(v, float(SHRT_MIN), float(SHRT_MAX)));
}

float sign_of(int d)
{
  return d > 0 ? 1.0f : d < 0 ? -1.0f : 0.0f;
}

bool shows_volume(int o)
{
  return o >= 0 && tool_objects[o].dtype == DTYPE_VOLUME;
}

bool acc_pending()
{
  const ToolAccumulators &a = tool_acc;
  // Any non-zero accumulator means edits are waiting, which makes graph_edit call do_update this
  // pass.
  return a.grx || a.gry || a.grz || a.gsx || a.gsy || a.gsz || a.gtx || a.gty || a.gtz || a.gss;
}

// Objects the last update left marked changed (not loaded yet, or refused by the render
// pass): they do not ask for another redraw in the same turn, or the loop would redraw for
// ever.
bool left_changed[MAX_OBJECTS];

bool objects_changed()
{
  // The scan starts at 1, so object 0 never asks for a redraw here. Objects still marked changed
  // after the last update are skipped until the next update recomputes left_changed.
  for (int i = 1; i < MAX_OBJECTS; i++)
    if (tool_objects[i].display_on && tool_objects[i].changed && !left_changed[i])
      return true;
  return false;
}

// A dial reading: dial 0 sets the current object's time, the others add their change since
// the last reading to an accumulator.
void dial(int n, int value, int o)
{
  if (n == 0) {
    if (o < 0)
      return;
    Object &ob = tool_objects[o];
    // With step_count 10, a reading of 15 becomes step 9; a step_count of 0 gives step 0.
    gts[o] = float(std::clamp(value, 0, std::max(ob.step_count - 1, 0)));
    ob.changed = 1;
    tool_redraw = 1;
    return;
  }
  ToolAccumulators &a = tool_acc, &p = tool_dial_last;
  // Dial 1 drives uniform scale, dials 2, 4 and 6 rotate about z, y and x, and dials 3, 5 and 7
  // translate or scale along z, y and x depending on `scaling`.
  short *acc[8] = {nullptr, &a.gss,
                   &a.grz,  scaling ? &a.gsz : &a.gtz,
                   &a.gry,  scaling ? &a.gsy : &a.gty,
                   &a.grx,  scaling ? &a.gsx : &a.gtx};
  short *last[8] = {nullptr, &p.gss,
                    &p.grz,  scaling ? &p.gsz : &p.gtz,
                    &p.gry,  scaling ? &p.gsy : &p.gty,
                    &p.grx,  scaling ? &p.gsx : &p.gtx};
  *acc[n] = step_acc(*acc[n], float(value - *last[n]));
  *last[n] = short(std::clamp(value, SHRT_MIN, SHRT_MAX));
}

void arrow_key(const GfxEvent &ev)
{
  bool left_right = ev.device == GFX_LEFTARROWKEY || ev.device == GFX_RIGHTARROWKEY;
  // Left and up give +1, right and down give -1.
  float sign = ev.device == GFX_LEFTARROWKEY || ev.device == GFX_UPARROWKEY ? 1.0f : -1.0f;
  // While the sound probe owns the mouse, arrows act on the press: a 5 degree turn or a 0.05 step
  // of the aerial probe.
  if (SoundProbeMouseOn) {
    if (!ev.value)
      return;
    if (left_right && tool_hooks.aerial_turn)
      tool_hooks.aerial_turn(5 * sign);
    else if (!left_right && tool_hooks.aerial_step)
      tool_hooks.aerial_step(0.05f * sign);
    gfx_qreset();
    return;
  }
  // Otherwise arrows act on the release: left and right move the stereo eye position by 0.025, and
  // up and down change the eye distance by 0.5.
  if (ev.value)
    return;
  if (left_right)
    anim.stereoeyepos += 0.025f * sign;
  else
    anim.stereoeyedist += 0.5f * sign;
  tool_redraw = 1;
}

void remember_position(const GfxEvent &ev)
{
  tool_mouse.MouseXpos = tool_mouse.MouseXposOrig = ev.x;
  tool_mouse.MouseYpos = tool_mouse.MouseYposOrig = ev.y;
}

// One event in edit mode; returns 1 when it completed the line.
int edit_event(const GfxEvent &ev, int o, int f)
{
  // Alt counts whether it comes from the event's modifiers or from the polled key state.
  bool alt = (ev.modifiers & GFX_MOD_ALT) || gfx_getbutton(GFX_LEFTALTKEY);
  switch (ev.device) {
  case GFX_LEFTARROWKEY:
  case GFX_RIGHTARROWKEY:
  case GFX_UPARROWKEY:
  case GFX_DOWNARROWKEY:
    arrow_key(ev);
    return 0;
  case GFX_RIGHTMOUSE:
    if (ev.value && tool_hooks.main_menu)
      tool_hooks.main_menu();
    return 0;
  case GFX_MIDDLEMOUSE:
    if (ev.value) {
      remember_position(ev);
      // A middle press with Alt drops the last picked point, never below zero, instead of starting
      // a drag.
      if (alt) {
        if (PickPointsN > 0)
          PickPointsN--;
        tool_redraw = 1;
      } else {
        tool_mouse.MiddleMouseDown = 1;
      }
    } else {
      // Releasing a drag over a volume object asks for a redraw.
      if (shows_volume(o))
        tool_redraw = 1;
      tool_mouse.MiddleMouseDown = 0;
    }
    return 0;
  case GFX_LEFTMOUSE:
    if (ev.value) {
      remember_position(ev);
      if (alt) {
        tool_redraw = 1;
      } else {
        tool_mouse.LeftMouseDown = 1;
        if (SoundProbeMouseOn)
          gra_set_cursor(2);
      }
    } else {
      if (shows_volume(o))
        tool_redraw = 1;
      tool_mouse.LeftMouseDown = 0;
      gra_set_cursor(0);
    }
    return 0;
  case GFX_ESCKEY:
    if (ev.value)
      tool_submit("stereo off");
    return 0;
  case GFX_LEFTCTRLKEY:
    tool_mouse.LeftCtrlKey = ev.value;
    if (!ev.value && shows_volume(o))
      tool_redraw = 1;
    return 0;
  case GFX_KEYBD:
    return tool_key_char(ev.value, true);
  case GFX_REDRAW:
    tool_window_redraw();
    return 0;
  default:
    break;
  }
  // F1..F12 become keys 1..12 and the dial devices become dials 0..7.
  if (ev.device >= GFX_F1KEY && ev.device <= GFX_F12KEY) {
    if (ev.value)
      tool_function_key(ev.device - GFX_F1KEY + 1, tool_shift_held(ev), o, f, false);
  } else if (ev.device >= GFX_DIAL0 && ev.device < GFX_DIAL0 + 8) {
    dial(ev.device - GFX_DIAL0, ev.value, o);
  }
  return 0;
}

// Mouse motion since the previous step into the accumulators or the tool owning the mouse.
void apply_motion()
{
  ToolMouse &ms = tool_mouse;
  gfx_mouse_position(&ms.MouseXpos, &ms.MouseYpos);
  // The origin moves to the current position at every step, so each delta covers only the time
  // since the previous pass.
  int dx = ms.MouseXpos - ms.MouseXposOrig, dy = ms.MouseYpos - ms.MouseYposOrig;
  ms.MouseXposOrig = ms.MouseXpos;
  ms.MouseYposOrig = ms.MouseYpos;
  if ((!ms.LeftMouseDown && !ms.MiddleMouseDown) || (dx == 0 && dy == 0))
    return;
  // m is the larger component: dx 3 and dy -8 give m = 8, so diagonal drags move a single-axis
  // accumulator by their longer side.
  float m = float(std::max(std::abs(dx), std::abs(dy)));
  bool shift = gfx_getbutton(GFX_LEFTSHIFTKEY) || gfx_getbutton(GFX_RIGHTSHIFTKEY);
  ToolAccumulators &a = tool_acc;
  int x = ms.MouseXpos, y = ms.MouseYpos;
  if (ms.LeftMouseDown && ms.MiddleMouseDown) {
    // When both buttons are held, the drag scales uniformly: dy -8 gives gss a change of -1 * 0.5
    // * 8 = -4.
    a.gss = step_acc(a.gss, sign_of(dy) * MouseScaleScale * m);
  } else if (ms.LeftMouseDown) {
    // Left drags go first to the sound probe, then the data probe, then the measuring tool; only
    // when none of these owns the mouse do they translate the object.
    if (SoundProbeMouseOn) {
      if (tool_hooks.sound_probe_drag)
        tool_hooks.sound_probe_drag(x, y, dx, dy);
    } else if (DataProbeMouseOn) {
      if (tool_hooks.data_probe_drag)
        tool_hooks.data_probe_drag(x, y, dx, dy);
    } else if (MeasureMouseOn) {
      if (tool_hooks.measure_drag)
        tool_hooks.measure_drag(x, y, dx, dy);
    } else if (shift) {
      a.gtz = step_acc(a.gtz, sign_of(dy) * MouseTranslateScale * m);
    } else {
      // Starting from 0, dx 7 adds trunc(1.4) = 1, while dx 4 adds trunc(0.8) = 0 and is lost.
      a.gtx = step_acc(a.gtx, MouseTranslateScale * float(dx));
      a.gty = step_acc(a.gty, MouseTranslateScale * float(dy));
    }
  } else if (AerialProbeEditOn) {
    if (tool_hooks.aerial_size_drag)
      tool_hooks.aerial_size_drag(x, y, dx, dy);
  } else if (shift) {
    // With Shift, a middle drag rotates about z by sign(dx) * 0.2 * m; without Shift, dx turns
    // about y and -dy about x.
    a.grz = step_acc(a.grz, sign_of(dx) * 2 * MouseRotateScale * m);
  } else {
    a.gry = step_acc(a.gry, MouseRotateScale * float(dx));
    a.grx = step_acc(a.grx, -MouseRotateScale * float(dy));
  }
}

} // namespace

void tool_queue_devices()
{
  for (int d : LOOP_DEVICES)
    gfx_qdevice(d);
}

int tool_mode_cursor()
{
  return FlyMode ? 3 : 0;
}

bool tool_shift_held(const GfxEvent &ev)
{
  return (ev.modifiers & GFX_MOD_SHIFT) || gfx_getbutton(GFX_LEFTSHIFTKEY) ||
         gfx_getbutton(GFX_RIGHTSHIFTKEY);
}

void InitDials(int)
{
  // The last readings are cleared, so the first reading v after this adds all of v.
  tool_dial_last = ToolAccumulators{};
  // No dial box exists on current machines (has_dials is 0): the dials are simply not used.
}

int tool_key_char(int c, bool echo)
{
  char *buf = tool_line.buf;
  // The count is shared with the caller through the pointer, so characters typed in earlier turns
  // are kept.
  int &n = *tool_line.count;
  if (c == '\r')
    c = '\n';
  // Codes 1 and 27, non-positive codes and codes above 255 are dropped and return 0.
  if (c == 1 || c == 27 || c <= 0 || c > 255)
    return 0;
  if (c == 8 || c == 127) {
    if (n > 0) {
      buf[--n] = '\0';
      if (echo)
        std::fputs("\b \b", stdout);
    }
  } else if (c == 2) {
    tool_redraw = 1;
  } else if (c == '\n') {
    buf[n++] = '\n';
    buf[n] = '\0';
    if (echo)
      std::fputc('\n', stdout);
  } else if (n < tool_line.room - 2) { // room stays for the newline and the terminator
    buf[n++] = char(c);
    buf[n] = '\0';
    if (echo)
      std::fputc(c, stdout);
  }
  if (echo)
    std::fflush(stdout);
  return c == '\n';
}

void tool_window_redraw()
{
  gra_initscreen(0); // stores the window's size and origin in anim and sets the viewport
  // The aspect ratio is updated only for a positive height, which avoids dividing by zero;
  // otherwise the previous aspect stays.
  if (anim.viewport.height > 0)
    CurrentScreenAspect = float(anim.viewport.width) / float(anim.viewport.height);
  // The x range is ±2 * aspect and the y range ±2: a 800×400 viewport gives aspect 2 and x from -4
  // to 4. The 16 values are copied into m.
  GfxMatrix o =
      gfx_matrix_ortho(-2 * CurrentScreenAspect, 2 * CurrentScreenAspect, -2, 2, -1000, 1000);
  std::copy(&o.m[0][0], &o.m[0][0] + 16, &m[0][0]);
  tool_redraw = 1;
}

void do_update(int object, int frame)
{
  // Edits apply only to a displayed object whose frame is below frame_count; the accumulators are
  // still cleared and the scene drawn in every case.
  if (object >= 0 && object < MAX_OBJECTS && frame >= 0) {
    Object &ob = tool_objects[object];
    if (ob.display_on && frame < ob.frame_count) {
      const ToolAccumulators &a = tool_acc;
      const short rot[3] = {a.grx, a.gry, a.grz}, sc[3] = {a.gsx, a.gsy, a.gsz},
                  tr[3] = {a.gtx, a.gty, a.gtz};
      for (int i = 0; i < 3; i++) {
        // For example, grx 3 adds 15 to the rotation, gss 5 with gsx 0 multiplies the scale by
        // 1.2, and gtx 5 adds 0.2.
        ob.frame_rot[i][frame] += float(rot[i]) / 0.2f;
        ob.frame_scale[i][frame] *= (1 + float(a.gss) / 25) * (1 + float(sc[i]) / 25);
        ob.frame_trans[i][frame] += float(tr[i]) / 25;
      }
      if (ob.frame_time[frame] != gts[object]) {
        ob.frame_time[frame] = gts[object];
        ob.changed = 1; // another time step is shown: the geometry must follow
      }
    }
  }
  // Clearing here keeps the same edits from triggering another update on the next pass.
  tool_acc = ToolAccumulators{};
  gra_set_cursor(1);
  scene_ex(tool_objects, frame, frame, 0, StereoMode, anim.stereoeyepos);
  for (int i = 0; i < MAX_OBJECTS; i++)
    left_changed[i] = tool_objects[i].display_on && tool_objects[i].changed;
  gra_set_cursor(tool_mode_cursor());
  sig_intr = 0;
}

void do_flymap_update(int object, int frame)
{
  GlobalRedrawFlag = 1;
  do_update(object, frame);
}

int graph_edit(FILE *input, char *line, int room, int *count, Object *objects)
{
  tool_queue_devices();
  tool_line = ToolLine{line, room, count};
  tool_objects = objects;
  gra_set_cursor(tool_mode_cursor());
  // Object and frame are fixed for the whole turn.
  int o = current_object(), f = current_frame();
  // gts starts at each displayed object's current frame_time, so an update changes the time only
  // when dial 0 has set it.
  for (int i = 0; i < MAX_OBJECTS; i++)
    if (objects[i].display_on && f < objects[i].frame_count)
      gts[i] = objects[i].frame_time[f];
  tool_acc = ToolAccumulators{};
  std::fill(std::begin(left_changed), std::end(left_changed), false);
  InitDials(o);
  // The mouse origin is taken now, so the first motion is measured from here and not from a stale
  // position.
  gfx_mouse_position(&tool_mouse.MouseXposOrig, &tool_mouse.MouseYposOrig);

  // Without input, fd is -1: the terminal is never read and the wait covers only the window.
  int fd = input ? fileno(input) : -1;
  int result = -1;
  tool_term_begin(input);
  for (;;) {
    if (sig_intr)
      break;
    if (tool_hooks.forms) {
      int panel_redraw = 0;
      tool_hooks.forms(&panel_redraw);
      if (panel_redraw)
        tool_redraw = 1;
    }
    GfxEvent ev;
    int done = 0;
    // Events are drained until one completes the line; any left in the queue stay for the next
    // turn.
    while (!done && gfx_qread(&ev))
      done = FlyMode ? FlyModeControl(ev, o, f) : edit_event(ev, o, f);
    if (done) {
      result = 1;
      break;
    }
    if (!FlyMode)
      apply_motion();
    // An anim.ilevel of 1 suppresses all redraws.
    if (anim.ilevel != 1 && (tool_redraw || GlobalRedrawFlag || acc_pending() || objects_changed()))
      do_update(o, f);
    // Both flags are cleared after every pass, whether or not an update ran.
    tool_redraw = 0;
    GlobalRedrawFlag = 0;
    if (fd >= 0) {
      int r = tool_term_read(input);
      // A result of 1 (line complete) or 0 (end of input) ends the turn, while -1 lets it
      // continue.
      if (r >= 0) {
        result = r;
        break;
      }
    }
    bool dragging = tool_mouse.LeftMouseDown || tool_mouse.MiddleMouseDown;
    // While a button is held the wait is 0.02 s; otherwise it is up to 0.5 s.
    gfx_wait(dragging ? 2 * TICK : IDLE_LOOK, fd);
  }
  tool_term_end();
  gra_set_cursor(1);
  return result;
}
