#!/usr/bin/env python3
# The peer of bench_export_picture: the same W x H RGB pixels (a raw file, top row first)
# written as JPEG (quality 90, as the program writes) or PNG by vtkJPEGWriter / vtkPNGWriter,
# with VTK's threads on. Prints the mean seconds per file, or "none" and a reason on standard
# error when VTK is missing.
# Usage: export_picture_vtk.py raw-file width height jpeg|png output-file
import os
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("export_picture_vtk: %s\n" % e)
    sys.exit(0)


def main():
    raw, w, h, kind, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    # VTK's rows run from the bottom up.
    rgb = np.fromfile(raw, np.uint8).reshape(h, w, 3)[::-1].copy()
    image = vtk.vtkImageData()
    image.SetDimensions(w, h, 1)
    scalars = numpy_support.numpy_to_vtk(rgb.reshape(-1, 3), deep=1)
    image.GetPointData().SetScalars(scalars)
    if kind == "jpeg":
        writer = vtk.vtkJPEGWriter()
        writer.SetQuality(90)
    else:
        writer = vtk.vtkPNGWriter()
    writer.SetInputData(image)
    writer.SetFileName(path)
    writer.Write()  # warm-up
    runs, start = 10, time.perf_counter()
    for _ in range(runs):
        writer.Modified()
        writer.Write()
    print("%.6f" % ((time.perf_counter() - start) / runs))
    os.remove(path)


main()
