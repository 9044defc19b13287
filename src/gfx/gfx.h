// gfx/gfx.h -- drawing and window services; OpenGL, EGL and FLTK stay behind it.
//
// The platform layer of tavix. One `Gfx` is current at a time: a window (FLTK OpenGL window),
// an off-screen context (EGL on Mesa, drawing into a framebuffer object of the window's size)
// or none (every drawing call does nothing). The render pass draws through gfx_current() and
// never needs to know which one it has: matrices, lights, materials, fog, arrays, textures,
// pixel rectangles, read-back and text behave the same in window and off-screen mode.
//
// Conventions:
// - Matrices are float[4][4] in the system's row-vector layout (a point is a row vector, the
//   translation is row 3); this is also the memory layout OpenGL loads directly.
// - Angles are in degrees; colours are floats 0..1.
// - Packed pixels are 32-bit words, red in bits 0..7, green 8..15, blue 16..23, alpha 24..31,
//   row 0 at the bottom.
// - Window coordinates have their origin at the lower-left corner, y upwards.
// - Failures print "gfx_<function>: <reason>" on standard error and return 0.
// The device event queue is in gfx/gfx_events.h, the picture codecs in gfx/gfx_image.h.
#pragma once

#include "gfx/gfx_matrix.h"

#include <cstdint>
#include <string>
#include <vector>

enum class GfxMode { none, window, offscreen };

// Size of the fixed-size window of mode 'p'.
constexpr int GFX_FIXED_WIDTH = 779;
constexpr int GFX_FIXED_HEIGHT = 574;

// What to open. Size and origin are in screen pixels; the origin is the window's lower-left
// corner counted from the lower-left corner of the screen.
struct GfxWindowRequest {
  char mode = ' ';           // 'f' full screen, 'p' fixed size, anything else a normal window
  float aspect = 1.25f;      // width/height of a normal window opened without a size
  int width = 0, height = 0; // below 1: not given
  int x = -1, y = -1;        // below 0: not given
  std::string title = " ";
};

enum class GfxPrim { points, lines, line_strip, triangles, triangle_strip, polygon };

// Vertex arrays of one draw. Attributes are per vertex; only positions are required.
// Without indices the vertices are used in order. For line strips, triangle strips and
// polygons, `run_lengths` splits the (indexed) vertex sequence into consecutive primitives;
// without it the whole sequence is one primitive. Polygons must be convex.
struct GfxArrays {
  int vertex_count = 0;
  const float *positions = nullptr; // 3 per vertex
  const float *normals = nullptr;   // 3 per vertex
  const float *colors = nullptr;    // 4 per vertex: r, g, b, a
  const float *texcoords = nullptr; // texcoord_size per vertex
  int texcoord_size = 1;            // 1: into the 1-D texture, 2: (s, t) into the 2-D texture
  int index_count = 0;
  const uint32_t *indices = nullptr;
  int run_count = 0;
  const int *run_lengths = nullptr;
};

struct GfxLight {
  float color[3] = {1, 1, 1};
  float position[4] = {0, 0, 1, 0}; // w = 0: at infinity, 1: local
  bool on = false;
};

struct GfxMaterial {
  float emission[3] = {0, 0, 0};
  float ambient[3] = {0.2f, 0.2f, 0.2f};
  float diffuse[3] = {0.8f, 0.8f, 0.8f};
  float specular[3] = {0, 0, 0};
  float shininess = 0; // specular exponent 0..128
  float alpha = 1;
};

enum class GfxCursor { standard, busy, arrow, cross, move };

// One entry of a pop-up menu: a chosen entry returns `value`; an entry with `sub` items
// opens a submenu. An empty label draws a divider line.
struct GfxMenuItem {
  std::string label;
  int value = 0;
  std::vector<GfxMenuItem> sub;
};

// Line smoothing modes of set_line_smooth.
enum { GFX_SMOOTH_OFF = 0, GFX_SMOOTH_ON = 1, GFX_SMOOTH_SMOOTHER = 2 };

class Gfx {
public:
  Gfx() = default;
  virtual ~Gfx() = default;
  Gfx(const Gfx &) = delete;
  Gfx &operator=(const Gfx &) = delete;

  virtual GfxMode mode() const { return GfxMode::none; }

  // Window facts. In mode none the size is 0 by 0.
  virtual void get_size(int *w, int *h) const { *w = *h = 0; }
  virtual void get_origin(int *x, int *y) const { *x = *y = 0; }
  virtual void get_screen_size(int *w, int *h) const { *w = *h = 0; }
  // Resizes and moves the drawing area (x, y below 0 keep the origin); 0 on a bad size.
  virtual int set_geometry(int, int, int, int) { return 1; }
  virtual void set_title(const char *) {}
  virtual void set_cursor(GfxCursor) {}
  virtual void make_current() {}
  virtual void swap() {}
  // Draw into the front buffer as well (frames accumulate on screen) or into the back buffer.
  virtual void set_front_buffer(bool) {}

  // State. A new size (set_geometry, or the user resizing the window) resets the viewport to
  // the whole drawing area.
  virtual void set_viewport(int, int, int, int) {}
  void get_viewport(int v[4]) const
  {
    for (int i = 0; i < 4; i++)
      v[i] = viewport_[i];
  }
  virtual void clear(float, float, float, float = 1, bool = true) {}
  virtual void clear_depth() {}
  virtual void set_depth_test(bool) {}
  virtual void set_blend(bool) {} // source alpha, one minus source alpha
  virtual void set_cull_backfaces(bool) {}
  virtual int set_line_width(float w) { return check_line_width(w); }
  virtual void set_line_smooth(int) {}
  virtual void set_point_size(float) {}
  virtual void set_color_mask(bool, bool, bool, bool) {}
  virtual void set_color(float, float, float, float = 1) {}
  virtual void set_smooth_shading(bool) {}

  // Lighting: 8 lights defined in the coordinates of the current matrix at the time of the
  // call; material for front and back faces; per-vertex colours replace the diffuse colour
  // while colour material is on.
  virtual void set_lighting(bool) {}
  virtual int set_light(int index, const GfxLight &) { return check_light_index(index); }
  virtual void set_two_sided(bool) {}
  virtual void set_material(const GfxMaterial &) {}
  virtual void set_color_material(bool) {}
  // Linear fog from `near_` to `far_` in eye distance; 0 (settings unchanged) on a bad range.
  virtual int set_fog(bool, float near_, float far_, const float *)
  {
    return check_fog(near_, far_);
  }

  // The 1-D colour texture for banding: n packed texels, point sampled, clamped, modulating
  // the lit or plain colour. 0 when n is out of range.
  virtual int set_texture_1d(const uint32_t *, int n) { return check_texture_size(n); }
  virtual void enable_texture_1d(bool) {}
  // An RGBA 2-D texture: w by h packed texels (row 0 at t = 0), filtered bilinearly, clamped,
  // modulating the lit or plain colour. 0 when a side is out of range.
  virtual int set_texture_2d(const uint32_t *, int w, int h) { return check_texture_2d(w, h); }
  virtual void enable_texture_2d(bool) {}

  // Geometry. draw_arrays sends the arrays through a streaming vertex buffer; upload keeps
  // them on the GPU under a handle (> 0) for repeated draws, until free_buffer or close.
  virtual void draw_arrays(GfxPrim, const GfxArrays &) {}
  virtual int upload(const GfxArrays &) { return 0; }
  virtual void draw_buffer(int, GfxPrim) {}
  virtual void free_buffer(int) {}

  // Pixel rectangles in window coordinates. write_pixels zooms each pixel to zx by zy
  // window pixels and ignores depth, fog, lighting and textures. read_pixels fills w*h
  // words and returns 0 (zeros written) when nothing can be read.
  virtual void write_pixels(int, int, int, int, const uint32_t *, float = 1, float = 1) {}
  virtual int read_pixels(int x, int y, int w, int h, uint32_t *out, bool front = false);

  // Text. set_font finds a font by family name (or full or PostScript name) and pixel size;
  // an unknown name falls back to DejaVu Sans with a message and returns 0. draw_text puts
  // the baseline start at (x, y, z) under the current matrices, turned by angle degrees.
  virtual int set_font(const char *, float) { return 1; }
  virtual float text_width(const char *) { return 0; }
  virtual void draw_text(float, float, float, const char *, float = 0) {}

  // Pops up a menu (with an optional title line) at the mouse; returns the chosen value, or
  // -1 when nothing was chosen (always -1 without a window).
  virtual int popup_menu(const std::vector<GfxMenuItem> &, const char * = nullptr) { return -1; }

  // Matrices: a projection and a viewing stack, shared by all modes.
  void perspective(float fovy, float aspect, float near_, float far_);
  void ortho(float l, float r, float b, float t, float near_, float far_);
  void frustum(float l, float r, float b, float t, float near_, float far_);
  void load_projection(const float m[4][4]);
  void get_projection(float m[4][4]) const;
  void push_matrix();
  int pop_matrix(); // 0 when the stack holds only one matrix
  void load_matrix(const float m[4][4]);
  void mult_matrix(const float m[4][4]);
  void get_matrix(float m[4][4]) const;
  void translate(float x, float y, float z);
  void rotate(float degrees, char axis); // axis 'x', 'y' or 'z'
  void scale(float x, float y, float z);
  void lookat(const float from[3], const float to[3], float twist);
  void polarview(float dist, float azim, float inc, float twist);
  int matrix_depth() const { return stack_.depth(); }
  // Window coordinates of an object point under the current matrices and viewport
  // (depth 0..1); 0 when the point is at the eye plane.
  int project(const float obj[3], float win[3]) const;
  int unproject(const float win[3], float obj[3]) const;

protected:
  static int check_line_width(float w);
  static int check_light_index(int index);
  static int check_fog(float near_, float far_);
  static int check_texture_size(int n);
  static int check_texture_2d(int w, int h);
  // Set whenever a matrix changes; the GL implementation reloads before drawing.
  bool matrices_dirty_ = true;
  GfxMatrix projection_ = gfx_matrix_identity();
  GfxMatrixStack stack_;
  int viewport_[4] = {0, 0, 0, 0};
};

// The current implementation; never null (a do-nothing Gfx before anything is opened).
Gfx *gfx_current();

// Opening. Each closes what was open before. A failed open leaves mode none current.
int gfx_open_window(const GfxWindowRequest &req);
int gfx_open_offscreen(int width, int height);
void gfx_open_none();
// Opens a window, or an off-screen context of the same size when no window can be opened:
// then *fell_back is set and *why (if given) says why the window failed, for the caller's
// message; nothing is printed about the window. 0 when neither works.
int gfx_open_auto(const GfxWindowRequest &req, int *fell_back, std::string *why = nullptr);
void gfx_close();

// Size of an off-screen context for a window request (its size, the fixed size for 'p', a
// default screen for 'f', else 500 pixels high at the aspect).
void gfx_request_size(const GfxWindowRequest &req, int *w, int *h);
