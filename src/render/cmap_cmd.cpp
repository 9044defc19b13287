// render/cmap_cmd.cpp -- the map commands: cmap, amap, colscale, cscale and fscale. Thin
// handlers over render/gra_maps.h; they change tables and records and ask for a redraw.
#include "render/gra_cmap.h"
#include "render/gra_maps.h"
#include "render/render.h"

#include "core/tavix.h"
#include "data/data.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Word order matters: "requested" parses as 0 and "continuous" as 1, and the handlers pass edit +
// 1, that is 1 or 2, to gra_editor_start.
const char *const EDIT_MODES[] = {"requested", "continuous", nullptr};
const char *const OFF_ON[] = {"off", "on", nullptr};
// zel_exe_param takes its default by address, so the enum defaults live in these variables.
int zero_i = 0, one_i = 1;

// The hook may be unset, and is then not called.
void refresh_panels()
{
  if (gra_cmap_refresh_hook)
    gra_cmap_refresh_hook();
}

// Map editing of colour map `index` (0..18): the slot gets at least 256 entries, the current
// objects show it, and the editor starts.
int edit_cmap(int index, int mode)
{
  // Map n lives in slot n + 1, so only maps 0 .. CMAP_NUMBERED - 2 can be edited; the system map
  // -1 in slot 0 is refused.
  if (index < 0 || index > CMAP_NUMBERED - 2)
    return zel_out(0, 1, "cmap: -e edits the maps 0..%d, not %d", CMAP_NUMBERED - 2, index);
  if (gra_editor_find("Vexlin").empty())
    return zel_out(0, 1, "cmap: the map editor Vexlin is not on the PATH nor beside tavix");
  int slot = index + 1;
  // A short map grows to 256 entries; resize keeps the colours already held and sets each added
  // component to 0.
  if (Cmap[slot].count < 256) {
    Cmap[slot].rgb.resize(256 * 3, 0.0f);
    Cmap[slot].count = 256;
  }
  // The current objects are given the slot and the panels refreshed before the editor starts, so
  // the edited map is the one on screen.
  gra_cmap_give_slot(slot);
  refresh_panels();
  std::string why;
  if (!gra_editor_start(GRA_EDIT_COLOUR, slot, -1, mode, &why))
    return zel_out(0, 1, "cmap: %s", why.c_str());
  return 1;
}

} // namespace

int fun_cmd_cmap(int, char **)
{
  // The parser writes the parsed words into these statics on each call. The first call only
  // registers the command and returns; the default index -2 stands for an index that was not
  // given.
  static int called = 0, reset = 0, edit = 0, name = 0, index[1];
  static int index_min = -2, index_max = CMAP_NUMBERED - 2, index_def = -2;
  static char *file = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_f[] = {"read the map from this file (a count, then one line",
                                         "\"red green blue\" per entry, each 0..1)", nullptr};
    static const char *const help_r[] = {"rebuild the built-in maps", nullptr};
    static const char *const help_e[] = {"edit the map in the colour-map editor Vexlin: maps",
                                         "arrive when asked for or after every change", nullptr};
    static const char *const help_n[] = {"a named map of 256 entries instead of a number", nullptr};
    static const char *const help_i[] = {
        "map number: -1 the system map, 0..11 built in, 12..18 free for loading;",
        "default: the current map", nullptr};
    static const char *const help[] = {
        "select, load, reset or edit a colour map",
        "The map is given to the current display type of every current object. Map 7",
        "(the six-segment rainbow) is every display type's first map. SEE ALSO: amap,",
        "cscale, colscale.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-fFileName", ZEL_STRING, help_f, nullptr, 1, &file),
        zel_exe_param("-rReset", ZEL_BOOLEAN, help_r, nullptr, 1, &reset),
        zel_exe_param("-eedit", ZEL_ENUM, help_e, nullptr, 1, &edit, EDIT_MODES, &zero_i),
        zel_exe_param("-nName", ZEL_ENUM, help_n, nullptr, 1, &name, CMAP_NAMES, &zero_i), nullptr);
    ZelParam *pars = zel_exe_param("index", ZEL_INTEGER, help_i, nullptr, 1, index, &index_min,
                                   &index_max, &index_def);
    return zel_exe_add("cmap:graphics", fun_cmd_cmap, opts, pars, help);
  }
  bool named = zel_exe_given('n');
  // Only the default -2 is below -1, so an omitted index edits or selects the current map.
  int idx = index[0] < -1 ? gra_cmap_current_index() : index[0];
  if (zel_exe_given('e')) {
    if (named)
      return zel_out(0, 1, "cmap: the named maps are not edited; -e takes a map number");
    // edit + 1 turns the enum's 0 or 1 into the mode 1 or 2.
    return edit_cmap(idx, edit + 1);
  }
  int slot = idx + 1;
  if (named) {
    if (zel_exe_given('f'))
      return zel_out(0, 1, "cmap: -f loads into a numbered map, not a named one");
    // Named maps sit in the slots after the numbered ones, at CMAP_NUMBERED plus the name's
    // position.
    slot = CMAP_NUMBERED + name;
  }
  // The file is loaded into the slot before the slot is given out, so the objects receive the new
  // colours.
  if (zel_exe_given('f')) {
    std::string why;
    if (!file || !*file)
      return zel_out(0, 1, "cmap: -f needs a file name");
    if (!gra_cmap_load_file(slot, file, &why))
      return zel_out(0, 1, "cmap: %s", why.c_str());
  }
  int ok = 1;
  // An empty slot is reported only when a map was asked for, by number or by name, and no reset
  // follows; with the current map by default or with -r the failure stays silent.
  if (!gra_cmap_give_slot(slot) && (index[0] >= -1 || named) && !reset)
    ok = zel_out(0, 1, "cmap: map %d holds no colours (load it with -f)", slot - 1);
  // The reset runs after the slot is given.
  if (reset)
    gra_cmap_reset();
  refresh_panels();
  return ok;
}

int fun_cmd_amap(int, char **)
{
  static int called = 0, edit = 0;
  static char *file = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_e[] = {"edit the alpha map in Ostrel: maps arrive when",
                                         "asked for or after every change", nullptr};
    static const char *const help_f[] = {"alpha-map file: a count, then one opacity 0..1 per",
                                         "entry (at most 512 are read)", nullptr};
    static const char *const help[] = {
        "load or edit the alpha map",
        "The alpha map turns the opacity channel into opacity. A file gives every current",
        "object its map; the editor edits the map of the first current object. SEE ALSO:",
        "cmap, ochannel.", nullptr};
    ZelParam *opts =
        zel_exe_param("-eedit", ZEL_ENUM, help_e, nullptr, 1, &edit, EDIT_MODES, &zero_i);
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_f, nullptr, 1, &file);
    return zel_exe_add("amap:graphics", fun_cmd_amap, opts, pars, help);
  }
  if (zel_exe_given('e')) {
    // A value outside 0 .. MAX_OBJECTS - 1 in the first place of the list means there is no
    // current object; only that first object's map is edited.
    int first = anim.cur_objects[0];
    if (first < 0 || first >= MAX_OBJECTS)
      return zel_out(0, 1, "amap: no current object to edit the alpha map of");
    std::string why;
    // The alpha editor gets the object index and slot -1, the reverse of the colour editor's call.
    if (!gra_editor_start(GRA_EDIT_ALPHA, -1, first, edit + 1, &why))
      return zel_out(0, 1, "amap: %s", why.c_str());
    return 1;
  }
  // Without -e a file name is required.
  if (!file || !*file)
    return zel_out(0, 1, "amap: give an alpha-map file, or -e to edit the map");
  std::vector<float> values;
  std::string why;
  // The file is read once and the same values are given to every current object.
  if (!gra_amap_load_file(file, &values, &why))
    return zel_out(0, 1, "amap: %s", why.c_str());
  for (Object *obj : current_objects())
    gra_amap_set(obj, values.data(), int(values.size()));
  return 1;
}

int fun_cmd_colscale(int argc, char **argv)
{
  // frame starts at 1, the "on" word of OFF_ON, matching the default one_i.
  static int called = 0, frame = 1;
  static double levels[1], text[1], width[1], height[1], x[1], y[1];
  // The legend's own default place, x -2.25, must pass the range check of -x, which is made
  // also when -x is not given.
  static double zero = 0, hundred = 100, text_max = 1024, ten = 10, m2 = -2, p2 = 2,
                x_min = -2.25;
  static double levels_def = 0, text_def = 13, width_def = 0.3, height_def = 3, x_def = -2.25,
                y_def = -1.5;
  if (!called) {
    called = 1;
    static const char *const help_n[] = {"number of boxes (0: no legend)", nullptr};
    static const char *const help_f[] = {"frame around each box", nullptr};
    static const char *const help_t[] = {"label size (0: no labels)", nullptr};
    static const char *const help_w[] = {"width of the legend", nullptr};
    static const char *const help_h[] = {"height of the legend", nullptr};
    static const char *const help_x[] = {"left edge in overlay coordinates", nullptr};
    static const char *const help_y[] = {"lower edge in overlay coordinates", nullptr};
    static const char *const help[] = {
        "colour legend of the current objects",
        "Boxes in the colours of the current map, labelled with the values at their lower",
        "edges over the colour range. Numbers after the options set, in this order, the box",
        "count, label size, width, height, x and y, as scene scripts write them.",
        "SEE ALSO: cscale, cmap.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-nLevels", ZEL_DOUBLE, help_n, nullptr, 1, levels, &zero, &hundred,
                      &levels_def),
        zel_exe_param("-fFrame", ZEL_ENUM, help_f, nullptr, 1, &frame, OFF_ON, &one_i),
        zel_exe_param("-tText", ZEL_DOUBLE, help_t, nullptr, 1, text, &zero, &text_max, &text_def),
        zel_exe_param("-wWidth", ZEL_DOUBLE, help_w, nullptr, 1, width, &zero, &ten, &width_def),
        zel_exe_param("-hHeight", ZEL_DOUBLE, help_h, nullptr, 1, height, &zero, &ten, &height_def),
        zel_exe_param("-x", ZEL_DOUBLE, help_x, nullptr, 1, x, &x_min, &p2, &x_def),
        zel_exe_param("-y", ZEL_DOUBLE, help_y, nullptr, 1, y, &m2, &p2, &y_def), nullptr);
    return zel_exe_add("colscale:graphics", fun_cmd_colscale, opts, nullptr, help);
  }
  const double all[] = {levels[0], text[0], width[0], height[0], x[0], y[0]};
  // The option values are checked whether given or not, since their defaults sit in the same
  // arrays.
  if (!gra_all_finite(all, 6))
    return zel_out(0, 1, "colscale: values must be numbers");
  // The positional form: count, label size, width, height, x, y.
  double words[6];
  int nwords = 0;
  // A seventh number fails because nwords is tested before it is stored, as do words that are not
  // finite numbers.
  for (int k = 1; k < argc; k++) {
    char *end = nullptr;
    double v = std::strtod(argv[k], &end);
    if (end == argv[k] || *end || !std::isfinite(v) || nwords == 6)
      return zel_out(0, 1, "colscale: give at most six numbers: count size width height x y");
    words[nwords++] = v;
  }
  // Only the box count of the positional form is range-checked; the other five are stored as
  // given.
  if (nwords > 0 && (words[0] < 0 || words[0] > 100))
    return zel_out(0, 1, "colscale: the box count must be 0..100");
  // Options are applied first and positional numbers after them, so positional numbers win:
  // "colscale -t 20 5 12" sets 5 boxes and label size 12.
  for (Object *obj : current_objects()) {
    ColScale &cs = obj->colscale;
    if (zel_exe_given('n'))
      cs.box_count = int(levels[0]);
    if (zel_exe_given('t'))
      cs.label_size = float(text[0]);
    if (zel_exe_given('w'))
      cs.width = float(width[0]);
    if (zel_exe_given('h'))
      cs.height = float(height[0]);
    if (zel_exe_given('x'))
      cs.x = float(x[0]);
    if (zel_exe_given('y'))
      cs.y = float(y[0]);
    if (zel_exe_given('f'))
      cs.frame = frame;
    // Positions 1..5 map to these float fields in the positional order; position 0 is the int box
    // count and is set apart.
    float *fields[6] = {nullptr, &cs.label_size, &cs.width, &cs.height, &cs.x, &cs.y};
    for (int k = 0; k < nwords; k++) {
      // The count truncates: 4.7 gives 4 boxes.
      if (k == 0)
        cs.box_count = int(words[0]);
      else
        *fields[k] = float(words[k]);
    }
  }
  // The legend changes only records, so a full redraw is requested.
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_cscale(int, char **)
{
  static int called = 0;
  static double range[2];
  static double zero = 0;
  if (!called) {
    called = 1;
    static const char *const help_min[] = {"data value at the bottom of the map", nullptr};
    static const char *const help_max[] = {"data value at the top of the map", nullptr};
    static const char *const help[] = {
        "colour range",
        "The colour channel's values from min to max are spread over the whole colour map;",
        "values outside take the end colours. Equal min and max (cscale 0 0) return to the",
        "channel's own range. SEE ALSO: cchannel, fscale, colscale.", nullptr};
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("min", ZEL_DOUBLE, help_min, nullptr, 1, &range[0], nullptr, nullptr, &zero),
        zel_exe_param("max", ZEL_DOUBLE, help_max, nullptr, 1, &range[1], nullptr, nullptr, &zero),
        nullptr);
    return zel_exe_add("cscale:graphics", fun_cmd_cscale, nullptr, pars, help);
  }
  // Infinite or NaN limits are refused before any object is touched.
  if (!gra_all_finite(range, 2))
    return zel_out(0, 1, "cscale: min and max must be numbers");
  for (Object *obj : current_objects())
    gra_cscale(obj, float(range[0]), float(range[1]));
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_fscale(int, char **)
{
  static int called = 0, channel[1];
  static int channel_min = 0, channel_max = MAX_SLOTS - 1;
  static double range[2];
  static double zero = 0;
  if (!called) {
    called = 1;
    static const char *const help_c[] = {"component (0 the magnitude)", nullptr};
    static const char *const help_min[] = {"data value stored as 0", nullptr};
    static const char *const help_max[] = {"data value stored as 1", nullptr};
    static const char *const help[] = {
        "normalisation range of a component",
        "The component's values (every point of every stored step) are normalised again so",
        "that min is 0 and max is 1; values outside fall outside 0..1. Equal min and max",
        "(fscale 1 0 0) take the component's own range again. SEE ALSO: cscale.", nullptr};
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("channel", ZEL_INTEGER, help_c, nullptr, -1, channel, &channel_min,
                      &channel_max, &zero_i),
        zel_exe_param("min", ZEL_DOUBLE, help_min, nullptr, 1, &range[0], nullptr, nullptr, &zero),
        zel_exe_param("max", ZEL_DOUBLE, help_max, nullptr, 1, &range[1], nullptr, nullptr, &zero),
        nullptr);
    return zel_exe_add("fscale:graphics", fun_cmd_fscale, nullptr, pars, help);
  }
  if (!gra_all_finite(range, 2))
    return zel_out(0, 1, "fscale: min and max must be numbers");
  std::vector<Object *> objects;
  // Objects whose files still need loading are loaded first; one that fails to load is left out
  // and the others are still rescaled.
  for (Object *obj : current_objects())
    if (!obj->must_load || load_object_files(obj))
      objects.push_back(obj);
  std::string why;
  // A negative result from gra_fscale is the failure case and fills why; any other result counts
  // as success.
  if (gra_fscale(objects, channel[0], float(range[0]), float(range[1]), &why) < 0)
    return zel_out(0, 1, "fscale: %s", why.c_str());
  return 1;
}
