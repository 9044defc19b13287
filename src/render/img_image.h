// render/img_image.h -- image objects: one plane of grid data resampled in software into a
// buffer of packed pixels that covers the picture's screen rectangle, written into the window
// as a pixel rectangle; the plane resampler of image files; the picked-point polyline.
//
// The buffer is the object's image.pixels: words with red in bits 0..7, green 8..15, blue
// 16..23 and alpha 24..31, row 0 at the bottom; a pixel of the picture has alpha 255 and a
// pixel outside it is 0. When the screen rectangle reaches past the window only its part
// inside the window is built (image.clip); the record's width, height and position keep the
// whole rectangle's values.
#pragma once

#include <cstdint>

struct Object;
struct DataSet;

// Where a picture of ni by nj samples lands on the screen for the viewing matrix cm (the
// object's complete matrix; its upper-left 2 by 2 and x, y translation are used), a window of
// win_w by win_h pixels and screen aspect `aspect` (the window spans -2A..2A by -2..2).
struct ImgPlace {
  float sx = 1, sy = 1; // half sides of the picture in the object's x-y plane
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0; // bounding box of the turned picture
  int x_position = 0, y_position = 0;           // lower-left corner from the window centre, pixels
  int width = 0, height = 0;                    // pixel size of the rectangle (0: nothing to draw)
  float inverse[4] = {};                        // inverse of the 2 by 2 part, row by row
  bool invertible = false;                      // the 2 by 2 part has a finite inverse
};
ImgPlace img_calc_size(const float cm[4][4], int ni, int nj, int win_w, int win_h, float aspect);

// The part of a w by h rectangle whose lower-left corner is at window pixel (x, y) that lies
// inside a win_w by win_h window: offset within the rectangle and size (0 by 0 when none).
void img_visible_part(int x, int y, int w, int h, int win_w, int win_h, int clip[4]);

// One in-plane index range: min, max, increment; count() samples.
struct ImgRange {
  int min = 0, max = 0, inc = 1;
  int count() const { return max < min ? 0 : (max - min) / inc + 1; }
};
// The picture of one plane kind (0 xy, 1 xz, 2 yz): its column range (first in-plane axis),
// row range (second in-plane axis) and slice along the third axis.
struct ImgPlane {
  int plane = 0;
  ImgRange cols, rows;
  int slice = 0;
};
// Fills p from the axis and plane selections of d. Returns 0 when the picture has no samples.
int img_plane_ranges(const DataSet &d, int plane, ImgPlane *p);
// Copies component comp of plane p into out (rows.count() rows of cols.count() values). A byte
// grid gives its bytes over 255. Returns 0 (out untouched) when the component has no array.
int img_data_extract(const DataSet &d, int comp, const ImgPlane &p, float *out);

// Resamples an ni by nj plane into integer levels 0..levels, one word per pixel; levels + 1
// marks a pixel outside the picture. sampling 2 (simple) writes the ni*nj samples in plane
// order. Point (0) and linear (1) sampling scan the rectangle of `place` and write its part
// clip (x, y offset within the rectangle, width, height) row by row. With words (levels + 2
// entries) each level is written as its word instead.
void img_scale_and_rot(const float *plane, int ni, int nj, const ImgPlace &place, int sampling,
                       int levels, const int clip[4], uint32_t *out,
                       const uint32_t *words = nullptr);

// Builds or refreshes obj's image buffer for plane kind `plane` (0 xy, 1 xz, 2 yz) from its
// working data, the colour map of its display type and the current matrix CM.
void img_gen_image(Object *obj, int plane);
// The same for a window of win_w by win_h pixels.
void img_gen_image_in(Object *obj, int plane, int win_w, int win_h);
// Writes obj's buffer into the window; nothing when there is none.
void gra_draw_image(Object *obj);
// The green polyline through the picked points, in the current object's coordinates.
void img_draw_picks();
// Resamples a plane of floats (element (row, column) at row*width + column) into another size:
// bilinearly when interpolate is non-zero, else centred, cut or zero-extended.
void img_scale_data(const float *src, int src_width, int src_height, float *dst, int dst_width,
                    int dst_height, int interpolate);

// Puts the image functions into gra_generators and the image-file reader's resampling hook.
void img_install();
// Buffers built so far (a still frame builds none; tests watch it).
extern unsigned long img_build_count;
