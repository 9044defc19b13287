#!/usr/bin/env python3
# The peer of bench_export_tri: the same n x n triangulated height field with one normal per
# point written by vtkPolyDataWriter as an ASCII legacy file (points, normals, triangles).
# Prints the mean seconds of one write, or "none" and a reason on standard error when VTK is
# not available.
# Usage: export_vtk_tri.py n runs
import os
import sys
import tempfile
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("export_vtk_tri: %s\n" % e)
    sys.exit(0)


def surface(n):
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    x, y = np.meshgrid(t, t)  # rows run along x, as in the C++ side
    value = (0.5 + 0.4 * np.sin(6.0 * x) * np.cos(5.0 * y)).astype(np.float32)
    pts = np.stack([x, y, value], axis=-1).reshape(-1, 3)
    i, j = np.meshgrid(np.arange(n - 1), np.arange(n - 1))
    a = (j * n + i).reshape(-1)
    c, b = a + 1, a + n
    d = b + 1
    tris = np.stack([np.stack([b, a, c], 1), np.stack([c, d, b], 1)], 1).reshape(-1, 3)
    conn = tris.reshape(-1).astype(np.int64)
    offsets = np.arange(0, conn.size + 1, 3, dtype=np.int64)
    cells = vtk.vtkCellArray()
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(conn, deep=True))
    poly = vtk.vtkPolyData()
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(pts, deep=True))
    poly.SetPoints(points)
    poly.SetPolys(cells)
    normals = np.zeros_like(pts)
    normals[:, 2] = 1.0
    poly.GetPointData().SetNormals(numpy_support.numpy_to_vtk(normals, deep=True))
    return poly


def main():
    n, runs = (int(a) for a in sys.argv[1:3])
    try:  # VTK's threads on (its default backend), every core
        vtk.vtkSMPTools.Initialize(0)
    except AttributeError:
        pass
    poly = surface(n)
    fd, name = tempfile.mkstemp(suffix=".vtk")
    os.close(fd)
    times = []
    for _ in range(runs):
        w = vtk.vtkPolyDataWriter()
        w.SetInputData(poly)
        w.SetFileName(name)
        w.SetFileTypeToASCII()
        start = time.perf_counter()
        w.Write()
        times.append(time.perf_counter() - start)
    os.remove(name)
    print("%.6f" % (sum(times) / len(times)))


main()
