// core/scene.h -- the scene model the commands edit: the current object and frame lists,
// object transformations per frame, parent links, copies of frames, interpolation of every
// track between key frames (straight lines or cubic splines), the camera settings and the
// materials of polygon sets.
//
// The plain functions here work on `objs` and `anim` and print nothing unless said; the
// commands (core/anim_cmd.cpp, core/trans_cmd.cpp, core/camera_cmd.cpp, core/material_cmd.cpp)
// check their words, report through the interpreter and call them. Nothing here draws: the
// render pass reads the tracks and materials, and the axes of `graph` are drawn there.
#ifndef CORE_SCENE_H
#define CORE_SCENE_H

#include "core/spline.h"

#include <string>
#include <vector>

struct Object;
struct Polygons;

// Frame indices the frame and fcopy commands accept; a larger index would make every track
// that long.
constexpr int GRA_MAX_FRAME = 10000;

// ---- interpolation (core/anim_intp.cpp; the solver is in core/spline.h) ------------------

// Interpolates between the key frames keys[0..n-1] (increasing, inside the frame count):
// the rotation, translation and scale tracks of every current object and the nine camera
// tracks, linearly between consecutive keys for degree 1, with one cubic spline over all keys
// for degree 2 or 3; the time tracks always linearly. Current objects are sized to the frame
// count first and marked changed. 0, with nothing changed, when fewer than two keys are given,
// they are not strictly increasing or a key lies beyond the frame count; *why then says which.
int gra_interpolate(int degree, const int *keys, int n, const char **why);

// ---- frames and objects (core/anim_tracks.cpp) ------------------------------------------

// The entries of anim.cur_frames up to the closing -1 that name existing frames.
std::vector<int> gra_current_frames();

// Makes the given indices the current object list: indices outside 0..63 are skipped, at most
// 64 are kept; each object kept gets tracks of the frame count (object_use).
void gra_select_objects(const std::vector<int> &indices);
// Makes the given (non-negative) indices the current frame list, at most 99 of them, grows the
// frame count to the largest index + 1, sizes the tracks of shown objects and marks every
// object changed.
void gra_select_frames(const std::vector<int> &indices);

// 1 when making `parent` the parent of object `child` would close a loop of parent links
// (the chain from `parent` upwards reaches `child`, or they are the same object).
int gra_parent_cycle(int child, int parent);

// Which of the three per-frame transformation tracks an edit changes.
enum GraTransformKind { GRA_ROTATE, GRA_TRANSLATE, GRA_SCALE };
struct GraTransformEdit {
  GraTransformKind kind = GRA_ROTATE;
  int axis = -1;         // 0, 1, 2: only that component, from value[0]; -1: all three
  bool relative = false; // add to the current values instead of replacing them
  double value[3] = {0, 0, 0};
};
// Applies the edit to every frame in frames of obj (sized to the frame count first).
void gra_edit_transform(Object *obj, const std::vector<int> &frames, const GraTransformEdit &e);

// frame_time of obj at every frame in frames = timestep clamped to 0 .. step_count - 1; marks
// obj changed.
void gra_set_time(Object *obj, const std::vector<int> &frames, int timestep);

// Copies the ten tracks (time, rotation, scale, translation) of obj from frame `from` to `to`.
void gra_copy_object_frame(Object *obj, int from, int to);
// Copies the camera (eye point, reference point, near, far, ratio) from frame `from` to `to`.
void gra_copy_camera_frame(int from, int to);

// ---- split-screen stereo (core/camera_cmd.cpp) -------------------------------------------

// What the camera command asks of the graphics when split-screen stereo goes on or off. The
// render layer fills these in when it opens its graphics; while they are empty (a build or a
// run without graphics) only the scene's aspect follows the stereo mode.
struct SceneStereoHooks {
  // Gives an open window the whole screen height at `aspect` and switches hardware stereo on
  // (which says itself when the display has none).
  void (*enter)(float aspect) = nullptr;
  // Switches hardware stereo off and gives an open window back the rectangle it had (nothing
  // when width or height is below 1), at `aspect`.
  void (*leave)(int x, int y, int width, int height, float aspect) = nullptr;
};
extern SceneStereoHooks scene_stereo_hooks;

// ---- materials (core/material.cpp) ----------------------------------------------------------

// One edit of the material command: the values given; the others stay as they are.
struct GraMaterialEdit {
  int index = 0;       // -1 when the word named no material 0..127
  bool set[3][3] = {}; // ambient, diffuse, specular x red, green, blue
  float colour[3][3] = {};
  bool has_shininess = false, has_opacity = false;
  float shininess = 0, opacity = 1;
};
// Reads the free-form words of the material command: "-a", "-d", "-s" with one to three
// comma-separated reals, "-n" shininess, "-o" opacity, any other word the material index.
// 0 with *why set when a word cannot be read.
int gra_material_parse(const char *text, GraMaterialEdit *e, std::string *why);
// Writes the edit into material e.index of set (0..127), counting the materials whose
// opacity is not 1 in transparent_count.
void gra_material_apply(Polygons *set, const GraMaterialEdit &e);

// ---- commands (registered by fun_cmd_init) -------------------------------------------------

int fun_cmd_graph(int argc, char **argv);
int fun_cmd_camera(int argc, char **argv);
int fun_cmd_parent(int argc, char **argv);
int fun_cmd_rotate(int argc, char **argv);
int fun_cmd_scale(int argc, char **argv);
int fun_cmd_translate(int argc, char **argv);
int fun_cmd_fcopy(int argc, char **argv);
int fun_cmd_time(int argc, char **argv);
int fun_cmd_intp(int argc, char **argv);
int fun_cmd_object(int argc, char **argv);
int fun_cmd_frame(int argc, char **argv);
int fun_cmd_material(int argc, char **argv);

#endif
