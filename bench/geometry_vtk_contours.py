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
    from vtk_height_field import height_field
except ImportError as e:
    print("none")
    sys.stderr.write("geometry_vtk_contours: %s\n" % e)
    sys.exit(0)


def surface(n):
    poly, pts, value = height_field(n)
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
