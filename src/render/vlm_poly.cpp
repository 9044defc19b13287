// render/vlm_poly.cpp -- the textured-slice method: the grid drawn by the graphics as slices
// perpendicular to the axis facing the eye, far to near, blended over the scene under its
// depth buffer. Lit: cell faces carrying a value coordinate into one RGBA 1-D table and the
// gradient as normal. Unlit: one bilinear RGBA 2-D texture per slice on a quad.
#include "render/gra_cmap.h"
#include "render/render.h"
#include "render/vlm.h"

#include "core/tavix.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Value bytes (and gradients) of one object, kept while it is unchanged.
struct SliceKeep {
  // src, serial, sel and the grid sizes record what `values` was made from. `values` points into
  // `bytes` or straight at the object's byte data. grad_of is the `values` pointer that gx, gy and
  // gz were computed for.
  const void *src = nullptr;
  unsigned serial = 0;
  int sel[9] = {};
  int nx = 0, ny = 0, nz = 0;
  std::vector<uint8_t> bytes;
  const uint8_t *values = nullptr;
  const uint8_t *grad_of = nullptr;
  std::vector<int8_t> gx, gy, gz;
};
// Keyed by object address. Entries are created on first draw and never removed in this file.
std::map<const Object *, SliceKeep> slice_keeps;

// Clamps to 0..1 and rounds: 0.5 gives 128, while negatives and NaN give 0.
uint8_t to_byte(float v)
{
  return uint8_t(v > 0 ? std::min(v, 1.0f) * 255.0f + 0.5f : 0.0f);
}

// sel holds first, last and step. A negative first takes the whole axis with step 1. For example,
// n 10 and {2,8,3} give first 2, count 3 (indices 2, 5, 8). Steps below 2 become 1, and last is
// clamped between first and n-1.
void axis_range(const int sel[3], int n, int *first, int *count, int *inc)
{
  *inc = sel[2] < 2 ? 1 : sel[2];
  if (sel[0] < 0) {
    *first = 0, *inc = 1, *count = n;
    return;
  }
  int lo = std::min(sel[0], n - 1), hi = std::clamp(sel[1], lo, n - 1);
  *first = lo;
  *count = (hi - lo) / *inc + 1;
}

// The value bytes of the selected sub-grid; 0 when there are none.
int value_bytes(Object *obj, SliceKeep *k, int count[3], int inc[3])
{
  // Byte files read slot 1. Other data read the cchannel slot, and a channel out of range gives no
  // source, so nothing is drawn.
  const DataSet &d = obj->cur_data;
  bool bytes = d.file_kind == 1;
  int c = obj->volume.cchannel;
  const void *src = bytes ? d.comp_data[1]
                    : c >= 0 && c < MAX_SLOTS && c <= d.ncomp ? d.comp_data[c]
                                                               : nullptr;
  if (!src)
    return 0;
  const int *sels[3] = {d.axis_x, d.axis_y, d.axis_z};
  const int n[3] = {d.nx, d.ny, d.nz};
  int first[3], sel[9];
  bool whole = true;
  for (int a = 0; a < 3; a++) {
    axis_range(sels[a], n[a], &first[a], &count[a], &inc[a]);
    whole = whole && count[a] == n[a];
    std::copy_n(sels[a], 3, sel + 3 * a);
  }
  // Any axis with fewer than two samples has no cells to draw.
  if (count[0] < 2 || count[1] < 2 || count[2] < 2)
    return 0;
  // The kept bytes are reused only when the source, geometry serial, sizes and all nine selection
  // numbers match.
  bool same = k->src == src && k->serial == obj->geometry_serial && k->nx == d.nx &&
              k->ny == d.ny && k->nz == d.nz && std::equal(sel, sel + 9, k->sel) && k->values;
  if (same)
    return 1;
  k->src = src, k->serial = obj->geometry_serial, k->nx = d.nx, k->ny = d.ny, k->nz = d.nz;
  std::copy_n(sel, 9, k->sel);
  // A whole byte grid is used in place without a copy, so `values` then points at the object's own
  // data.
  if (bytes && whole) {
    k->bytes.clear();
    k->values = static_cast<const uint8_t *>(src);
    return 1;
  }
  k->bytes.resize(size_t(count[0]) * count[1] * count[2]);
  size_t o = 0;
  for (int z = 0; z < count[2]; z++)
    for (int y = 0; y < count[1]; y++) {
      // The layout is x fastest, then y, then z, matching the strides used when drawing.
      long row = (long(first[2] + z * inc[2]) * d.ny + first[1] + y * inc[1]) * d.nx;
      for (int x = 0; x < count[0]; x++) {
        long p = row + first[0] + x * inc[0];
        k->bytes[o++] =
            bytes ? static_cast<const uint8_t *>(src)[p] : to_byte(static_cast<const float *>(src)[p]);
      }
    }
  k->values = k->bytes.data();
  return 1;
}

} // namespace

void vlm_draw_volume_poly(Object *obj, int)
{
  const DataSet &d = obj->cur_data;
  if (d.is_pfile)
    return;
  if (d.nx < 2 || d.ny < 2 || d.nz < 2) {
    std::fprintf(stderr, "volume: can't do with 2d data\n");
    return;
  }
  Gfx *g = gfx_current();
  const VolumeParams &vp = obj->volume;
  const bool lit = anim.lights_on != 0;

  // Tables.
  int na = std::clamp(obj->alpha_map_size, 0, int(obj->alpha_map.size()));
  const ColourMap &cm = Cmap[gra_material_map(&vp.material)];
  int nc = std::min(cm.count, int(cm.rgb.size() / 3));
  if (na < 1 || nc < 1)
    return;
  std::vector<uint8_t> opac(static_cast<size_t>(na)), col(static_cast<size_t>(3 * nc));
  int first_nz = -1, last_nz = -1;
  for (int i = 0; i < na; i++) {
    float a = obj->alpha_map[i];
    opac[size_t(i)] = to_byte(a);
    if (opac[size_t(i)] > 0) {
      if (first_nz < 0)
        first_nz = i;
      last_nz = i;
    }
  }
  if (first_nz < 0)
    return;
  for (int i = 0; i < 3 * nc; i++)
    col[size_t(i)] = to_byte(cm.rgb[size_t(i)]);
  // Floor and ceiling become alpha-map indices, narrowed to the nonzero range. For example, floor
  // 0.25 with 256 entries gives int(63.75) = 63, unless the first nonzero entry is higher.
  int lo = std::max(int(std::clamp(vp.floor, 0.0f, 1.0f) * float(na - 1)), first_nz);
  int hi = std::min(int(std::clamp(vp.ceiling, 0.0f, 1.0f) * float(na - 1)), last_nz);
  if (lo > hi)
    return;
  // A value byte's alpha index: the limits and the bytes compare in one unit.
  auto aindex = [na](int v) { return v * (na - 1) / 255; };
  auto cindex = [nc](int v) { return v * (nc - 1) / 255; };

  SliceKeep &keep = slice_keeps[obj];
  int count[3], inc[3];
  if (!value_bytes(obj, &keep, count, inc))
    return;
  const int nx = count[0], ny = count[1], nz = count[2];
  const uint8_t *v = keep.values;
  // Gradients are recomputed when the value pointer changes or their size no longer fits the
  // sub-grid.
  if (lit && (keep.grad_of != v || keep.gx.size() != size_t(nx) * ny * nz)) {
    vlm_init_normals(nullptr, v, nx, ny, nz, &keep.gx, &keep.gy, &keep.gz);
    keep.grad_of = v;
  }

  // Scale: the longest extent spans -1..1.
  double ext[3], longest = 0;
  for (int a = 0; a < 3; a++) {
    ext[a] = double(count[a]) * inc[a];
    longest = std::max(longest, ext[a]);
  }
  // The longest side spans -1..1 and the others shrink in proportion: counts 64, 64, 32 at step 1
  // give 1, 1, 0.5.
  float s[3] = {float(ext[0] / longest), float(ext[1] / longest), float(ext[2] / longest)};
  // Maps index 0..count-1 onto -s..s along axis a.
  auto pos = [&](int a, int i) { return s[a] * (2.0f * float(i) / float(count[a] - 1) - 1.0f); };

  // Slicing axis: the face of the scaled cube nearest the eye.
  float mv[4][4];
  g->get_matrix(mv);
  int axis = 2, toward = 1;
  float best = -1e30f;
  const int order[6][2] = {{2, -1}, {2, 1}, {1, -1}, {1, 1}, {0, -1}, {0, 1}};
  for (const auto &f : order) {
    // Eye-space z of each face centre, from the translation plus the face's offset along its axis.
    // The largest z is taken as nearest. Ties keep the earlier face because the test is strict.
    float depth = mv[3][2] + float(f[1]) * s[f[0]] * mv[f[0]][2];
    if (depth > best) {
      best = depth;
      axis = f[0], toward = f[1];
    }
  }
  // Slice axes: (u, w) span a slice, `axis` counts the slices.
  int ua = axis == 0 ? 1 : 0, wa = axis == 2 ? 1 : 2;
  const long stride[3] = {1, nx, long(nx) * ny};
  auto at = [&](int a0, int i0, int a1, int i1, int a2, int i2) {
    long p = 0;
    p += i0 * stride[a0] + i1 * stride[a1] + i2 * stride[a2];
    return p;
  };

  gra_set_material(&vp.material, vp.material.opacity);
  if (!lit)
    g->set_color(1, 1, 1, std::clamp(vp.material.opacity, 0.0f, 1.0f));
  g->set_blend(true);
  g->set_depth_test(true);
  g->set_cull_backfaces(false); // slices are seen from either side
  int slices = count[axis];
  if (lit) {
    // One table for both maps, as long as the longer one; the shorter is resampled. With na 256
    // and nc 64, entry 255 uses colour 63. Red is in the low byte and opacity in the high byte.
    int n = std::max(na, nc);
    std::vector<uint32_t> tex(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
      int ja = na >= nc ? j : (n > 1 ? j * (na - 1) / (n - 1) : 0);
      int jc = nc >= na ? j : (n > 1 ? j * (nc - 1) / (n - 1) : 0);
      tex[size_t(j)] = uint32_t(col[size_t(3 * jc)]) | uint32_t(col[size_t(3 * jc + 1)]) << 8 |
                       uint32_t(col[size_t(3 * jc + 2)]) << 16 | uint32_t(opac[size_t(ja)]) << 24;
    }
    // On upload failure, blending and culling are restored before returning.
    if (!g->set_texture_1d(tex.data(), n)) {
      g->set_blend(false);
      g->set_cull_backfaces(lit);
      return;
    }
    g->enable_texture_1d(true);
    std::vector<float> p, nrm, tc;
    // An interrupt stops drawing between slices. Stepping k upward when toward is +1 draws far to
    // near.
    for (int step = 0; step < slices && !sig_intr; step++) {
      int k = toward > 0 ? step : slices - 1 - step;
      p.clear(), nrm.clear(), tc.clear();
      for (int b = 0; b + 1 < count[wa]; b++)
        for (int a = 0; a + 1 < count[ua]; a++) {
          const int cu[4] = {a, a + 1, a + 1, a}, cw[4] = {b, b, b + 1, b + 1};
          long idx[4];
          // A cell is skipped only when all four corners lie below lo or all above hi. In a drawn
          // cell, values outside lo..hi still get their table opacity.
          bool below = true, above = true;
          for (int c = 0; c < 4; c++) {
            idx[c] = at(ua, cu[c], wa, cw[c], axis, k);
            int ai = aindex(v[idx[c]]);
            below = below && ai < lo;
            above = above && ai > hi;
          }
          if (below || above)
            continue;
          for (int c = 0; c < 4; c++) {
            float q[3];
            q[ua] = pos(ua, cu[c]), q[wa] = pos(wa, cw[c]), q[axis] = pos(axis, k);
            p.insert(p.end(), q, q + 3);
            // The normal is the negated gradient, normalised. A near-zero gradient is left as it
            // is.
            float gr[3] = {-float(keep.gx[size_t(idx[c])]), -float(keep.gy[size_t(idx[c])]),
                           -float(keep.gz[size_t(idx[c])])};
            float l2 = gr[0] * gr[0] + gr[1] * gr[1] + gr[2] * gr[2];
            if (l2 > 1e-9f)
              for (float &x : gr)
                x /= std::sqrt(l2);
            nrm.insert(nrm.end(), gr, gr + 3);
            // The texture coordinate is the value over 255, so byte 255 reads the table's last
            // entry.
            tc.push_back(float(v[idx[c]]) / 255.0f);
          }
        }
      if (p.empty())
        continue;
      GfxArrays arr;
      arr.vertex_count = int(p.size() / 3);
      arr.positions = p.data();
      arr.normals = nrm.data();
      arr.texcoords = tc.data();
      // Every four vertices form one quad polygon.
      std::vector<int> runs(size_t(arr.vertex_count / 4), 4);
      arr.run_count = int(runs.size());
      arr.run_lengths = runs.data();
      g->draw_arrays(GfxPrim::polygon, arr);
    }
    g->enable_texture_1d(false);
  } else {
    int tw = count[ua], th = count[wa];
    std::vector<uint32_t> tex(size_t(tw) * th);
    // A half-texel inset puts the quad's corners on the centres of the corner texels: with 64
    // texels, tu0 is 1/128.
    float tu0 = 0.5f / float(tw), tu1 = 1 - tu0, tv0 = 0.5f / float(th), tv1 = 1 - tv0;
    for (int step = 0; step < slices && !sig_intr; step++) {
      int k = toward > 0 ? step : slices - 1 - step;
      bool visible = false;
      for (int b = 0; b < th; b++)
        for (int a = 0; a < tw; a++) {
          int val = v[at(ua, a, wa, b, axis, k)];
          int ai = aindex(val), ci = cindex(val);
          // Unlike the lit table, opacity here is zeroed outside lo..hi.
          uint8_t op = ai >= lo && ai <= hi ? opac[size_t(ai)] : 0;
          visible = visible || op > 0;
          tex[size_t(b) * tw + a] = uint32_t(col[size_t(3 * ci)]) |
                                    uint32_t(col[size_t(3 * ci + 1)]) << 8 |
                                    uint32_t(col[size_t(3 * ci + 2)]) << 16 | uint32_t(op) << 24;
        }
      // A slice whose every texel is transparent is neither uploaded nor drawn.
      if (!visible)
        continue;
      // An upload failure stops the remaining slices, but texturing, blending and culling are
      // still reset below.
      if (!g->set_texture_2d(tex.data(), tw, th))
        break;
      g->enable_texture_2d(true);
      float q[12], t[8] = {tu0, tv0, tu1, tv0, tu1, tv1, tu0, tv1};
      const int cu[4] = {0, count[ua] - 1, count[ua] - 1, 0}, cw[4] = {0, 0, count[wa] - 1,
                                                                        count[wa] - 1};
      for (int c = 0; c < 4; c++) {
        q[3 * c + ua] = pos(ua, cu[c]);
        q[3 * c + wa] = pos(wa, cw[c]);
        q[3 * c + axis] = pos(axis, k);
      }
      GfxArrays arr;
      arr.vertex_count = 4;
      arr.positions = q;
      arr.texcoords = t;
      arr.texcoord_size = 2;
      g->draw_arrays(GfxPrim::polygon, arr);
    }
    g->enable_texture_2d(false);
  }
  g->set_blend(false);
  g->set_cull_backfaces(lit); // as the render pass keeps it
}
