// tools/tool_fly.cpp -- fly mode (steering the camera through the scene), the function keys
// of both mouse modes and their camera and key-frame resets.
#include "tools/tool_internal.h"
#include "tools/tools.h"

#include "core/tavix.h"
#include "gfx/gfx_events.h"
#include "render/render.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr float FLY_AHEAD = 7.0f; // the to-point lies this far ahead of the from-point

void pause_ticks(int ticks)
{
  // One tick is 10 ms: 2 ticks give 20,000,000 ns, that is 0.02 s.
  struct timespec t = {0, long(ticks) * 10000000L};
  nanosleep(&t, nullptr);
}

void fly_redraw(int object, int frame)
{
  // This is the same ilevel guard the edit loop uses before updating.
  if (anim.ilevel != 1)
    do_update(object, frame);
}

// A button held in fly mode: steps of growing length (speed s added at every step, forward
// for the left button, back for the middle one) until it is released; a click is one step.
void fly_steps(int button, int object, int frame)
{
  // The left button's negative delta moves the from-point toward the to-point, that is forward.
  // Each call moves from the camera as it was left, so with step_inc 0.1 the moves are 0.1, 0.2,
  // 0.3, for a total of 0.6 after three steps.
  float delta = button == GFX_LEFTMOUSE ? -anim.step_inc : anim.step_inc;
  float step = 0;
  // The do-while makes even a click take one step.
  do {
    step += delta;
    view_box(frame, step, angle1, angle2);
    fly_redraw(object, frame);
    pause_ticks(2);
    gfx_qtest(); // takes the window's events in, the release among them
  } while (gfx_getbutton(button) && !sig_intr);
}

void set_fly_mode(int on)
{
  FlyMode = on;
  gra_set_cursor(tool_mode_cursor());
}

} // namespace

void view_box(int frame, float step, float heading, float elevation)
{
  if (frame < 0 || frame >= anim.frame_count)
    return;
  float from[3], to[3];
  for (int i = 0; i < 3; i++) {
    from[i] = anim.cam_from[i][frame];
    to[i] = anim.cam_to[i][frame];
  }
  // A zero step, or coincident points (len 0), leaves the from-point in place.
  if (step != 0) {
    float d[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0)
      for (int i = 0; i < 3; i++)
        from[i] += step * d[i] / len;
  }
  // Heading 0 and elevation 0 give ahead = (0, 0, 1), so a from-point at (0, 0, 7) aims at (0, 0,
  // 0), the reset camera.
  const float ahead[3] = {std::sin(heading) * std::cos(elevation), std::sin(elevation),
                          std::cos(heading) * std::cos(elevation)};
  for (int i = 0; i < 3; i++) {
    anim.cam_from[i][frame] = from[i];
    anim.cam_to[i][frame] = from[i] - FLY_AHEAD * ahead[i];
  }
}

void tool_reset_camera(int frame)
{
  if (frame < 0 || frame >= anim.frame_count)
    return;
  for (int i = 0; i < 3; i++) {
    anim.cam_from[i][frame] = i == 2 ? 7.0f : 0.0f;
    anim.cam_to[i][frame] = 0.0f;
  }
}

void tool_reset_key_frame(int object, int frame)
{
  if (object < 0 || object >= MAX_OBJECTS || frame < 0)
    return;
  Object &ob = tool_objects[object];
  if (frame >= ob.frame_count)
    return;
  for (int i = 0; i < 3; i++) {
    ob.frame_rot[i][frame] = 0;
    ob.frame_trans[i][frame] = 0;
    ob.frame_scale[i][frame] = 1;
  }
}

void tool_function_key(int n, bool shift, int object, int frame, bool fly)
{
  // Shift-F1 toggles fly mode, Shift-F2 resets the camera, Shift-F3 resets the key frame and
  // Shift-F4 outside fly mode toggles the fly map. Every other key, including unshifted F1..F4,
  // submits "object n".
  if (shift && n == 1) {
    set_fly_mode(!FlyMode);
    return;
  }
  if (shift && n == 2) {
    tool_reset_camera(frame);
    if (fly)
      angle1 = angle2 = 0;
    tool_redraw = 1;
    return;
  }
  if (shift && n == 3) {
    tool_reset_key_frame(object, frame);
    tool_redraw = 1;
    return;
  }
  if (shift && n == 4 && !fly) {
    FlyMapMode = !FlyMapMode;
    if (FlyMapMode) {
      gra_set_cursor(3);
      // Entering the fly map sets the twist to 90; leaving it resets both the camera and the
      // twist.
      anim.twist = 90;
      tool_submit("camera -p on");
    } else {
      gra_set_cursor(0);
      tool_reset_camera(frame);
      anim.twist = 0;
      tool_redraw = 1;
    }
    return;
  }
  char text[32];
  // The longest text, "object 12\n", fits easily in 32 bytes.
  std::snprintf(text, sizeof text, "object %d\n", n);
  tool_submit(text);
}

int FlyModeControl(const GfxEvent &ev, int object, int frame)
{
  switch (ev.device) {
  case GFX_LEFTARROWKEY:
  case GFX_RIGHTARROWKEY:
  case GFX_UPARROWKEY:
  case GFX_DOWNARROWKEY:
    // Arrows act on the press: left and right change the heading and up and down the elevation by
    // angle_inc, then view_box with step 0 re-aims the camera.
    if (!ev.value)
      return 0;
    if (ev.device == GFX_LEFTARROWKEY)
      angle1 -= anim.angle_inc;
    else if (ev.device == GFX_RIGHTARROWKEY)
      angle1 += anim.angle_inc;
    else if (ev.device == GFX_DOWNARROWKEY)
      angle2 -= anim.angle_inc;
    else
      angle2 += anim.angle_inc;
    view_box(frame, 0, angle1, angle2);
    fly_redraw(object, frame);
    gfx_qreset();
    return 0;
  case GFX_LEFTMOUSE:
  case GFX_MIDDLEMOUSE:
    // A press runs fly_steps, which keeps stepping until the button is released.
    if (ev.value)
      fly_steps(ev.device, object, frame);
    return 0;
  case GFX_RIGHTMOUSE:
    if (ev.value && tool_hooks.main_menu)
      tool_hooks.main_menu();
    return 0;
  case GFX_KEYBD:
    return tool_key_char(ev.value, true);
  case GFX_REDRAW:
    tool_window_redraw();
    return 0;
  default:
    break;
  }
  if (ev.device >= GFX_F1KEY && ev.device <= GFX_F12KEY && ev.value)
    tool_function_key(ev.device - GFX_F1KEY + 1, tool_shift_held(ev), object, frame, true);
  return 0;
}
