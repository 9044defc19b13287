// render/vlm_cast.cpp -- the ray caster: rays through the pixel centres, sampled at equal
// depth steps between the front and back of the volume, point or trilinear sampling, colour
// and alpha lookup, shading, front-to-back compositing. Pure computation over a VlmFrame.
#include "render/vlm.h"

#include "core/tavix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline float byte_or_float(const float *f, const uint8_t *b, long i)
{
  return f ? f[i] : float(b[i]) * (1.0f / 255.0f);
}

// Per-axis: the eight corner indices and weights of a trilinear sample.
struct Cell {
  long c[8];
  float w[8];
};

inline int cell_of(double g, int n, double *frac)
{
  int i = std::min(int(g), n - 2);
  *frac = g - i;
  return i;
}

inline void make_cell(const VlmVolume &v, double x, double y, double z, Cell *cell)
{
  double fx, fy, fz;
  int i = cell_of(x, v.nx, &fx), j = cell_of(y, v.ny, &fy), k = cell_of(z, v.nz, &fz);
  long sx = 1, sy = v.nx, sz = long(v.nx) * v.ny;
  long base = i + j * sy + k * sz;
  float wx[2] = {float(1 - fx), float(fx)}, wy[2] = {float(1 - fy), float(fy)},
        wz[2] = {float(1 - fz), float(fz)};
  for (int n = 0; n < 8; n++) {
    int a = n & 1, b = n >> 1 & 1, c = n >> 2 & 1;
    cell->c[n] = base + a * sx + b * sy + c * sz;
    cell->w[n] = wx[a] * wy[b] * wz[c];
  }
}

inline float cell_value(const Cell &cell, const float *f, const uint8_t *b)
{
  float s = 0;
  for (int n = 0; n < 8; n++)
    s += cell.w[n] * byte_or_float(f, b, cell.c[n]);
  return s;
}

// Trilinear interpolation in the cell whose lowest corner is q (rows oy, layers oz apart) at
// fractions fx, fy, fz: along x, then y, then z, each step a + f (b - a) as in march().
inline float trilinear(const float *q, long oy, long oz, float fx, float fy, float fz)
{
#if defined(__SSE2__)
  // a: c0 c1 c2 c3 (the lower layer), b: c4 c5 c6 c7; lo: c0 c2 c4 c6, hi: c1 c3 c5 c7.
  __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(q)),
                          reinterpret_cast<const __m64 *>(q + oy));
  __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(q + oz)),
                          reinterpret_cast<const __m64 *>(q + oz + oy));
  __m128 lo = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 hi = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 x = _mm_add_ps(lo, _mm_mul_ps(_mm_set1_ps(fx), _mm_sub_ps(hi, lo))); // x00 x10 x01 x11
  __m128 y0 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 0, 2, 0));                     // x00 x01
  __m128 y1 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 1, 3, 1));                     // x10 x11
  __m128 y = _mm_add_ps(y0, _mm_mul_ps(_mm_set1_ps(fy), _mm_sub_ps(y1, y0)));    // y0 y1
  float v0 = _mm_cvtss_f32(y), v1 = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
  return v0 + fz * (v1 - v0);
#else
  const float x00 = q[0] + fx * (q[1] - q[0]), x10 = q[oy] + fx * (q[oy + 1] - q[oy]),
              x01 = q[oz] + fx * (q[oz + 1] - q[oz]),
              x11 = q[oz + oy] + fx * (q[oz + oy + 1] - q[oz + oy]);
  const float y0 = x00 + fy * (x10 - x00), y1 = x01 + fy * (x11 - x01);
  return y0 + fz * (y1 - y0);
#endif
}

// The same over bytes standing for byte/255.
inline float trilinear(const uint8_t *q, long oy, long oz, float fx, float fy, float fz)
{
  constexpr float k = 1.0f / 255.0f;
#if defined(__SSE2__)
  auto pair = [](const uint8_t *p) {
    uint16_t r;
    std::memcpy(&r, p, 2);
    return int(r);
  };
  __m128i c = _mm_cvtsi32_si128(pair(q));
  c = _mm_insert_epi16(c, pair(q + oy), 1);
  c = _mm_insert_epi16(c, pair(q + oz), 2);
  c = _mm_insert_epi16(c, pair(q + oz + oy), 3); // bytes c0 .. c7
  const __m128i zero = _mm_setzero_si128();
  __m128i w = _mm_unpacklo_epi8(c, zero);
  __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)), _mm_set1_ps(k));
  __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)), _mm_set1_ps(k));
  __m128 lo = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 hi = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 x = _mm_add_ps(lo, _mm_mul_ps(_mm_set1_ps(fx), _mm_sub_ps(hi, lo)));
  __m128 y0 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 y1 = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 y = _mm_add_ps(y0, _mm_mul_ps(_mm_set1_ps(fy), _mm_sub_ps(y1, y0)));
  float v0 = _mm_cvtss_f32(y), v1 = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
  return v0 + fz * (v1 - v0);
#else
  float c[8] = {q[0] * k,  q[1] * k,      q[oy] * k,      q[oy + 1] * k,
                q[oz] * k, q[oz + 1] * k, q[oz + oy] * k, q[oz + oy + 1] * k};
  const float x00 = c[0] + fx * (c[1] - c[0]), x10 = c[2] + fx * (c[3] - c[2]),
              x01 = c[4] + fx * (c[5] - c[4]), x11 = c[6] + fx * (c[7] - c[6]);
  const float y0 = x00 + fy * (x10 - x00), y1 = x01 + fy * (x11 - x01);
  return y0 + fz * (y1 - y0);
#endif
}

inline double dot3(const double a[3], const double b[3])
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void normalise(double v[3])
{
  double l = std::sqrt(dot3(v, v));
  if (l > 1e-9)
    for (int k = 0; k < 3; k++)
      v[k] /= l;
}

// Row vector (x, y, z, w) times m.
inline void row_times(const double in[4], const double m[4][4], double out[4])
{
  for (int c = 0; c < 4; c++)
    out[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + in[3] * m[3][c];
}

// Min/max bricks of the value array: a brick covers VLM_BRICK cells a side (their
// corner points included), so that a trilinear sample in a brick that lies wholly outside
// floor..ceiling can be skipped without looking at its corners.
struct Bricks {
  int bx = 0, by = 0, bz = 0;
  std::vector<uint8_t> empty; // 1: no corner value inside floor..ceiling
};

// What a frame's rays share, made once per frame: the empty bricks, the pixels the volume's
// box can cover, and for unshaded trilinear frames the lookup tables of the lean ray loop.
struct Prep {
  const Bricks *bricks = nullptr;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // pixels [x0, x1) by [y0, y1) can meet the box
  // The lean loop: trilinear, unlit, the opacity read from the value itself or constant.
  bool lean = false;
  std::vector<double> alpha;      // alpha map entry times the material opacity
  std::vector<double> rgb;        // colour map, rgb triples
  double const_alpha = 0;         // without an opacity channel
  // When a sample's alpha follows from its colour index (the opacity is the value, no colour
  // range and maps of one size; or no opacity channel): a, a r, a g, a b per colour entry.
  std::vector<double> quad;
};

void make_bricks(const VlmFrame &f, Bricks *b)
{
  const VlmVolume &v = f.vol;
  std::vector<float> own_lo, own_hi;
  const float *lo = v.brick_lo, *hi = v.brick_hi;
  if (!lo || !hi) {
    vlm_init_bricks(v.value, v.bvalue, v.nx, v.ny, v.nz, &own_lo, &own_hi);
    lo = own_lo.data(), hi = own_hi.data();
  }
  b->bx = (v.nx - 2) / VLM_BRICK + 1;
  b->by = (v.ny - 2) / VLM_BRICK + 1;
  b->bz = (v.nz - 2) / VLM_BRICK + 1;
  size_t n = size_t(b->bx) * b->by * b->bz;
  b->empty.resize(n);
  for (size_t i = 0; i < n; i++)
    b->empty[i] = hi[i] < f.floor_ || lo[i] > f.ceiling;
}

} // namespace

void vlm_init_bricks(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                     std::vector<float> *lo, std::vector<float> *hi)
{
  int bx = (nx - 2) / VLM_BRICK + 1, by = (ny - 2) / VLM_BRICK + 1, bz = (nz - 2) / VLM_BRICK + 1;
  lo->assign(size_t(bx) * by * bz, 2.0f);
  hi->assign(lo->size(), -1.0f);
  // A point belongs to every brick whose cells it is a corner of.
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++) {
      long row = (long(k) * ny + j) * nx;
      int K[2] = {std::min(k, nz - 2) / VLM_BRICK, std::max(k - 1, 0) / VLM_BRICK},
          J[2] = {std::min(j, ny - 2) / VLM_BRICK, std::max(j - 1, 0) / VLM_BRICK};
      for (int i = 0; i < nx; i++) {
        float x = byte_or_float(values, bytes, row + i);
        int I[2] = {std::min(i, nx - 2) / VLM_BRICK, std::max(i - 1, 0) / VLM_BRICK};
        for (int a = 0; a < 2; a++)
          for (int b = 0; b < 2; b++)
            for (int c = 0; c < 2; c++) {
              size_t q = (size_t(K[a]) * by + J[b]) * bx + I[c];
              (*lo)[q] = std::min((*lo)[q], x);
              (*hi)[q] = std::max((*hi)[q], x);
            }
      }
    }
}

namespace {

// The gradient along axis a (0 x, 1 y, 2 z) of every point.
void derivate(const float *values, const uint8_t *bytes, int nx, int ny, int nz, int a,
              std::vector<int8_t> *out)
{
  long n = long(nx) * ny * nz;
  out->assign(size_t(n), 0);
  const int dims[3] = {nx, ny, nz};
  const long step[3] = {1, nx, long(nx) * ny};
  const int m = dims[a];
  const long s = step[a];
  if (m < 2)
    return;
  for (long p = 0; p < n; p++) {
    long i = p / s % m;
    auto at = [&](long off) { return double(byte_or_float(values, bytes, p + off * s)); };
    double d;
    if (m == 2)
      d = 2 * (i == 0 ? at(1) - at(0) : at(0) - at(-1));
    else if (i == 0)
      d = -3 * at(0) + 4 * at(1) - at(2);
    else if (i == m - 1)
      d = 3 * at(0) + at(-2) - 4 * at(-1);
    else
      d = at(1) - at(-1);
    (*out)[size_t(p)] = int8_t(std::clamp(d * 127.0, -127.0, 127.0));
  }
}

} // namespace

void vlm_derivate_x(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out)
{
  derivate(values, bytes, nx, ny, nz, 0, out);
}

void vlm_derivate_y(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out)
{
  derivate(values, bytes, nx, ny, nz, 1, out);
}

void vlm_derivate_z(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out)
{
  derivate(values, bytes, nx, ny, nz, 2, out);
}

void vlm_init_normals(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                      std::vector<int8_t> *gx, std::vector<int8_t> *gy, std::vector<int8_t> *gz)
{
  vlm_derivate_x(values, bytes, nx, ny, nz, gx);
  vlm_derivate_y(values, bytes, nx, ny, nz, gy);
  vlm_derivate_z(values, bytes, nx, ny, nz, gz);
}

float vlm_interpolate_simple(const VlmVolume &v, const float *values, const uint8_t *bytes,
                             double x, double y, double z)
{
  Cell cell;
  make_cell(v, x, y, z, &cell);
  return cell_value(cell, values, bytes);
}

void vlm_light_action(const VlmFrame &f, const double n[3], const double v[3], const double p[3],
                      float rgb[3])
{
  double diffuse[3] = {0, 0, 0}, highlight[3] = {0, 0, 0};
  for (const VlmLight &l : f.lights) {
    double L[3];
    if (l.local) {
      for (int k = 0; k < 3; k++)
        L[k] = l.pos[k] - p[k];
      normalise(L);
    } else {
      std::copy_n(l.dir, 3, L);
    }
    double factor = 1;
    if (l.atten_exp != 0)
      factor *= std::pow(l.atten_base, l.atten_exp);
    if (l.spot_exp != 0)
      factor *= std::pow(std::max(-dot3(l.dir, L), 0.0), l.spot_exp);
    double nl = dot3(n, L);
    for (int k = 0; k < 3; k++)
      diffuse[k] += std::fabs(nl) * l.colour[k] * factor;
    if (f.shininess != 0) {
      double r[3];
      for (int k = 0; k < 3; k++)
        r[k] = 2 * nl * n[k] - L[k];
      double rv = dot3(r, v);
      if (rv > 0) {
        double s = std::pow(rv, double(f.shininess)) * factor;
        for (int k = 0; k < 3; k++)
          highlight[k] += s * l.colour[k];
      }
    }
  }
  for (int k = 0; k < 3; k++)
    rgb[k] = float(rgb[k] * (f.ambient[k] + diffuse[k]) + highlight[k] * f.specular[k]);
}

namespace {

// The rays of one frame over values of type T (float, or bytes standing for byte/255).
template <typename T> struct Caster {
  const VlmFrame &f;
  const Prep &prep;
  const Bricks *bricks;
  int nc, na;
  const T *val, *op; // op: null (no opacity channel), val (the same array) or another
  long off[8];       // corner offsets of a cell
  long oy, oz;
  // Values of type T below `low` are below the floor, above `high` above the ceiling:
  // exactly as their float values compare.
  T low, high;

  Caster(const VlmFrame &frame, const Prep &p, const T *v, const T *o)
      : f(frame), prep(p), bricks(p.bricks), nc(int(frame.colour_map.size() / 3)),
        na(int(frame.alpha_map.size())), val(v), op(o)
  {
    oy = f.vol.nx, oz = long(f.vol.nx) * f.vol.ny;
    for (int n = 0; n < 8; n++)
      off[n] = (n & 1) + (n >> 1 & 1) * oy + (n >> 2 & 1) * oz;
    if constexpr (std::is_same_v<T, float>) {
      low = f.floor_, high = f.ceiling;
    } else {
      int l = 0, h = 255;
      while (l < 256 && get(&l, 0) < f.floor_)
        l++;
      while (h >= 0 && get(&h, 0) > f.ceiling)
        h--;
      low = T(std::min(l, 255)), high = T(std::max(h, 0));
      empty_range = l > 255 || h < 0 || l > h;
    }
  }
  bool empty_range = false; // no byte lies in floor..ceiling

  static float get(const int *a, long i) { return float(a[i]) * (1.0f / 255.0f); }

  static float get(const T *a, long i)
  {
    if constexpr (std::is_same_v<T, float>)
      return a[i];
    else
      return float(a[i]) * (1.0f / 255.0f);
  }

  // Composites the ray of pixel (px, py) and returns its colour (background included).
  void ray(int px, int py, uint8_t out[3]) const
  {
    double ndc_near[4] = {2 * (px + 0.5) / f.width - 1, 2 * (py + 0.5) / f.height - 1, -1, 1};
    double ndc_far[4] = {ndc_near[0], ndc_near[1], 1, 1};
    double a[4], b[4];
    row_times(ndc_near, f.unproject, a);
    row_times(ndc_far, f.unproject, b);
    double C[3] = {0, 0, 0}, A = 0;
    if (a[3] != 0 && b[3] != 0) {
      double o[3], d[3];
      for (int k = 0; k < 3; k++) {
        o[k] = a[k] / a[3];
        d[k] = b[k] / b[3] - o[k];
      }
      if (std::fabs(d[2]) > 1e-12)
        march(o, d, C, &A);
    }
    for (int k = 0; k < 3; k++) {
      double c = C[k] + (1 - A) * f.background[k];
      out[k] = uint8_t(std::floor(std::clamp(c, 0.0, 1.0) * 255));
    }
  }

  void march(const double o[3], const double d[3], double C[3], double *Aout) const
  {
    const VlmVolume &v = f.vol;
    const int S = f.samples;
    const double dz = S > 1 ? (f.z_back - f.z_front) / (S - 1) : 0;
    // Grid coordinates are affine in the depth: g(z) = g0 + z * g1.
    double g0[3], g1[3], e0[3], e1[3];
    {
      double p0[4] = {o[0] - d[0] * o[2] / d[2], o[1] - d[1] * o[2] / d[2], 0, 1};
      double p1[4] = {d[0] / d[2], d[1] / d[2], 1, 0};
      double c0[4], c1[4];
      row_times(p0, f.to_grid, c0);
      row_times(p1, f.to_grid, c1);
      const int n[3] = {v.nx, v.ny, v.nz};
      for (int k = 0; k < 3; k++) {
        double s = (n[k] - 1) / 2.0;
        g0[k] = (c0[k] + 1) * s;
        g1[k] = c1[k] * s;
        e0[k] = p0[k];
        e1[k] = p1[k];
      }
    }
    const double lim[3] = {double(v.nx - 1), double(v.ny - 1), double(v.nz - 1)};
    // The samples that can lie in the grid (one spare at each end; each is still tested).
    double s_lo = 0, s_hi = S - 1;
    for (int k = 0; k < 3; k++) {
      double at0 = g0[k] + f.z_front * g1[k], step = dz * g1[k];
      if (std::fabs(step) < 1e-300) {
        if (at0 < -1e-9 || at0 > lim[k] + 1e-9)
          return;
        continue;
      }
      double t0 = (0 - at0) / step, t1 = (lim[k] - at0) / step;
      if (t0 > t1)
        std::swap(t0, t1);
      s_lo = std::max(s_lo, std::floor(t0) - 1);
      s_hi = std::min(s_hi, std::ceil(t1) + 1);
    }
    if (s_lo > s_hi)
      return;
    if (prep.lean) {
      lean(g0, g1, dz, int(s_lo), int(s_hi), C, Aout);
      return;
    }
    double view[3] = {-d[0], -d[1], -d[2]};
    normalise(view);
    double A = 0;
    bool entered = false;
    const double G0[3] = {g0[0] + f.z_front * g1[0], g0[1] + f.z_front * g1[1],
                          g0[2] + f.z_front * g1[2]};
    const double G1[3] = {dz * g1[0], dz * g1[1], dz * g1[2]};
    for (int s = int(s_lo); s <= int(s_hi); s++) {
      double g[3] = {G0[0] + s * G1[0], G0[1] + s * G1[1], G0[2] + s * G1[2]};
      bool inside = g[0] >= 0 && g[0] <= lim[0] && g[1] >= 0 && g[1] <= lim[1] && g[2] >= 0 &&
                    g[2] <= lim[2];
      if (!inside) {
        if (entered)
          break;
        continue;
      }
      entered = true;
      float value, ovalue;
      double grad[3] = {0, 0, 0};
      if (!f.linear) {
        long p = long(g[0]) + long(g[1]) * v.nx + long(g[2]) * v.nx * v.ny;
        value = get(val, p);
        ovalue = op ? get(op, p) : 1.0f;
        if (f.lighting) {
          grad[0] = v.gx[p];
          grad[1] = v.gy[p];
          grad[2] = v.gz[p];
        }
      } else {
        int ci = std::min(int(g[0]), v.nx - 2), cj = std::min(int(g[1]), v.ny - 2),
            ck = std::min(int(g[2]), v.nz - 2);
        if (bricks && bricks->empty[(size_t(unsigned(ck) / VLM_BRICK) * bricks->by +
                                     unsigned(cj) / VLM_BRICK) *
                                        bricks->bx +
                                    unsigned(ci) / VLM_BRICK])
          continue;
        long base = ci + cj * long(v.nx) + ck * long(v.nx) * v.ny;
        const T *q = val + base;
        const T r[8] = {q[0], q[1], q[oy], q[oy + 1], q[oz], q[oz + 1], q[oz + oy], q[oz + oy + 1]};
        T l01 = std::min(r[0], r[1]), l23 = std::min(r[2], r[3]), l45 = std::min(r[4], r[5]),
          l67 = std::min(r[6], r[7]);
        T h01 = std::max(r[0], r[1]), h23 = std::max(r[2], r[3]), h45 = std::max(r[4], r[5]),
          h67 = std::max(r[6], r[7]);
        T lo = std::min(std::min(l01, l23), std::min(l45, l67));
        T hi = std::max(std::max(h01, h23), std::max(h45, h67));
        if (hi < low || lo > high || empty_range)
          continue;
        float c8[8];
        for (int n = 0; n < 8; n++)
          c8[n] = get(r, n);
        float fx = float(g[0] - ci), fy = float(g[1] - cj), fz = float(g[2] - ck);
        {
          float x00 = c8[0] + fx * (c8[1] - c8[0]), x10 = c8[2] + fx * (c8[3] - c8[2]),
                x01 = c8[4] + fx * (c8[5] - c8[4]), x11 = c8[6] + fx * (c8[7] - c8[6]);
          float y0 = x00 + fy * (x10 - x00), y1 = x01 + fy * (x11 - x01);
          value = y0 + fz * (y1 - y0);
        }
        float w[8];
        if ((op && op != val) || f.lighting) {
          float wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy}, wz[2] = {1 - fz, fz};
          for (int n = 0; n < 8; n++)
            w[n] = wx[n & 1] * wy[n >> 1 & 1] * wz[n >> 2 & 1];
        }
        if (!op) {
          ovalue = 1.0f;
        } else if (op == val) {
          ovalue = value;
        } else {
          ovalue = 0;
          for (int n = 0; n < 8; n++)
            ovalue += w[n] * get(op, base + off[n]);
        }
        if (f.lighting)
          for (int n = 0; n < 8; n++) {
            grad[0] += w[n] * v.gx[base + off[n]];
            grad[1] += w[n] * v.gy[base + off[n]];
            grad[2] += w[n] * v.gz[base + off[n]];
          }
      }
      if (!(value >= f.floor_ && value <= f.ceiling))
        continue;
      if (f.remap) {
        value = (f.lo + (f.hi - f.lo) * value - f.cmin) / (f.cmax - f.cmin);
        value = value > 0 ? std::min(value, 1.0f) : 0.0f;
      }
      int ci = std::clamp(int(float(nc - 1) * value), 0, nc - 1);
      float rgb[3] = {f.colour_map[size_t(3 * ci)], f.colour_map[size_t(3 * ci + 1)],
                      f.colour_map[size_t(3 * ci + 2)]};
      ovalue = ovalue > 0 ? std::min(ovalue, 1.0f) : 0.0f;
      int ai = std::clamp(int(ovalue * float(na - 1)), 0, na - 1);
      double alpha = f.alpha_map[size_t(ai)];
      if (alpha <= 0)
        continue; // adds nothing
      if (f.lighting) {
        double n[3];
        for (int c = 0; c < 3; c++)
          n[c] = -(grad[0] * f.to_eye_n[0][c] + grad[1] * f.to_eye_n[1][c] +
                   grad[2] * f.to_eye_n[2][c]);
        normalise(n);
        double z = f.z_front + s * dz;
        double p[3] = {e0[0] + z * e1[0], e0[1] + z * e1[1], z};
        vlm_light_action(f, n, view, p, rgb);
      }
      double ap = alpha * (1 - A) * f.opacity;
      A += ap;
      for (int k = 0; k < 3; k++)
        C[k] += ap * rgb[k];
      if (A > VLM_OPAQUE)
        break;
    }
    *Aout = A;
  }

  // The samples of one ray for unshaded trilinear frames whose opacity value is the sample
  // value or constant: the same picture as march() with less work a sample. The samples
  // inside the grid are found before the loop, positions advance by one step, and the lookups
  // go to the frame's premultiplied tables.
  void lean(const double g0[3], const double g1[3], double dz, int s_lo, int s_hi, double C[3],
            double *Aout) const
  {
    const VlmVolume &v = f.vol;
    const double G0[3] = {g0[0] + f.z_front * g1[0], g0[1] + f.z_front * g1[1],
                          g0[2] + f.z_front * g1[2]};
    const double G1[3] = {dz * g1[0], dz * g1[1], dz * g1[2]};
    const double lim[3] = {double(v.nx - 1), double(v.ny - 1), double(v.nz - 1)};
    auto inside = [&](int s) {
      double g[3] = {G0[0] + s * G1[0], G0[1] + s * G1[1], G0[2] + s * G1[2]};
      return g[0] >= 0 && g[0] <= lim[0] && g[1] >= 0 && g[1] <= lim[1] && g[2] >= 0 &&
             g[2] <= lim[2];
    };
    // The samples inside form one run: narrow the spare ends to it.
    while (s_lo <= s_hi && !inside(s_lo))
      s_lo++;
    while (s_hi >= s_lo && !inside(s_hi))
      s_hi--;
    if (s_lo > s_hi)
      return;
    const int s_end = s_hi + 1;
    if (empty_range)
      return;
    const int mx = v.nx - 2, my = v.ny - 2, mz = v.nz - 2;
    const float lo = f.floor_, hi = f.ceiling;
    const float cscale = float(nc - 1), ascale = float(na - 1);
    const bool remap = f.remap != 0;
    // Steps to the next brick face along each axis: 1 / |step| (0 when the ray does not move
    // along the axis).
    const double ix = std::fabs(G1[0]) > 1e-300 ? 1 / std::fabs(G1[0]) : 0,
                 iy = std::fabs(G1[1]) > 1e-300 ? 1 / std::fabs(G1[1]) : 0,
                 iz = std::fabs(G1[2]) > 1e-300 ? 1 / std::fabs(G1[2]) : 0;
    const double dx = G1[0], dy = G1[1], dzg = G1[2];
    const uint8_t *empty = bricks ? bricks->empty.data() : nullptr;
    const long bsy = bricks ? bricks->bx : 0, bsz = bricks ? long(bricks->bx) * bricks->by : 0;
    // Samples of brick b from position x moving by d (1 / |d| = inv) along one axis, up to
    // the first that may lie past the brick's face: going up the first j with j >= t, going
    // down the first j > t. t is at most a brick's steps, or a hair below 0 from rounding;
    // it is cut a little short so the landing sample is never past a face.
    auto steps_in = [](unsigned b, double x, double d, double inv, int most) {
      if (inv == 0)
        return most;
      double t = (d > 0 ? double((b + 1) * VLM_BRICK) - x : x - double(b * VLM_BRICK)) * inv *
                 (1 - 1e-9);
      int j = int(std::min(t, 1e9));
      j += d > 0 ? j < t : 1;
      return std::min(most, j);
    };
    double A = 0, Cr = 0, Cg = 0, Cb = 0;
    auto run = [&]<bool QUAD>() {
      const double *quad = prep.quad.data(), *alpha = prep.alpha.data(), *rgb = prep.rgb.data();
      double gx = G0[0] + s_lo * G1[0], gy = G0[1] + s_lo * G1[1], gz = G0[2] + s_lo * G1[2];
      for (int s = s_lo; s < s_end;) {
        int ci = std::min(int(gx), mx), cj = std::min(int(gy), my), ck = std::min(int(gz), mz);
        // The samples s .. run_end - 1 lie in one brick.
        int run_end = s_end;
        if (empty) {
          const unsigned bi = unsigned(ci) / VLM_BRICK, bj = unsigned(cj) / VLM_BRICK,
                         bk = unsigned(ck) / VLM_BRICK;
          int n = steps_in(bi, gx, dx, ix, s_end - s);
          n = steps_in(bj, gy, dy, iy, n);
          n = std::max(steps_in(bk, gz, dzg, iz, n), 1);
          if (empty[bk * bsz + bj * bsy + bi]) {
            // Leap to the first sample that may lie in another brick; it is tested again.
            s += n;
            gx = G0[0] + s * dx, gy = G0[1] + s * dy, gz = G0[2] + s * dzg;
            continue;
          }
          run_end = s + n;
        }
        for (;;) {
          float value = trilinear(val + (ci + cj * oy + ck * oz), oy, oz, float(gx - ci),
                                  float(gy - cj), float(gz - ck));
          s++;
          gx += dx, gy += dy, gz += dzg;
          // A cell wholly below the floor or above the ceiling gives a value outside them too.
          if (value >= lo && value <= hi) {
            if constexpr (QUAD) {
              if (remap) {
                float r = (f.lo + (f.hi - f.lo) * value - f.cmin) / (f.cmax - f.cmin);
                value = r > 0 ? std::min(r, 1.0f) : 0.0f;
              }
              const double *e = quad + 4 * int(cscale * value);
              const double t = 1 - A;
              A += t * e[0];
              Cr += t * e[1], Cg += t * e[2], Cb += t * e[3];
            } else {
              double a = op ? alpha[int(value * ascale)] : prep.const_alpha;
              if (remap) {
                float r = (f.lo + (f.hi - f.lo) * value - f.cmin) / (f.cmax - f.cmin);
                value = r > 0 ? std::min(r, 1.0f) : 0.0f;
              }
              const double *c = rgb + 3 * int(cscale * value);
              const double ap = a * (1 - A);
              A += ap;
              Cr += ap * c[0], Cg += ap * c[1], Cb += ap * c[2];
            }
            if (A > VLM_OPAQUE)
              return;
          }
          if (s >= run_end)
            break;
          ci = std::min(int(gx), mx), cj = std::min(int(gy), my), ck = std::min(int(gz), mz);
        }
      }
    };
    if (prep.quad.empty())
      run.template operator()<false>();
    else
      run.template operator()<true>();
    C[0] = Cr, C[1] = Cg, C[2] = Cb;
    *Aout = A;
  }
};

bool frame_usable(const VlmFrame &f)
{
  const VlmVolume &v = f.vol;
  return f.width > 0 && f.height > 0 && f.samples > 0 && v.nx >= 2 && v.ny >= 2 && v.nz >= 2 &&
         (v.value || v.bvalue) && !f.colour_map.empty() && !f.alpha_map.empty() &&
         (!f.lighting || (v.gx && v.gy && v.gz));
}

void fill_background(const VlmFrame &f, int row0, int row1, uint8_t *rgb)
{
  uint8_t bg[3];
  for (int k = 0; k < 3; k++)
    bg[k] = uint8_t(std::floor(std::clamp(double(f.background[k]), 0.0, 1.0) * 255));
  for (long p = long(row0) * f.width; p < long(row1) * f.width; p++)
    std::copy_n(bg, 3, rgb + 3 * p);
}

// The frame's shared parts (bricks as given: null casts without skipping empty space).
void make_prep(const VlmFrame &f, const Bricks *bricks, Prep *p)
{
  p->bricks = bricks;
  p->x0 = 0, p->x1 = f.width, p->y0 = 0, p->y1 = f.height;
  // Rays through pixels outside the projection of the box meet nothing. The box's corners go
  // to device coordinates through the inverse of device-to-grid; when a corner lies behind the
  // eye every pixel is cast.
  double m[4][4];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      m[r][c] = f.unproject[r][0] * f.to_grid[0][c] + f.unproject[r][1] * f.to_grid[1][c] +
                f.unproject[r][2] * f.to_grid[2][c] + f.unproject[r][3] * f.to_grid[3][c];
  if (vlm_invert4(m)) {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    bool ahead = true;
    for (int n = 0; n < 8 && ahead; n++) {
      double corner[4] = {n & 1 ? 1.0 : -1.0, n & 2 ? 1.0 : -1.0, n & 4 ? 1.0 : -1.0, 1}, d[4];
      row_times(corner, m, d);
      ahead = d[3] > 1e-12 && std::isfinite(d[0] / d[3]) && std::isfinite(d[1] / d[3]);
      for (int k = 0; k < 2 && ahead; k++) {
        lo[k] = std::min(lo[k], d[k] / d[3]);
        hi[k] = std::max(hi[k], d[k] / d[3]);
      }
    }
    if (ahead) {
      // Pixel centre i sits at 2 (i + 0.5) / w - 1; one pixel to spare on each side.
      auto first = [](double ndc, int w) {
        return int(std::clamp(std::floor((ndc + 1) * w / 2 - 0.5) - 1, 0.0, double(w)));
      };
      auto last = [](double ndc, int w) {
        return int(std::clamp(std::ceil((ndc + 1) * w / 2 - 0.5) + 2, 0.0, double(w)));
      };
      p->x0 = first(lo[0], f.width), p->x1 = last(hi[0], f.width);
      p->y0 = first(lo[1], f.height), p->y1 = last(hi[1], f.height);
    }
  }
  const VlmVolume &v = f.vol;
  bool own_opacity = v.value ? v.opacity && v.opacity != v.value
                             : v.bopacity && v.bopacity != v.bvalue;
  p->lean = frame_usable(f) && f.linear && !f.lighting && !own_opacity && f.floor_ >= 0 &&
            f.ceiling <= 1;
  if (p->lean) {
    p->alpha.resize(f.alpha_map.size());
    for (size_t i = 0; i < f.alpha_map.size(); i++) {
      double a = f.alpha_map[i];
      p->alpha[i] = a > 0 ? a * f.opacity : 0; // an entry of 0 or less adds nothing
    }
    p->const_alpha = p->alpha.back();
    p->rgb.assign(f.colour_map.begin(), f.colour_map.begin() + 3 * (f.colour_map.size() / 3));
    size_t nc = p->rgb.size() / 3;
    bool no_opacity = v.value ? !v.opacity : !v.bopacity;
    if (no_opacity || (!f.remap && nc == p->alpha.size())) {
      p->quad.resize(4 * nc);
      for (size_t i = 0; i < nc; i++) {
        double a = no_opacity ? p->const_alpha : p->alpha[i];
        p->quad[4 * i] = a;
        for (int k = 0; k < 3; k++)
          p->quad[4 * i + 1 + size_t(k)] = a * p->rgb[3 * i + size_t(k)];
      }
    }
  }
}

int cast_rows(const VlmFrame &f, const Prep &prep, int row0, int row1, uint8_t *rgb)
{
  fill_background(f, row0, row1, rgb);
  if (!frame_usable(f))
    return row1 - row0;
  // Neighbouring rays meet the same cells: rays go in tiles of TILE by TILE pixels so that
  // the cells stay in the cache between them.
  constexpr int TILE = 8;
  auto rows = [&](const auto &c) {
    for (int y0 = row0; y0 < row1; y0 += TILE) {
      if (sig_intr)
        return y0 - row0;
      int y1 = std::min(y0 + TILE, row1);
      for (int x0 = prep.x0; x0 < prep.x1; x0 += TILE)
        for (int y = std::max(y0, prep.y0); y < std::min(y1, prep.y1); y++) {
          uint8_t *row = rgb + 3 * long(y) * f.width;
          for (int x = x0; x < std::min(x0 + TILE, prep.x1); x++)
            c.ray(x, y, row + 3 * x);
        }
    }
    return row1 - row0;
  };
  const VlmVolume &v = f.vol;
  if (v.value)
    return rows(Caster<float>(f, prep, v.value, v.opacity));
  return rows(Caster<uint8_t>(f, prep, v.bvalue, v.bopacity));
}

} // namespace

int vlm_cast_rows(const VlmFrame &f, int row0, int row1, uint8_t *rgb)
{
  Prep prep;
  make_prep(f, nullptr, &prep);
  return cast_rows(f, prep, row0, row1, rgb);
}

int vlm_cast(const VlmFrame &f, uint8_t *rgb, int threads)
{
  fill_background(f, 0, f.height, rgb);
  if (!frame_usable(f))
    return 1;
  Bricks bricks;
  const Bricks *b = nullptr;
  if (f.linear) {
    make_bricks(f, &bricks);
    b = &bricks;
  }
  Prep prep;
  make_prep(f, b, &prep);
  threads = std::clamp(threads, 1, 64);
  // Rows go out in small bands from a shared counter so the threads finish together.
  std::atomic<int> next{0};
  std::atomic<bool> stopped{false};
  constexpr int BAND = 8;
  auto work = [&]() {
    for (;;) {
      int r0 = next.fetch_add(BAND);
      if (r0 >= f.height)
        return;
      int r1 = std::min(r0 + BAND, f.height);
      if (cast_rows(f, prep, r0, r1, rgb) < r1 - r0) {
        stopped = true;
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; t++) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error &) {
      break; // no more threads to be had: the ones running share the rows
    }
  }
  work();
  for (auto &t : pool)
    t.join();
  return stopped ? 0 : 1;
}
