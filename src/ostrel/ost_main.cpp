// ostrel/ost_main.cpp -- the alpha-map editor's windows: the map as a 16 x 16 grid of grey
// squares with an info line and a curve above it, the slider window, the help window, the
// pop-up menu and the file selectors. Event-driven: nothing runs while nothing happens.
#include "ostrel/ostrel.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sixteen squares of GridSize pixels fill the width: 16 * 25 = 400.
constexpr int WindowXSize = 400;
constexpr int GridSize = 25;               // pixels per grid square, 16 to a row
constexpr int InfoHeight = 30;             // the info line above the grid
constexpr int CurveSize = WindowXSize / 3; // the curve's square
constexpr int CurveStrip = WindowXSize / 3 + 20;
constexpr int WindowYSize = WindowXSize + WindowXSize / 3 + 50;

// Lines starting with "@b" are shown in bold by Fl_Browser.
const char *const HelpLines[] = {
    "@bOstrel (v0.2): the alpha-map editor",
    "",
    "The grid shows the 256 entries of the alpha map as 16 by 16 grey squares:",
    "the index increases from left to right and from bottom to top, and the",
    "brighter a square, the more opaque its entry. The curve at the top shows",
    "the map as opacity over the index.",
    "",
    "@bChanging the Alphamap",
    "The left mouse key inserts a knot at the entry under the pointer and makes",
    "it the knot the slider edits; the middle mouse key deletes the knot there.",
    "The slider in the separate window sets the knot's value (0..255).",
    "The entries between knots are filled by the Generate menu's choice:",
    "Linear or Cubic interpolation.",
    "The arrow keys move the value of the entry under the pointer by the step",
    "(F1 makes the step larger, F2 smaller).",
    "Maps can be saved and loaded with Write AlphaMap and Read AlphaMap in the",
    "menu of the right mouse key.",
    "",
    "Enjoy!",
};

// All of the editor's state, shared by every callback. Interaction is one of the OST_ modes, Delta
// is the arrow-key step, and Filename becomes the next file chooser's default.
struct Editor {
  OstMap map;
  int Interaction = OST_STANDALONE;
  int Delta = 1;
  int Pointed = -1; // entry under the pointer
  bool AllDone = false;
  std::string Filename;
  Fl_Double_Window *window = nullptr;
  Fl_Double_Window *sliders = nullptr;
  Fl_Value_Slider *slider = nullptr;
  Fl_Double_Window *help = nullptr;
};
Editor ed;

// Window pixel rows counted from the bottom, as the grid and the curve are laid out.
int wy(int y_up)
{
  // Turns an upward row into an FLTK window row: 0 becomes 582, the bottom row.
  return WindowYSize - 1 - y_up;
}

void grey(int v)
{
  fl_color(fl_rgb_color(uchar(v), uchar(v), uchar(v)));
}

// A square's lower-left corner in upward pixels.
void square_origin(int entry, int *x, int *y)
{
  *x = (entry % 16) * GridSize;
  *y = (entry / 16) * GridSize;
}

// Outlines a circle of radius r centred at (cx, cy_up), the centre given in upward rows.
void circle(int cx, int cy_up, int r)
{
  fl_begin_loop();
  fl_arc(double(cx), double(wy(cy_up)), double(r), 0.0, 360.0);
  fl_end_loop();
}

void draw_grid()
{
  for (int e = 0; e < OST_ENTRIES; e++) {
    int x, y;
    square_origin(e, &x, &y);
    grey(ed.map.AlphaMap[e]);
    // FLTK rectangles start at their top-left corner, which is the square's top upward row y +
    // GridSize - 1.
    fl_rectf(x, wy(y + GridSize - 1), GridSize, GridSize);
  }
  fl_color(FL_RED);
  for (int k = 0; k < ed.map.NofKnots; k++) {
    int x, y;
    square_origin(ed.map.Knots[k], &x, &y);
    circle(x + GridSize / 2, y + GridSize / 2, 4);
  }
  fl_color(FL_GREEN);
  // Seventeen lines bound the 16 squares; the last, at 400, is pulled back to 399 to stay inside
  // the window.
  for (int i = 0; i <= 16; i++) {
    int p = std::min(i * GridSize, WindowXSize - 1);
    fl_line(p, wy(0), p, wy(WindowXSize - 1));
    fl_line(0, wy(p), WindowXSize - 1, wy(p));
  }
  int x, y;
  square_origin(ed.map.CurrentEditChoice, &x, &y);
  fl_color(FL_RED);
  // The current knot's square gets an outline one pixel larger than the square.
  fl_rect(x, wy(y + GridSize), GridSize + 1, GridSize + 1);
}

// Curve coordinates -10..265 on both axes over the left third of the strip.
void curve_point(int i, int v, int *px, int *py)
{
  // Maps -10..265 onto CurveSize pixels: index 0 lands at 4 and index 255 at 128.
  int base = WindowXSize + InfoHeight;
  *px = int((i + 10) * double(CurveSize) / 275.0);
  *py = wy(base + int((v + 10) * double(CurveSize) / 275.0));
}

void draw_curve()
{
  int base = WindowXSize + InfoHeight;
  fl_color(FL_BLACK);
  // Clears the whole strip before drawing, since the window is redrawn in full.
  fl_rectf(0, wy(base + CurveStrip - 1), WindowXSize, CurveStrip);
  fl_color(FL_RED);
  fl_begin_line();
  for (int i = 0; i < OST_ENTRIES; i++) {
    int x, y;
    curve_point(i, ed.map.AlphaMap[i], &x, &y);
    fl_vertex(x, y);
  }
  fl_end_line();
  for (int k = 0; k < ed.map.NofKnots; k++) {
    int e = ed.map.Knots[k], x, y;
    curve_point(e, ed.map.AlphaMap[e], &x, &y);
    fl_color(e == ed.map.CurrentEditChoice ? FL_RED : FL_GREEN);
    fl_begin_loop();
    fl_arc(double(x), double(y), 4.0, 0.0, 360.0);
    fl_end_loop();
  }
}

void draw_info()
{
  int base = WindowXSize;
  fl_color(FL_BLACK);
  fl_rectf(0, wy(base + InfoHeight - 1), WindowXSize, InfoHeight);
  // The line stays blank until the pointer has been over the grid.
  if (ed.Pointed < 0)
    return;
  char line[96];
  std::snprintf(line, sizeof line, "Entry: %d, Value A:%d, Delta %d", ed.Pointed,
                ed.map.AlphaMap[ed.Pointed], ed.Delta);
  fl_color(FL_WHITE);
  fl_font(FL_HELVETICA, 14);
  fl_draw(line, 8, wy(base + 9));
}

class Canvas : public Fl_Double_Window {
public:
  Canvas(int w, int h, const char *title) : Fl_Double_Window(w, h, title) {}
  void draw() override
  {
    draw_grid();
    draw_info();
    draw_curve();
  }
  int handle(int event) override;
};

// The entry under the pointer, -1 outside the grid.
int entry_at(int fx, int fy)
{
  // Pixel (60, 30 upward) gives 16 * 1 + 2 = entry 18; points above the grid return -1.
  int x = fx, y = wy(fy);
  if (x < 0 || y < 0 || x >= WindowXSize || y >= WindowXSize)
    return -1;
  return 16 * (y / GridSize) + x / GridSize;
}

// Fills the map, shows it, moves the slider, and in continuous mode sends it.
void regenerate()
{
  // The map is filled first so that the slider, the drawing and the sent map all show the filled
  // values.
  ost_fill(&ed.map);
  if (ed.slider)
    ed.slider->value(ed.map.AlphaMap[ed.map.CurrentEditChoice]);
  if (ed.window)
    ed.window->redraw();
  // In continuous mode every change is sent on stdout at once.
  if (ed.Interaction == OST_CONTINUOUS)
    ost_send_map(stdout, ed.map);
}

void quit()
{
  // Setting AllDone ends the loop in main. Outside standalone mode the end is reported on stdout.
  ed.AllDone = true;
  if (ed.Interaction != OST_STANDALONE)
    ost_send_end(stdout);
  if (ed.help)
    ed.help->hide();
  if (ed.sliders)
    ed.sliders->hide();
  if (ed.window)
    ed.window->hide();
}

void message(const char *text, const char *name)
{
  fl_message_title("Ostrel");
  fl_alert("%s %s", text, name);
}

void read_map()
{
  const char *name = fl_file_chooser("Give file to read the colormap", "*",
                                     ed.Filename.empty() ? nullptr : ed.Filename.c_str());
  if (!name)
    return;
  ed.Filename = name;
  std::string why;
  if (!ost_read_file(name, &ed.map, &why)) {
    message("Can't open file:", (std::string(name) + " (" + why + ")").c_str());
    return;
  }
  regenerate();
}

void write_map()
{
  // In requested mode Write sends the map on stdout instead of asking for a file.
  if (ed.Interaction == OST_REQUESTED) {
    ost_send_map(stdout, ed.map);
  } else {
    const char *name = fl_file_chooser("Give file to write the colormap", "*",
                                       ed.Filename.empty() ? nullptr : ed.Filename.c_str());
    if (!name)
      return;
    ed.Filename = name;
    FILE *f = std::fopen(name, "w");
    bool ok = f && ost_write_file(f, ed.map);
    // The fclose result counts too, so a failure while writing out the buffered data is reported.
    if (f && std::fclose(f) != 0)
      ok = false;
    if (!ok)
      message("Couldn't open file:", name);
  }
  ed.window->redraw();
}

void reset()
{
  ost_reset(&ed.map);
  if (ed.slider) {
    // Restores the slider's range before showing the reset map's value.
    ed.slider->bounds(0, 255);
    ed.slider->value(ed.map.AlphaMap[ed.map.CurrentEditChoice]);
  }
  regenerate();
}

void main_menu()
{
  // Codes start at 1, so the Generate submenu's null user data matches no command.
  enum { RESET = 1, REDRAW, LINEAR, CUBIC, READ, WRITE, HELP, QUIT };
  static Fl_Menu_Item items[] = {
      {"Reset", 0, nullptr, reinterpret_cast<void *>(RESET), 0, 0, 0, 0, 0},
      {"Redraw", 0, nullptr, reinterpret_cast<void *>(REDRAW), 0, 0, 0, 0, 0},
      {"Generate", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Linear", 0, nullptr, reinterpret_cast<void *>(LINEAR), 0, 0, 0, 0, 0},
      {"Cubic", 0, nullptr, reinterpret_cast<void *>(CUBIC), 0, 0, 0, 0, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
      {"Read AlphaMap", 0, nullptr, reinterpret_cast<void *>(READ), 0, 0, 0, 0, 0},
      {"Write AlphaMap", 0, nullptr, reinterpret_cast<void *>(WRITE), 0, 0, 0, 0, 0},
      {"Help", 0, nullptr, reinterpret_cast<void *>(HELP), 0, 0, 0, 0, 0},
      {"Quit", 0, nullptr, reinterpret_cast<void *>(QUIT), 0, 0, 0, 0, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
  // Pops up at the pointer; returns null when the menu is dismissed.
  const Fl_Menu_Item *pick = items->popup(Fl::event_x(), Fl::event_y(), "MainMenu");
  if (!pick)
    return;
  switch (reinterpret_cast<long>(pick->user_data())) {
  case RESET:
    reset();
    break;
  case REDRAW:
    regenerate();
    break;
  case LINEAR:
  case CUBIC:
    ed.map.GenerateCubicFlag = reinterpret_cast<long>(pick->user_data()) == CUBIC;
    regenerate();
    break;
  case READ:
    read_map();
    break;
  case WRITE:
    write_map();
    break;
  case HELP:
    ed.help->show();
    break;
  case QUIT:
    quit();
    break;
  default:
    break;
  }
}

int Canvas::handle(int event)
{
  switch (event) {
  // Returning 1 here is what lets FLTK send this window move and keyboard events.
  case FL_ENTER:
  case FL_FOCUS:
  case FL_UNFOCUS:
    return 1;
  case FL_MOVE:
  case FL_DRAG: {
    int e = entry_at(Fl::event_x(), Fl::event_y());
    // Redraws only when the entry changes; leaving the grid keeps the last entry shown.
    if (e >= 0 && e != ed.Pointed) {
      ed.Pointed = e;
      redraw();
    }
    return 1;
  }
  case FL_PUSH: {
    if (Fl::event_button() == FL_RIGHT_MOUSE) {
      main_menu();
      return 1;
    }
    int e = entry_at(Fl::event_x(), Fl::event_y());
    if (e < 0)
      return 1;
    ed.Pointed = e;
    if (Fl::event_button() == FL_MIDDLE_MOUSE) {
      ost_delete_knot(&ed.map, e);
      // When the deleted knot was the one being edited, editing moves to the first knot, or to
      // entry 0 when none is left.
      if (!ost_is_knot(ed.map, ed.map.CurrentEditChoice))
        ed.map.CurrentEditChoice = ed.map.NofKnots > 0 ? ed.map.Knots[0] : 0;
    } else if (Fl::event_button() == FL_LEFT_MOUSE) {
      // The entry becomes the edited knot when the insert succeeds or a knot already sits there.
      if (ost_insert_knot(&ed.map, e) >= 0 || ost_is_knot(ed.map, e))
        ed.map.CurrentEditChoice = e;
    }
    regenerate();
    return 1;
  }
  case FL_KEYBOARD:
  case FL_SHORTCUT: {
    int key = Fl::event_key();
    if (key == FL_Escape) { // redraws; the window stays open
      regenerate();
      return 1;
    }
    if (key == FL_F + 1 || key == FL_F + 2) {
      // F1 raises the step by one and F2 lowers it by one.
      ed.Delta += key == FL_F + 1 ? 1 : -1;
      redraw();
      return 1;
    }
    if (key == FL_Left || key == FL_Right) {
      int e = entry_at(Fl::event_x(), Fl::event_y());
      if (e >= 0) {
        ed.Pointed = e;
        ost_nudge(&ed.map, e, key == FL_Left ? -ed.Delta : ed.Delta);
        regenerate();
      }
      return 1;
    }
    // Other keys are swallowed as FL_KEYBOARD but declined as FL_SHORTCUT, so other handlers can
    // still see them.
    return event == FL_KEYBOARD ? 1 : 0;
  }
  default:
    return Fl_Double_Window::handle(event);
  }
}

void slider_changed(Fl_Widget *w, void *)
{
  // The slider writes the current knot's entry directly; regenerate then fills the entries around
  // it.
  ed.map.AlphaMap[ed.map.CurrentEditChoice] = int(static_cast<Fl_Value_Slider *>(w)->value());
  regenerate();
}

void create_forms()
{
  ed.sliders = new Fl_Double_Window(300, 240, "OstrelSliders");
  ed.slider = new Fl_Value_Slider(20, 100, 260, 30, "Value");
  ed.slider->type(FL_HOR_NICE_SLIDER);
  ed.slider->bounds(0, 255);
  ed.slider->step(1);
  ed.slider->callback(slider_changed);
  // With FL_WHEN_CHANGED the callback runs on every step of a drag, not only on release.
  ed.slider->when(FL_WHEN_CHANGED);
  ed.sliders->end();

  ed.help = new Fl_Double_Window(520, 400, "Ostrel Help");
  auto *browser = new Fl_Browser(10, 10, 500, 340);
  browser->textsize(13);
  for (const char *line : HelpLines)
    browser->add(line);
  auto *close = new Fl_Button(420, 360, 90, 30, "Close");
  close->callback([](Fl_Widget *, void *) { ed.help->hide(); });
  ed.help->end();
}

} // namespace

int main(int argc, char **argv)
{
  // The first argument selects the mode by number; a value outside the known modes falls back to
  // standalone.
  if (argc > 1)
    ed.Interaction = std::atoi(argv[1]);
  if (ed.Interaction < OST_STANDALONE || ed.Interaction > OST_CONTINUOUS)
    ed.Interaction = OST_STANDALONE;
  Fl::visual(FL_DOUBLE | FL_RGB);
  ed.window = new Canvas(WindowXSize, WindowYSize, "Ostrel v0.2 (alpha-map editor)");
  ed.window->end();
  // Closing the window by the window manager is a Quit; Escape only redraws (in handle).
  ed.window->callback([](Fl_Widget *, void *) {
    // FLTK also calls the window callback when Escape is pressed, so that case is told apart from
    // a close.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
      regenerate();
      return;
    }
    quit();
  });
  create_forms();
  ed.window->show();
  // The slider window beside the map, not over it.
  ed.sliders->position(ed.window->x() + ed.window->w() + 10, ed.window->y());
  ed.sliders->show();
  // Runs after all the windows exist, so that reset can set the slider and redraw the map.
  reset();
  // The loop ends when quit sets AllDone or when every window is closed; in the second case quit
  // runs afterwards so that the end is still reported.
  while (!ed.AllDone && Fl::first_window())
    Fl::wait();
  if (!ed.AllDone)
    quit();
  return 0;
}
