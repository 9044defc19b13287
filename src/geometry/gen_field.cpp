// geometry/gen_field.cpp -- field values at arbitrary points: the cell holding a point (by index
// on regular grids, by point-in-cell tests on curvilinear ones), trilinear or bilinear weights,
// and linear interpolation between stored time steps.
#include "geometry/vectors.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

static_assert(VECT_SLOTS == MAX_SLOTS);

namespace {

// The ray of the polygon test and the far point of the cell test: fixed, off every axis, so
// that a ray through a vertex or along an edge is as unlikely as it can be made.
constexpr float RAY_2D[2] = {123.553f, 264.133f};
constexpr float FAR_POINT[3] = {3242.384f, 230.949f, 123.812f};
constexpr float PARALLEL = 1e-9f;

// Corners of the six faces of a hexahedron (corner c = i + 2j + 4k), each listed in the same
// order as the neighbouring cell lists the face it shares, so both see the same plane.
constexpr int FACES[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

// Edge crossings of the ray from (pu, pv) towards the fixed point, over the polygon's corners
// in the two coordinates u and v.
int crossings(int n, const float *polygon, int u, int v, float pu, float pv)
{
  float du = RAY_2D[0] - pu, dv = RAY_2D[1] - pv;
  int count = 0;
  for (int e = 0; e < n; e++) {
    const float *a = polygon + 3 * e, *b = polygon + 3 * ((e + 1) % n);
    float eu = b[u] - a[u], ev = b[v] - a[v];
    float den = du * ev - dv * eu;
    if (std::fabs(den) <= PARALLEL)
      continue;
    float wu = a[u] - pu, wv = a[v] - pv;
    float s = (wu * ev - wv * eu) / den; // along the ray
    float t = (wu * dv - wv * du) / den; // along the edge, its end belonging to the next edge
    if (s > 0 && t >= 0 && t < 1)
      count++;
  }
  return count;
}

bool outside_bounds(const float *c, int n, float p)
{
  auto [lo, hi] = std::minmax_element(c, c + n);
  return p < *lo || p > *hi; // also true for a NaN point
}

// Stored curvilinear coordinate of a box coordinate.
float stored(const VectField &f, int axis, float p)
{
  return 2.0f * (p - 0.5f * (f.box_min[axis] + f.box_max[axis]));
}

// Corner indices of the cell at lower corner `cell` (i fastest, then j, then k).
void cell_corners(const VectField &f, long cell, int dims, long out[8])
{
  long sy = f.nx, sz = long(f.nx) * f.ny;
  for (int c = 0; c < (dims == 3 ? 8 : 4); c++)
    out[c] = cell + (c & 1) + ((c >> 1) & 1) * sy + ((c >> 2) & 1) * sz;
}

bool cell_holds(const VectField &f, long cell, const float q[3], int dims)
{
  long k[8];
  cell_corners(f, cell, dims, k);
  float x[8], y[8], z[8];
  for (int c = 0; c < (dims == 3 ? 8 : 4); c++) {
    x[c] = f.coord[0][k[c]];
    y[c] = f.coord[1][k[c]];
    z[c] = dims == 3 ? f.coord[2][k[c]] : 0;
  }
  int count = 0;
  return dims == 3 ? inside3d_(x, y, z, q[0], q[1], q[2], count)
                   : inside2d_(x, y, q[0], q[1], count);
}

// Whether (i, j, k) is the lower corner of a cell.
bool is_cell(const VectField &f, int i, int j, int k, int dims)
{
  return i >= 0 && j >= 0 && k >= 0 && i < f.nx - 1 && j < f.ny - 1 &&
         (dims == 2 ? k == 0 : k < f.nz - 1);
}

long search_all(const VectField &f, const float q[3], int dims)
{
  for (int k = 0; k < (dims == 3 ? f.nz - 1 : 1); k++)
    for (int j = 0; j < f.ny - 1; j++)
      for (int i = 0; i < f.nx - 1; i++) {
        long cell = (long(k) * f.ny + j) * f.nx + i;
        if (cell_holds(f, cell, q, dims))
          return cell;
      }
  return -1;
}

// Walks from cell c towards q, one cell at a time along each index direction whose bounding
// box q lies beyond, as long as the walk gets anywhere: most grids run their i, j and k
// roughly along x, y and z, and a trial step may carry a particle several cells on. Returns
// the cell holding q, or -1 (the whole grid is searched then).
long walk(const VectField &f, long c, const float q[3], int dims)
{
  int at[3] = {int(c % f.nx), int(c / f.nx % f.ny), int(c / (long(f.nx) * f.ny))};
  const int last[3] = {f.nx - 2, f.ny - 2, dims == 3 ? f.nz - 2 : 0};
  for (int step = 0; step < f.nx + f.ny + f.nz; step++) {
    long cell = (long(at[2]) * f.ny + at[1]) * f.nx + at[0];
    if (step > 0 && cell_holds(f, cell, q, dims))
      return cell;
    long k[8];
    cell_corners(f, cell, dims, k);
    bool moved = false;
    for (int a = 0; a < dims; a++) {
      float lo = f.coord[a][k[0]], hi = lo;
      for (int n = 1; n < (dims == 3 ? 8 : 4); n++)
        lo = std::min(lo, f.coord[a][k[n]]), hi = std::max(hi, f.coord[a][k[n]]);
      int next = q[a] < lo ? at[a] - 1 : q[a] > hi ? at[a] + 1 : at[a];
      next = std::clamp(next, 0, last[a]);
      moved = moved || next != at[a];
      at[a] = next;
    }
    if (!moved)
      return -1;
  }
  return -1;
}

// The cell of a curvilinear grid holding stored position q, remembered per particle: the
// remembered cell first, then its neighbours, then the whole grid. A particle no cell holds is
// marked lost (-2). Returns -1 when no cell holds q.
long locate(const VectField &f, int particle, const float q[3], int dims)
{
  int *slot = f.cell && particle >= 0 ? &f.cell[particle] : nullptr;
  long c = slot ? *slot : -1;
  if (c == -2)
    return -1;
  if (c >= 0 && c < f.points && cell_holds(f, c, q, dims))
    return c;
  long found = -1;
  if (c >= 0 && c < f.points) { // it has left its cell: most often for a neighbour
    int i = int(c % f.nx), j = int(c / f.nx % f.ny), k = int(c / (long(f.nx) * f.ny));
    for (int dk = (dims == 3 ? -1 : 0); dk <= (dims == 3 ? 1 : 0) && found < 0; dk++)
      for (int dj = -1; dj <= 1 && found < 0; dj++)
        for (int di = -1; di <= 1 && found < 0; di++) {
          if (!(di || dj || dk) || !is_cell(f, i + di, j + dj, k + dk, dims))
            continue;
          long n = (long(k + dk) * f.ny + j + dj) * f.nx + i + di;
          if (cell_holds(f, n, q, dims))
            found = n;
        }
  }
  if (found < 0 && c >= 0 && c < f.points)
    found = walk(f, c, q, dims);
  if (found < 0)
    found = search_all(f, q, dims);
  if (found < 0) {
    // A point on an outer upper face lies beyond every cell by the ray rule: it belongs to
    // the cell beneath, found a hair towards the grid's middle (the stored origin).
    float in[3] = {q[0] * (1 - 1e-6f), q[1] * (1 - 1e-6f), q[2] * (1 - 1e-6f)};
    found = search_all(f, in, dims);
  }
  if (slot)
    *slot = found >= 0 ? int(found) : -2;
  return found;
}

// Offsets of the two stored steps around time t and the weight of the second.
void step_pair(const VectField &f, float t, long *first, long *second, float *w)
{
  float last = float(std::max(f.steps - 1, 0));
  if (!(t > 0))
    t = 0;
  t = std::min(t, last);
  int t0 = int(t + 1e-7f);
  if (t0 > f.steps - 1)
    t0 = f.steps - 1;
  float frac = t - float(t0);
  *first = long(t0) * f.points;
  if (frac > 1e-7f && t0 < f.steps - 1) {
    *second = *first + f.points;
    *w = std::min(frac, 1.0f);
  } else {
    *second = *first;
    *w = 0;
  }
}

// Cell and weight along one axis of n points for a box position p in lo..hi. A point on the
// upper face lies in the last cell.
void axis_cell(float p, float lo, float hi, int n, int *i, float *w)
{
  if (n < 2 || !(hi > lo)) {
    *i = 0, *w = 0;
    return;
  }
  float u = (p - lo) / (hi - lo) * float(n - 1);
  int c = std::clamp(int(u), 0, n - 2);
  *i = c;
  *w = std::clamp(u - float(c), 0.0f, 1.0f);
}

// Weight of stored coordinate q between corner coordinates a and b.
float weight(float q, float a, float b)
{
  float den = b - a;
  return den != 0 ? std::clamp((q - a) / den, 0.0f, 1.0f) : 0.0f;
}

float wrong(const VectField &f, int i, int j, int k, long base)
{
  if (!f.wrong.exchange(1)) {
    std::fprintf(stderr, "WRONG: %d %d %d %ld\n", i, j, k, base);
    std::fprintf(stderr, "WRONG1: %d %d %d %d %ld\n", f.nx, f.ny, f.nz, f.steps, f.points);
  }
  return 0;
}

// The interpolation itself: the cell's lower corner (i, j, k), the weights and the corners'
// strides (0 along an axis without cells).
float interpolate(const VectField &f, int component, float t, int i, int j, int k, const float w[3],
                  int dims)
{
  const float *data = f.comp[component];
  long base = (long(k) * f.ny + j) * f.nx + i;
  long sx = f.nx > 1 ? 1 : 0, sy = f.ny > 1 ? f.nx : 0;
  long sz = dims == 3 && f.nz > 1 ? long(f.nx) * f.ny : 0;
  if (base < 0 || base + sx + sy + sz >= f.points)
    return wrong(f, i, j, k, base);
  long s0, s1;
  float tw;
  step_pair(f, t, &s0, &s1, &tw);
  const float *a = data + s0, *b = data + s1;
  auto at = [&](long p) { return a[p] + tw * (b[p] - a[p]); };
  float c00 = at(base) + w[0] * (at(base + sx) - at(base));
  float c10 = at(base + sy) + w[0] * (at(base + sy + sx) - at(base + sy));
  float c0 = c00 + w[1] * (c10 - c00);
  float v = c0;
  if (sz) {
    long b2 = base + sz;
    float c01 = at(b2) + w[0] * (at(b2 + sx) - at(b2));
    float c11 = at(b2 + sy) + w[0] * (at(b2 + sy + sx) - at(b2 + sy));
    float c1 = c01 + w[1] * (c11 - c01);
    v = c0 + w[2] * (c1 - c0);
  }
  // Stored values are normalised; the interpolation is linear, so the real value follows.
  return f.cmin[component] + (f.cmax[component] - f.cmin[component]) * v;
}

float field_value(const VectField &f, int particle, int component, float t, const float p[3],
                  int dims)
{
  if (component < 0 || component > f.ncomp || component >= VECT_SLOTS || !f.comp[component])
    return 0;
  int i = 0, j = 0, k = 0;
  float w[3] = {0, 0, 0};
  if (!f.coord[0] || !f.coord[1] || (dims == 3 && !f.coord[2])) {
    axis_cell(p[0], f.box_min[0], f.box_max[0], f.nx, &i, &w[0]);
    axis_cell(p[1], f.box_min[1], f.box_max[1], f.ny, &j, &w[1]);
    if (dims == 3)
      axis_cell(p[2], f.box_min[2], f.box_max[2], f.nz, &k, &w[2]);
    return interpolate(f, component, t, i, j, k, w, dims);
  }
  // Curvilinear grids keep their coordinates centred and doubled: the cell search and the
  // weights work on the stored form of the position.
  float q[3] = {stored(f, 0, p[0]), stored(f, 1, p[1]), dims == 3 ? stored(f, 2, p[2]) : 0.0f};
  long cell = locate(f, particle, q, dims);
  if (cell < 0)
    return 0;
  i = int(cell % f.nx), j = int(cell / f.nx % f.ny), k = int(cell / (long(f.nx) * f.ny));
  const float *X = f.coord[0], *Y = f.coord[1], *Z = f.coord[2];
  w[0] = weight(q[0], X[cell], X[cell + 1]);
  w[1] = weight(q[1], Y[cell], Y[cell + f.nx]);
  if (dims == 3)
    w[2] = weight(q[2], Z[cell], Z[cell + long(f.nx) * f.ny]);
  return interpolate(f, component, t, i, j, k, w, dims);
}

} // namespace

// ---- point-in-cell tests ---------------------------------------------------------------

int inside_(const int &n, const float *polygon, const float *normal, const float &x, const float &y,
            const float &z)
{
  float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
  int u = 0, v = 1; // the two coordinates kept
  if (ax >= ay && ax >= az)
    u = 1, v = 2;
  else if (ay >= az)
    u = 0, v = 2;
  const float p[3] = {x, y, z};
  return crossings(n, polygon, u, v, p[u], p[v]) & 1;
}

int testhide_(const int &n, const float *polygon, const float *normal, const float *from,
              const float *towards)
{
  float d[3], w[3];
  for (int k = 0; k < 3; k++) {
    d[k] = towards[k] - from[k];
    w[k] = polygon[k] - from[k];
  }
  float den = normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2];
  if (std::fabs(den) <= PARALLEL)
    return 0;
  float s = (normal[0] * w[0] + normal[1] * w[1] + normal[2] * w[2]) / den;
  if (!(s > 0))
    return 0;
  float hx = from[0] + s * d[0], hy = from[1] + s * d[1], hz = from[2] + s * d[2];
  return inside_(n, polygon, normal, hx, hy, hz);
}

void computenormal_(const float *polygon, float *normal)
{
  float a[3], b[3];
  for (int k = 0; k < 3; k++) {
    a[k] = polygon[3 + k] - polygon[k];
    b[k] = polygon[9 + k] - polygon[k];
  }
  normal[0] = a[1] * b[2] - a[2] * b[1];
  normal[1] = a[2] * b[0] - a[0] * b[2];
  normal[2] = a[0] * b[1] - a[1] * b[0];
}

int inside2d_(const float *x4, const float *y4, const float &px, const float &py, int &count)
{
  count = 0;
  if (outside_bounds(x4, 4, px) || outside_bounds(y4, 4, py))
    return 0;
  const int order[4] = {0, 1, 3, 2}; // around the cell
  float polygon[12];
  for (int c = 0; c < 4; c++) {
    polygon[3 * c] = x4[order[c]];
    polygon[3 * c + 1] = y4[order[c]];
    polygon[3 * c + 2] = 0;
  }
  count = crossings(4, polygon, 0, 1, px, py);
  return count & 1;
}

int inside3d_(const float *x8, const float *y8, const float *z8, const float &px, const float &py,
              const float &pz, int &count)
{
  count = 0;
  if (outside_bounds(x8, 8, px) || outside_bounds(y8, 8, py) || outside_bounds(z8, 8, pz))
    return 0;
  const float from[3] = {px, py, pz};
  for (const auto &face : FACES) {
    float polygon[12], normal[3];
    for (int c = 0; c < 4; c++) {
      polygon[3 * c] = x8[face[c]];
      polygon[3 * c + 1] = y8[face[c]];
      polygon[3 * c + 2] = z8[face[c]];
    }
    computenormal_(polygon, normal);
    count += testhide_(4, polygon, normal, from, FAR_POINT);
  }
  return count & 1;
}

namespace {

// Locates every point with cell -1 among the cells of a grid: each cell's bounding box picks its
// candidates from the points sorted by x, so the work grows with cells times log(points).
void locate_group(const float *cx, const float *cy, const float *cz, int nx, int ny, int nz,
                  const float *px, const float *py, const float *pz, int *cell, int count)
{
  int dims = cz ? 3 : 2;
  std::vector<int> todo;
  for (int p = 0; p < count; p++)
    if (cell[p] == -1 && std::isfinite(px[p]) && std::isfinite(py[p]) &&
        (dims == 2 || std::isfinite(pz[p])))
      todo.push_back(p);
  if (todo.empty() || nx < 2 || ny < 2 || (dims == 3 && nz < 2))
    return;
  std::sort(todo.begin(), todo.end(), [&](int a, int b) { return px[a] < px[b]; });
  std::vector<float> xs(todo.size());
  for (size_t k = 0; k < todo.size(); k++)
    xs[k] = px[todo[k]];
  long sy = nx, sz = long(nx) * ny;
  for (int k = 0; k < (dims == 3 ? nz - 1 : 1); k++)
    for (int j = 0; j < ny - 1; j++)
      for (int i = 0; i < nx - 1; i++) {
        long base = k * sz + j * sy + i;
        float x[8], y[8], z[8] = {};
        for (int c = 0; c < (dims == 3 ? 8 : 4); c++) {
          long at = base + (c & 1) + ((c >> 1) & 1) * sy + ((c >> 2) & 1) * sz;
          x[c] = cx[at], y[c] = cy[at];
          if (dims == 3)
            z[c] = cz[at];
        }
        int nc = dims == 3 ? 8 : 4;
        auto [lo, hi] = std::minmax_element(x, x + nc);
        auto from = std::lower_bound(xs.begin(), xs.end(), *lo);
        auto to = std::upper_bound(from, xs.end(), *hi);
        for (auto it = from; it != to; ++it) {
          int p = todo[size_t(it - xs.begin())];
          if (cell[p] != -1)
            continue;
          int crossings_seen = 0;
          bool in = dims == 3 ? inside3d_(x, y, z, px[p], py[p], pz[p], crossings_seen)
                              : inside2d_(x, y, px[p], py[p], crossings_seen);
          if (in)
            cell[p] = int(base);
        }
      }
}

} // namespace

void inside2dgrp_(const float *cx, const float *cy, const int &nx, const int &ny, const float *px,
                  const float *py, int *cell, const int &count)
{
  locate_group(cx, cy, nullptr, nx, ny, 1, px, py, nullptr, cell, count);
}

void inside3dgrp_(const float *cx, const float *cy, const float *cz, const int &nx, const int &ny,
                  const int &nz, const float *px, const float *py, const float *pz, int *cell,
                  const int &count)
{
  locate_group(cx, cy, cz, nx, ny, nz, px, py, pz, cell, count);
}

// ---- field values ------------------------------------------------------------------------

int vect_field(const Object *obj, VectField *f, int *cell)
{
  const DataSet &d = obj->data;
  if (d.is_pfile || d.file_kind == 1 || d.nx < 1 || d.ny < 1 || d.nz < 1)
    return 0;
  f->nx = d.nx, f->ny = d.ny, f->nz = d.nz;
  f->points = long(d.nx) * d.ny * d.nz;
  f->steps = std::max(obj->step_count, 1);
  f->ncomp = std::min(d.ncomp, VECT_SLOTS - 1);
  for (int c = 0; c <= f->ncomp; c++) {
    f->comp[c] = d.comp_data[c];
    f->cmin[c] = d.comp_min[c];
    f->cmax[c] = d.comp_max[c];
  }
  const float lo[3] = {d.x_min, d.y_min, d.z_min}, hi[3] = {d.x_max, d.y_max, d.z_max};
  for (int a = 0; a < 3; a++)
    f->box_min[a] = lo[a], f->box_max[a] = hi[a];
  f->coord[0] = d.coord_x, f->coord[1] = d.coord_y, f->coord[2] = d.coord_z;
  f->cell = cell;
  f->wrong = 0;
  return 1;
}

bool vect_in_box_2D(const VectField &f, float x, float y)
{
  return x >= f.box_min[0] && x <= f.box_max[0] && y >= f.box_min[1] && y <= f.box_max[1];
}

bool vect_in_box(const VectField &f, float x, float y, float z)
{
  return vect_in_box_2D(f, x, y) && z >= f.box_min[2] && z <= f.box_max[2];
}

float lin_int_3D(const VectField &f, int particle, int component, float t, float x, float y,
                 float z)
{
  if (!vect_in_box(f, x, y, z))
    return 0;
  const float p[3] = {x, y, z};
  return field_value(f, particle, component, t, p, 3);
}

float lin_int_2D(const VectField &f, int particle, int component, float t, float x, float y)
{
  if (!vect_in_box_2D(f, x, y))
    return 0;
  const float p[3] = {x, y, 0};
  return field_value(f, particle, component, t, p, 2);
}

float lin_int_3D(Object *obj, int particle, int component, float t, float x, float y, float z)
{
  VectField f;
  int *cells = obj->particles.cell.data();
  bool known = particle >= 0 && particle < int(obj->particles.cell.size());
  if (!vect_field(obj, &f, known ? cells : nullptr))
    return 0;
  return lin_int_3D(f, known ? particle : -1, component, t, x, y, z);
}

float lin_int_2D(Object *obj, int particle, int component, float t, float x, float y)
{
  VectField f;
  int *cells = obj->particles.cell.data();
  bool known = particle >= 0 && particle < int(obj->particles.cell.size());
  if (!vect_field(obj, &f, known ? cells : nullptr))
    return 0;
  return lin_int_2D(f, known ? particle : -1, component, t, x, y);
}
