// geometry/geometry_fixture.h -- grid data built in code for the generator tests, and small
// measures of what the generators produced (areas, corners, values).
#pragma once

#include "core/tavix.h"
#include "geometry/geometry.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Fills o (given its defaults first) with an nx x ny x nz grid of one component whose
// normalised value at (i, j, k) is value(i, j, k), every selection open as the loader leaves
// it; channel 1 displaces and colours, as the render pass would set it up.
inline Object *load_grid(Object *o, int nx, int ny, int nz,
                         const std::function<float(int, int, int)> &value, int dtype = 0)
{
  default_object(o, anim.frame_count > 0 ? anim.frame_count : 1);
  DataSet &d = o->data;
  d.nx = nx, d.ny = ny, d.nz = nz;
  d.ncomp = 1;
  long n = long(nx) * ny * nz;
  for (int c = 0; c <= 1; c++)
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        long p = long(nx) * (long(ny) * k + j) + i;
        d.comp_data[0][p] = d.comp_data[1][p] = value(i, j, k);
      }
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz}) {
    sel[0] = -1, sel[1] = 0, sel[2] = 1;
  }
  o->must_load = 0;
  o->display_on = 1;
  o->dtype = dtype;
  o->cur_data = o->data;
  DisplayParams *dp = o->dtype_params[dtype];
  o->dchannel = dp->dchannel, o->cchannel = dp->cchannel;
  o->cur_contours = &dp->contours;
  o->cur_sgrid = &dp->sgrid;
  o->cur_polys = &o->polys;
  return o;
}

// The same in object 1 of a fresh scene.
inline Object *grid_object(int nx, int ny, int nz, const std::function<float(int, int, int)> &value,
                           int dtype = 0)
{
  default_scene();
  return load_grid(&objs[1], nx, ny, nz, value, dtype);
}

// The corners of facet f of a set as vertex numbers.
inline std::vector<int> corners(const Polygons &p, int f)
{
  std::vector<int> c;
  for (int k = p.facets[f].vertex_list; p.index[k] >= 0; k++)
    c.push_back(p.index[k]);
  return c;
}

// Area of a planar facet (its corners' cross products summed).
inline double facet_area(const Polygons &p, int f)
{
  std::vector<int> c = corners(p, f);
  double sx = 0, sy = 0, sz = 0;
  const Vertex &o = p.vertices[c[0]];
  for (size_t k = 1; k + 1 < c.size(); k++) {
    const Vertex &a = p.vertices[c[k]], &b = p.vertices[c[k + 1]];
    double ax = a.x - o.x, ay = a.y - o.y, az = a.z - o.z;
    double bx = b.x - o.x, by = b.y - o.y, bz = b.z - o.z;
    sx += ay * bz - az * by, sy += az * bx - ax * bz, sz += ax * by - ay * bx;
  }
  return 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz);
}

inline double total_area(const Polygons &p)
{
  double a = 0;
  for (int f = 0; f < p.facet_count; f++)
    a += facet_area(p, f);
  return a;
}
