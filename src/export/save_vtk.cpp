// export/save_vtk.cpp -- VTK XML files of an object's grid or polygons.
#include "export/save.h"

int save_vtk_grid(const SaveRequest &)
{
  return save_not_available(SAVE_KIND_VTKGRID);
}

int save_vtk_poly(const SaveRequest &)
{
  return save_not_available(SAVE_KIND_VTKPOLY);
}
