// Volume rendering: the ray caster against a plain reference caster written from the
// definition of the picture, closed forms (slab opacity, the early stop, Lambert shading),
// the set-up rules, pictures through the render pass (window and vol.NNNN.jpg, anaglyph
// pairs), the textured slices by their invariants, and the volume command.
#include "core/scene.h"
#include "gfx/gfx_image.h"
#include "render/gra_maps.h"
#include "render/render_fixture.h"
#include "render/vlm.h"
#include "zel/zel_test_util.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

// ---- the reference caster: every sample position computed from scratch ---------------------

double ref_value(const float *f, const uint8_t *b, long i)
{
  return f ? double(f[i]) : b[i] / 255.0;
}

void ref_cast(const VlmFrame &f, std::vector<uint8_t> *out)
{
  const VlmVolume &v = f.vol;
  out->assign(size_t(3) * f.width * f.height, 0);
  int nc = int(f.colour_map.size() / 3), na = int(f.alpha_map.size());
  const int n[3] = {v.nx, v.ny, v.nz};
  auto idx = [&](int i, int j, int k) { return long(i) + long(j) * v.nx + long(k) * v.nx * v.ny; };
  for (int py = 0; py < f.height; py++)
    for (int px = 0; px < f.width; px++) {
      double ndc[2] = {2 * (px + 0.5) / f.width - 1, 2 * (py + 0.5) / f.height - 1};
      double ends[2][3];
      for (int e = 0; e < 2; e++) {
        double in[4] = {ndc[0], ndc[1], e ? 1.0 : -1.0, 1}, o4[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; c++)
          for (int r = 0; r < 4; r++)
            o4[c] += in[r] * f.unproject[r][c];
        for (int c = 0; c < 3; c++)
          ends[e][c] = o4[c] / o4[3];
      }
      double dir[3] = {ends[1][0] - ends[0][0], ends[1][1] - ends[0][1], ends[1][2] - ends[0][2]};
      double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      double view[3] = {-dir[0] / dl, -dir[1] / dl, -dir[2] / dl};
      double C[3] = {0, 0, 0}, A = 0;
      bool entered = false;
      for (int s = 0; s < f.samples; s++) {
        double z = f.samples > 1 ? f.z_front + s * (f.z_back - f.z_front) / (f.samples - 1)
                                 : f.z_front;
        double t = (z - ends[0][2]) / dir[2];
        double p[4] = {ends[0][0] + t * dir[0], ends[0][1] + t * dir[1], z, 1}, c4[4] = {};
        for (int c = 0; c < 4; c++)
          for (int r = 0; r < 4; r++)
            c4[c] += p[r] * f.to_grid[r][c];
        double g[3];
        bool inside = true;
        for (int a = 0; a < 3; a++) {
          g[a] = (c4[a] / c4[3] + 1) * (n[a] - 1) / 2;
          inside = inside && g[a] >= 0 && g[a] <= n[a] - 1;
        }
        if (!inside) {
          if (entered)
            break;
          continue;
        }
        entered = true;
        double value, ov, grad[3] = {0, 0, 0};
        bool has_op = v.opacity || v.bopacity;
        if (!f.linear) {
          long p0 = idx(int(g[0]), int(g[1]), int(g[2]));
          value = ref_value(v.value, v.bvalue, p0);
          ov = has_op ? ref_value(v.opacity, v.bopacity, p0) : 1;
          if (f.lighting)
            grad[0] = v.gx[p0], grad[1] = v.gy[p0], grad[2] = v.gz[p0];
        } else {
          int c[3];
          double fr[3];
          for (int a = 0; a < 3; a++) {
            c[a] = std::min(int(g[a]), n[a] - 2);
            fr[a] = g[a] - c[a];
          }
          bool below = true, above = true;
          value = ov = 0;
          for (int m = 0; m < 8; m++) {
            int a = m & 1, b = m >> 1 & 1, e = m >> 2 & 1;
            long q = idx(c[0] + a, c[1] + b, c[2] + e);
            double w = (a ? fr[0] : 1 - fr[0]) * (b ? fr[1] : 1 - fr[1]) * (e ? fr[2] : 1 - fr[2]);
            double x = ref_value(v.value, v.bvalue, q);
            below = below && x < f.floor_;
            above = above && x > f.ceiling;
            value += w * x;
            ov += w * (has_op ? ref_value(v.opacity, v.bopacity, q) : 1);
            if (f.lighting) {
              grad[0] += w * v.gx[q];
              grad[1] += w * v.gy[q];
              grad[2] += w * v.gz[q];
            }
          }
          if (below || above)
            continue;
        }
        if (value < f.floor_ || value > f.ceiling)
          continue;
        if (f.remap)
          value = std::clamp((f.lo + (f.hi - f.lo) * value - f.cmin) / (f.cmax - f.cmin), 0.0, 1.0);
        int ci = std::clamp(int((nc - 1) * value), 0, nc - 1);
        float rgb[3] = {f.colour_map[size_t(3 * ci)], f.colour_map[size_t(3 * ci + 1)],
                        f.colour_map[size_t(3 * ci + 2)]};
        double a = f.alpha_map[size_t(std::clamp(int(std::clamp(ov, 0.0, 1.0) * (na - 1)), 0,
                                                 na - 1))];
        if (f.lighting) {
          double nn[3];
          for (int c = 0; c < 3; c++)
            nn[c] = -(grad[0] * f.to_eye_n[0][c] + grad[1] * f.to_eye_n[1][c] +
                      grad[2] * f.to_eye_n[2][c]);
          double l = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
          if (l > 1e-9)
            for (double &x : nn)
              x /= l;
          double pe[3] = {p[0], p[1], p[2]};
          vlm_light_action(f, nn, view, pe, rgb);
        }
        double ap = a * (1 - A) * f.opacity;
        A += ap;
        for (int k = 0; k < 3; k++)
          C[k] += ap * rgb[k];
        if (A > 0.995)
          break;
      }
      for (int k = 0; k < 3; k++)
        (*out)[size_t(3 * (py * f.width + px) + k)] =
            uint8_t(std::floor(std::clamp(C[k] + (1 - A) * f.background[k], 0.0, 1.0) * 255));
    }
}

// ---- data and views ---------------------------------------------------------------------------

// Gives obj a float grid: component 1 from value(i, j, k), component 0 (the opacity channel by
// default) from opacity(i, j, k).
using Field = std::function<float(int, int, int)>;

void give_floats(Object *o, int nx, int ny, int nz, const Field &value, const Field &opacity)
{
  DataSet &d = o->data;
  d.is_pfile = 0, d.file_kind = 0;
  d.nx = nx, d.ny = ny, d.nz = nz, d.ncomp = 1;
  d.axis_x[0] = d.axis_y[0] = d.axis_z[0] = -1; // whole axes, as after loading
  long n = long(nx) * ny * nz;
  for (int c = 0; c < 2; c++)
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        long p = i + j * long(nx) + k * long(nx) * ny;
        d.comp_data[1][p] = value(i, j, k);
        d.comp_data[0][p] = opacity(i, j, k);
      }
  o->cur_data = o->data;
  o->step_count = 1;
  o->must_load = 0;
  o->dtype = DTYPE_VOLUME;
}

// The same values as bytes (value*255 rounded), as a byte grid keeps them.
void give_bytes(Object *o, int nx, int ny, int nz, const Field &value)
{
  DataSet &d = o->data;
  d.is_pfile = 0, d.file_kind = 1;
  d.nx = nx, d.ny = ny, d.nz = nz, d.ncomp = 1;
  d.axis_x[0] = d.axis_y[0] = d.axis_z[0] = -1; // whole axes, as after loading
  long n = long(nx) * ny * nz;
  auto *b = static_cast<uint8_t *>(mem_malloc(n));
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++)
        b[i + j * long(nx) + k * long(nx) * ny] = uint8_t(std::lround(value(i, j, k) * 255));
  d.comp_data[1] = reinterpret_cast<float *>(b);
  o->volume.dchannel = o->volume.cchannel = o->volume.ochannel = 1;
  o->cur_data = o->data;
  o->step_count = 1;
  o->must_load = 0;
  o->dtype = DTYPE_VOLUME;
}

void set_alpha(Object *o, const std::vector<float> &a)
{
  gra_amap_set(o, a.data(), int(a.size()));
}

// A view of the scene's camera (eye at z = 7) with the object turned by rx, ry degrees.
VlmView make_view(bool perspective, float rx = 0, float ry = 0, float scale = 1)
{
  Gfx m;
  if (perspective)
    m.perspective(30, 1.25f, 0.05f, 20);
  else
    m.ortho(-2.5f, 2.5f, -2, 2, 0.05f, 20);
  float from[3] = {0, 0, 7}, to[3] = {0, 0, 0};
  m.lookat(from, to, 0);
  m.rotate(rx, 'x');
  m.rotate(ry, 'y');
  m.scale(scale, scale, scale);
  VlmView v;
  m.get_matrix(v.model_view);
  m.get_projection(v.projection);
  v.viewport_w = 250, v.viewport_h = 200;
  return v;
}

// A one-colour map in slot 15 (user map 14), given to the volume display type.
void one_colour_map(Object *o, std::initializer_list<float> rgb_entries)
{
  ColourMap &m = Cmap[15];
  m.rgb.assign(rgb_entries);
  m.count = int(m.rgb.size() / 3);
  o->volume.material.cmap_slot = 15;
}

struct Compare {
  int worst = 0;
  double equal = 0;
};

Compare compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
  Compare c;
  size_t same = 0;
  for (size_t p = 0; p < a.size() / 3; p++) {
    int d = 0;
    for (int k = 0; k < 3; k++)
      d = std::max(d, std::abs(int(a[3 * p + k]) - int(b[3 * p + k])));
    c.worst = std::max(c.worst, d);
    same += d == 0;
  }
  c.equal = double(same) / double(a.size() / 3);
  return c;
}

size_t non_background(const std::vector<uint8_t> &px, const VlmFrame &f)
{
  size_t n = 0;
  for (size_t p = 0; p < px.size() / 3; p++)
    for (int k = 0; k < 3; k++)
      if (px[3 * p + k] != uint8_t(f.background[k] * 255)) {
        n++;
        break;
      }
  return n;
}

class VolumeCast : public testing::Test {
protected:
  void SetUp() override
  {
    default_scene();
    gra_initgraphics('n', 1.25f, 0, 0, -1, -1);
    o = &objs[1];
    default_object(o, anim.frame_count);
    vlm_forget();
    sig_intr = 0;
    anim.lights_on = 0; // tests that shade say so
  }
  void TearDown() override { vlm_forget(); }
  VlmFrame setup(const VlmView &view, std::string *why = nullptr)
  {
    VlmFrame f;
    std::string w;
    ok = vlm_setup(o, view, &f, &w);
    last_why = w;
    if (why)
      *why = w;
    return f;
  }
  std::vector<uint8_t> cast(const VlmFrame &f, int threads = 2)
  {
    std::vector<uint8_t> px(size_t(3) * f.width * f.height);
    vlm_cast(f, px.data(), threads);
    return px;
  }
  Object *o = nullptr;
  int ok = 0;
  std::string last_why;
};

float blob(int i, int j, int k, int nx, int ny, int nz)
{
  double x = 2.0 * i / (nx - 1) - 1, y = 2.0 * j / (ny - 1) - 1, z = 2.0 * k / (nz - 1) - 1;
  return float(std::clamp(1.1 - std::sqrt(x * x + 1.5 * y * y + z * z) + 0.2 * x * z, 0.0, 1.0));
}

// ---- the caster against the reference ---------------------------------------------------------

TEST_F(VolumeCast, MatchesTheReferenceForEveryKindOfRendering)
{
  const int nx = 13, ny = 10, nz = 9;
  Field value = [&](int i, int j, int k) { return blob(i, j, k, nx, ny, nz); };
  Field opac = [&](int i, int j, int k) { return float((i + 2 * j + 3 * k) % 17) / 16.0f; };
  anim.lights[0] = Light{{1, 1, 1}, {0.3f, 0.5f, 1, 0}, 1};
  anim.lights[1] = Light{{0.6f, 0.4f, 0.2f}, {-2, 1, 3, 1}, 1};
  std::vector<float> ramp(256);
  for (int i = 0; i < 256; i++)
    ramp[size_t(i)] = i < 40 ? 0 : 0.25f * float(i) / 255; // the low values stay empty
  for (int bytes = 0; bytes < 2; bytes++)
    for (int linear = 0; linear < 2; linear++)
      for (int lit = 0; lit < 2; lit++)
        for (int persp = 0; persp < 2; persp++) {
          SCOPED_TRACE(testing::Message() << "bytes " << bytes << " linear " << linear << " lit "
                                          << lit << " perspective " << persp);
          default_object(o, anim.frame_count);
          if (bytes)
            give_bytes(o, nx, ny, nz, value);
          else
            give_floats(o, nx, ny, nz, value, opac);
          set_alpha(o, ramp);
          o->volume.sample_type = linear;
          o->volume.samples = 45;
          o->volume.width = 90;
          o->volume.material.shininess = 20;
          o->volume.material.specular[0] = o->volume.material.specular[1] = 0.5f;
          anim.lights_on = lit;
          VlmFrame f = setup(make_view(persp, 25, -35));
          ASSERT_TRUE(ok) << last_why;
          ASSERT_EQ(f.lighting, lit);
          std::vector<uint8_t> want;
          ref_cast(f, &want);
          auto got = cast(f);
          Compare c = compare(got, want);
          EXPECT_LE(c.worst, 2);
          EXPECT_GE(c.equal, 0.99);
          EXPECT_GT(non_background(want, f), size_t(500)) << "the volume must show";
          // The thread count does not change the picture.
          EXPECT_EQ(cast(f, 1), got);
        }
}

// Unshaded trilinear frames whose opacity is the value itself or constant: on a grid large
// enough for whole empty bricks, with colour maps and alpha maps of different sizes, a user
// colour range and a part-transparent material.
TEST_F(VolumeCast, UnshadedTrilinearFramesMatchTheReference)
{
  const int nx = 49, ny = 41, nz = 37;
  // The top is cut below 1: on a plateau of ones the reference's weighted sums may fall an
  // ulp short of 1 and pick the entry below the last.
  Field value = [&](int i, int j, int k) {
    return std::clamp(2.2f * blob(i, j, k, nx, ny, nz) - 1.2f, 0.0f, 0.95f);
  };
  // Zero up to a fifth, then rising from zero: no jump at the floor, where float and double
  // sums may fall on either side.
  auto ramp = [](size_t n) {
    std::vector<float> a(n);
    for (size_t i = n / 5; i < n; i++)
      a[i] = 0.3f * float(i - n / 5) / float(n - 1 - n / 5);
    return a;
  };
  struct Case {
    const char *what;
    bool bytes;
    int ochannel; // 1: the values, -1: none
    bool remap, perspective;
    float opacity;
    int colours; // 0: the default map, else a ramp of this many entries
    size_t alphas;
  };
  const Case cases[] = {
      {"floats, opacity from the values", false, 1, false, false, 1, 0, 300},
      {"floats, perspective, half opaque, maps of one size", false, 1, false, true, 0.5f, 200,
       200},
      {"bytes, maps of one size", true, 1, false, false, 1, 256, 256},
      {"floats, no opacity channel", false, -1, false, false, 1, 3, 4},
      {"bytes, colour range", true, 1, true, true, 1, 0, 256},
      {"floats, colour range, short colour map", false, 1, true, false, 0.8f, 3, 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    default_object(o, anim.frame_count);
    if (c.bytes)
      give_bytes(o, nx, ny, nz, value);
    else
      give_floats(o, nx, ny, nz, value, value);
    o->volume.cchannel = 1;
    o->volume.ochannel = c.ochannel;
    if (c.colours > 0) {
      std::vector<float> rgb;
      for (int i = 0; i < c.colours; i++) {
        float t = float(i) / float(c.colours - 1);
        rgb.insert(rgb.end(), {t, 0.3f + 0.5f * t * (1 - t), 1 - t});
      }
      ColourMap &m = Cmap[15];
      m.rgb = rgb;
      m.count = c.colours;
      o->volume.material.cmap_slot = 15;
    }
    set_alpha(o, c.ochannel < 0 ? std::vector<float>(c.alphas, 0.04f) : ramp(c.alphas));
    if (c.remap) {
      o->cur_data.comp_min[1] = 0, o->cur_data.comp_max[1] = 1;
      o->cur_data.cscale_auto = 0;
      o->cur_data.cscale_min = 0.2f, o->cur_data.cscale_max = 0.7f;
    }
    o->volume.material.opacity = c.opacity;
    o->volume.sample_type = 1;
    o->volume.samples = 70;
    o->volume.width = 100;
    VlmFrame f = setup(make_view(c.perspective, 25, -35));
    ASSERT_TRUE(ok) << last_why;
    ASSERT_EQ(f.remap, int(c.remap));
    if (c.ochannel > 0) {
      std::vector<float> lo, hi;
      vlm_init_bricks(f.vol.value, f.vol.bvalue, nx, ny, nz, &lo, &hi);
      ASSERT_TRUE(std::any_of(hi.begin(), hi.end(), [&](float h) { return h < f.floor_; }))
          << "rays must cross empty bricks";
    }
    std::vector<uint8_t> want;
    ref_cast(f, &want);
    auto got = cast(f);
    Compare cmp = compare(got, want);
    EXPECT_LE(cmp.worst, 2);
    EXPECT_GE(cmp.equal, 0.99);
    EXPECT_GT(non_background(want, f), size_t(150)) << "the volume must show";
    // A picture through vlm_cast_rows (no brick grid) is the same.
    std::vector<uint8_t> rows(got.size());
    vlm_cast_rows(f, 0, f.height, rows.data());
    EXPECT_EQ(compare(rows, got).worst, 0);
  }
}

TEST_F(VolumeCast, FloatAndByteDataOfTheSameValuesAgree)
{
  const int nx = 16, ny = 12, nz = 10;
  Field value = [&](int i, int j, int k) {
    return float(std::lround(blob(i, j, k, nx, ny, nz) * 255)) / 255.0f;
  };
  std::vector<float> ramp(256);
  for (int i = 0; i < 256; i++)
    ramp[size_t(i)] = float(i) / 400;
  for (int linear = 0; linear < 2; linear++) {
    SCOPED_TRACE(linear);
    default_object(o, anim.frame_count);
    give_floats(o, nx, ny, nz, value, value);
    o->volume.ochannel = 1;
    set_alpha(o, ramp);
    o->volume.sample_type = linear;
    o->volume.width = 80;
    auto floats = cast(setup(make_view(false, 10, 30)));
    default_object(o, anim.frame_count);
    give_bytes(o, nx, ny, nz, value);
    set_alpha(o, ramp);
    o->volume.sample_type = linear;
    o->volume.width = 80;
    VlmFrame f = setup(make_view(false, 10, 30));
    auto bytes = cast(f);
    Compare c = compare(floats, bytes);
    EXPECT_LE(c.worst, 1);
    EXPECT_GT(non_background(bytes, f), size_t(300));
  }
}

// ---- closed forms -------------------------------------------------------------------------------

// Looking straight down z (orthographic) at a 5 by 5 by nz grid, samples at known depths.
TEST_F(VolumeCast, ConstantOpacitySlabComposites)
{
  // 12 samples over 10 z points: grid z = 9 - 9s/11, so samples 4..8 (z 5.73 .. 2.45) fall in
  // points 2..5 and 5 samples see the slab.
  give_floats(
      o, 5, 5, 10, [](int, int, int k) { return k >= 2 && k <= 5 ? 1.0f : 0.0f; },
      [](int, int, int) { return 1.0f; });
  o->volume.ochannel = -1; // every visible sample takes the last entry
  one_colour_map(o, {1, 1, 1});
  for (float a : {0.1f, 0.3f, 0.7f}) {
    SCOPED_TRACE(a);
    set_alpha(o, {0, a});
    o->volume.samples = 12;
    o->volume.width = 50;
    VlmFrame f = setup(make_view(false));
    ASSERT_TRUE(ok) << last_why;
    ASSERT_NEAR(f.z_front, -6, 1e-5); // the longest axis (z, 10 points) spans -1..1
    auto px = cast(f);
    int want = int(std::floor(255 * (1 - std::pow(1 - a, 5))));
    size_t centre = size_t(3 * (f.height / 2 * f.width + f.width / 2));
    EXPECT_NEAR(px[centre], want, 1);
    EXPECT_EQ(px[0], 0); // the corner ray misses the volume
  }
}

TEST_F(VolumeCast, RaysStopOncePastTheOpaqueLimit)
{
  // 23 z points, 12 samples: sample s sits on grid z 22 - 2s. The first F samples see a red
  // front (opacity 0.6), the rest a blue back (opacity 1). After 6 front samples the ray has
  // 1 - 0.4^6 > 0.995 and stops: no blue. After 5 it goes on and blue shows.
  one_colour_map(o, {0, 0, 1, 1, 0, 0});
  const struct {
    int front, red, blue;
  } cases[] = {{6, 253, 0}, {5, 252, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.front);
    int boundary = 23 - 2 * c.front; // first front point
    default_object(o, anim.frame_count);
    give_floats(
        o, 9, 9, 23, [&](int, int, int k) { return k >= boundary ? 1.0f : 0.0f; },
        [&](int, int, int k) { return k >= boundary ? 0.0f : 1.0f; });
    one_colour_map(o, {0, 0, 1, 1, 0, 0});
    set_alpha(o, {0.6f, 1.0f});
    o->volume.samples = 12;
    o->volume.width = 20;
    VlmFrame f = setup(make_view(false));
    ASSERT_TRUE(ok) << last_why;
    auto px = cast(f);
    size_t centre = size_t(3 * (f.height / 2 * f.width + f.width / 2));
    EXPECT_EQ(px[centre], c.red);
    EXPECT_EQ(px[centre + 2], c.blue);
  }
}

TEST_F(VolumeCast, LambertFactorOfOneInfiniteLightOnARamp)
{
  // Values rise along x: the normal is -x in the eye. A white light at angle t from -x gives
  // diffuse |cos t|; with ambient 0 and an opaque first sample the pixel is 255 cos t.
  give_floats(
      o, 7, 7, 7, [](int i, int, int) { return float(i) / 6; }, [](int, int, int) { return 1.0f; });
  o->volume.ochannel = -1;
  one_colour_map(o, {1, 1, 1});
  set_alpha(o, {1, 1});
  std::fill_n(o->volume.material.ambient, 3, 0.0f);
  std::fill_n(o->volume.material.specular, 3, 0.0f);
  o->volume.material.shininess = 0;
  o->volume.width = 40;
  anim.lights_on = 1;
  for (Light &l : anim.lights)
    l.on = 0;
  for (double t : {0.0, 60.0, 80.0}) {
    SCOPED_TRACE(t);
    double r = t * M_PI / 180;
    anim.lights[0] = Light{{1, 1, 1}, {float(-std::cos(r)), 0, float(std::sin(r)), 0}, 1};
    VlmFrame f = setup(make_view(false));
    ASSERT_TRUE(ok) << last_why;
    ASSERT_EQ(f.lighting, 1);
    auto px = cast(f);
    size_t centre = size_t(3 * (f.height / 2 * f.width + f.width / 2));
    EXPECT_NEAR(px[centre], 255 * std::cos(r), 1.01);
  }
}

TEST_F(VolumeCast, GradientsAreSecondOrderDifferencesAtEveryIndex)
{
  // v = i^2 / 18 along x (4 points): twice the derivative i / 9, times 127, at every point,
  // ends included; a two-point axis takes twice the plain difference, clamped.
  std::vector<float> v = {0, 1 / 18.0f, 4 / 18.0f, 9 / 18.0f, 0, 1 / 18.0f, 4 / 18.0f, 9 / 18.0f};
  std::vector<int8_t> gx, gy, gz;
  vlm_init_normals(v.data(), nullptr, 4, 2, 1, &gx, &gy, &gz);
  const int want_x[4] = {0, 28, 56, 84};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(gx[size_t(i)], want_x[i]) << i;
    EXPECT_EQ(gx[size_t(i + 4)], want_x[i]) << i;
    EXPECT_EQ(gy[size_t(i)], 0);
    EXPECT_EQ(gz[size_t(i)], 0); // one point along z: no gradient
  }
  std::vector<uint8_t> b = {0, 200};
  vlm_derivate_x(nullptr, b.data(), 2, 1, 1, &gx);
  EXPECT_EQ(gx[0], 127);
  EXPECT_EQ(gx[1], 127);
}

// ---- set-up rules ---------------------------------------------------------------------------------

TEST_F(VolumeCast, AlphaMapNarrowsTheSampledRange)
{
  give_floats(
      o, 9, 9, 9, [](int i, int, int) { return float(i) / 8; }, [](int i, int, int) { return float(i) / 8; });
  const struct {
    int entries, first, last;
    float floor_, ceiling; // of the record
    float want_floor, want_ceiling;
  } cases[] = {
      {256, 100, 150, 0, 1, 100 / 255.0f, 150 / 255.0f},
      {512, 200, 300, 0, 1, 200 / 511.0f, 300 / 511.0f}, // divides by the entries less one
      {256, 100, 150, 0.5f, 0.55f, 0.5f, 0.55f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entries);
    std::vector<float> a(size_t(c.entries), 0.0f);
    for (int i = c.first; i <= c.last; i++)
      a[size_t(i)] = 0.5f;
    set_alpha(o, a);
    o->volume.floor = c.floor_, o->volume.ceiling = c.ceiling;
    VlmFrame f = setup(make_view(false));
    ASSERT_TRUE(ok) << last_why;
    EXPECT_FLOAT_EQ(f.floor_, c.want_floor);
    EXPECT_FLOAT_EQ(f.ceiling, c.want_ceiling);
  }
  // Only values 100/255..150/255 are seen: with a ramp along x only a band of columns shows.
  std::vector<float> a(256, 0.0f);
  for (int i = 100; i <= 150; i++)
    a[size_t(i)] = 1;
  set_alpha(o, a);
  o->volume.floor = 0, o->volume.ceiling = 1;
  o->volume.width = 100;
  VlmFrame f = setup(make_view(false));
  auto px = cast(f);
  int y = f.height / 2, shown_lo = f.width, shown_hi = -1;
  for (int x = 0; x < f.width; x++)
    if (px[size_t(3 * (y * f.width + x))] || px[size_t(3 * (y * f.width + x) + 1)] ||
        px[size_t(3 * (y * f.width + x) + 2)]) {
      shown_lo = std::min(shown_lo, x);
      shown_hi = std::max(shown_hi, x);
    }
  // The cube spans x pixels 30..70 of 100 (-1..1 of -2.5..2.5); value v is at 30 + 40 v.
  EXPECT_GE(shown_lo, 30 + int(40 * 100 / 255.0) - 1);
  EXPECT_LE(shown_hi, 30 + int(40 * 150 / 255.0) + 1);
  EXPECT_GT(shown_hi, shown_lo);
  // A map that is zero everywhere shows nothing and says nothing.
  set_alpha(o, std::vector<float>(256, 0.0f));
  std::string why;
  setup(make_view(false), &why);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "");
}

TEST_F(VolumeCast, MissingOpacityChannelTakesTheLastAlphaEntry)
{
  give_floats(
      o, 6, 6, 6, [](int, int, int) { return 0.5f; }, [](int, int, int) { return 1.0f; });
  std::vector<float> a(256, 0.05f);
  a[255] = 0.4f;
  set_alpha(o, a);
  o->volume.width = 40;
  o->volume.ochannel = 0; // all ones: the last entry
  auto ones = cast(setup(make_view(false, 20, 20)));
  o->volume.ochannel = -1;
  auto none = cast(setup(make_view(false, 20, 20)));
  EXPECT_EQ(ones, none);
  o->volume.ochannel = 1; // 0.5: another entry
  EXPECT_NE(cast(setup(make_view(false, 20, 20))), none);
}

TEST_F(VolumeCast, ImageSizeSamplesAndPreview)
{
  give_floats(
      o, 4, 4, 4, [](int, int, int) { return 0.5f; }, [](int, int, int) { return 0.5f; });
  anim.lights_on = 1;
  o->volume.sample_type = 1;
  o->volume.samples = 0;
  VlmFrame f = setup(make_view(false));
  EXPECT_EQ(f.width, 200);
  EXPECT_EQ(f.height, 160); // the window is 1.25 times wider than high
  EXPECT_EQ(f.samples, 60);
  EXPECT_EQ(f.linear, 1);
  EXPECT_EQ(f.lighting, 1);
  VlmView busy = make_view(false);
  busy.preview = 1;
  f = setup(busy);
  EXPECT_EQ(f.width, 125);
  EXPECT_EQ(f.height, 100);
  EXPECT_EQ(f.samples, 20);
  EXPECT_EQ(f.linear, 0);
  EXPECT_EQ(f.lighting, 0);
  // Sizes beyond the window are cut to its longest side, with a message.
  o->volume.width = 100000, o->volume.height = 100000;
  testing::internal::CaptureStderr();
  f = setup(make_view(false));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.width, 250);
  EXPECT_EQ(f.height, 250);
  EXPECT_NE(err.find("cut to 250 by 250"), std::string::npos) << err;
}

TEST_F(VolumeCast, UnlitPicturesShowThePlainMapColours)
{
  give_floats(
      o, 5, 5, 5, [](int, int, int) { return 0.5f; }, [](int, int, int) { return 1.0f; });
  set_alpha(o, {1, 1});
  o->volume.width = 50;
  VlmFrame f = setup(make_view(false, 30, 30));
  const ColourMap &m = Cmap[CMAP_DEFAULT_SLOT];
  int e = int(float(m.count - 1) * 0.5f);
  auto px = cast(f);
  size_t centre = size_t(3 * (f.height / 2 * f.width + f.width / 2));
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(px[centre + k], int(std::floor(m.rgb[size_t(3 * e + k)] * 255)));
  // A user colour range of 0.25..0.75 over data 0..1 keeps 0.5 in the middle of the map.
  o->cur_data.comp_min[1] = 0, o->cur_data.comp_max[1] = 1;
  o->cur_data.cscale_auto = 0;
  o->cur_data.cscale_min = 0.25f, o->cur_data.cscale_max = 0.75f;
  f = setup(make_view(false, 30, 30));
  EXPECT_EQ(f.remap, 1);
  EXPECT_EQ(cast(f), px);
}

TEST_F(VolumeCast, RefusedDataDrawNothing)
{
  std::string why;
  give_floats(
      o, 6, 6, 1, [](int, int, int) { return 0.5f; }, [](int, int, int) { return 0.5f; });
  setup(make_view(false), &why);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "volume: can't do with 2d data");
  // An object scaled by 0 has no inverse: nothing, quietly.
  default_object(o, anim.frame_count);
  give_floats(
      o, 4, 4, 4, [](int, int, int) { return 0.5f; }, [](int, int, int) { return 0.5f; });
  setup(make_view(false, 0, 0, 0), &why);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "");
  // Polygon data are not volume rendered.
  o->cur_data.is_pfile = 1;
  setup(make_view(false), &why);
  EXPECT_FALSE(ok);
}

TEST_F(VolumeCast, TwoPointAxesAndSubGridsStayInside)
{
  // Two points along x: gradients are plain differences, cells are the one cell.
  give_floats(
      o, 2, 3, 4, [](int i, int j, int k) { return 0.2f * float(i + j + k) / 3; },
      [](int, int, int) { return 1.0f; });
  anim.lights_on = 1;
  set_alpha(o, {0.5f, 0.5f});
  o->volume.sample_type = 1;
  o->volume.width = 40;
  VlmFrame f = setup(make_view(true, 20, 40));
  ASSERT_TRUE(ok) << last_why;
  std::vector<uint8_t> want;
  ref_cast(f, &want);
  EXPECT_LE(compare(cast(f), want).worst, 2);
  EXPECT_GT(non_background(want, f), size_t(50));
  // An axis selection copies the sub-grid: points 1..5 step 2 of x.
  default_object(o, anim.frame_count);
  give_floats(
      o, 7, 5, 5, [](int i, int, int) { return float(i) / 6; }, [](int, int, int) { return 1.0f; });
  o->cur_data.axis_x[0] = 1, o->cur_data.axis_x[1] = 5, o->cur_data.axis_x[2] = 2;
  f = setup(make_view(false));
  ASSERT_TRUE(ok) << last_why;
  EXPECT_EQ(f.vol.nx, 3);
  ASSERT_NE(f.vol.value, o->cur_data.comp_data[1]);
  EXPECT_FLOAT_EQ(f.vol.value[0], 1 / 6.0f);
  EXPECT_FLOAT_EQ(f.vol.value[2], 5 / 6.0f);
}

// ---- through the render pass --------------------------------------------------------------------

class VolumeScene : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    vlm_forget();
    anim.lights_on = 0;
    gra_generators.vlm_draw_volume = vlm_draw_volume;
    o = &objs[1];
    default_object(o, anim.frame_count);
    o->display_on = 1;
    o->parent = 0;
    char tmpl[] = "/tmp/volume_testXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    here = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override
  {
    ASSERT_EQ(chdir(here.c_str()), 0);
    std::filesystem::remove_all(dir);
    gra_generators.vlm_draw_volume = nullptr;
    StereoMode = 0;
    OffscreenScene::TearDown();
  }
  Object *o = nullptr;
  std::string dir, here;
};

TEST_F(VolumeScene, PictureFillsTheWindowAndGoesToVolJpgTopRowFirst)
{
  // Values rise along y: the top of the picture is red, the bottom blue.
  give_floats(
      o, 8, 8, 8, [](int, int j, int) { return float(j) / 7; }, [](int, int, int) { return 1.0f; });
  set_alpha(o, {1, 1});
  one_colour_map(o, {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0});
  o->volume.width = RW, o->volume.height = RH;
  o->volume.write_file = 1;
  scene_grow_frames(4);
  auto px = render(3);
  EXPECT_FALSE(std::filesystem::exists("vol.0000.jpg"));
  ASSERT_TRUE(std::filesystem::exists("vol.0003.jpg"));
  std::vector<uint32_t> jpeg;
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_read_jpeg("vol.0003.jpg", &jpeg, &w, &h));
  ASSERT_EQ(w, RW);
  ASSERT_EQ(h, RH);
  // The window and the file hold the same picture (up to JPEG), the right way up.
  long diff = 0;
  for (size_t p = 0; p < px.size(); p++)
    for (int s = 0; s < 24; s += 8)
      diff += std::abs(int(px[p] >> s & 255) - int(jpeg[p] >> s & 255));
  EXPECT_LT(double(diff) / double(3 * px.size()), 4.0);
  int top = RH / 2 + 30, bottom = RH / 2 - 30;
  EXPECT_GT(red(at(px, RW / 2, top)), 200);
  EXPECT_LT(red(at(px, RW / 2, bottom)), 50);
  EXPECT_GT(blue(at(px, RW / 2, bottom)), 100);
  EXPECT_GT(red(jpeg[size_t(top) * RW + RW / 2]), 200);
  // A picture that cannot be written is said and the window still shows the volume.
  std::filesystem::create_directory("vol.0002.jpg");
  o->changed = 1;
  testing::internal::CaptureStderr();
  px = render(2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("volume: can't write vol.0002.jpg"), std::string::npos) << err;
  EXPECT_GT(red(at(px, RW / 2, top)), 200);
}

TEST_F(VolumeScene, AnaglyphPairsMakeOnePictureAfterTheSecondEye)
{
  give_floats(
      o, 8, 8, 8, [](int, int, int) { return 1.0f; }, [](int, int, int) { return 1.0f; });
  one_colour_map(o, {1, 1, 1});
  set_alpha(o, {1, 1});
  o->volume.write_file = 1;
  StereoMode = 3; // red and blue
  Gfx *g = gfx_current();
  gra_initscreen(1);
  gra_set_projection(0, 1, 0.05f, 20, 0, 0);
  g->push_matrix();
  g->load_matrix(Identity);
  float from[3] = {0, 0, 7}, to[3] = {0, 0, 0};
  g->lookat(from, to, 0);
  o->changed = 1;
  StereoPass = 0;
  drawobject(o, 0, 0);
  EXPECT_FALSE(std::filesystem::exists("vol.0000.jpg")) << "the first eye writes nothing";
  StereoPass = 1;
  drawobject(o, 0, 0);
  g->pop_matrix();
  StereoPass = 0;
  ASSERT_TRUE(std::filesystem::exists("vol.0000.jpg"));
  std::vector<uint32_t> px(size_t(RW) * RH);
  g->read_pixels(0, 0, RW, RH, px.data());
  uint32_t c = px[size_t(RH / 2) * RW + RW / 2];
  EXPECT_EQ(red(c), 255);
  EXPECT_EQ(green(c), 0); // red from the first eye, blue from the second
  EXPECT_EQ(blue(c), 255);
}

TEST_F(VolumeScene, RaysFollowTheFramesProjection)
{
  // An opaque block seen in perspective from an angle spans the same part of the window
  // whether cast or drawn by the graphics as slices: the rays go through the frame's own
  // projection, a narrower field of view included.
  give_floats(
      o, 9, 7, 5, [](int, int, int) { return 1.0f; }, [](int, int, int) { return 1.0f; });
  one_colour_map(o, {1, 1, 1});
  set_alpha(o, {1, 1});
  o->volume.width = RW, o->volume.height = RH;
  o->volume.samples = 400;
  o->frame_rot[0][0] = 35;
  o->frame_rot[1][0] = 50;
  for (float ratio : {1.0f, 0.6f}) {
    SCOPED_TRACE(ratio);
    anim.cam_ratio[0] = ratio; // camera -r
    int box[2][4];             // left, right, bottom, top of the covered pixels
    for (int alg = 0; alg < 2; alg++) {
      o->volume.algorithm = alg;
      o->changed = 1;
      auto px = render();
      int *b = box[alg];
      b[0] = b[2] = 10000, b[1] = b[3] = -1;
      for (int y = 0; y < RH; y++)
        for (int x = 0; x < RW; x++)
          if (at(px, x, y) & 0xffffff) {
            b[0] = std::min(b[0], x), b[1] = std::max(b[1], x);
            b[2] = std::min(b[2], y), b[3] = std::max(b[3], y);
          }
    }
    EXPECT_GT(box[0][1] - box[0][0], 40);
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(box[0][k], box[1][k], 2) << k;
  }
}

// ---- textured slices --------------------------------------------------------------------------

TEST_F(VolumeScene, SlicesShowSlabsFarToNearOverEmptyBlack)
{
  // Two opaque slabs across z: near (z high) red, far (z low) blue; empty space between.
  give_floats(
      o, 9, 9, 9,
      [](int, int, int k) { return k >= 6 ? 1.0f : k <= 2 ? 0.5f : 0.0f; },
      [](int, int, int) { return 1.0f; });
  one_colour_map(o, {0, 0, 0, 0, 0, 1, 1, 0, 0}); // 0 black, 0.5 blue, 1 red
  set_alpha(o, {0, 1, 1});
  o->volume.algorithm = 1;
  for (int lit = 0; lit < 2; lit++)
    for (float turn : {0.0f, 180.0f}) {
      SCOPED_TRACE(testing::Message() << "lit " << lit << " turn " << turn);
      anim.lights_on = lit;
      for (Light &l : anim.lights)
        l.on = 0;
      anim.lights[0] = Light{{1, 1, 1}, {0, 0, 1, 0}, 1};
      std::fill_n(o->volume.material.ambient, 3, 1.0f);
      o->frame_rot[1][0] = turn;
      o->changed = 1;
      auto px = render();
      uint32_t c = at(px, RW / 2, RH / 2);
      if (turn == 0)
        EXPECT_GT(red(c), blue(c) + 40);
      else
        EXPECT_GT(blue(c), red(c) + 40);
      EXPECT_EQ(at(px, 5, 5) & 0xffffff, 0u) << "outside the volume stays black";
    }
  // Seen edge-on along x the empty middle stays black between the slabs... from the side the
  // slabs are bands: a turn by 90 degrees shows both, and black between them.
  anim.lights_on = 0;
  o->frame_rot[1][0] = 90;
  o->changed = 1;
  auto px = render();
  int y = RH / 2;
  bool seen_red = false, seen_blue = false, seen_gap = false;
  for (int x = 0; x < RW; x++) {
    uint32_t c = at(px, x, y);
    seen_red = seen_red || red(c) > 100;
    seen_blue = seen_blue || blue(c) > 100;
    seen_gap = seen_gap || (seen_red != seen_blue && (c & 0xffffff) == 0);
  }
  EXPECT_TRUE(seen_red);
  EXPECT_TRUE(seen_blue);
  EXPECT_TRUE(seen_gap);
}

// ---- the command --------------------------------------------------------------------------------

class VolumeCommand : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    fun_cmd_volume(0, nullptr);
    fun_cmd_amap(0, nullptr);
  }
  void SetUp() override
  {
    default_scene();
    gra_initgraphics('n', 1.25f, 0, 0, -1, -1);
    default_object(&objs[1], anim.frame_count);
    anim.cur_objects[0] = 1;
    anim.cur_objects[1] = -1;
  }
};

TEST_F(VolumeCommand, SetsAndListsTheSettings)
{
  ZelRun r = zel_test_run("volume -f 0.1 -c 0.9 -t 0.3 -x 300 -y 120 -n 80 -s linear -F -a "
                          "polygon\nvolume -l");
  EXPECT_EQ(r.rc, 1) << r.text;
  const VolumeParams &v = objs[1].volume;
  EXPECT_FLOAT_EQ(v.floor, 0.1f);
  EXPECT_FLOAT_EQ(v.ceiling, 0.9f);
  EXPECT_FLOAT_EQ(v.threshold, 0.3f);
  EXPECT_EQ(v.width, 300);
  EXPECT_EQ(v.height, 120);
  EXPECT_EQ(v.samples, 80);
  EXPECT_EQ(v.sample_type, 1);
  EXPECT_EQ(v.algorithm, 1);
  EXPECT_EQ(v.write_file, 1); // a listing alone changes nothing
  EXPECT_EQ(r.out, "\nVOLUME RENDERING PARAMETER SETTINGS: \n\n"
                   "\tImage size: 300 120\n"
                   "\tSampletype: linear\n"
                   "\tNumber of samples: 80\n"
                   "\tFloor, Ceiling & Threshold: 0.1 0.9 0.3\n"
                   "\tWrite image to a file: TRUE\n\n");
  zel_test_run("volume -n 30");
  EXPECT_EQ(v.write_file, 0);
  EXPECT_EQ(v.samples, 30);
  for (const char *bad : {"volume -f 2", "volume -x 0", "volume -n 100001", "volume -s cubic"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(zel_test_run(bad).rc, -1);
    EXPECT_EQ(v.samples, 30);
  }
}

TEST_F(VolumeCommand, AlphaMapFilesReachVolumeObjects)
{
  char name[] = "/tmp/amapXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::string text = "600\n";
  for (int i = 0; i < 600; i++)
    text += i % 2 ? "0.5\n" : "0.25\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  objs[1].dtype = DTYPE_VOLUME;
  objs[1].changed = 0;
  EXPECT_EQ(zel_test_run(std::string("amap ") + name).rc, 1);
  EXPECT_EQ(objs[1].alpha_map_size, 512);
  EXPECT_FLOAT_EQ(objs[1].alpha_map[1], 0.5f);
  EXPECT_EQ(objs[1].changed, 1);
  // Bad files change nothing.
  for (const char *bad : {"0\n", "-3\n", "4\n0.1 0.2\n", "2\n0.1 x\n"}) {
    SCOPED_TRACE(bad);
    FILE *f = std::fopen(name, "w");
    std::fputs(bad, f);
    std::fclose(f);
    EXPECT_NE(zel_test_run(std::string("amap ") + name).rc, 1);
    EXPECT_EQ(objs[1].alpha_map_size, 512);
  }
  unlink(name);
}

} // namespace
