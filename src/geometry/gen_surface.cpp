// geometry/gen_surface.cpp -- height surfaces over the planes of a grid and polygon-file
// geometry made ready for drawing.
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int (*gen_displace_vertices)(Object *obj) = nullptr;

namespace {

const char *const AXIS_NAMES[3] = {"x", "y", "z"};
const char *const PLANE_NAMES[3] = {"xy", "xz", "yz"};

// The grid axes of a plane kind: the two in-plane axes, then the axis the planes run along.
struct PlaneAxes {
  int i, j, third;
};

PlaneAxes plane_axes(int plane)
{
  switch (plane) {
  case 1:
    return {0, 2, 1};
  case 2:
    return {1, 2, 0};
  default:
    return {0, 1, 2};
  }
}

int axis_size(const DataSet &d, int axis)
{
  return axis == 0 ? d.nx : axis == 1 ? d.ny : d.nz;
}

const int *axis_selection(const DataSet &d, int axis)
{
  return axis == 0 ? d.axis_x : axis == 1 ? d.axis_y : d.axis_z;
}

const int *plane_selection(const DataSet &d, int plane)
{
  return plane == 1 ? d.plane_xz : plane == 2 ? d.plane_yz : d.plane_xy;
}

// Grid point number of in-plane indices (i, j) on plane k.
long point_index(const DataSet &d, int plane, int i, int j, int k)
{
  int x = i, y = j, z = k;
  if (plane == 1)
    x = i, y = k, z = j;
  else if (plane == 2)
    x = k, y = i, z = j;
  return long(d.nx) * (long(d.ny) * z + y) + x;
}

// In-plane position of index i along an axis of n points when the other in-plane axis has m:
// the longer side spans -1..1 and the shorter keeps the aspect ratio.
float index_position(int i, int n, int m)
{
  if (n < 2)
    return 0.0f;
  if (m <= n) // this is the longer side (or both are equal)
    return 2.0f * float(i) / float(n - 1) - 1.0f;
  return 2.0f * float(n) * float(i) / (float(n - 1) * float(m)) - float(n) / float(m);
}


// The planes of one kind to build: along an axis of n3 points, the plane selection's range;
// exactly plane 0 when the data have no extent along it.
std::vector<int> planes_to_build(const int selection[3], int n3)
{
  std::vector<int> planes;
  if (n3 <= 1) {
    planes.push_back(0);
    return planes;
  }
  int last = std::min(selection[1], n3 - 1), step = std::max(selection[2], 1);
  for (int k = std::max(selection[0], 0); k <= last; k += step)
    planes.push_back(k);
  return planes;
}

// Lines through the plane's points: columns that are multiples of the x increment and the
// last column, rows that are multiples of the y increment and the last row.
void surface_grid_lines(Object *obj, int first_vertex, int ni, int nj, const SurfaceGrid &g)
{
  const Vertex *v = obj->vertices.data() + first_vertex;
  int xi = std::max(g.x_inc, 1), yi = std::max(g.y_inc, 1);
  for (int i = 0; i < ni; i++) {
    if (i % xi != 0 && i != ni - 1)
      continue;
    for (int j = 0; j < nj; j++) {
      const Vertex &p = v[long(j) * ni + i];
      add_vector(obj, p.x, p.y, p.z, GEN_FOREGROUND, j > 0);
    }
  }
  for (int j = 0; j < nj; j++) {
    if (j % yi != 0 && j != nj - 1)
      continue;
    for (int i = 0; i < ni; i++) {
      const Vertex &p = v[long(j) * ni + i];
      add_vector(obj, p.x, p.y, p.z, GEN_FOREGROUND, i > 0);
    }
  }
}

// Room in the pools for a plane of ni x nj points; false after a failed allocation.
bool make_room(Object *obj, long points, long cells)
{
  long facets = 2 * cells, index = 7 * facets;
  if (obj->vertex_count + points > 0x7fffffffL || index > 0x7fffffffL - obj->polys.index_used) {
    std::fprintf(stderr, "gen_2D: a surface of %ld points is too large\n", points);
    return false;
  }
  return grow_vertex_pool(obj, int(points)) && grow_normal_pool(obj, int(points)) &&
         grow_facets(&obj->polys, int(facets)) && grow_index(&obj->polys, int(index));
}

void add_triangle(Polygons *p, int a, int b, int c, int material)
{
  int at = p->index_used;
  int *q = p->index.data() + at;
  q[0] = a, q[1] = b, q[2] = c, q[3] = a, q[4] = b, q[5] = c, q[6] = -1;
  p->index_used = at + 7;
  Facet &f = p->facets[p->facet_count++];
  f.normal_list = at;
  f.vertex_list = at + 3;
  f.material = material;
  f.value = 0.0f;
  f.normal[0] = f.normal[1] = f.normal[2] = 0.0f;
}

} // namespace

float channel_value(const DataSet &d, int channel, long p)
{
  if (d.file_kind == 1) { // a byte grid keeps its bytes in slot 1
    if (channel < 0 || channel > 1 || !d.comp_data[1])
      return 0.0f;
    return float(reinterpret_cast<const unsigned char *>(d.comp_data[1])[p]) / 255.0f;
  }
  if (channel < 0 || channel > d.ncomp || channel >= MAX_SLOTS || !d.comp_data[channel])
    return 0.0f;
  return d.comp_data[channel][p];
}

GenRange gen_axis_range(const int selection[3], int n)
{
  GenRange r;
  if (n < 1)
    return r;
  if (selection[0] < 0) {
    r.count = n;
    return r;
  }
  r.first = selection[0];
  r.step = selection[2] < 2 ? 1 : selection[2];
  int last = std::min(selection[1], n - 1);
  r.count = r.first > last ? 0 : (last - r.first) / r.step + 1;
  return r;
}

namespace {

// In-plane position (a, b) and third coordinate h of the point with in-plane indices (i, j)
// on plane k of plane kind `plane`.
void place_point(const Object *obj, int plane, int i, int j, int k, float *a, float *b, float *h)
{
  const DataSet &d = obj->cur_data;
  PlaneAxes ax = plane_axes(plane);
  int ni = axis_size(d, ax.i), nj = axis_size(d, ax.j), n3 = axis_size(d, ax.third);
  float w = n3 < 2 ? 0.0f : 2.0f * float(k) / float(n3 - 1) - 1.0f;
  *a = index_position(i, ni, nj), *b = index_position(j, nj, ni), *h = w;
  const float *coords[3] = {d.coord_x, d.coord_y, d.coord_z};
  if (!coords[ax.i] || !coords[ax.j])
    return;
  float f = obj->cartesian_blend;
  long p = point_index(d, plane, i, j, k);
  const float *third = coords[ax.third];
  if (plane == 0) { // blended between index and defined positions
    *a = coords[0][p] * f + (1 - f) * *a;
    *b = coords[1][p] * f + (1 - f) * *b;
    if (third)
      *h = third[p] * f + (1 - f) * w;
  } else {
    *a = coords[ax.i][p];
    *b = coords[ax.j][p];
    if (third)
      *h = third[p];
  }
}

} // namespace

void grid_extract(float *x, float *y, float *z, const GenRange &irange, const GenRange &jrange,
                  const Object *obj, int plane, int k)
{
  long out = 0;
  for (int jj = 0; jj < jrange.count; jj++) {
    int j = jrange.first + jj * jrange.step;
    for (int ii = 0; ii < irange.count; ii++, out++)
      place_point(obj, plane, irange.first + ii * irange.step, j, k, &x[out], &y[out], &z[out]);
  }
}

int gen_shown_plane(const Object *obj)
{
  const DataSet &d = obj->cur_data;
  if (d.nz < 2)
    return d.nx < 2 ? 2 : d.ny < 2 ? 1 : 0;
  return d.plane_xy[0] >= 0 ? 0 : d.plane_xz[0] >= 0 ? 1 : d.plane_yz[0] >= 0 ? 2 : 0;
}

void gen_grid_point(const Object *obj, int plane, int i, int j, int k, float out[3])
{
  int idx[3] = {i, j, k};
  PlaneAxes ax = plane_axes(plane);
  float a, b, h;
  place_point(obj, plane, idx[ax.i], idx[ax.j], idx[ax.third], &a, &b, &h);
  out[ax.i] = a, out[ax.j] = b, out[ax.third] = h;
}

void data_extract(float *dvalues, float *cvalues, const GenRange &irange, const GenRange &jrange,
                  const Object *obj, int dchannel, int cchannel, int plane, int k)
{
  const DataSet &d = obj->cur_data;
  long out = 0;
  for (int jj = 0; jj < jrange.count; jj++) {
    int j = jrange.first + jj * jrange.step;
    for (int ii = 0; ii < irange.count; ii++, out++) {
      long p = point_index(d, plane, irange.first + ii * irange.step, j, k);
      dvalues[out] = channel_value(d, dchannel, p);
      if (cvalues)
        cvalues[out] = channel_value(d, cchannel, p);
    }
  }
}

int gen_2D(Object *obj, int plane)
{
  const DataSet &d = obj->cur_data;
  if (plane < 0 || plane > 2 || d.nx < 1 || d.ny < 1 || d.nz < 1)
    return 0;
  PlaneAxes ax = plane_axes(plane);
  GenRange ir = gen_axis_range(axis_selection(d, ax.i), axis_size(d, ax.i));
  GenRange jr = gen_axis_range(axis_selection(d, ax.j), axis_size(d, ax.j));
  for (int a : {ax.i, ax.j}) {
    GenRange r = a == ax.i ? ir : jr;
    if (r.count == 0) {
      const int *s = axis_selection(d, a);
      std::fprintf(stderr, "gen_2D: the %s axis selection %d..%d lies outside the grid (0..%d)\n",
                   AXIS_NAMES[a], s[0], s[1], axis_size(d, a) - 1);
      return 0;
    }
  }
  int n3 = axis_size(d, ax.third);
  const int *psel = plane_selection(d, plane);
  if (n3 > 1 && psel[0] < 0)
    return 0; // this plane kind is switched off
  std::vector<int> planes = planes_to_build(psel, n3);
  if (planes.empty()) {
    std::fprintf(stderr, "gen_2D: the %s plane selection %d..%d lies outside the grid (0..%d)\n",
                 PLANE_NAMES[plane], psel[0], psel[1], n3 - 1);
    return 0;
  }
  bool contour_lines = obj->dtype == DTYPE_CONTOURS;
  float u = contour_lines ? obj->contlin.line_height : obj->surface.z_scale;
  const SurfaceGrid &sg = contour_lines ? obj->contlin.sgrid : obj->surface.sgrid;
  int ni = ir.count, nj = jr.count;
  long points = long(ni) * nj;
  const size_t np = size_t(points);
  std::vector<float> px(np), py(np), pz(np), dv(np), cv(np);
  Polygons *p = &obj->polys;
  for (size_t ordinal = 0; ordinal < planes.size(); ordinal++) {
    int k = planes[ordinal];
    if (!make_room(obj, points, long(ni - 1) * (nj - 1)))
      break;
    grid_extract(px.data(), py.data(), pz.data(), ir, jr, obj, plane, k);
    data_extract(dv.data(), cv.data(), ir, jr, obj, obj->dchannel, obj->cchannel, plane, k);
    int vbase = obj->vertex_count, nbase = obj->normal_count;
    for (long q = 0; q < points; q++) {
      float h = pz[q] + u * dv[q];
      Vertex v{px[q], py[q], h, cv[q], dv[q], nullptr, 0};
      if (plane == 1)
        v.x = px[q], v.y = h, v.z = py[q];
      else if (plane == 2)
        v.x = h, v.y = px[q], v.z = py[q];
      obj->vertices[obj->vertex_count++] = v;
      obj->normals[obj->normal_count++] = Vector{0, 0, 0};
    }
    int vfirst = vbase - int(p->vertices ? p->vertices - obj->vertices.data() : 0);
    p->vertex_count += int(points);
    p->normal_count += int(points);
    // Vertex and normal numbers run together as long as the set has them in step.
    int shift = nbase - vbase;
    int material = int(std::min<size_t>(ordinal, MAX_MATERIALS - 1));
    if (ni >= 2 && nj >= 2)
      p->grid_blocks.push_back(
          GridBlock{vfirst, p->facet_count, 2 * (ni - 1) * (nj - 1), ni, nj, material});
    for (int j = 0; j + 1 < nj; j++)
      for (int i = 0; i + 1 < ni; i++) {
        int a = vfirst + j * ni + i, c = a + 1, b = a + ni, dd = b + 1;
        add_triangle(p, b, a, c, material);
        add_triangle(p, c, dd, b, material);
        if (shift != 0)
          for (int t = 2; t >= 1; t--)
            for (int m = 0; m < 3; m++)
              p->index[p->facets[p->facet_count - t].normal_list + m] += shift;
      }
    obj->grid_row_length = ni;
    if (sg.on)
      surface_grid_lines(obj, vbase, ni, nj, sg);
    if (sig_intr)
      break;
  }
  gen_normals(p->vertices, p->normals, p->facets.data(), p->index.data(), p->vertex_count,
              p->normal_count, p->facet_count, 1, obj->smooth_angle);
  return 1;
}

int gen_poly(Object *obj)
{
  Polygons *p = &obj->polys;
  // Displacement runs whenever the data carry values, a single time step included.
  bool was_displaced = obj->vertices_displaced != 0;
  if (obj->step_count >= 1 && obj->cur_data.ncomp >= 1 && gen_displace_vertices)
    gen_displace_vertices(obj);
  bool displacing = obj->vertices_displaced != 0;
  int levels = obj->cur_contours ? obj->cur_contours->count : 0;
  // Moved vertices need their normals again, as do vertices just put back.
  if (displacing || was_displaced)
    gen_normals(p->vertices, p->normals, p->facets.data(), p->index.data(), p->vertex_count,
                p->normal_count, p->facet_count, obj->smooth_shade, obj->smooth_angle);
  const DataSet &d = obj->cur_data;
  if (!d.is_pfile || levels < 2 || d.ncomp < 1)
    return 1;
  for (int i = 0; i < p->vertex_count; i++) {
    p->vertices[i].size_value = channel_value(d, obj->dchannel, i);
    p->vertices[i].value = channel_value(d, obj->cchannel, i);
  }
  return 1;
}
