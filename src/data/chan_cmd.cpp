// The channel commands: dchannel, cchannel and ochannel (which components a display type
// shows), component (the current component of the data operations), ccopy, link and matrix.
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/data.h"
#include "zel/zel.h"

// Called at the end of every dchannel, cchannel or ochannel run, even when nothing changed or a
// value was refused.
void (*chan_panel_refresh_hook)() = nullptr;

namespace {

// -o given: that object, with its defaults when it was never used; else the current set.
std::vector<Object *> chosen_objects(int given)
{
  // With -o only the named object is used, so the callers' per-object loops run just once.
  if (zel_exe_given('o'))
    return {chan_use_object(given)};
  return current_objects();
}

// Limits shared by the parser entries below: object numbers up to 63, component numbers -1..49 (-1
// none, 0 the magnitude). ccopy and link set their own lower limits.
int obj_max = 63, chan_min = -1, chan_max = 49;

const char *const help_dtype[] = {
    "display type whose record is set: surface, contours, isosurface, vectors, particles,",
    "volume, balls or image (default: the object's current display type)", nullptr};

// One of the three display channel commands. Each keeps its own parsed values.
struct DisplayChannel {
  const char *name_section; // "dchannel:visual"
  const char *param;        // parameter name
  const char *upper;        // name in the error text
  // Pointer to the member of DisplayParams (dchannel, cchannel or ochannel) that this command
  // writes in the chosen record.
  int DisplayParams::*field;
  // Lowest object number -o accepts: 0 for cchannel, 1 for the other two.
  int obj_min;
  const int *obj_def;   // null: no default
  const int *dtype_def; // null: no default
  int value_def;
  const char *const *help;
  const char *const *help_value;
  // The parser writes -o, -d and the component into these fields at each call. They persist
  // between calls, so run_display_channel reads the values of the latest call.
  int obj_nr[1] = {1};
  int dtype = 0;
  int value[1] = {0};
};

// Defaults pointed to by display_channels: object 1 for -o and the surface display type for -d.
const int one = 1, surface = DTYPE_SURFACE;

const char *const help_obj_visual[] = {"only this object (else the current objects)", nullptr};

const char *const help_dchannel[] = {
    "choose the data channel of a display type",
    "Sets the component that drives the display type: the height of a surface, the function",
    "whose contour lines or isosurfaces are drawn, the length scale of vectors, the radius",
    "scale of balls (nothing for particles and volumes). -1 chooses none. The record of the",
    "object's current display type is set unless -d names another. A value above the",
    "object's component count is reported; without -o the other objects are still set.",
    nullptr};
const char *const help_cchannel[] = {
    "choose the colour channel of a display type",
    "Sets the component mapped through the colour map for the display type; -1 chooses none.",
    "The record of the object's current display type is set unless -d names another. A value",
    "above the object's component count is reported; without -o the other objects are still",
    "set.",
    nullptr};
const char *const help_ochannel[] = {
    "choose the opacity channel of a display type",
    "Sets the component that gives the opacity of the display type; -1 chooses none. The",
    "record of the object's current display type is set unless -d names another. A value",
    "above the object's component count is reported; without -o the other objects are still",
    "set.",
    nullptr};
const char *const help_value_d[] = {"component number, 0 the magnitude, -1 none", nullptr};

// cchannel has no defaults for -o and -d, accepts object 0, and defaults its value to 0. dchannel
// and ochannel default to -1, none.
DisplayChannel display_channels[3] = {
    {"dchannel:visual", "dchannel", "DCHANNEL", &DisplayParams::dchannel, 1, &one, &surface, -1,
     help_dchannel, help_value_d},
    {"cchannel:visual", "cchannel", "CCHANNEL", &DisplayParams::cchannel, 0, nullptr, nullptr, 0,
     help_cchannel, help_value_d},
    {"ochannel:visual", "ochannel", "OCHANNEL", &DisplayParams::ochannel, 1, &one, &surface, -1,
     help_ochannel, help_value_d},
};

int register_display_channel(DisplayChannel &dc, ZelHandler handler)
{
  // -o and -d are linked into one option list; the component is the positional parameter, with
  // chan_min..chan_max as its limits.
  ZelParam *opts =
      zel_exe_link_param(zel_exe_param("-oobject", ZEL_INTEGER, help_obj_visual, nullptr, 1,
                                       dc.obj_nr, &dc.obj_min, &obj_max, dc.obj_def),
                         zel_exe_param("-ddisplay_type", ZEL_ENUM, help_dtype, nullptr, 1,
                                       &dc.dtype, dtype_names, dc.dtype_def),
                         nullptr);
  ZelParam *pars = zel_exe_param(dc.param, ZEL_INTEGER, dc.help_value, nullptr, -1, dc.value,
                                 &chan_min, &chan_max, &dc.value_def);
  // The result of registration is what the first call of the command returns.
  return zel_exe_add(dc.name_section, handler, opts, pars, dc.help);
}

int run_display_channel(const DisplayChannel &dc)
{
  // The parser has already held value to -1..49. Only the object's own component count is checked
  // here.
  int value = dc.value[0], all = 1;
  for (Object *obj : chosen_objects(dc.obj_nr[0])) {
    // Example: value 3 for an object with 2 components is reported, and that object is left as it
    // was.
    if (obj->data.ncomp < value) {
      std::fprintf(stderr, "Bad value [%d] for %s, object [%d] has [%d] components.\n", value,
                   dc.upper, chan_object_index(obj), obj->data.ncomp);
      // With -o only one object was chosen, so its refusal ends the command. Without -o the other
      // objects are still set, and 0 is returned at the end.
      if (zel_exe_given('o'))
        return 0;
      all = 0;
      continue;
    }
    // -d picks which display type's record is set; otherwise the object's current display type is
    // used.
    int type = zel_exe_given('d') ? dc.dtype : obj->dtype;
    DisplayParams *record = obj->dtype_params[type];
    // A display type with no record is passed over without a message. changed is set only when the
    // value differs, so repeating the same value asks for no redraw.
    if (record && record->*dc.field != value) {
      record->*dc.field = value;
      obj->changed = 1;
    }
  }
  if (chan_panel_refresh_hook)
    chan_panel_refresh_hook();
  return all;
}

int display_channel(int which, ZelHandler handler)
{
  // Kept apart for each command: the first call of each one registers it with its own handler and
  // returns, and later calls run it.
  static int called[3] = {};
  DisplayChannel &dc = display_channels[which];
  if (!called[which]) {
    called[which] = 1;
    return register_display_channel(dc, handler);
  }
  return run_display_channel(dc);
}

const char *const help_obj_data[] = {"only this object (else the current objects)", nullptr};

} // namespace

int fun_cmd_dchannel(int, char **)
{
  // The handler is passed in so that the parser calls back this same function for later runs.
  return display_channel(0, fun_cmd_dchannel);
}

int fun_cmd_cchannel(int, char **)
{
  return display_channel(1, fun_cmd_cchannel);
}

int fun_cmd_ochannel(int, char **)
{
  return display_channel(2, fun_cmd_ochannel);
}

int fun_cmd_component(int, char **)
{
  // As with the display channels, the first call only registers the command; each later call runs
  // it on the values the parser has just stored.
  static int called = 0;
  static int obj_nr[1], obj_min = 1, obj_def = 1;
  static int channel[1], channel_def = -1;
  static const char *const help_channel[] = {"component number, 0 the magnitude", nullptr};
  static const char *const help[] = {
      "choose the current component",
      "Makes the component the one the data operations act on (math, abs, clamp, fft, filter,",
      "gradient, ...). 0 is the magnitude; a number above the object's component count is",
      "refused.", nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_param("-oobject", ZEL_INTEGER, help_obj_data, nullptr, 1, obj_nr,
                                   &obj_min, &obj_max, &obj_def);
    ZelParam *pars = zel_exe_param("channel", ZEL_INTEGER, help_channel, nullptr, -1, channel,
                                   &chan_min, &chan_max, &channel_def);
    return zel_exe_add("component:data", fun_cmd_component, opts, pars, help);
  }
  int all = 1;
  for (Object *obj : chosen_objects(obj_nr[0])) {
    // 0, the magnitude, is accepted whatever comp_data[0] holds; -1, which the parser lets
    // through, is refused here.
    if (channel[0] >= 0 && channel[0] <= obj->data.ncomp) {
      obj->data.comp = channel[0];
    } else {
      std::fprintf(stderr, "COMP: bad channel value for object [%d]\n", chan_object_index(obj));
      all = 0;
    }
  }
  return all;
}

int fun_cmd_ccopy(int, char **)
{
  static int called = 0;
  static int from_obj[1], to_obj[1], obj_min = 1, obj_def = 1;
  // -n may ask for up to 49 components; chan_copy stops a run that would pass slot 49.
  static int number[1], number_min = 1, number_max = 49, number_def = 1;
  // Slots start at 0, the magnitude. Neither slot has a default, so both are required.
  static int chan_from[1], chan_to[1], slot_min = 0;
  static const char *const help_f[] = {"source object (else the current object)", nullptr};
  static const char *const help_t[] = {"destination object (else the current object)", nullptr};
  static const char *const help_n[] = {"number of consecutive components to copy", nullptr};
  static const char *const help_from[] = {"first source component", nullptr};
  static const char *const help_to[] = {"first destination component", nullptr};
  static const char *const help[] = {
      "copy components between objects",
      "Copies component chan_from (and the next ones with -n) of the source object into",
      "component chan_to (and the next ones) of the destination, values and ranges. A",
      "destination number above the destination's component count becomes the next free",
      "component. An object without data first takes the source's geometry and is filled from",
      "component 1, and its magnitude (component 0) is computed. Both objects must have the",
      "same number of points, and a destination holding components the same number of time",
      "steps. The destination is shown and is not read from its file again.",
      "Example: ccopy -f 1 -t 2 -n 3 1 1   copies components 1 to 3 of object 1 to object 2.",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-ffrom_object", ZEL_INTEGER, help_f, nullptr, 1, from_obj,
                                         &obj_min, &obj_max, &obj_def),
                           zel_exe_param("-tto_object", ZEL_INTEGER, help_t, nullptr, 1, to_obj,
                                         &obj_min, &obj_max, &obj_def),
                           zel_exe_param("-nnumber", ZEL_INTEGER, help_n, nullptr, 1, number,
                                         &number_min, &number_max, &number_def),
                           nullptr);
    ZelParam *pars = zel_exe_link_param(zel_exe_param("chan_from", ZEL_INTEGER, help_from, nullptr,
                                                      -1, chan_from, &slot_min, &chan_max, nullptr),
                                        zel_exe_param("chan_to", ZEL_INTEGER, help_to, nullptr, -1,
                                                      chan_to, &slot_min, &chan_max, nullptr),
                                        nullptr);
    return zel_exe_add("ccopy:data", fun_cmd_ccopy, opts, pars, help);
  }
  // Without -f or -t that side is the current object, so "ccopy 1 2" copies within the current
  // object.
  Object *src = zel_exe_given('f') ? chan_use_object(from_obj[0]) : chan_current_object("CCOPY");
  Object *dst = zel_exe_given('t') ? chan_use_object(to_obj[0]) : chan_current_object("CCOPY");
  // The source is readied for reading and the destination for change, so a linked destination is
  // refused while a linked source is allowed. Either one may be reloaded from its file here.
  if (!src || !dst || !chan_prepare(src, "CCOPY", CHAN_READ) ||
      !chan_prepare(dst, "CCOPY", CHAN_CHANGE))
    return 0;
  // Without -n one component is copied.
  int count = zel_exe_given('n') ? number[0] : 1;
  return chan_copy(src, dst, chan_from[0], chan_to[0], count);
}

int fun_cmd_link(int, char **)
{
  static int called = 0;
  static int obj_nr[1], obj_min = 1, obj_def = 1;
  static int source[1], source_min = 0;
  static const char *const help_object[] = {"object whose data are shared; 0 drops the link",
                                            nullptr};
  static const char *const help[] = {
      "share another object's data",
      "Makes the object (or every current object) show the data of the given object without",
      "copying them: it reads the other object's components, ranges and geometry, and follows",
      "it whenever that object is read again or changed. Linking to an object that is itself",
      "linked shares the data of the object that holds them. The values of a linked object",
      "can't be changed by math, clamp, abs, rgbtobw or ccopy: change the object that holds",
      "them, or make a copy with ccopy. Linking to object 0 drops the object's link and data.",
      nullptr};
  if (!called) {
    called = 1;
    // Installed at registration, so reloads link their sharers again only once the link command
    // has been registered.
    read_relink = fun_cmd_link_doit; // every reload links its sharers again
    ZelParam *opts = zel_exe_param("-oobject", ZEL_INTEGER, help_obj_data, nullptr, 1, obj_nr,
                                   &obj_min, &obj_max, &obj_def);
    ZelParam *pars = zel_exe_param("object", ZEL_INTEGER, help_object, nullptr, -1, source,
                                   &source_min, &obj_max, nullptr);
    return zel_exe_add("link:data", fun_cmd_link, opts, pars, help);
  }
  // owner stays null for source 0, which means each chosen object drops its link.
  Object *owner = nullptr;
  if (source[0] > 0) {
    // When the source is itself linked, this resolves to the object that holds the arrays. That
    // object is reloaded first, so the data check below sees its current contents.
    owner = chan_owner(chan_use_object(source[0]));
    if (owner->must_load && owner->file_name[0] && !load_object_files(owner))
      return 0;
    if (!chan_holds_data(owner)) {
      std::fprintf(stderr, "LINK: object [%d] holds no data.\n", chan_object_index(owner));
      return 0;
    }
  }
  int all = 1;
  for (Object *obj : chosen_objects(obj_nr[0])) {
    int index = chan_object_index(obj);
    // fun_cmd_link_doit also returns 0 after only dropping a link. That counts as a failure only
    // when linking (owner set), not when source 0 asked for the link to be dropped.
    if (!fun_cmd_link_doit(index, source[0]) && owner)
      all = 0;
  }
  return all;
}

int fun_cmd_matrix(int, char **)
{
  static int called = 0;
  static const char *const help[] = {
      "print the current transformation matrix",
      "Prints the 4 x 4 matrix the drawing code last set for the current object, one row per",
      "line.", nullptr};
  if (!called) {
    called = 1;
    return zel_exe_add("matrix:data", fun_cmd_matrix, nullptr, nullptr, help);
  }
  // CM is printed as rows of floats in %g, each followed by a space, one row per line.
  for (const auto &row : CM) {
    for (float x : row)
      std::printf("%g ", double(x));
    std::printf("\n");
  }
  // Flushed so the matrix appears at once even when standard output is buffered.
  std::fflush(stdout);
  return 1;
}
