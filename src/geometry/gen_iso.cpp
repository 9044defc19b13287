// geometry/gen_iso.cpp -- the isosurface extractor: corner classification, edge crossings,
// face segments with saddle faces resolved by the face centre, chaining into loops and
// triangulation of the loops, into buffers that can fill up and be resumed.
#include "geometry/gen_iso.h"

#include "core/mem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

const int ISO_EDGE_CORNERS[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 4}, {1, 5},
                                     {3, 7}, {2, 6}, {4, 5}, {5, 7}, {7, 6}, {6, 4}};
const int ISO_EDGE_FACES[12][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {1, 2},
                                   {2, 3}, {3, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};
const int ISO_FACE_CORNERS[6][4] = {{0, 1, 3, 2}, {0, 1, 5, 4}, {1, 3, 7, 5},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {4, 5, 7, 6}};
const int ISO_FACE_EDGES[6][4] = {{0, 1, 2, 3},  {0, 5, 8, 4},  {1, 6, 9, 5},
                                  {2, 6, 10, 7}, {3, 7, 11, 4}, {8, 9, 10, 11}};

IsoState iso_3D;

namespace {

// Where each cell edge lies among the grid edges: kind 0 runs along x, 1 along y, 2 along z;
// the offset of its lower grid point from the cell's lower corner; and whether it is travelled
// from the higher point to the lower (a crossing is interpolated from the start corner, so the
// two directions are kept apart and give exactly what a cell computing alone would give).
struct EdgePlace {
  int kind, di, dj, dk, backwards;
};
constexpr EdgePlace EDGE_PLACE[12] = {
    {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 1, 0, 1}, {1, 0, 0, 0, 1},
    {2, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {2, 0, 1, 0, 0},
    {0, 0, 0, 1, 0}, {1, 1, 0, 1, 0}, {0, 0, 1, 1, 1}, {1, 0, 0, 1, 1},
};

// Spreads the four bits of a column code (rows j,k; j+1,k; j,k+1; j+1,k+1) to the even corner
// bits of a cell mask.
constexpr unsigned char SPREAD[16] = {0x00, 0x04, 0x10, 0x14, 0x40, 0x44, 0x50, 0x54,
                                      0x01, 0x05, 0x11, 0x15, 0x41, 0x45, 0x51, 0x55};

inline long point_of(const IsoState *s, int i, int j, int k)
{
  return long(s->nx) * (long(s->ny) * k + j) + i;
}

inline float nudge(const IsoState *s, float v)
{
  double d = v;
  return s->nudge_low < d && d < s->nudge_high ? s->nudged : v;
}

inline float coordinate(const IsoState *s, int axis, int index, long p)
{
  const float *per_point = axis == 0 ? s->X : axis == 1 ? s->Y : s->Z;
  if (per_point)
    return per_point[p];
  return s->axis[axis] ? s->axis[axis][index] : float(index);
}

int &cache_slot(IsoState *s, int edge, int i, int j, int k)
{
  const EdgePlace &e = EDGE_PLACE[edge];
  int x = i + e.di, y = j + e.dj, z = k + e.dk;
  if (e.kind == 0)
    return s->cache_x[z & 1][e.backwards][size_t(y) * size_t(s->nx - 1) + size_t(x)];
  if (e.kind == 1)
    return s->cache_y[z & 1][e.backwards][size_t(y) * size_t(s->nx) + size_t(x)];
  return s->cache_z[size_t(y) * size_t(s->nx) + size_t(x)];
}

void clear_plane(IsoState *s, int parity)
{
  for (int b = 0; b < 2; b++) {
    std::fill(s->cache_x[parity][b].begin(), s->cache_x[parity][b].end(), -1);
    std::fill(s->cache_y[parity][b].begin(), s->cache_y[parity][b].end(), -1);
  }
}

// Sizes the edge caches for the grid; false when they cannot be had.
bool size_caches(IsoState *s)
{
  if (s->cache_nx == s->nx && s->cache_ny == s->ny)
    return true;
  size_t nx = size_t(s->nx), ny = size_t(s->ny);
  try {
    for (int z = 0; z < 2; z++)
      for (int b = 0; b < 2; b++) {
        s->cache_x[z][b].assign(ny * (nx - 1), -1);
        s->cache_y[z][b].assign((ny - 1) * nx, -1);
      }
    s->cache_z.assign(ny * nx, -1);
  } catch (const std::bad_alloc &) {
    s->cache_nx = s->cache_ny = -1;
    return false;
  }
  s->cache_nx = s->nx, s->cache_ny = s->ny;
  s->cache_layer = -1;
  return true;
}

// Entering cell layer k: the caches of plane k carry over from layer k - 1 when that was the
// layer before; everything else starts empty.
void enter_layer(IsoState *s, int k)
{
  if (s->cache_layer == k)
    return;
  if (s->cache_layer == k - 1 && k > 0) {
    clear_plane(s, (k + 1) & 1);
  } else {
    clear_plane(s, 0);
    clear_plane(s, 1);
  }
  std::fill(s->cache_z.begin(), s->cache_z.end(), -1);
  s->cache_layer = k;
}

// The vertex where the level crosses cell edge `edge` (corner values v, nudged), interpolated
// from the edge's start corner. Its index, or -1 when the buffer is full.
int make_crossing(IsoState *s, int edge, int i, int j, int k, const float v[8])
{
  int a = ISO_EDGE_CORNERS[edge][0], b = ISO_EDGE_CORNERS[edge][1];
  int ia = i + (a & 1), ja = j + ((a >> 1) & 1), ka = k + (a >> 2);
  int ib = i + (b & 1), jb = j + ((b >> 1) & 1), kb = k + (b >> 2);
  long pa = point_of(s, ia, ja, ka), pb = point_of(s, ib, jb, kb);
  float L = s->level;
  float t = (L - v[a]) / (v[b] - v[a]);
  IsoVertex out;
  float xa = coordinate(s, 0, ia, pa), xb = coordinate(s, 0, ib, pb);
  float ya = coordinate(s, 1, ja, pa), yb = coordinate(s, 1, jb, pb);
  float za = coordinate(s, 2, ka, pa), zb = coordinate(s, 2, kb, pb);
  out.x = xa + t * (xb - xa);
  out.y = ya + t * (yb - ya);
  out.z = za + t * (zb - za);
  float ca = s->colours ? s->colours[pa] : L, cb = s->colours ? s->colours[pb] : L;
  out.value = ca + t * (cb - ca);
  out.spare = 0;
  float ga[3], gb[3];
  derivate_3D(s, ia, ja, ka, ga);
  derivate_3D(s, ib, jb, kb, gb);
  out.nx = ga[0] + t * (gb[0] - ga[0]);
  out.ny = ga[1] + t * (gb[1] - ga[1]);
  out.nz = ga[2] + t * (gb[2] - ga[2]);
  return add_v_3D(s, out);
}

// One closed loop of crossing vertices into triangles: one for three points, a fan around
// the loop's centre for more. 0 when a buffer filled up.
int triangulate(IsoState *s, const int *loop, int g)
{
  if (g < 3)
    return 1;
  if (g == 3)
    return add_fo_3D(s, loop[0], loop[1], loop[2]);
  IsoVertex c{0, 0, 0, 0, 0, 0, 0, 0};
  for (int m = 0; m < g; m++) {
    const IsoVertex &p = s->vertices[loop[m]];
    c.x += p.x, c.y += p.y, c.z += p.z, c.value += p.value;
    c.nx += p.nx, c.ny += p.ny, c.nz += p.nz;
  }
  float n = float(g);
  c.x /= n, c.y /= n, c.z /= n, c.value /= n, c.nx /= n, c.ny /= n, c.nz /= n;
  int centre = add_v_3D(s, c);
  if (centre < 0)
    return 0;
  for (int m = 0; m < g; m++)
    if (!add_fo_3D(s, loop[m], loop[(m + 1) % g], centre))
      return 0;
  return 1;
}

} // namespace

int init_3D(IsoState *s, IsoVertex *vertices, IsoTriangle *triangles, int vertex_capacity,
            int triangle_capacity)
{
  reset_3D(s);
  if (!vertices && vertex_capacity > 0) {
    vertices =
        static_cast<IsoVertex *>(mem_malloc(long(vertex_capacity) * long(sizeof(IsoVertex))));
    s->own_vertices = vertices != nullptr;
  }
  if (!triangles && triangle_capacity > 0) {
    triangles =
        static_cast<IsoTriangle *>(mem_malloc(long(triangle_capacity) * long(sizeof(IsoTriangle))));
    s->own_triangles = triangles != nullptr;
  }
  s->vertices = vertices;
  s->triangles = triangles;
  s->vertex_capacity = vertices ? vertex_capacity : 0;
  s->triangle_capacity = triangles ? triangle_capacity : 0;
  s->vertex_count = s->triangle_count = 0;
  return vertices && triangles;
}

void reset_3D(IsoState *s)
{
  // 1: taken through the mem_ helpers; 2: taken by a worker thread with plain malloc.
  if (s->own_vertices && s->vertices)
    s->own_vertices == 2 ? std::free(s->vertices) : mem_free(s->vertices);
  if (s->own_triangles && s->triangles)
    s->own_triangles == 2 ? std::free(s->triangles) : mem_free(s->triangles);
  s->vertices = nullptr;
  s->triangles = nullptr;
  s->own_vertices = s->own_triangles = 0;
  s->vertex_capacity = s->triangle_capacity = 0;
  s->vertex_count = s->triangle_count = 0;
}

void epsilon_correct_3D(IsoState *s, float level)
{
  if (std::fabs(level) < 1e-15f)
    level = 1e-15f;
  s->level = level;
  s->nudge_low = double(level) * 0.9999999;
  s->nudge_high = double(level) * 1.0000001;
  s->nudged = float(s->nudge_high);
}

void derivate_3D(const IsoState *s, int i, int j, int k, float g[3])
{
  const float *v = s->values;
  long p = point_of(s, i, j, k);
  const int index[3] = {i, j, k}, size[3] = {s->nx, s->ny, s->nz};
  const long stride[3] = {1, long(s->nx), long(s->nx) * s->ny};
  for (int a = 0; a < 3; a++) {
    int n = size[a], at = index[a];
    long d = stride[a];
    float r;
    if (n < 2)
      r = 0;
    else if (at == 0)
      r = v[p + d] - v[p];
    else if (at == n - 1)
      r = v[p] - v[p - d];
    else
      r = (v[p + d] - v[p - d]) / 2;
    g[a] = std::isfinite(r) ? r : 0.0f;
  }
}

int add_v_3D(IsoState *s, const IsoVertex &v)
{
  if (s->vertex_count >= s->vertex_capacity) {
    s->vertices_full = 1;
    return -1;
  }
  s->vertices[s->vertex_count] = v;
  return s->vertex_count++;
}

int add_fo_3D(IsoState *s, int p0, int p1, int p2)
{
  if (s->triangle_count >= s->triangle_capacity) {
    s->triangles_full = 1;
    return 0;
  }
  const IsoVertex &a = s->vertices[p0], &b = s->vertices[p1], &c = s->vertices[p2];
  float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  float sx = a.nx + b.nx + c.nx, sy = a.ny + b.ny + c.ny, sz = a.nz + b.nz + c.nz;
  float dot = cx * sx + cy * sy + cz * sz;
  IsoTriangle &t = s->triangles[s->triangle_count++];
  t.spare[0] = t.spare[1] = 0;
  if (s->use_gradient && dot <= 0) {
    t.v[0] = p2, t.v[1] = p1, t.v[2] = p0;
  } else {
    t.v[0] = p0, t.v[1] = p1, t.v[2] = p2;
  }
  return 1;
}

int split3_3D(IsoState *s, int i, int j, int k)
{
  const long p0 = point_of(s, i, j, k);
  const long plane = long(s->nx) * s->ny;
  const long offset[8] = {0,     1,         s->nx,         s->nx + 1L,
                          plane, plane + 1, plane + s->nx, plane + s->nx + 1};
  const float L = s->level;
  float v[8];
  unsigned mask = 0;
  for (int c = 0; c < 8; c++) {
    v[c] = nudge(s, s->values[p0 + offset[c]]);
    mask |= unsigned(v[c] < L) << c;
  }
  if (mask == 0 || mask == 255)
    return 1;
  for (float x : v)
    if (!std::isfinite(x)) // no crossing can be placed against a value that is not a number
      return 1;

  const int vertex_start = s->vertex_count, triangle_start = s->triangle_count;
  int *made[12];
  int made_count = 0;
  int cross[12];
  int face_list[6][4], face_count[6] = {0, 0, 0, 0, 0, 0};
  int crossings = 0;
  for (int e = 0; e < 12; e++) {
    int a = ISO_EDGE_CORNERS[e][0], b = ISO_EDGE_CORNERS[e][1];
    if (!(((mask >> a) ^ (mask >> b)) & 1u))
      continue;
    int &slot = cache_slot(s, e, i, j, k);
    if (slot < 0) {
      int id = make_crossing(s, e, i, j, k, v);
      if (id < 0)
        goto full;
      slot = id;
      made[made_count++] = &slot;
    }
    cross[e] = slot;
    crossings++;
    for (int f : ISO_EDGE_FACES[e])
      if (face_count[f] < 4)
        face_list[f][face_count[f]++] = e;
  }
  if (crossings <= 2)
    return 1;
  {
    // Segments between crossings (named by their edges), face by face.
    int seg[12][2], segments = 0;
    for (int f = 0; f < 6; f++) {
      if (face_count[f] == 2) {
        seg[segments][0] = face_list[f][0], seg[segments][1] = face_list[f][1];
        segments++;
      } else if (face_count[f] == 4) {
        const int *fc = ISO_FACE_CORNERS[f], *m = ISO_FACE_EDGES[f];
        float centre = (v[fc[0]] + v[fc[1]] + v[fc[2]] + v[fc[3]]) / 4;
        float first = v[fc[0]] - L, across = L - centre;
        if ((first > 0 && across > 0) || (first < 0 && across < 0)) {
          seg[segments][0] = m[0], seg[segments][1] = m[3];
          seg[segments + 1][0] = m[1], seg[segments + 1][1] = m[2];
        } else {
          seg[segments][0] = m[0], seg[segments][1] = m[1];
          seg[segments + 1][0] = m[2], seg[segments + 1][1] = m[3];
        }
        segments += 2;
      }
    }
    // Chain the segments into closed loops and triangulate each as it closes.
    bool used[12] = {};
    int steps = 0;
    for (;;) {
      int first = 0;
      while (first < segments && used[first])
        first++;
      if (first == segments)
        break;
      used[first] = true;
      int start = seg[first][0], end = seg[first][1];
      int loop[12], g = 0;
      loop[g++] = cross[start];
      while (end != start) {
        if (++steps > ISO_CHAIN_LIMIT) {
          s->cells_given_up++;
          return 1;
        }
        int next = 0;
        while (next < segments && (used[next] || (seg[next][0] != end && seg[next][1] != end)))
          next++;
        if (next == segments)
          continue; // an open chain: counted until the limit gives the cell up
        used[next] = true;
        if (g < 12)
          loop[g++] = cross[end];
        end = seg[next][0] == end ? seg[next][1] : seg[next][0];
      }
      if (!triangulate(s, loop, g))
        goto full;
    }
  }
  return 1;

full: // the cell is done again from its start once the buffer has grown
  s->vertex_count = vertex_start;
  s->triangle_count = triangle_start;
  for (int m = 0; m < made_count; m++)
    *made[m] = -1;
  return 0;
}

int gen_net3_3D(IsoState *s, int resume)
{
  const int nx = s->nx, ny = s->ny;
  const long plane = long(nx) * ny;
  const int k_last = s->k_last < 0 ? s->nz - 1 : s->k_last;
  int i0 = 0, j0 = 0, k0 = s->k_first;
  if (resume) {
    i0 = s->resume_i, j0 = s->resume_j, k0 = s->resume_k;
  } else {
    s->cache_layer = -1;
  }
  const float *values = s->values;
  // v <= below_max exactly when the nudged value lies below the level.
  float below_max;
  if (s->nudge_low < s->nudge_high) {
    below_max = float(s->nudge_low);
    if (double(below_max) > s->nudge_low)
      below_max = std::nextafter(below_max, -INFINITY);
  } else {
    below_max = std::nextafter(s->level, -INFINITY);
  }
  for (int k = k0; k < k_last; k++) {
    enter_layer(s, k);
    for (int j = (k == k0 ? j0 : 0); j < ny - 1; j++) {
      const float *r00 = values + plane * k + long(nx) * j;
      const float *r10 = r00 + nx, *r01 = r00 + plane, *r11 = r01 + nx;
      auto column = [&](int i) {
        return unsigned(r00[i] <= below_max) | unsigned(r10[i] <= below_max) << 1 |
               unsigned(r01[i] <= below_max) << 2 | unsigned(r11[i] <= below_max) << 3;
      };
      int i = (k == k0 && j == j0) ? i0 : 0;
      unsigned left = column(i);
      for (; i < nx - 1; i++) {
        unsigned right = column(i + 1);
        if (left != right || (left != 0 && left != 15)) {
          if (!split3_3D(s, i, j, k)) {
            s->resume_i = i, s->resume_j = j, s->resume_k = k;
            return 0;
          }
        }
        left = right;
      }
    }
  }
  return 1;
}

int facet_3D(IsoState *s, int nx, int ny, int nz, const float *values, const float *colours,
             const float *levels, int level_count, const float *X, const float *Y, const float *Z,
             int use_gradient, int resume, int *vertex_count, int *triangle_count)
{
  const int v0 = s->vertex_count, t0 = s->triangle_count;
  auto report = [&](int result) {
    if (vertex_count)
      *vertex_count = s->vertex_count - v0;
    if (triangle_count)
      *triangle_count = s->triangle_count - t0;
    return result;
  };
  s->vertices_full = s->triangles_full = 0;
  s->nx = nx, s->ny = ny, s->nz = nz;
  s->values = values, s->colours = colours;
  s->X = X, s->Y = Y, s->Z = Z;
  s->use_gradient = use_gradient;
  if (nx < 2 || ny < 2 || nz < 2 || !values || level_count < 1)
    return report(1);
  if (!size_caches(s)) {
    long long bytes = 9LL * nx * ny * static_cast<long long>(sizeof(int));
    std::fprintf(stderr, "3D: no mem for derivate tables %lldB\n", bytes);
    return report(-1);
  }
  int first = resume ? s->resume_level : 0;
  for (int l = first; l < level_count; l++) {
    bool go_on = resume && l == first;
    if (!go_on)
      epsilon_correct_3D(s, levels[l]);
    if (!gen_net3_3D(s, go_on)) {
      s->resume_level = l;
      return report(0);
    }
  }
  s->resume_level = 0;
  return report(1);
}
