// render/anim.h -- key frames and the camera: the current object and frame lists, object
// transformations per frame, parent links, copies of frames, interpolation of every track
// between key frames (straight lines or cubic splines), the camera settings and the axis
// decoration drawn inside an object's transformation.
//
// The plain functions here work on `objs` and `anim` and print nothing unless said; the
// commands (render/anim_cmd.cpp, render/trans_cmd.cpp, render/camera_cmd.cpp) check their
// words, report through the interpreter and call them. The render pass reads the tracks.
#pragma once

#include <vector>

#include "core/spline.h"

struct Object;

// Frame indices the frame and fcopy commands accept; a larger index would make every track
// that long.
constexpr int GRA_MAX_FRAME = 10000;

// ---- interpolation (render/anim_intp.cpp) -------------------------------------------------

// Replaces track[first + 1 .. last - 1] by the straight line from track[first] to
// track[last]. Nothing happens unless first < last.
void lin_intp(float *track, int first, int last);

// The cubic spline of the key-frame tracks (core/spline.h): UtlSpline, utl_spline_prepare,
// utl_spline_apply and cubic_intp.

// Interpolates between the key frames keys[0..n-1] (increasing, inside the frame count):
// the rotation, translation and scale tracks of every current object and the nine camera
// tracks, linearly between consecutive keys for degree 1, with one cubic spline over all keys
// for degree 2 or 3; the time tracks always linearly. Current objects are sized to the frame
// count first and marked changed. 0, with nothing changed, when fewer than two keys are given,
// they are not strictly increasing or a key lies beyond the frame count; *why then says which.
int gra_interpolate(int degree, const int *keys, int n, const char **why);

// ---- frames and objects (render/anim_tracks.cpp) ------------------------------------------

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

// ---- axes (render/anim_graph.cpp) ---------------------------------------------------------

// Draws the three axes of the unit cube -1..1 with their ticks, end labels and names, in the
// current transformation (the object is not used beyond that).
void graph(Object *obj);
// Text at (x, y, z) under the current matrices: font and pixel size, angle in degrees;
// align 1 centres horizontally, 2 vertically. The font is re-selected only when font, size
// or angle change; an unknown font is reported ("No such font: [%s]") and a stand-in drawn.
void graph_text(const char *text, float x, float y, float z, float size, float angle, int align,
                const char *font);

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
