// export/save_status.cpp -- what the save panel shows of an object and the save line it submits.
#include "export/save.h"

#include "core/object.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Text past 159 characters is cut off by vsnprintf rather than overflowing the buffer.
__attribute__((format(printf, 1, 2))) std::string format(const char *f, ...)
{
  char text[160];
  va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  return text;
}

// A word the interpreter reads back as it is: characters other than letters, digits and
// . _ / : + - , get a backslash.
std::string word(const std::string &text)
{
  std::string out;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("._/:+-,", c))
      out += '\\';
    out += c;
  }
  return out.empty() ? "''" : out;
}

} // namespace

std::vector<std::string> save_status_lines(int object)
{
  std::vector<std::string> lines;
  // An out-of-range object gives no lines at all.
  if (object < 0 || object >= MAX_OBJECTS)
    return lines;
  const Object &o = objs[object];
  const DataSet &d = o.data;
  lines.push_back(format("Object %d has %d channels in %d timesteps", object, d.ncomp,
                         o.step_count));
  // Single-blank lines separate the groups the panel shows.
  lines.push_back(" ");
  if (!d.is_pfile) {
    lines.push_back(format("Grid size is %dx%dx%d", d.nx, d.ny, d.nz));
    lines.push_back(" ");
  } else {
    lines.push_back(format("Object has %d Nodes and", d.node_count));
    // With no element count, the object's facet count is shown instead.
    int count = d.element_count > 0 ? d.element_count : o.polys.facet_count;
    lines.push_back(format("           %d Element/Atoms", count));
    lines.push_back(" ");
  }
  const ImageParams &im = o.image;
  if (im.built != 0 && !im.pixels.empty()) {
    lines.push_back(format("Object has an %d by %d image", im.clip[2], im.clip[3]));
    lines.push_back(" ");
  }
  // Channels run from 1 to ncomp, capped below MAX_SLOTS; slot 0 is not listed.
  for (int c = 1; c <= d.ncomp && c < MAX_SLOTS; c++)
    lines.push_back(format("Channel %d: Min %g Max %g", c, double(d.comp_min[c]),
                           double(d.comp_max[c])));
  return lines;
}

void save_clamp_steps(int step_count, int *first, int *last, int *inc)
{
  // top is the last step index, 0 when there are no steps. Example: 10 steps, first -3, last 12,
  // inc 0 give 0, 9 and 1; first may still end up above last.
  int top = std::max(step_count - 1, 0);
  *first = std::clamp(*first, 0, top);
  *last = std::clamp(*last, 0, top);
  *inc = std::max(*inc, 1);
}

std::string save_line(const SaveRequest &r)
{
  // An index outside the table falls back to entry 0.
  auto name = [](const char *const *names, int k, int count) {
    return k >= 0 && k < count ? names[k] : names[0];
  };
  std::string line = format("save -o %d -k %s", r.object,
                            name(save_kind_names, r.kind, SAVE_KIND_COUNT));
  // The format flag is left out for the default format.
  if (r.format != SAVE_FORMAT_DEFAULT)
    line += format(" -f %s", name(save_format_names, r.format, SAVE_FORMAT_COUNT));
  // Channels and the step range apply only to data and VTK kinds; channels 1 and 3 give "-c 1,3".
  if (r.kind == SAVE_KIND_DATA || r.kind == SAVE_KIND_VTKGRID || r.kind == SAVE_KIND_VTKPOLY) {
    if (!r.channels.empty()) {
      std::string list;
      for (int c : r.channels)
        list += (list.empty() ? "" : ",") + std::to_string(c);
      line += " -c " + list;
    }
    line += format(" -t %d %d %d", r.first, r.last, r.inc);
  }
  // The file name comes last, escaped so it reads back as one word.
  return line + " " + word(r.filename);
}
