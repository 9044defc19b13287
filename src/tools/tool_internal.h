// tools/tool_internal.h -- what the edit loop and fly mode share within tools/: the line
// being typed, typed characters, window redraws and the resets of the function keys.
#pragma once

#include <cstdio>

struct GfxEvent;
struct Object;

// The line a turn is filling; set by graph_edit for the length of the turn.
struct ToolLine {
  char *buf = nullptr;
  int room = 0;
  int *count = nullptr;
};
extern ToolLine tool_line;
// The object table of the turn.
extern Object *tool_objects;

// A character typed into the window or read from the terminal: carriage return becomes
// newline, codes 1 and 27 are ignored, backspace and delete remove the last character
// (echoed when `echo`), code 2 requests a redraw, anything else is added (echoed when
// `echo`). Returns 1 when a newline completed the line.
int tool_key_char(int c, bool echo);
// A window redraw event: stores the window's size and origin and rebuilds the overlay.
void tool_window_redraw();
// Camera of `frame` back to from (0, 0, 7), to (0, 0, 0).
void tool_reset_camera(int frame);
// Key frame `frame` of `object` back to rotation 0, translation 0, scale 1.
void tool_reset_key_frame(int object, int frame);
// Cursor of the current mouse mode: 3 in fly mode, else 0.
int tool_mode_cursor();
// Set by event handlers of the current pass: redraw at the end of it.
extern int tool_redraw;
// Shift held (either key).
bool tool_shift_held(const GfxEvent &ev);
// Function key n (1..12) pressed: the Shift functions, else the submission of "object n".
// In fly mode Shift-F2 also levels the heading and F4 and above only submit.
void tool_function_key(int n, bool shift, int object, int frame, bool fly);
// The terminal of a turn: begin shows the prompt when the terminal has line editing; read
// takes what is waiting (1 a line is complete, 0 end of input, -1 nothing complete yet); end
// gives the terminal back before the command runs.
void tool_term_begin(FILE *input);
int tool_term_read(FILE *input);
void tool_term_end();
