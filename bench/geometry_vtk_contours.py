#!/usr/bin/env python3
# The peer of bench_geometry_contours: the same n x n triangulated height field cut into
# contour bands by vtkBandedPolyDataContourFilter and into contour lines by vtkContourFilter,
# and the field as image data contoured by vtkFlyingEdges2D (what a VTK user picks for lines
# of a grid, its threads on), at the same levels. Prints the mean seconds of one banding, one
# line run and one flying-edges run, or "none" and a reason on standard error when VTK is not
# available.
# Usage: geometry_vtk_contours.py n levels runs
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("geometry_vtk_contours: %s\n" % e)
    sys.exit(0)


def surface(n):
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    x, y = np.meshgrid(t, t)  # rows run along x, as in the C++ side
    value = (0.5 + 0.4 * np.sin(6.0 * x) * np.cos(5.0 * y)).astype(np.float32)
    pts = np.stack([x, y, value], axis=-1).reshape(-1, 3)
    # Two triangles per cell, (B, A, C) and (C, D, B), as the grid surface generator makes.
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
    poly.GetPointData().SetScalars(numpy_support.numpy_to_vtk(value.reshape(-1), deep=True))
    return poly


def image(n):
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    x, y = np.meshgrid(t, t)
    value = (0.5 + 0.4 * np.sin(6.0 * x) * np.cos(5.0 * y)).astype(np.float32)
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, 1)
    img.SetSpacing(2.0 / (n - 1), 2.0 / (n - 1), 1.0)
    img.SetOrigin(-1.0, -1.0, 0.0)
    img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(value.reshape(-1), deep=True))
    return img


def timed(make, runs):
    best = []
    for _ in range(runs):
        f = make()
        start = time.perf_counter()
        f.Update()
        best.append(time.perf_counter() - start)
    return sum(best) / len(best)


def main():
    n, levels, runs = (int(a) for a in sys.argv[1:4])
    try:  # VTK's threads on (its default backend, TBB here), every core
        vtk.vtkSMPTools.Initialize(0)
    except AttributeError:
        pass
    poly = surface(n)
    img = image(n)

    def bands():
        f = vtk.vtkBandedPolyDataContourFilter()
        f.SetInputData(poly)
        f.GenerateValues(levels, 1.0 / (levels + 1), levels / (levels + 1.0))
        f.SetScalarModeToValue()
        return f

    def lines():
        f = vtk.vtkContourFilter()
        f.SetInputData(poly)
        f.GenerateValues(levels, 1.0 / (levels + 1), levels / (levels + 1.0))
        f.ComputeNormalsOff()
        f.ComputeScalarsOn()
        return f

    def flying_edges():
        f = vtk.vtkFlyingEdges2D()
        f.SetInputData(img)
        f.GenerateValues(levels, 1.0 / (levels + 1), levels / (levels + 1.0))
        return f

    print("%.6f %.6f %.6f" % (timed(bands, runs), timed(lines, runs),
                              timed(flying_edges, max(runs, 10))))


main()
