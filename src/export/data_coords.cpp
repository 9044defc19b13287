// export/data_coords.cpp -- positions back in data coordinates.
#include "export/data_coords.h"

#include "core/tavix.h"

#include <algorithm>

DataScale exp_data_scale(const DataSet &d)
{
  const float lo[3] = {d.x_min, d.y_min, d.z_min}, hi[3] = {d.x_max, d.y_max, d.z_max};
  double extent = 0;
  DataScale s;
  for (int a = 0; a < 3; a++) {
    extent = std::max(extent, double(hi[a]) - double(lo[a]));
    s.mid[a] = (lo[a] + hi[a]) / 2;
  }
  // Subtracted in double, the largest of the three extents sets the one scale. Example: a box
  // 0..4, 0..2, 0..1 gives extent 4 and t = 0.5, so to_data(1, 0) = 1 / 0.5 + 2 = 4.
  s.t = float(2.0 / extent);
  return s;
}

GridUncentre exp_grid_uncentre(const DataSet &d)
{
  return {{(d.x_min + d.x_max) / 2, (d.y_min + d.y_max) / 2, (d.z_min + d.z_max) / 2}};
}
