// render/draw_cmd.cpp -- the text command: the overlay text table.
#include "render/render.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Unused text entries start white, so a line given without a colour shows on the default
// black background.
void default_text_colours()
{
  // This runs once per process, on the first executed text command rather than at registration.
  static bool done = false;
  if (done)
    return;
  done = true;
  for (TextRecord &t : texts)
    if (!t.text[0] && t.red == 0 && t.green == 0 && t.blue == 0)
      t.red = t.green = t.blue = 1;
}

} // namespace

int fun_cmd_text(int argc, char **argv)
{
  // These statics receive the parsed option values and persist between calls.
  static int called = 0, append = 0, centre = 0;
  static double colour[3], x[1], y[1], size[1];
  static double zero = 0, one = 1, size_max = 1000, size_def = 20, colour_def[3] = {1, 1, 1};
  static char *font = nullptr, *first = nullptr;
  // The first call only registers the command with the parser and returns that result; later calls
  // do the work.
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"append a line (else the table starts again)", nullptr};
    static const char *const help_c[] = {"centre the text on x", nullptr};
    static const char *const help_C[] = {"text colour r g b, each 0..1", nullptr};
    static const char *const help_x[] = {"x in overlay coordinates (-2A..2A)", nullptr};
    static const char *const help_y[] = {"y in overlay coordinates (-2..2)", nullptr};
    static const char *const help_s[] = {"font size", nullptr};
    static const char *const help_f[] = {"font name (default Times-Roman)", nullptr};
    static const char *const help_t[] = {"the words of the text; %t the time-step label,",
                                         "%h the data file's header line", nullptr};
    static const char *const help[] = {
        "define an overlay text line",
        "Without -a the table is emptied and the line becomes its header entry, which is",
        "not shown; lines given with -a follow it and are shown.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-aappend", ZEL_BOOLEAN, help_a, nullptr, 1, &append),
        zel_exe_param("-ccenter", ZEL_BOOLEAN, help_c, nullptr, 1, &centre),
        zel_exe_param("-Ccolor", ZEL_DOUBLE, help_C, nullptr, 3, colour, &zero, &one, colour_def),
        zel_exe_param("-x", ZEL_DOUBLE, help_x, nullptr, 1, x, nullptr, nullptr, &zero),
        zel_exe_param("-y", ZEL_DOUBLE, help_y, nullptr, 1, y, nullptr, nullptr, &zero),
        zel_exe_param("-ssize", ZEL_DOUBLE, help_s, nullptr, 1, size, &zero, &size_max, &size_def),
        zel_exe_param("-ffont", ZEL_STRING, help_f, nullptr, 1, &font), nullptr);
    ZelParam *pars = zel_exe_param("text", ZEL_STRING, help_t, nullptr, 1, &first);
    return zel_exe_add("text:graphics", fun_cmd_text, opts, pars, help);
  }
  default_text_colours();
  // The colour is checked only when -C appears among the given options.
  if (!std::isfinite(x[0]) || !std::isfinite(y[0]) || !std::isfinite(size[0]) ||
      (std::strchr(zel_exe_options(nullptr), 'C') &&
       !(std::isfinite(colour[0]) && std::isfinite(colour[1]) && std::isfinite(colour[2]))))
    return zel_out(0, 1, "text: values must be numbers");
  // Without -a the count resets, so this line overwrites entry 0 and becomes the header entry.
  if (!append)
    tc = 0;
  if (tc >= ANNOTATIONS_MAX)
    return zel_out(0, 1, "text: the text table is full (%d lines)", ANNOTATIONS_MAX);
  TextRecord &t = texts[tc];
  std::string words = first ? first : "";
  // Words after the first are joined with single spaces.
  for (int i = 1; first && i < argc; i++)
    words += std::string(" ") + argv[i];
  // snprintf truncates the text to the field's size.
  std::snprintf(t.text, sizeof t.text, "%s", words.c_str());
  std::snprintf(t.font, sizeof t.font, "%s", font && *font ? font : "Times-Roman");
  t.x = float(x[0]);
  t.y = float(y[0]);
  t.size = float(size[0]);
  t.centred = centre;
  // Without -C the entry keeps its earlier colour, which is white for an entry that was never
  // used.
  if (std::strchr(zel_exe_options(nullptr), 'C')) {
    t.red = float(colour[0]);
    t.green = float(colour[1]);
    t.blue = float(colour[2]);
  }
  tc++;
  // The flag asks for the scene to be drawn again so the new text appears.
  GlobalRedrawFlag = 1;
  return 1;
}
