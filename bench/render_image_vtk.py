#!/usr/bin/env python3
# The peer of bench_render_image: the same N x N plane turned about its centre by an angle,
# resampled by vtkImageReslice (nearest or linear) into a size x size output and coloured by
# vtkImageMapToColors through a 256-entry table, with VTK's threads on. Prints the mean seconds
# per pass, or "none" and a reason on standard error when VTK is missing.
# Usage: render_image_vtk.py n size degrees nearest|linear
import math
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("render_image_vtk: %s\n" % e)
    sys.exit(0)


def main():
    n, size, degrees, mode = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    i = np.arange(n, dtype=np.float32)
    plane = 0.5 + 0.5 * np.sin(0.02 * i)[None, :] * np.cos(0.013 * i)[:, None]
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, 1)
    image.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(plane.astype(np.float32).ravel(), deep=1))
    # The output grid covers the turned picture's bounding box, size samples a side.
    a = math.radians(degrees)
    half = (n - 1) / 2.0
    box = (n - 1) * (math.cos(a) + math.sin(a))
    transform = vtk.vtkTransform()
    transform.Translate(half, half, 0)
    transform.RotateZ(-degrees)
    transform.Translate(-half, -half, 0)
    reslice = vtk.vtkImageReslice()
    reslice.SetInputData(image)
    reslice.SetResliceTransform(transform)
    if mode == "linear":
        reslice.SetInterpolationModeToLinear()
    else:
        reslice.SetInterpolationModeToNearestNeighbor()
    spacing = box / (size - 1)
    reslice.SetOutputSpacing(spacing, spacing, 1)
    reslice.SetOutputOrigin(half - box / 2, half - box / 2, 0)
    reslice.SetOutputExtent(0, size - 1, 0, size - 1, 0, 0)
    reslice.SetBackgroundLevel(-1)
    table = vtk.vtkLookupTable()
    table.SetNumberOfTableValues(256)
    table.SetRange(0.0, 1.0)
    table.Build()
    colours = vtk.vtkImageMapToColors()
    colours.SetInputConnection(reslice.GetOutputPort())
    colours.SetLookupTable(table)
    colours.SetOutputFormatToRGBA()
    colours.Update()
    runs, start = 10, time.perf_counter()
    for _ in range(runs):
        reslice.Modified()
        colours.Update()
    seconds = (time.perf_counter() - start) / runs
    dims = colours.GetOutput().GetDimensions()
    assert dims[0] == size and dims[1] == size, dims
    print("%.9f" % seconds)


if __name__ == "__main__":
    main()
