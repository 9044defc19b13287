// render/vlm_setup.cpp -- set-up of one volume rendering: map snapshots, the selected
// sub-grid, the viewing transforms and depth range, the value range worth sampling, lights,
// picture size and gradients.
#include "render/gra_cmap.h"
#include "render/render.h"
#include "render/vlm.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

// Copies and gradients made for one object, kept while its arrays stay the same.
struct VlmKeep {
  // Source arrays the kept copies were made from; vlm_setup compares these pointers to decide
  // whether the sub-grid copy can be reused.
  const void *src_value = nullptr, *src_opacity = nullptr;
  int nx = 0, ny = 0, nz = 0;
  // The nine axis-selection integers of the last copy: for each of x, y and z in turn, first
  // index, last index and step, as axis_range reads them.
  int sel[9] = {};
  // The object's geometry_serial at the time of the copy; any change forces a new copy.
  unsigned serial = 0;
  bool bytes = false;
  // Copies of a sub-grid (empty when the arrays are used in place).
  std::vector<float> value, opacity;
  std::vector<uint8_t> bvalue, bopacity;
  // Gradients of the value array; `grad_of` is the array they were made from.
  const void *grad_of = nullptr;
  // Sizes and serial the gradients were made for; any mismatch, or empty gradients, makes
  // vlm_setup recompute them.
  int gnx = 0, gny = 0, gnz = 0;
  unsigned grad_serial = 0;
  std::vector<int8_t> gx, gy, gz;
  // Brick ranges of the value array, made alike.
  const void *bricks_of = nullptr;
  // Sizes and serial the brick ranges were made for, checked the same way as the gradients.
  int bnx = 0, bny = 0, bnz = 0;
  unsigned bricks_serial = 0;
  std::vector<float> brick_lo, brick_hi;
};

namespace {

// One entry per object pointer, created on the first vlm_setup for that object and dropped only by
// vlm_forget.
std::map<const Object *, VlmKeep> keeps;

// Along one axis of n points: first index, count and increment of the selection.
void axis_range(const int sel[3], int n, int *first, int *count, int *inc)
{
  *inc = sel[2] < 2 ? 1 : sel[2];
  // A negative first index selects the whole axis with step 1, whatever the rest of the selection
  // says.
  if (sel[0] < 0) {
    *first = 0;
    *inc = 1;
    *count = n;
    return;
  }
  // Both ends are clamped into 0..n-1 and the last is never below the first, so count is at least
  // 1. Example: n = 10 and selection {2, 8, 3} give first 2, count 3, step 3, which selects points
  // 2, 5 and 8. A step below 2 counts as 1.
  int lo = std::min(sel[0], n - 1), hi = std::clamp(sel[1], lo, n - 1);
  *first = lo;
  *count = (hi - lo) / *inc + 1;
}

// Gathers the selected points into out in x-fastest order, then y, then z; the source grid is nx
// by ny by some depth, also x-fastest.
template <typename T>
void copy_sub(const T *src, int nx, int ny, const int first[3], const int count[3],
              const int inc[3], std::vector<T> *out)
{
  out->resize(size_t(count[0]) * count[1] * count[2]);
  size_t o = 0;
  for (int k = 0; k < count[2]; k++)
    for (int j = 0; j < count[1]; j++) {
      // Offset of the row's start for plane z and row y, computed in long so that large grids do
      // not overflow int.
      long row = (long(first[2] + k * inc[2]) * ny + first[1] + j * inc[1]) * nx;
      for (int i = 0; i < count[0]; i++)
        (*out)[o++] = src[row + first[0] + i * inc[0]];
    }
}

} // namespace

// Inverts m in place by Gauss-Jordan elimination with partial pivoting on the augmented matrix [m
// | I]. Returns 1 on success; on 0, m is left as it was, because it is written only at the end.
int vlm_invert4(double m[4][4])
{
  double a[4][8];
  // The largest absolute entry sets the threshold below which a pivot counts as zero, so the
  // singularity test does not depend on the matrix's overall scale.
  double scale = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      a[r][c] = m[r][c];
      a[r][c + 4] = r == c;
      scale = std::max(scale, std::fabs(m[r][c]));
    }
  // An all-zero or infinite matrix has no inverse worth using.
  if (!(scale > 0) || !std::isfinite(scale))
    return 0;
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
        p = r;
    // A pivot under 1e-12 of the largest entry means the matrix is treated as singular.
    if (std::fabs(a[p][c]) < 1e-12 * scale)
      return 0;
    std::swap(a[p], a[c]);
    double d = a[c][c];
    for (double &x : a[c])
      x /= d;
    // Clears the pivot column from every other row, not just the rows below. After all four
    // columns the left half is the identity and the right half is the inverse.
    for (int r = 0; r < 4; r++)
      if (r != c) {
        double f = a[r][c];
        for (int k = 0; k < 8; k++)
          a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      m[r][c] = a[r][c + 4];
  return 1;
}

// Row-vector convention: the point is multiplied on the left, so row 3 holds the translation. The
// result is divided by w, and a w of 0 counts as 1.
void vlm_transform(const double m[4][4], const double in[3], double out[3])
{
  double v[4];
  for (int c = 0; c < 4; c++)
    v[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + m[3][c];
  double w = v[3] != 0 ? v[3] : 1;
  for (int c = 0; c < 3; c++)
    out[c] = v[c] / w;
}

// The eye-space z of the eight corners of the -1..1 cube gives the depth range. Both matrices are
// then inverted; a failed inversion returns 0.
int vlm_init_transforms(const double cube_to_eye[4][4], const float projection[4][4], VlmFrame *f)
{
  double zmin = 1e300, zmax = -1e300;
  for (int n = 0; n < 8; n++) {
    double corner[3] = {n & 1 ? 1.0 : -1.0, n & 2 ? 1.0 : -1.0, n & 4 ? 1.0 : -1.0}, e[3];
    vlm_transform(cube_to_eye, corner, e);
    zmin = std::min(zmin, e[2]);
    zmax = std::max(zmax, e[2]);
  }
  if (!std::isfinite(zmin) || !std::isfinite(zmax))
    return 0;
  // The front is the nearest corner, held at or below -0.00001 so it stays in front of the eye.
  // Example: corner depths from -5 to -3 give front -3 and back -5. A cube reaching z = 2 gets
  // front -0.00001.
  f->z_front = std::min(zmax, -0.00001);
  // The back never lies in front of the front.
  f->z_back = std::min(zmin, f->z_front);
  double inv[4][4], p[4][4];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      inv[r][c] = cube_to_eye[r][c];
      p[r][c] = projection[r][c];
    }
  if (!vlm_invert4(inv) || !vlm_invert4(p))
    return 0;
  // to_grid maps eye space back to the cube, and unproject undoes the projection.
  std::copy(&inv[0][0], &inv[0][0] + 16, &f->to_grid[0][0]);
  std::copy(&p[0][0], &p[0][0] + 16, &f->unproject[0][0]);
  // A gradient is a normal: it goes to eye space with the transpose of the inverse.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      f->to_eye_n[r][c] = inv[c][r];
  return 1;
}

// Rebuilds the frame's lights from the lights that are on in anim.lights. With a w of 0 the light
// is directional at (x, y, z). Otherwise it is local, at the position divided by w.
void vlm_init_lights(VlmFrame *f)
{
  f->lights.clear();
  for (const Light &l : anim.lights) {
    if (!l.on)
      continue;
    VlmLight v;
    double w = l.position[3];
    double p[3] = {l.position[0], l.position[1], l.position[2]};
    if (w != 0)
      for (double &x : p)
        x /= w;
    v.local = w != 0;
    std::copy_n(p, 3, v.pos);
    double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // dir is the normalised position. A near-zero position leaves dir as VlmLight sets it by
    // default.
    if (len > 1e-9)
      for (int k = 0; k < 3; k++)
        v.dir[k] = p[k] / len;
    for (int k = 0; k < 3; k++)
      v.colour[k] = l.colour[k];
    f->lights.push_back(v);
  }
}

// Fills f for one rendering of obj. Returns 0 with why set on a user error, and 0 with why empty
// when there is nothing to draw: point data, an empty or fully transparent map, or a singular
// transform.
int vlm_setup(Object *obj, const VlmView &view, VlmFrame *f, std::string *why)
{
  why->clear();
  const DataSet &d = obj->cur_data;
  const VolumeParams &vp = obj->volume;
  if (d.is_pfile)
    return 0;
  if (d.nx < 2 || d.ny < 2 || d.nz < 2) {
    *why = "volume: can't do with 2d data";
    return 0;
  }
  // Byte data (file_kind 1) reads both value and opacity from comp_data[1]. It has an opacity only
  // when ochannel is not negative.
  bool bytes = d.file_kind == 1;
  const void *src_value = nullptr, *src_opacity = nullptr;
  if (bytes) {
    src_value = d.comp_data[1];
    src_opacity = vp.ochannel >= 0 ? d.comp_data[1] : nullptr;
  } else {
    int c = vp.cchannel, o = vp.ochannel;
    // A channel outside the accepted range gives a null array.
    src_value = c >= 0 && c < MAX_SLOTS && c <= d.ncomp ? d.comp_data[c] : nullptr;
    src_opacity = o >= 0 && o < MAX_SLOTS && o <= d.ncomp ? d.comp_data[o] : nullptr;
  }
  if (!src_value) {
    char text[80];
    std::snprintf(text, sizeof text, "volume: no values in channel %d", vp.cchannel);
    *why = text;
    return 0;
  }

  // Maps: the frame's own snapshots.
  int na = std::clamp(obj->alpha_map_size, 0, int(obj->alpha_map.size()));
  f->alpha_map.assign(obj->alpha_map.data(), obj->alpha_map.data() + na);
  for (float &a : f->alpha_map)
    a = a > 0 ? std::min(a, 1.0f) : 0.0f;
  const ColourMap &cm = Cmap[gra_material_map(&vp.material)];
  // Three floats per colour entry, cut to what the rgb vector holds.
  f->colour_map.assign(cm.rgb.begin(), cm.rgb.begin() + std::min<long>(3L * cm.count,
                                                                       long(cm.rgb.size())));
  if (f->alpha_map.empty() || f->colour_map.size() < 3)
    return 0;
  int first_nz = -1, last_nz = -1;
  for (int i = 0; i < na; i++)
    if (f->alpha_map[size_t(i)] > 0) {
      if (first_nz < 0)
        first_nz = i;
      last_nz = i;
    }
  if (first_nz < 0)
    return 0; // nothing is visible
  double denom = na > 1 ? na - 1 : 1;
  // floor and ceiling narrow to the part of the map that has non-zero alpha. Example: with 256
  // entries, first 51 and last 204, the floor is at least 51/255 = 0.2 and the ceiling at most
  // 0.8.
  f->floor_ = std::max(vp.floor, float(first_nz / denom));
  f->ceiling = std::min(vp.ceiling, na > 1 ? float(last_nz / denom) : 1.0f);

  // Sub-grid.
  const int *sels[3] = {d.axis_x, d.axis_y, d.axis_z};
  const int n[3] = {d.nx, d.ny, d.nz};
  int first[3], count[3], inc[3];
  bool whole = true;
  for (int a = 0; a < 3; a++) {
    axis_range(sels[a], n[a], &first[a], &count[a], &inc[a]);
    // count equals n only with first 0, step 1 and the full length, so whole means every axis is
    // untouched.
    whole = whole && count[a] == n[a];
  }
  if (count[0] < 2 || count[1] < 2 || count[2] < 2) {
    *why = "volume: the axis selections leave fewer than 2 points along an axis";
    return 0;
  }
  VlmKeep &keep = keeps[obj];
  int sel[9];
  for (int a = 0; a < 3; a++)
    std::copy_n(sels[a], 3, sel + 3 * a);
  // The kept copies are reused only when the source arrays, sizes, selection, geometry serial and
  // data kind all match the last call.
  bool same = keep.src_value == src_value && keep.src_opacity == src_opacity && keep.nx == d.nx &&
              keep.ny == d.ny && keep.nz == d.nz && std::equal(sel, sel + 9, keep.sel) &&
              keep.serial == obj->geometry_serial && keep.bytes == bytes;
  VlmVolume &v = f->vol;
  // Resetting clears any pointer left in the frame from an earlier call.
  v = VlmVolume{};
  v.nx = count[0], v.ny = count[1], v.nz = count[2];
  // The whole grid is read in place, so the copies are freed.
  if (whole) {
    keep.value.clear(), keep.opacity.clear(), keep.bvalue.clear(), keep.bopacity.clear();
    if (bytes) {
      v.bvalue = static_cast<const uint8_t *>(src_value);
      v.bopacity = static_cast<const uint8_t *>(src_opacity);
    } else {
      v.value = static_cast<const float *>(src_value);
      v.opacity = static_cast<const float *>(src_opacity);
    }
  } else {
    if (!same) {
      if (bytes) {
        copy_sub(static_cast<const uint8_t *>(src_value), d.nx, d.ny, first, count, inc,
                 &keep.bvalue);
        // Byte opacity shares the value bytes, so no opacity copy is kept.
        keep.bopacity.clear();
      } else {
        copy_sub(static_cast<const float *>(src_value), d.nx, d.ny, first, count, inc,
                 &keep.value);
        // Opacity needs its own copy only when it is a different array from the values.
        if (src_opacity && src_opacity != src_value)
          copy_sub(static_cast<const float *>(src_opacity), d.nx, d.ny, first, count, inc,
                   &keep.opacity);
        else
          keep.opacity.clear();
      }
    }
    if (bytes) {
      v.bvalue = keep.bvalue.data();
      v.bopacity = src_opacity ? v.bvalue : nullptr;
    } else {
      v.value = keep.value.data();
      v.opacity = !src_opacity               ? nullptr
                  : src_opacity == src_value ? v.value
                                             : keep.opacity.data();
    }
  }
  // Recorded on both paths, so that the next call compares against this one.
  keep.src_value = src_value, keep.src_opacity = src_opacity;
  keep.nx = d.nx, keep.ny = d.ny, keep.nz = d.nz;
  std::copy_n(sel, 9, keep.sel);
  keep.serial = obj->geometry_serial;
  keep.bytes = bytes;

  // Colour range.
  f->remap = 0;
  // With a fixed colour scale whose bounds differ, values are remapped from the channel's data
  // range lo..hi to cmin..cmax.
  if (!d.cscale_auto && d.cscale_max != d.cscale_min) {
    int c = std::clamp(vp.cchannel, 0, MAX_SLOTS - 1);
    f->remap = 1;
    f->lo = d.comp_min[c], f->hi = d.comp_max[c];
    f->cmin = d.cscale_min, f->cmax = d.cscale_max;
  }

  // Transforms: the longest extent spans -1..1.
  double ext[3], longest = 0;
  for (int a = 0; a < 3; a++) {
    // Each extent is counted in original grid points. Example: counts 100, 50 and 25 with step 1
    // scale the axes by 1, 0.5 and 0.25, so the longest axis spans -1..1 and the others keep their
    // proportion.
    ext[a] = double(count[a]) * inc[a];
    longest = std::max(longest, ext[a]);
  }
  double cube_to_eye[4][4];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      cube_to_eye[r][c] = (r < 3 ? ext[r] / longest : 1.0) * double(view.model_view[r][c]);
  if (!vlm_init_transforms(cube_to_eye, view.projection, f))
    return 0; // singular: an object scaled by 0 shows nothing

  // Picture size, sampling and lighting.
  if (view.preview) {
    f->width = VLM_PREVIEW_WIDTH, f->height = VLM_PREVIEW_HEIGHT;
    f->samples = VLM_PREVIEW_SAMPLES;
    f->linear = 0;
    f->lighting = 0;
  } else {
    f->width = vp.width > 0 ? vp.width : VLM_DEFAULT_WIDTH;
    if (vp.height > 0)
      f->height = vp.height;
    else if (view.viewport_w > 0)
      f->height = std::max(1, int(long(f->width) * view.viewport_h / view.viewport_w));
    else
      f->height = f->width;
    f->samples = vp.samples > 0 ? vp.samples : VLM_DEFAULT_SAMPLES;
    f->linear = vp.sample_type == 1;
    f->lighting = anim.lights_on != 0;
  }
  // Each side is capped at the largest of the viewport's sides and the default width.
  int side = std::max({view.viewport_w, view.viewport_h, VLM_DEFAULT_WIDTH});
  if (f->width > side || f->height > side) {
    int w = std::min(f->width, side), h = std::min(f->height, side);
    std::fprintf(stderr, "volume: an image of %d by %d is cut to %d by %d\n", f->width, f->height,
                 w, h);
    f->width = w, f->height = h;
  }
  vlm_init_lights(f);
  // Lighting stays off when no light is on, even if it was asked for.
  if (f->lights.empty())
    f->lighting = 0;
  const Material &m = vp.material;
  std::copy_n(m.ambient, 3, f->ambient);
  std::copy_n(m.specular, 3, f->specular);
  f->shininess = m.shininess;
  f->opacity = std::clamp(m.opacity, 0.0f, 1.0f);
  f->background[0] = f->background[1] = f->background[2] = 0;
  gra_cmap_entry(0, 0, f->background);

  // Brick ranges for skipping empty space, once per value array.
  if (f->linear) {
    const void *of = v.value ? static_cast<const void *>(v.value) : v.bvalue;
    if (keep.bricks_of != of || keep.bnx != v.nx || keep.bny != v.ny || keep.bnz != v.nz ||
        keep.bricks_serial != obj->geometry_serial || keep.brick_lo.empty()) {
      vlm_init_bricks(v.value, v.bvalue, v.nx, v.ny, v.nz, &keep.brick_lo, &keep.brick_hi);
      keep.bricks_of = of, keep.bnx = v.nx, keep.bny = v.ny, keep.bnz = v.nz;
      keep.bricks_serial = obj->geometry_serial;
    }
    v.brick_lo = keep.brick_lo.data(), v.brick_hi = keep.brick_hi.data();
  }

  // Gradients, once per value array.
  if (f->lighting) {
    const void *of = v.value ? static_cast<const void *>(v.value) : v.bvalue;
    if (keep.grad_of != of || keep.gnx != v.nx || keep.gny != v.ny || keep.gnz != v.nz ||
        keep.grad_serial != obj->geometry_serial || keep.gx.empty()) {
      vlm_init_normals(v.value, v.bvalue, v.nx, v.ny, v.nz, &keep.gx, &keep.gy, &keep.gz);
      keep.grad_of = of, keep.gnx = v.nx, keep.gny = v.ny, keep.gnz = v.nz;
      keep.grad_serial = obj->geometry_serial;
    }
    v.gx = keep.gx.data(), v.gy = keep.gy.data(), v.gz = keep.gz.data();
  }
  return 1;
}

// Drops every object's kept copies, gradients and brick ranges; the next vlm_setup rebuilds
// whatever it needs.
void vlm_forget()
{
  keeps.clear();
}
