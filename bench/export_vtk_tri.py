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
    from vtk_height_field import height_field
except ImportError as e:
    print("none")
    sys.stderr.write("export_vtk_tri: %s\n" % e)
    sys.exit(0)


def surface(n):
    poly, pts, value = height_field(n)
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
