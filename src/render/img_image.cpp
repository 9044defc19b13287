// render/img_image.cpp -- image objects: placing the picture on the screen, extracting a plane,
// resampling it into colour-map or true-colour pixels, reusing the buffer across frames, and
// writing it into the window.
#include "render/img_image.h"

#include "core/tavix.h"
#include "data/chan_slices.h"
#include "data/data.h"
#include "gfx/gfx.h"
#include "render/gra_cmap.h"
#include "render/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

// Turns one plane of an object's grid data into a pixel buffer kept in obj->image and writes that
// buffer into the window. img_gen_image_in selects the ranges with img_plane_ranges, places the
// picture with img_calc_size from the 2x2 part of CM, and clips it with img_visible_part. It then
// resamples through img_scale_and_rot into colour-map words or packed RGB, and gra_draw_image
// later writes the stored buffer. A build is skipped when the object is unchanged and placement,
// size and clip match the previous build, recorded in im.built (1 for resampled, 2 for unscaled
// with a pixel zoom). img_build_count counts the builds that actually happen.
unsigned long img_build_count = 0;

namespace {

// Pixel sizes and positions beyond this are no view anyone can look at; holding them here
// keeps the integer arithmetic of placement and clipping defined.
constexpr double PIXEL_LIMIT = 1 << 30;

// NaN and infinity become 0. Other values are clamped to ±2^30 and truncated toward zero.
int truncate_pixels(double v)
{
  if (!std::isfinite(v))
    return 0;
  return int(std::clamp(v, -PIXEL_LIMIT, PIXEL_LIMIT));
}

// The level of a normalised value; NaN is level 0.
inline uint32_t level_of(float v, int levels)
{
  float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return uint32_t(int(c * float(levels)));
}

// Scans rows first_row..last_row-1 of the clip of the screen rectangle.
template <class Word>
void scan_rows(const float *plane, int ni, int nj, const ImgPlace &pl, int linear, int levels,
               Word word, const int clip[4], uint32_t *out, long first_row, long last_row)
{
  int w = pl.width, h = pl.height;
  double dx = w > 1 ? (double(pl.xmax) - pl.xmin) / (w - 1) : 0.0;
  double dy = h > 1 ? (double(pl.ymax) - pl.ymin) / (h - 1) : 0.0;
  double ax = (ni - 1) * 0.5 / pl.sx, bx = (ni - 1) * 0.5;
  double ay = (nj - 1) * 0.5 / pl.sy, by = (nj - 1) * 0.5;
  const float *inv = pl.inverse;
  // Only x changes along a row, so u and v advance by these fixed steps instead of a full
  // transform per pixel.
  double du = ax * inv[0] * dx, dv = ay * inv[1] * dx;
  double umax = ni - 1, vmax = nj - 1;
  // Through the colour-map table this is word 0. Without a table it is levels+1 itself.
  uint32_t outside = word(uint32_t(levels + 1));
  for (long j = first_row; j < last_row; j++) {
    // The buffer holds only the visible part, clip[2] words per row, and j counts from the clip's
    // first row.
    uint32_t *row = out + j * clip[2];
    double y = pl.ymin + double(clip[1] + j) * dy, x = pl.xmin + double(clip[0]) * dx;
    double u = ax * (x * inv[0] + y * inv[2]) + bx;
    double v = ay * (x * inv[1] + y * inv[3]) + by;
    for (int k = 0; k < clip[2]; k++, u += du, v += dv) {
      // Inside means 1 <= (int)(u + 1) <= ni - 1, and likewise for v: the last column and
      // row are never inside, so both neighbours of a linear sample exist.
      if (!(u >= 0.0 && u < umax && v >= 0.0 && v < vmax)) {
        row[k] = outside;
        continue;
      }
      int c = int(u), r = int(v);
      long at = long(r) * ni + c;
      if (!linear) {
        row[k] = word(level_of(plane[at], levels));
        continue;
      }
      // Bilinear weights; for example, u 2.25 gives column 2 and fx 0.25.
      float fx = float(u - c), fy = float(v - r);
      const float *p0 = plane + at, *p1 = p0 + ni;
      float value =
          (p0[0] * (1 - fx) + p0[1] * fx) * (1 - fy) + (p1[0] * (1 - fx) + p1[1] * fx) * fy;
      row[k] = word(level_of(value, levels));
    }
  }
}

const int *axis_selection(const DataSet &d, int axis)
{
  return axis == 0 ? d.axis_x : axis == 1 ? d.axis_y : d.axis_z;
}

int axis_size(const DataSet &d, int axis)
{
  return axis == 0 ? d.nx : axis == 1 ? d.ny : d.nz;
}

// Covers the whole axis unless a selection exists (sel[0] >= 0). min is raised to 0, max is capped
// at n-1, and a step below 2 becomes 1. For example, n 100 and the selection {10, 200, 3} give
// {10, 99, 3}.
ImgRange in_plane_range(const DataSet &d, int axis)
{
  int n = axis_size(d, axis);
  const int *sel = axis_selection(d, axis);
  ImgRange r{0, n - 1, 1};
  if (sel[0] >= 0)
    r = ImgRange{sel[0], sel[1], sel[2]};
  if (r.min <= 0)
    r.min = 0;
  if (r.inc < 2)
    r.inc = 1;
  if (r.max > n - 1)
    r.max = n - 1;
  return r;
}

// The colour of every level of a map of `count` entries, and 0 for the levels past it.
std::vector<uint32_t> map_words(int slot, int count)
{
  // Each word holds alpha 0xFF in the top byte, then blue, green and red in the low byte. Entries
  // whose lookup fails stay 0, and so do the two extra words at count and count+1, the second of
  // which is the outside level.
  std::vector<uint32_t> words(size_t(count) + 2, 0u);
  for (int i = 0; i < count; i++) {
    float rgb[3];
    if (!gra_cmap_entry(slot, i, rgb))
      continue;
    uint32_t c[3];
    for (int k = 0; k < 3; k++)
      c[k] = uint32_t(int(std::clamp(rgb[k], 0.0f, 1.0f) * 255));
    words[size_t(i)] = 0xFF000000u | c[2] << 16 | c[1] << 8 | c[0];
  }
  return words;
}

// The plane of component comp: read in place when the picture is a whole xy slice of a float
// grid, else extracted into scratch (allocated at first use). Null when the component has no
// array.
const float *plane_of(const DataSet &d, int comp, const ImgPlane &p,
                      std::unique_ptr<float[]> *scratch)
{
  const ImgRange &c = p.cols, &r = p.rows;
  // The whole-slice case reads comp_data directly, offset by slice*nx*ny; for example, nx 4, ny 3
  // and slice 2 start at element 24.
  if (d.file_kind != 1 && p.plane == 0 && c.min == 0 && c.inc == 1 && c.max == d.nx - 1 &&
      r.min == 0 && r.inc == 1 && r.max == d.ny - 1) {
    if (comp < 0 || comp >= MAX_SLOTS || comp > d.ncomp || !d.comp_data[comp])
      return nullptr;
    return d.comp_data[comp] + long(p.slice) * d.nx * d.ny;
  }
  // Allocated only once per scratch pointer, so the RGB path reuses one buffer, sized cols*rows,
  // for its three components.
  if (!*scratch)
    scratch->reset(new float[size_t(c.count()) * size_t(r.count())]);
  return img_data_extract(d, comp, p, scratch->get()) ? scratch->get() : nullptr;
}

bool same_inverse(const float a[4], const float b[4])
{
  // The comparison is exact, so any change in the matrix forces a rebuild.
  return std::equal(a, a + 4, b);
}

void drop_buffer(ImageParams *im)
{
  free_image(im);
  // Besides freeing the pixels, the stored clip is zeroed.
  std::fill(im->clip, im->clip + 4, 0);
}

} // namespace

// The longer data side gets half-size 1; for example, 200x100 gives sx 1 and sy 0.5. The corners
// are turned by CM's 2x2 part and boxed in overlay units, and cm[3][0..1] shifts them. Pixels per
// unit are win_w/(4A) across and win_h/4 down, so an 800x600 window at A 4/3 gives 150 each way.
// Positions are relative to the window centre. Bad input returns p unchanged.
ImgPlace img_calc_size(const float cm[4][4], int ni, int nj, int win_w, int win_h, float aspect)
{
  ImgPlace p;
  if (ni < 1 || nj < 1 || win_w < 1 || win_h < 1 || !(aspect > 0))
    return p;
  if (nj < ni)
    p.sx = 1, p.sy = float(nj) / float(ni);
  else
    p.sx = float(ni) / float(nj), p.sy = 1;
  float m00 = cm[0][0], m01 = cm[0][1], m10 = cm[1][0], m11 = cm[1][1];
  const float corners[4][2] = {{-p.sx, -p.sy}, {p.sx, -p.sy}, {p.sx, p.sy}, {-p.sx, p.sy}};
  float xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (const auto &c : corners) {
    float x = c[0] * m00 + c[1] * m10, y = c[0] * m01 + c[1] * m11;
    xmin = std::min(xmin, x), xmax = std::max(xmax, x);
    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  p.xmin = xmin, p.xmax = xmax, p.ymin = ymin, p.ymax = ymax;
  double tx = cm[3][0], ty = cm[3][1];
  double px = double(win_w) / (4.0 * double(aspect)), py = double(win_h) * 0.25;
  p.x_position = truncate_pixels((tx + xmin) * px);
  p.y_position = truncate_pixels((ty + ymin) * py);
  p.width = std::max(truncate_pixels((double(xmax) - xmin) * px), 0);
  p.height = std::max(truncate_pixels((double(ymax) - ymin) * py), 0);
  float d = m00 * m11 - m10 * m01;
  p.inverse[0] = m11 / d, p.inverse[1] = -m01 / d;
  p.inverse[2] = -m10 / d, p.inverse[3] = m00 / d;
  // False when the determinant is 0 or any inverse entry is not finite; img_scale_and_rot then
  // fills the picture with the outside word.
  p.invertible =
      d != 0 && std::all_of(p.inverse, p.inverse + 4, [](float v) { return std::isfinite(v); });
  return p;
}

// x and y are the picture's corner in window pixels. clip gets the offset inside the picture and
// the size of the part on screen, all zero when none is. For example, x -50, w 200 and a 100-wide
// window give offset 50 and width 100.
void img_visible_part(int x, int y, int w, int h, int win_w, int win_h, int clip[4])
{
  long x0 = std::max(0L, -long(x)), x1 = std::min(long(w), long(win_w) - x);
  long y0 = std::max(0L, -long(y)), y1 = std::min(long(h), long(win_h) - y);
  if (x1 <= x0 || y1 <= y0) {
    std::fill(clip, clip + 4, 0);
    return;
  }
  clip[0] = int(x0), clip[1] = int(y0), clip[2] = int(x1 - x0), clip[3] = int(y1 - y0);
}

int img_plane_ranges(const DataSet &d, int plane, ImgPlane *p)
{
  if (plane < 0 || plane > 2 || d.nx < 1 || d.ny < 1 || d.nz < 1)
    return 0;
  // Plane 0 is xy with slices along z, plane 1 is xz with slices along y, and plane 2 is yz with
  // slices along x.
  static const int first[3] = {0, 0, 1}, second[3] = {1, 2, 2}, third[3] = {2, 1, 0};
  p->plane = plane;
  p->cols = in_plane_range(d, first[plane]);
  p->rows = in_plane_range(d, second[plane]);
  const int *sel = plane == 0 ? d.plane_xy : plane == 1 ? d.plane_xz : d.plane_yz;
  int n3 = axis_size(d, third[plane]);
  // A slice past the last index shows the last slice.
  p->slice = n3 < 2 || sel[0] <= 0 ? 0 : std::min(sel[0], n3 - 1);
  // Returns 1 only when both ranges are non-empty.
  return p->cols.count() > 0 && p->rows.count() > 0;
}

// Writes ni values per row, row after row. Grid element (x,y,z) is at x + nx*y + nx*ny*z. Byte
// grids are scaled so that 255 reads as 1.0.
int img_data_extract(const DataSet &d, int comp, const ImgPlane &p, float *out)
{
  const unsigned char *bytes = nullptr;
  const float *values = nullptr;
  if (d.file_kind == 1) { // a byte grid keeps its bytes in slot 1
    if (comp != 1 || !d.comp_data[1])
      return 0;
    bytes = reinterpret_cast<const unsigned char *>(d.comp_data[1]);
  } else {
    if (comp < 0 || comp >= MAX_SLOTS || comp > d.ncomp || !d.comp_data[comp])
      return 0;
    values = d.comp_data[comp];
  }
  int ni = p.cols.count(), nj = p.rows.count();
  long nx = d.nx, nxy = long(d.nx) * d.ny;
  for (int r = 0; r < nj; r++) {
    long row = p.rows.min + long(r) * p.rows.inc;
    for (int k = 0; k < ni; k++) {
      long col = p.cols.min + long(k) * p.cols.inc;
      long at = p.plane == 0   ? col + nx * row + nxy * p.slice
                : p.plane == 1 ? col + nx * p.slice + nxy * row
                               : p.slice + nx * col + nxy * row;
      out[long(r) * ni + k] = bytes ? float(bytes[at]) / 255.0f : values[at];
    }
  }
  return 1;
}

void img_scale_and_rot(const float *plane, int ni, int nj, const ImgPlace &place, int sampling,
                       int levels, const int clip[4], uint32_t *out, const uint32_t *words)
{
  // Sampling 2 copies the whole ni*nj plane with no transform, so out must hold that many words.
  // Otherwise only the clip rectangle is computed.
  auto run = [&](auto word) {
    if (sampling == 2) {
      long n = long(ni) * nj;
      for (long i = 0; i < n; i++)
        out[i] = word(level_of(plane[i], levels));
      return;
    }
    long pixels = long(clip[2]) * clip[3];
    if (!place.invertible || ni < 1 || nj < 1) { // seen edge on: no pixel is inside
      std::fill(out, out + pixels, word(uint32_t(levels + 1)));
      return;
    }
    // Rows are independent: large rectangles are shared among the processors.
    chan_run_slices(clip[3], chan_slice_count(pixels), [&](long first, long last, int) {
      scan_rows(plane, ni, nj, place, sampling != 0, levels, word, clip, out, first, last);
    });
  };
  if (words)
    run([words](uint32_t level) { return words[level]; });
  else
    run([](uint32_t level) { return level; });
}

void img_gen_image(Object *obj, int plane)
{
  int win_w = 0, win_h = 0;
  // Builds for the current surface size.
  gfx_current()->get_size(&win_w, &win_h);
  img_gen_image_in(obj, plane, win_w, win_h);
}

void img_gen_image_in(Object *obj, int plane, int win_w, int win_h)
{
  ImageParams &im = obj->image;
  const DataSet &d = obj->cur_data;
  ImgPlane p;
  // A pfile, a set without components or empty ranges leaves no picture.
  if (d.is_pfile || d.ncomp < 1 || !img_plane_ranges(d, plane, &p)) {
    drop_buffer(&im);
    return;
  }
  int ni = p.cols.count(), nj = p.rows.count();
  ImgPlace place = img_calc_size(CM, ni, nj, win_w, win_h, CurrentScreenAspect);
  im.x_position = place.x_position;
  im.y_position = place.y_position;
  int w = place.width, h = place.height;
  bool simple = im.sampling == 2;
  // For example, 100x50 data on a 350x180 rectangle gives zx 3.5 and zy 3.6, so it is zoomed, and
  // gra_draw_image uses whole zooms of 3 and 3. A zoom below 1 falls back to point sampling.
  float zx = float(w) / float(ni), zy = float(h) / float(nj);
  // Simple sampling whose zoom truncates to 0 is drawn point-sampled into the rectangle, so
  // the picture keeps its size.
  bool zoomed = simple && zx >= 1 && zy >= 1;
  int clip[4];
  // The placement is relative to the window centre, so half the window size gives window pixels.
  img_visible_part(win_w / 2 + im.x_position, win_h / 2 + im.y_position, w, h, win_w, win_h, clip);
  // For an unchanged object, a zoomed picture only takes the new zoom, and a resampled one is kept
  // when its inverse, size and clip all match.
  if (!obj->changed) {
    if (zoomed && im.built == 2) {
      im.x_zoom = zx, im.y_zoom = zy;
      return;
    }
    if (!zoomed && im.built == 1 && same_inverse(place.inverse, im.inverse) && w == im.width &&
        h == im.height && std::equal(clip, clip + 4, im.clip))
      return;
  }
  // Stored even when the build stops just below.
  std::copy_n(place.inverse, 4, im.inverse);
  if (w == 0 || h == 0) {
    drop_buffer(&im);
    return;
  }
  // Zoomed uses the raw copy (2). Simple but not zoomed uses point sampling, sampling 0 stays
  // point, and any other value is linear.
  int sampling = zoomed ? 2 : simple ? 0 : im.sampling == 0 ? 0 : 1;
  if (zoomed) {
    im.width = ni, im.height = nj;
    im.x_zoom = zx, im.y_zoom = zy;
    // A zoomed buffer holds the whole data plane, so its clip covers the whole plane.
    clip[0] = clip[1] = 0, clip[2] = ni, clip[3] = nj;
  } else {
    im.width = w, im.height = h;
    im.x_zoom = im.y_zoom = 1;
  }
  long words = long(clip[2]) * clip[3];
  if (words < 1 || words > INT_MAX || !im.pixels.resize(int(words))) {
    drop_buffer(&im);
    return;
  }
  std::copy_n(clip, 4, im.clip);
  std::unique_ptr<float[]> scratch; // every element is written before it is read
  uint32_t *buf = im.pixels.data();
  // True colour needs the rgb type, at least three components and a grid that is not a byte grid;
  // otherwise the colour channel goes through the material's colour map.
  bool rgb = im.image_type != 0 && d.ncomp >= 3 && d.file_kind != 1;
  if (!rgb) {
    const float *values = plane_of(d, obj->cchannel, p, &scratch);
    if (!values) {
      drop_buffer(&im);
      return;
    }
    int slot = gra_material_map(obj->cur_material);
    int count = std::max(Cmap[slot].count, 0);
    // A 256-entry map gives levels 0..255.
    int levels = std::max(count - 1, 0);
    std::vector<uint32_t> colours = map_words(slot, count);
    img_scale_and_rot(values, ni, nj, place, sampling, levels, clip, buf, colours.data());
  } else {
    // Holds the green and blue results before they are merged into buf.
    std::vector<uint32_t> pass(static_cast<size_t>(words));
    for (int c = 1; c <= 3; c++) {
      const float *values = plane_of(d, c, p, &scratch);
      if (!values) {
        drop_buffer(&im);
        return;
      }
      uint32_t *dst = c == 1 ? buf : pass.data();
      // Without a table, outside pixels come out as 256 and inside ones as 0..255. Red outside
      // becomes 0. Green goes into bits 8..15, and blue into bits 16..23 together with the opaque
      // alpha, so a pixel outside the blue result keeps no alpha.
      img_scale_and_rot(values, ni, nj, place, sampling, 255, clip, dst);
      for (long i = 0; i < words; i++) {
        if (c == 1)
          buf[i] = buf[i] > 255 ? 0 : buf[i];
        else if (pass[size_t(i)] < 256)
          buf[i] |= c == 2 ? pass[size_t(i)] << 8 : pass[size_t(i)] << 16 | 0xFF000000u;
      }
    }
  }
  im.built = zoomed ? 2 : 1;
  img_build_count++;
}

// A zoomed picture is written whole at its corner, with each zoom truncated (3.5 becomes 3).
// Otherwise only the clip rectangle is written, offset by the clip origin.
void gra_draw_image(Object *obj)
{
  const ImageParams &im = obj->image;
  if (im.built == 0 || im.pixels.empty())
    return;
  Gfx *g = gfx_current();
  int win_w = 0, win_h = 0;
  g->get_size(&win_w, &win_h);
  long x = win_w / 2 + long(im.x_position), y = win_h / 2 + long(im.y_position);
  // Words outside the picture are 0: written as they are, so the screen, recorded frames and
  // saved pictures agree.
  g->set_blend(false);
  if (im.built == 2)
    g->write_pixels(int(x), int(y), im.width, im.height, im.pixels.data(), float(int(im.x_zoom)),
                    float(int(im.y_zoom)));
  else
    g->write_pixels(int(x + im.clip[0]), int(y + im.clip[1]), im.clip[2], im.clip[3],
                    im.pixels.data());
}

void img_draw_picks()
{
  // The pick count is held to 0..PICK_POINTS_MAX. The points are joined in a green line strip at z
  // 0, with lighting off and then restored from anim.lights_on.
  int n = std::clamp(PickPointsN, 0, PICK_POINTS_MAX);
  if (n < 1)
    return;
  std::vector<float> pos(size_t(n) * 3);
  for (int i = 0; i < n; i++) {
    pos[size_t(i) * 3] = PickPointsX[i];
    pos[size_t(i) * 3 + 1] = PickPointsY[i];
    pos[size_t(i) * 3 + 2] = 0;
  }
  Gfx *g = gfx_current();
  GfxArrays a;
  a.vertex_count = n;
  a.positions = pos.data();
  g->set_lighting(false);
  g->set_color(0, 1, 0);
  g->draw_arrays(GfxPrim::line_strip, a);
  g->set_lighting(anim.lights_on != 0);
}

void img_install()
{
  gra_generators.img_gen_image = img_gen_image;
  gra_generators.gra_draw_image = gra_draw_image;
  gra_generators.img_draw_picks = img_draw_picks;
  // The zero_extend flag is passed inverted as img_scale_data's last argument.
  read_resample_image = [](const float *in, int nx, int ny, float *out, int new_nx, int new_ny,
                           int zero_extend) {
    img_scale_data(in, nx, ny, out, new_nx, new_ny, !zero_extend);
  };
}
