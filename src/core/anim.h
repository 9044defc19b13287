// core/anim.h -- the scene record: selections, lights, global material, camera tracks.
#ifndef CORE_ANIM_H
#define CORE_ANIM_H

#include "core/mem_array.h"

constexpr int MAX_LIGHTS = 8;
constexpr int CUR_OBJECTS_SIZE = 65; // 64 indices and the closing -1
constexpr int CUR_FRAMES_SIZE = 100; // 99 indices and the closing -1

struct Light {
  float colour[3];
  float position[4]; // w 0: a light at infinity, 1: a local light
  int on;
};

// What the render pass last set up for the window: its projection (viewing) matrix, applied
// after CM, and the window's origin and size in screen pixels. Matrices are float[4][4] for row
// vectors (a point is p * M; translation in row 3), which is OpenGL's column-major layout read
// straight into the array. Filled by the render pass at every draw; read by utl_screen_to_world.
struct UtlViewport {
  float view[4][4];
  int origin_x, origin_y;
  int width, height;
};

struct Anim {
  Anim() = default;
  Anim(const Anim &) = delete;
  Anim &operator=(const Anim &) = delete;

  int cur_objects[CUR_OBJECTS_SIZE] = {}; // closed by -1
  int cur_frames[CUR_FRAMES_SIZE] = {};   // closed by -1
  int video_flags = 0, video_frame = 0, video_increment = 0;
  int frame_count = 0;
  int clear_screen = 0;
  int has_texture = 0, has_dials = 0;
  Light lights[MAX_LIGHTS] = {};
  int lights_on = 0;
  float gl_material[21] = {};      // lmdef form: token, values..., closed by LMNULL (0)
  float default_material[11] = {}; // ambient x3, diffuse x3, specular x3, shininess, alpha
  int perspective = 0;
  // Camera tracks, one entry per frame.
  MemArray<float> cam_to[3];
  MemArray<float> cam_from[3];
  MemArray<float> cam_near;
  MemArray<float> cam_far;
  MemArray<float> cam_ratio;  // field of view = ratio * 30 degrees
  float angle_inc = 0.0f;     // fly-mode turn increment
  float step_inc = 0.0f;      // fly-mode step increment
  float twist = 0.0f;         // degrees
  float stereoeyepos = 0.0f;  // stereo eye offset
  float stereoeyedist = 0.0f; // stereo convergence distance
  int nprocs = 1;
  int ilevel = 0;
  int saved_origin_x = 0, saved_origin_y = 0, saved_width = 0, saved_height = 0;
  int window_id = 0;
  UtlViewport viewport{};
};

extern Anim anim;

// Fills a with the scene defaults: object list {1}, frame list {0}, one frame with the first
// frame's camera, lights, materials; reads the processor count.
void default_anim(Anim *a);

// Resizes the nine camera tracks to count entries; entries old_count .. count-1 get the camera
// of frames added later (to 0 0 0, from 0 0 7, near 0.01, far 1000, ratio 1).
void alloc_camera(Anim *a, int count, int old_count);

#endif
