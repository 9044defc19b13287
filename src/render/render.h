// render/render.h -- the render pass: the graphics window and its state, the camera and object
// transformations, regeneration of changed objects and drawing of every displayed object of
// a range of frames, recording of frames, and the drawing routines of each kind of geometry.
//
// Everything draws through gfx_current(): a window, an off-screen context or nothing (mode
// 'n'), so the same pass serves the interactive program, batch runs and tests. Colour maps
// and lookup are in render/gra_cmap.h. Handlers never draw: they change records and raise
// `changed` or `GlobalRedrawFlag`; gra_between_lines redraws before the next command line.
#pragma once

#include "core/utl.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct Object;
struct Polygons;

// Graphics state that lives with the graphics rather than in the scene record: fog, line
// width and smoothing, and the facts of the open graphics.
struct GraState {
  char mode = 'n'; // 'n' none, 'b' off-screen, else the window mode letter
  int fog_on = 0;
  float fog_near = 4.0f, fog_far = 9.0f;
  float fog_colour[3] = {0, 0, 0};
  float line_width = 2.0f;
  int line_smooth = 0;  // 0 off, 1 on, 2 on and smoother
  int front_buffer = 0; // drawing into the front buffer too (frames accumulate)
  int screen_width = 0, screen_height = 0;
  int screen_max = 16384; // the largest window side the window command accepts
  int smooth_shading = 1; // shading model of polygons and balls: 1 smooth, 0 flat
};
extern GraState gra_state;

// The time-step index of the object being drawn (for the "%t" text substitution).
extern int TIME;

// Geometry generators and self-drawing display types, filled in by the modules that provide
// them. The regeneration step calls what is there; a missing entry leaves the pools as the
// step emptied them (and draws nothing for a self-drawing type).
struct GraGenerators {
  int (*gen_poly)(Object *obj) = nullptr;
  int (*gen_2D)(Object *obj, int plane) = nullptr; // plane 0 xy, 1 xz, 2 yz
  int (*gen_cont_lines)(Object *obj) = nullptr;
  int (*gen_cont_areas)(Object *obj) = nullptr;
  int (*gen_3D)(Object *obj) = nullptr;
  int (*gen_vect)(Object *obj) = nullptr;
  int (*gen_balls)(Object *obj) = nullptr;
  int (*gen_polygon_normals)(Object *obj) = nullptr;
  int (*gen_grid_lines)(Object *obj) = nullptr;
  void (*draw_particles)(Object *obj, float time) = nullptr;
  void (*vlm_draw_volume)(Object *obj, int frame) = nullptr;
  void (*img_gen_image)(Object *obj, int plane) = nullptr;
  void (*gra_draw_image)(Object *obj) = nullptr;
  void (*img_draw_picks)() = nullptr;
  void (*graph)(Object *obj) = nullptr;
  // Whole-grid lines of element data: closed polylines (positions, points per polyline).
  int (*element_grid)(const Object *obj, std::vector<float> *positions,
                      std::vector<int> *runs) = nullptr;
};
extern GraGenerators gra_generators;
// Whether display type `type` has what it needs to be drawn in gra_generators.
int gra_dtype_available(int type);

// ---- window and state ------------------------------------------------------------------

// Opens the graphics for start-up mode letter `mode`: 'n' none, 'b' off-screen, 'f' full
// screen, 'p' the fixed 779 by 574 window, anything else a normal window of aspect `aspect`
// (or of width by height when both are at least 1) at origin x, y (-1: not given). A window
// that cannot be opened falls back to off-screen drawing of the same size, said once on the
// error stream; when even that fails there are no graphics. Builds the colour maps in every
// mode. Returns the mode in effect ('n', 'b' or the window letter).
int gra_initgraphics(int mode, float aspect, int width, int height, int x, int y);
// Loads the projection of one frame: eye 0 mono, 1 and 2 the stereo eyes.
void gra_set_projection(int perspective, float ratio, float near_, float far_, int eye,
                        float offset);
// 0 resets the viewport to the window, 1 also clears colour and depth, 2 clears the front
// buffer now.
void gra_initscreen(int how);
// Line width in pixels (truncated); 0 after a message when the width is absurd.
int gra_set_lwidth(float width);
void gra_init_cursors();
// Cursor 1 busy, 2 arrow, 3 cross; 0 the standard cursor.
void gra_set_cursor(int cursor);
// Hardware stereo: always reported unavailable here (returns 0). stereo_off undoes nothing.
int stereo_on();
void stereo_off();
// The stereo projection: fovy in tenths of a degree.
void stereopersp(float fovy, float aspect, float near_, float far_, float conv, float eye);
// Applies fog, line width and smoothing of gra_state to the graphics.
void gra_apply_state();
// 1 while a window (not off-screen, not none) is open.
int gra_window_open();
// Moves the window to the 721 by 577 video rectangle (on non-zero, unless recording) or back
// to the size and origin saved before; reshapes the viewport.
void gra_pal(int on);
// Resizes and moves the window (size below 1 or origin below 0: keep); aspect > 0 makes the
// width height * aspect. 0 after a message when the size is refused.
int gra_window(int width, int height, int x, int y, float aspect);

// ---- render pass -----------------------------------------------------------------------

// Applies one object transformation to the current matrix and leaves the result in CM; the
// translation is taken in the parent's frame.
void trans(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
           float sz);
// Renders frames first, first + step, ... up to min(last, frame count - 1), each for one or
// two stereo passes. step 0 draws as step 1 and records nothing.
void scene_ex(Object *objects, int first, int last, int step, int stereo, float offset);
// Regenerates obj when changed (geometry for time `time` of frame `frame`) and draws it.
void drawobject(Object *obj, float time, int frame);
// Regenerates obj's geometry when it is marked changed, for the time of the first current
// frame, as drawing would, without drawing (exports read geometry in every graphics mode).
// Returns 0 after a message when the object cannot be drawn (bad channel), also when it still
// waits for its files.
int gra_update_geometry(Object *obj);
// Regenerates obj's geometry for time step `time` whether or not it is marked changed, without
// drawing, and marks it changed so that the next draw shows the frame's own time again.
// Returns 0 after a message when the object cannot be drawn.
int gra_update_geometry_at(Object *obj, float time);
// Called last for every drawn object; does nothing here.
void object_external(Object *obj, float time, int frame);
// out[i] = a[i] + t * (b[i] - a[i]) for i < n.
void time_intp(const float *a, const float *b, float *out, long n, float t);
// In a window: redraws the first current frame when something changed (GlobalRedrawFlag, or a
// displayed object marked changed) and the interaction level is asap; clears GlobalRedrawFlag.
// Does nothing without a window: off-screen, pictures are drawn only when wanted (play and
// recording), where changed objects regenerate all the same. Returns 1 when it drew.
int gra_between_lines();
// At a terminal with a window open: serves window events (redraw, resize) and redraws until
// `fd` is readable or an interrupt arrives.
void gra_serve_until_input(int fd);
// The sound probe markers, in a window only and never in recorded frames: after a frame is
// drawn (before the swap) its picture is kept and the markers drawn over it; a refresh puts
// the kept picture back with the markers as they are now, or asks for a full redraw when no
// picture is kept.
void gra_probe_markers_over_scene(int recording);
void gra_probe_markers_refresh();
// The kept picture without the markers when one of w by h is kept, else null: saved pictures
// take it instead of the window.
const uint32_t *gra_probe_kept_scene(int w, int h);

// ---- pictures of the window (render/sv_window.cpp) -------------------------------------

// Picture formats of saved pictures and of the window writer.
enum SvPicture { SV_PICTURE_JPEG, SV_PICTURE_SGI, SV_PICTURE_POSTSCRIPT, SV_PICTURE_PNG };
// Encodes w by h packed pixels (row 0 at the bottom) in format (SvPicture). A PNG carries
// scene, when not null or empty, in its "tavix-scene" text chunk. Returns 1, or 0 after a
// message.
int sv_encode_picture(const uint32_t *pixels, int w, int h, int format, const char *scene,
                      std::vector<uint8_t> *out);
// The picture of the current frame: with redraw the frame is drawn anew and read from the
// drawing buffer before it is shown; without, the frame the render pass has just drawn (a
// recorded frame). Never read from the screen. Without graphics (-n) a message and 0.
int sv_grab_window(std::vector<uint32_t> *pixels, int *w, int *h, int redraw = 1);
// The window writer: the current frame (see sv_grab_window) in format (SvPicture) written to
// an open stream through the file layer. Returns 1, or 0 after a message.
int sv_save_window(FILE *stream, int format, int redraw = 1);
// Called by the render pass when a frame is complete, before it is shown.
void sv_frame_complete();

// ---- drawing (render/draw_*.cpp, render/gra_text.cpp) ----------------------------------

void draw_polys(Object *obj);
void draw_lines(Object *obj);
// Separate segments (pairs of xyz in pos), one RGBA colour per point in col, drawn unlit and
// untextured; the scene's lighting is given back afterwards.
void gra_draw_coloured_lines(const std::vector<float> &pos, const std::vector<float> &col);
void draw_balls(Object *obj);
void box();
void grid(Object *obj);
// Draws text table entry `entry` turned by angle degrees; in_overlay: the overlay matrices
// are already loaded.
void gra_text(int entry, float angle, int in_overlay);
void colscale(Object *obj);
// The text of an entry after "%t" (label of step TIME) and "%h" (HEADER) substitution.
void gra_text_substitute(const char *text, char *out, int room);
// Back-to-front order of the facets of obj's cur_polys under the current viewing matrix:
// order[k] is the k-th facet to draw (farthest first).
void sort_facets(Object *obj, int *order);
// Texels of the banding texture that draws obj's current contour bands exactly (every level
// on a texel edge, the texture coordinate being the colour value); 0 when texture mapping is
// off or no texture can, and the bands must be cut into polygons.
int gra_band_texels(const Object *obj);
// Regeneration counter of obj: drawing caches built for another count are stale.
unsigned gra_geometry_serial(const Object *obj);
// Forgets the drawing caches of every object and the ball meshes (after the graphics were
// reopened).
void gra_forget_buffers();
void draw_balls_forget();
// Particles (render/draw_particles.cpp): advances them when requested and draws them by
// their drawing mode; trace mode appends the new segments to the object's lines.
void draw_particles(Object *obj, float time);
// Segments from prev to cur (three floats per particle) of the particles kept, coloured by the
// particle values; spheres at positions of the radius the balls display type sets.
void prt_drawvect(Object *obj, const std::vector<float> &prev, const std::vector<float> &cur,
                  const std::vector<unsigned char> &keep);
void prt_drawball(Object *obj, const std::vector<float> &positions,
                  const std::vector<unsigned char> &keep);
// A pointer to one static 3-float vector holding (x, y, z), overwritten by the next call.
float *packv(float x, float y, float z);
// The bond cylinder: radius 1 around the x axis from x = 0 to 1, 4 * quality sides; returns
// the graphics buffer that holds it.
int makecylinder(int quality);

// ---- axes (render/anim_graph.cpp) -------------------------------------------------------

// Draws the three axes of the unit cube -1..1 with their ticks, end labels and names, in the
// current transformation (the object is not used beyond that).
void graph(Object *obj);
// Text at (x, y, z) under the current matrices: font and pixel size, angle in degrees;
// align 1 centres horizontally, 2 vertically. The font is re-selected only when font, size
// or angle change; an unknown font is reported ("No such font: [%s]") and a stand-in drawn.
void graph_text(const char *text, float x, float y, float z, float size, float angle, int align,
                const char *font);

// Atom geometry made ready for drawing as balls: displacement when the data carry values, then
// each atom's size and colour values from the displacement and colour channels when those are
// set. Returns 1.
int gen_balls(Object *obj);

// ---- commands (registered by fun_cmd_init) ---------------------------------------------

int fun_cmd_linesmooth(int argc, char **argv);
int fun_cmd_smoothshade(int argc, char **argv);
int fun_cmd_balls(int argc, char **argv);
int fun_cmd_window(int argc, char **argv);
int fun_cmd_ilevel(int argc, char **argv);
int fun_cmd_lights(int argc, char **argv);
int fun_cmd_light(int argc, char **argv);
int fun_cmd_display(int argc, char **argv);
int fun_cmd_box(int argc, char **argv);
int fun_cmd_doubleside(int argc, char **argv);
int fun_cmd_background(int argc, char **argv);
int fun_cmd_clearscreen(int argc, char **argv);
int fun_cmd_lwidth(int argc, char **argv);
int fun_cmd_text(int argc, char **argv);
// The map commands (render/cmap_cmd.cpp).
int fun_cmd_cmap(int argc, char **argv);
int fun_cmd_amap(int argc, char **argv);
int fun_cmd_colscale(int argc, char **argv);
int fun_cmd_cscale(int argc, char **argv);
int fun_cmd_fscale(int argc, char **argv);
int fun_cmd_fog(int argc, char **argv);
int fun_cmd_play(int argc, char **argv);
// The image command (render/img_cmd.cpp).
int fun_cmd_image(int argc, char **argv);
