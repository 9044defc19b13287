#!/usr/bin/env python3
# The peer of bench_geometry_weld: the soups and the welded sphere it wrote (float32 x y z per
# vertex; int32 corners, three per triangle), merged by vtkCleanPolyData at an absolute
# tolerance and given normals by vtkPolyDataNormals (feature angle 40, splitting on), on one
# thread (VTK's Sequential backend). Prints "name wall_seconds cpu_seconds" per operation
# (mean of the runs), or nothing and a reason on standard error when VTK is not available.
# Usage: geometry_vtk_weld.py runs tolerance sphere_soup random_soup mesh_xyz mesh_tri
import sys

from vtk_timing import timed

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    sys.stderr.write("geometry_vtk_weld: %s\n" % e)
    sys.exit(0)


def poly(xyz, tri):
    pts = vtk.vtkPoints()
    pts.SetData(numpy_support.numpy_to_vtk(xyz, deep=True))
    n = len(tri) // 3
    conn = np.empty((n, 4), dtype=np.int64)
    conn[:, 0] = 3
    conn[:, 1:] = tri.reshape(n, 3)
    cells = vtk.vtkCellArray()
    cells.SetCells(n, numpy_support.numpy_to_vtkIdTypeArray(conn.reshape(-1), deep=True))
    pd = vtk.vtkPolyData()
    pd.SetPoints(pts)
    pd.SetPolys(cells)
    return pd


def main():
    runs, tol = int(sys.argv[1]), float(sys.argv[2])
    smp = vtk.vtkSMPTools()
    smp.SetBackend("Sequential")
    smp.Initialize(1)
    for name, path in (("clean_sphere", sys.argv[3]), ("clean_random", sys.argv[4])):
        xyz = np.fromfile(path, dtype=np.float32).reshape(-1, 3)
        pd = poly(xyz, np.arange(len(xyz), dtype=np.int64))

        def make():
            f = vtk.vtkCleanPolyData()
            f.SetInputData(pd)
            f.ToleranceIsAbsoluteOn()
            f.SetAbsoluteTolerance(tol)
            f.PointMergingOn()
            return f
        wall, cpu = timed(make, runs)
        print("%s %.6f %.6f" % (name, wall, cpu), flush=True)
    xyz = np.fromfile(sys.argv[5], dtype=np.float32).reshape(-1, 3)
    tri = np.fromfile(sys.argv[6], dtype=np.int32).astype(np.int64)
    pd = poly(xyz, tri)

    def make():
        f = vtk.vtkPolyDataNormals()
        f.SetInputData(pd)
        f.SetFeatureAngle(40)
        f.SplittingOn()
        f.ComputePointNormalsOn()
        f.ComputeCellNormalsOn()
        return f
    wall, cpu = timed(make, runs)
    print("normals_sphere %.6f %.6f" % (wall, cpu), flush=True)


main()
