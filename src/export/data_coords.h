// export/data_coords.h -- positions taken back from the drawing's normalised space to the data's
// own coordinates, as the exported files hold them.
#ifndef EXPORT_DATA_COORDS_H
#define EXPORT_DATA_COORDS_H

struct DataSet;

// Polygon positions: one scale for every axis, t = 2 / (the largest extent of the data's
// coordinate box), about the box's centre, so a model keeps its proportions. Zero extents give
// an infinite t, which puts every position at the centre.
struct DataScale {
  float t;
  float mid[3];
  float to_data(float v, int axis) const { return v / t + mid[axis]; }
};
DataScale exp_data_scale(const DataSet &d);

// The coordinates of a curvilinear grid as its file held them: the loader keeps them centred
// as 2 (c - mid), and this puts them back.
struct GridUncentre {
  float mid[3];
  float to_data(float c, int axis) const { return c / 2 + mid[axis]; }
};
GridUncentre exp_grid_uncentre(const DataSet &d);

#endif
