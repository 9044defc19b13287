// bench/height_field.h -- the height field the surface benchmarks share with their VTK peers:
// 0.5 + 0.4 sin(6x) cos(5y) over -1..1 on an n x n grid, as the peers compute it.
#ifndef BENCH_HEIGHT_FIELD_H
#define BENCH_HEIGHT_FIELD_H

#include "core/tavix.h"

#include <cmath>

// Resets the scene and gives object 1 the field as its one component (and the magnitude),
// whole axis and plane selections, drawn and coloured by component 1.
inline Object *bench_height_field(int n)
{
  default_scene();
  Object *o = &objs[1];
  DataSet &d = o->data;
  d.nx = d.ny = n, d.nz = 1, d.ncomp = 1;
  for (int c = 0; c <= 1; c++)
    d.comp_data[c] = static_cast<float *>(mem_malloc(long(n) * n * long(sizeof(float))));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      float x = 2.0f * float(i) / float(n - 1) - 1, y = 2.0f * float(j) / float(n - 1) - 1;
      d.comp_data[0][j * n + i] = d.comp_data[1][j * n + i] =
          0.5f + 0.4f * std::sin(6.0f * x) * std::cos(5.0f * y);
    }
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    sel[0] = -1;
  o->cur_data = d;
  o->dchannel = o->cchannel = 1;
  return o;
}

#endif
