#!/usr/bin/env python3
# The peer of bench_geometry_iso: the same fields as image data over -1..1, contoured by
# vtkFlyingEdges3D and vtkMarchingCubes (normals on, as the isosurfaces carry them) with VTK's
# Sequential backend (one thread) and with its default threaded backend on every core. Prints one line
# "name wall_seconds cpu_seconds" per operation (mean of the runs), or nothing and a reason on
# standard error when VTK is not available.
# Usage: geometry_vtk_iso.py runs n...
import math
import sys

from vtk_timing import timed

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    sys.stderr.write("geometry_vtk_iso: %s\n" % e)
    sys.exit(0)

# Field formulas and levels; bench/geometry_iso.cpp computes the same.
LEVELS = {"sphere": 0.25, "tangle": 0.041, "blobs": 0.2, "mlobb": 0.5}


def field(name, n):
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    z, y, x = np.meshgrid(t, t, t, indexing="ij")  # x fastest in memory
    if name == "sphere":
        v = np.sqrt(x * x + y * y + z * z) / 2
    elif name == "tangle":
        a, b, c = 3 * x, 3 * y, 3 * z
        v = (a ** 4 - 5 * a * a + b ** 4 - 5 * b * b + c ** 4 - 5 * c * c + 20) / 200
    elif name == "blobs":
        v = np.zeros_like(x)
        for cx, cy, cz in ((-0.3, -0.2, 0.0), (0.35, 0.1, -0.2), (0.0, 0.4, 0.35)):
            v += np.exp(-((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2) / 0.08)
        v = v / 2
    else:  # Marschner-Lobb, fM = 6, alpha = 0.25
        r = np.sqrt(x * x + y * y)
        rho = np.cos(2 * math.pi * 6 * np.cos(math.pi * r / 2))
        v = (1 - np.sin(math.pi * z / 2) + 0.25 * (1 + rho)) / (2 * 1.25)
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.SetSpacing(2.0 / (n - 1), 2.0 / (n - 1), 2.0 / (n - 1))
    img.SetOrigin(-1.0, -1.0, -1.0)
    img.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(v.astype(np.float32).reshape(-1), deep=True))
    return img


def main():
    runs = int(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]]
    smp = vtk.vtkSMPTools()
    threaded = smp.GetBackend()  # its default threaded backend (TBB here)
    for n in sizes:
        for name, level in LEVELS.items():
            img = field(name, n)
            for backend in ("Sequential", threaded):
                smp.SetBackend(backend)
                smp.Initialize(1 if backend == "Sequential" else 0)
                tag = "seq" if backend == "Sequential" else "smp"
                for kind, cls in (("fe3d", vtk.vtkFlyingEdges3D), ("mc", vtk.vtkMarchingCubes)):
                    def make():
                        f = cls()
                        f.SetInputData(img)
                        f.SetValue(0, level)
                        f.ComputeNormalsOn()
                        return f
                    wall, cpu = timed(make, runs)
                    print("%s_%s_%s_%d %.6f %.6f" % (kind, tag, name, n, wall, cpu), flush=True)


main()
