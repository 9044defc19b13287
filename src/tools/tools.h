// tools/tools.h -- the graphics event loop that runs while a command line is awaited at a
// terminal: typed characters, mouse edits of the current object's key frame, function-key
// shortcuts, fly mode through the scene, and redraws when something changed.
//
// One turn (graph_edit) serves window events, the panel hook and the terminal together and
// returns when a line is complete. It waits on the window and the terminal at once, so an
// idle program uses no CPU; while a mouse button is held it paces itself at two ticks.
// Panels, menus and keys never run commands: they submit text (tool_submit), which ends the
// line being typed so that the interpreter reads the queued command next.
#pragma once

#include <cstdio>

struct Object;

// Gesture scales: pixels to accumulator units.
constexpr float MouseTranslateScale = 0.2f;
constexpr float MouseRotateScale = 0.1f;
constexpr float MouseScaleScale = 0.5f;

// The editing accumulators. At each mouse step an accumulator becomes the integer part of
// its value plus scale * pixels, so steps worth less than one unit are lost. do_update
// applies them to a key frame and clears them.
struct ToolAccumulators {
  short grx, gry, grz; // rotation, 0.2 degree units
  short gsx, gsy, gsz; // per-axis scale, 1/25 units
  short gtx, gty, gtz; // translation, 1/25 units
  short gss;           // uniform scale, 1/25 units
};
extern ToolAccumulators tool_acc;
// Last dial readings (dials deliver absolute readings; the change is applied).
extern ToolAccumulators tool_dial_last;
// Per object, the time set with dial 0; written to frame_time of the edited frame at every
// update.
extern float gts[64];
// Dial mode: dials 3, 5 and 7 scale instead of translating.
extern int scaling;
// Fly-mode heading and elevation (radians).
extern float angle1, angle2;

// Mouse state of the edit loop (window coordinates, y upwards).
struct ToolMouse {
  int MouseXpos, MouseYpos;         // last position read
  int MouseXposOrig, MouseYposOrig; // position at the previous step
  int LeftMouseDown, MiddleMouseDown, LeftCtrlKey;
};
extern ToolMouse tool_mouse;

// What other interactive modules plug into the loop. Every entry may be null.
struct ToolHooks {
  // The panel hook: serves pending panel events; sets *redraw when a panel changed something
  // visible.
  void (*forms)(int *redraw) = nullptr;
  // The main menu, popped up by the right button.
  void (*main_menu)() = nullptr;
  // Left drag while the sound probe owns the mouse (direction edit when AerialProbeEditOn).
  void (*sound_probe_drag)(int x, int y, int dx, int dy) = nullptr;
  // Middle drag while AerialProbeEditOn: the aerial size edit.
  void (*aerial_size_drag)(int x, int y, int dx, int dy) = nullptr;
  // Arrow keys while the sound probe owns the mouse: turn (degrees) or step the current
  // aerial probe.
  void (*aerial_turn)(float degrees) = nullptr;
  void (*aerial_step)(float distance) = nullptr;
  // Left drag while the data probe or the measuring tool owns the mouse.
  void (*data_probe_drag)(int x, int y, int dx, int dy) = nullptr;
  void (*measure_drag)(int x, int y, int dx, int dy) = nullptr;
};
extern ToolHooks tool_hooks;

// Switches on the devices the loop reads beyond those the graphics start-up queues (F5..F12,
// Alt, Shift, the dials), so that keys pressed before the first turn are kept.
void tool_queue_devices();

// One turn of the event loop: reads typed characters from `input` (a terminal) and from the
// window into line (room bytes, the count kept in *count) until a newline has been added.
// Returns 1 with the line complete (ending in '\n'), 0 at the end of the input, -1 when an
// interrupt (sig_intr, left set) ended the turn; the characters typed so far stay in line.
int graph_edit(FILE *input, char *line, int room, int *count, Object *objects);

// Gives `input` line editing with recall of earlier lines (arrow keys) when it is a terminal
// that allows it; graph_edit then shows `prompt` itself. Returns 1 when it has line editing.
int tool_line_editing(FILE *input, const char *prompt);
// Reads one edited line at a terminal that tool_line_editing accepted, when no window serves
// the loop. Returns 1 with the line (no newline) in buffer, 0 at the end of the input, -1 when
// an interrupt came first. A line longer than the buffer is dropped with a message.
int tool_read_line(FILE *input, const char *prompt, char *buffer, int room);

// Applies the accumulators to key frame `frame` of objects[object] (when it is displayed),
// clears them and redraws that frame with the busy cursor shown; clears sig_intr.
void do_update(int object, int frame);
// Raises GlobalRedrawFlag and calls do_update (the aerial probe's fly-map camera).
void do_flymap_update(int object, int frame);
// Handles one event in fly mode; returns 1 when the typed line is complete.
struct GfxEvent;
int FlyModeControl(const GfxEvent &ev, int object, int frame);
// Moves the camera of `frame`: a non-zero step moves the from-point along the unit vector
// from the to-point to the from-point (positive steps back, negative forward); the to-point
// is then placed 7 units ahead along heading and elevation (radians).
void view_box(int frame, float step, float heading, float elevation);
// Prepares the dial box for objects[object]; nothing happens without one (has_dials 0).
void InitDials(int object);

// Command submission: queues text as the interpreter's next line and posts a newline to the
// event loop, which ends the line being typed. A trailing newline of text is dropped.
void tool_submit(const char *text);
