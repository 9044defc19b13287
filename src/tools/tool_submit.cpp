// tools/tool_submit.cpp -- command submission: keys, menus and panels queue the text of a
// command and end the line being typed, so the interpreter runs it next as an ordinary line.
#include "tools/tools.h"

#include "gfx/gfx_events.h"
#include "zel/zel.h"

#include <string>

void tool_submit(const char *text)
{
  std::string line = text ? text : "";
  if (!line.empty() && line.back() == '\n')
    line.pop_back(); // the queue holds whole lines
  zel_file_input(line.c_str());
  gfx_post_newline();
}
