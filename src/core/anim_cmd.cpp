// core/anim_cmd.cpp -- the key-frame commands: object and frame (the current lists), time,
// fcopy, parent, intp and graph. Handlers check their words and call core/scene.h.
#include "core/scene.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Limits and defaults handed to zel_exe_param by address: -o objects 1..MAX_OBJECTS-1 with default
// 1, frames 0..GRA_MAX_FRAME with default 0.
int zero_i = 0, one_i = 1, obj_max = MAX_OBJECTS - 1, frame_max = GRA_MAX_FRAME;
const char *const help_obj[] = {"object to change instead of the current objects", nullptr};

// The whole words after the command as integers; false (after a message) at the first word
// that is not one.
bool read_numbers(const char *command, int argc, char **argv, std::vector<int> *out)
{
  // argv[0] is the command word. end must reach the word's end, so '12x', an empty word and a lone
  // '-' are refused, as is any value outside int.
  for (int i = 1; i < argc; i++) {
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
      return zel_out(0, 1, "%s: %s is not a number", command, argv[i]);
    // Numbers read before a bad word stay in out, but every caller here returns at once on false
    // and drops them.
    out->push_back(int(v));
  }
  return true;
}

std::string list_text(const int *list, int size)
{
  std::string s;
  // Stops at the first -1 or at size, so a list with no closing -1 is still read within bounds; an
  // empty list gives an empty string.
  for (int i = 0; i < size && list[i] != -1; i++)
    s += " " + std::to_string(list[i]);
  return s;
}

} // namespace

int fun_cmd_object(int argc, char **argv)
{
  static int called = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "set the current objects",
        "The object numbers (0..63) given become the current object list; other numbers",
        "are skipped. Commands without -o act on every current object. Without numbers",
        "the current list is printed.", nullptr};
    return zel_exe_add("object:anim", fun_cmd_object, nullptr, nullptr, help);
  }
  std::vector<int> indices;
  if (!read_numbers("object", argc, argv, &indices))
    return 0;
  // No numbers prints the list and changes nothing; nothing here checks the 0..63 range, which is
  // left to gra_select_objects.
  if (indices.empty()) {
    std::printf("Current objects:%s\n", list_text(anim.cur_objects, CUR_OBJECTS_SIZE).c_str());
    std::fflush(stdout);
    return 1;
  }
  gra_select_objects(indices);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_frame(int argc, char **argv)
{
  static int called = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "set the current frames",
        "The frame numbers given (0..10000) become the current frame list; the first is the",
        "source of fcopy and the frame shown. Naming a frame beyond the last one adds",
        "frames. Without numbers the current list is printed.", nullptr};
    return zel_exe_add("frame:anim", fun_cmd_frame, nullptr, nullptr, help);
  }
  std::vector<int> indices;
  if (!read_numbers("frame", argc, argv, &indices))
    return 0;
  // Frames are checked before anything changes: one number above GRA_MAX_FRAME refuses the whole
  // line. Negative numbers are not refused here.
  for (int f : indices)
    if (f > GRA_MAX_FRAME)
      return zel_out(0, 1, "frame: frame %d is beyond the last frame allowed (%d)", f,
                     GRA_MAX_FRAME);
  if (indices.empty()) {
    std::printf("Current frames:%s (%d frames)\n",
                list_text(anim.cur_frames, CUR_FRAMES_SIZE).c_str(), anim.frame_count);
    std::fflush(stdout);
    return 1;
  }
  gra_select_frames(indices);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_time(int, char **)
{
  // The parameter storage is static: zel_exe_param is given its address when the command is
  // declared, and the values are read from it on every later call.
  static int called = 0, object[1];
  static double timestep[1], step_min = 0, step_max = GRA_MAX_FRAME, step_def = 0;
  if (!called) {
    called = 1;
    static const char *const help_t[] = {
        "time step shown (clamped to the last step); a fraction lies between two steps",
        nullptr};
    static const char *const help[] = {"set the time step of the current frames", nullptr};
    // -o takes one object from 1 to MAX_OBJECTS-1, default 1; the time step runs from 0 to
    // GRA_MAX_FRAME, default 0.
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &one_i,
                                &obj_max, &one_i);
    ZelParam *t = zel_exe_param("timestep", ZEL_DOUBLE, help_t, nullptr, 1, timestep, &step_min,
                                &step_max, &step_def);
    return zel_exe_add("time:data", fun_cmd_time, o, t, help);
  }
  std::vector<int> frames = gra_current_frames();
  // A fraction shows the data between two stored steps (as the key frames' times do).
  for (Object *obj : current_objects(zel_exe_given('o') ? object[0] : -1)) {
    // object_use is asked for one track entry per frame; an object whose tracks are still shorter
    // is skipped rather than written past their end.
    object_use(obj, anim.frame_count);
    if (obj->frame_count < anim.frame_count)
      continue;
    // last is the highest stored step, 0 for an object with no steps. Example: with 5 steps,
    // timestep 7.5 stores 4 in each current frame and 2.5 is stored as given.
    const double last = std::max(obj->step_count - 1, 0);
    for (int f : frames)
      obj->frame_time[f] = float(std::clamp(timestep[0], 0.0, last));
    obj->changed = 1;
  }
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_fcopy(int, char **)
{
  static int called = 0, object[1], camera = 0, to[1];
  if (!called) {
    called = 1;
    static const char *const help_c[] = {"copy only the camera", nullptr};
    static const char *const help_t[] = {"frame to copy the first current frame to", nullptr};
    static const char *const help[] = {
        "copy frame definitions",
        "Copies the camera and the transformations and times of the current shown objects",
        "from the first current frame; a frame beyond the last one is added.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &one_i, &obj_max,
                      &one_i),
        zel_exe_param("-ccamera", ZEL_BOOLEAN, help_c, nullptr, 1, &camera), nullptr);
    ZelParam *t = zel_exe_param("frame_to", ZEL_INTEGER, help_t, nullptr, -1, to, &zero_i,
                                &frame_max, &zero_i);
    return zel_exe_add("fcopy:data", fun_cmd_fcopy, opts, t, help);
  }
  // The source is the first current frame; an empty list (first entry -1) or a frame past the end
  // is refused.
  if (anim.cur_frames[0] < 0 || anim.cur_frames[0] >= anim.frame_count)
    return zel_out(0, 1, "fcopy: no current frame to copy from");
  int from = anim.cur_frames[0];
  // fcopy 5 with 3 frames asks for 6; growing can fail, so frame_count is checked again
  // afterwards.
  scene_grow_frames(to[0] + 1);
  if (anim.frame_count <= to[0])
    return zel_out(0, 1, "fcopy: frame %d could not be made", to[0]);
  // With -o only that object is copied, shown or not, and never the camera, and -c has no effect;
  // without -o the camera is copied and, unless -c is given, each shown current object.
  if (zel_exe_given('o')) {
    gra_copy_object_frame(&objs[object[0]], from, to[0]);
  } else {
    gra_copy_camera_frame(from, to[0]);
    if (!camera)
      for (Object *obj : current_objects())
        if (obj->display_on)
          gra_copy_object_frame(obj, from, to[0]);
  }
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_parent(int, char **)
{
  static int called = 0, object[1], parent[1];
  if (!called) {
    called = 1;
    static const char *const help_p[] = {"the parent object", nullptr};
    static const char *const help[] = {
        "set the parent object",
        "An object is moved, turned and scaled with its parent; object 0 is the root.",
        "A parent that hangs below the object itself is refused.", nullptr};
    ZelParam *o = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object, &one_i,
                                &obj_max, &one_i);
    ZelParam *p = zel_exe_param("object", ZEL_INTEGER, help_p, nullptr, 1, parent, &zero_i,
                                &obj_max, &zero_i);
    return zel_exe_add("parent:trans", fun_cmd_parent, o, p, help);
  }
  std::vector<Object *> targets = current_objects(zel_exe_given('o') ? object[0] : -1);
  // Every link is checked before any is made, so a refused line changes nothing. All targets
  // get the same parent, and none of them is above it, so no loop can form among them.
  for (Object *obj : targets) {
    // The object number is the pointer's offset in objs, so every target must point into that
    // array.
    int child = int(obj - objs);
    if (child == parent[0])
      return zel_out(0, 1, "parent: object %d cannot be its own parent", child);
    // The own-parent case is caught first; gra_parent_cycle then covers a parent that already
    // hangs below the child further down.
    if (gra_parent_cycle(child, parent[0]))
      return zel_out(0, 1, "parent: object %d cannot hang below object %d, which hangs below it",
                     child, parent[0]);
  }
  for (Object *obj : targets)
    obj->parent = parent[0];
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_intp(int, char **)
{
  // degree runs 1..3 with default 1: 1 gives straight lines, 2 and 3 the spline.
  static int called = 0, degree[1], degree_max = 3;
  if (!called) {
    called = 1;
    static const char *const help_d[] = {"1 straight lines, 2 or 3 cubic spline", nullptr};
    static const char *const help[] = {
        "interpolate between key frames",
        "The current frames, in increasing order, are the key frames: the frames between",
        "them get the transformations of the current objects and the camera interpolated;",
        "times are interpolated linearly.", nullptr};
    ZelParam *d = zel_exe_param("-ddegree", ZEL_INTEGER, help_d, nullptr, 1, degree, &one_i,
                                &degree_max, &one_i);
    return zel_exe_add("intp:anim", fun_cmd_intp, d, nullptr, help);
  }
  std::vector<int> keys;
  // The keys are the current frames in the order listed, not sorted, so gra_interpolate refuses a
  // list such as 4 2, and also fewer than two keys.
  for (int i = 0; i < CUR_FRAMES_SIZE && anim.cur_frames[i] != -1; i++)
    keys.push_back(anim.cur_frames[i]);
  const char *why = "";
  if (!gra_interpolate(degree[0], keys.data(), int(keys.size()), &why))
    return zel_out(0, 1, "intp: %s", why);
  return 1;
}

int fun_cmd_graph(int, char **)
{
  static int called = 0, onoff = 0;
  if (!called) {
    called = 1;
    static const char *const names[] = {"null", "off", "on", nullptr};
    static const char *const help_o[] = {"off or on (not given: on)", nullptr};
    static const char *const help[] = {"axes around the first current object", nullptr};
    ZelParam *p = zel_exe_param("onoff", ZEL_ENUM, help_o, nullptr, 1, &onoff, names, &zero_i);
    return zel_exe_add("graph:anim", fun_cmd_graph, nullptr, p, help);
  }
  std::vector<Object *> objects = current_objects();
  if (objects.empty())
    return zel_out(0, 1, "graph: no current object");
  // onoff is 0 (null) when not given, so only an explicit off, index 1 of names, clears graph_on;
  // on and not given both set it.
  objects[0]->graph_on = onoff != 1;
  GlobalRedrawFlag = 1;
  return 1;
}
