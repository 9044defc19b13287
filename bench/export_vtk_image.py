#!/usr/bin/env python3
# The peer of bench_export_vtk: a 256^3 image with the same four float arrays as the C++ side
# (magnitude and three components) written by vtkXMLImageDataWriter as raw appended data, no
# compression, UInt64 headers. Prints the mean seconds of Write() over a few runs, or "none"
# and a reason on standard error when VTK is missing.
# Usage: export_vtk_image.py n directory
import os
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("export_vtk_image: %s\n" % e)
    sys.exit(0)

RUNS = 3


def main():
    n, directory = int(sys.argv[1]), sys.argv[2]
    p = np.arange(n * n * n, dtype=np.float64)
    comps = [np.float32(c * 10.0) + (np.sin(p * (0.001 * c)) * 5.0).astype(np.float32)
             for c in (1, 2, 3)]
    magnitude = np.sqrt(sum(c.astype(np.float64) ** 2 for c in comps)).astype(np.float32)
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.SetOrigin(0, 0, 0)
    image.SetSpacing(1, 1, 1)
    for name, values in [("magnitude", magnitude)] + \
            [("comp%d" % (k + 1), c) for k, c in enumerate(comps)]:
        a = numpy_support.numpy_to_vtk(values, deep=True)
        a.SetName(name)
        image.GetPointData().AddArray(a)
    name = os.path.join(directory, "peer.vti")
    total = 0.0
    for _ in range(RUNS):
        w = vtk.vtkXMLImageDataWriter()
        w.SetInputData(image)
        w.SetFileName(name)
        w.SetDataModeToAppended()
        w.EncodeAppendedDataOff()
        w.SetCompressorTypeToNone()
        w.SetHeaderTypeToUInt64()
        start = time.perf_counter()
        w.Write()
        total += time.perf_counter() - start
    os.remove(name)
    print("%.6f" % (total / RUNS))


main()
