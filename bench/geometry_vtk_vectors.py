#!/usr/bin/env python3
# The peer of bench_geometry_vectors: the same n^3 field (a rotation about z plus a smooth
# perturbation, grid units) as image data, with vtkStreamTracer (fourth-order Runge-Kutta, a
# fixed step, forward) from the same 10 000 seeds for `steps` steps each, and vtkHedgeHog on
# every point. Prints "hedgehog_seconds tracer_seconds tracer_probes" (a probe: the field
# interpolated at one point), or "none" and a reason on standard error without VTK.
# Usage: geometry_vtk_vectors.py n steps
import math
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("geometry_vtk_vectors: %s\n" % e)
    sys.exit(0)

OMEGA, WOBBLE, SEEDS = 0.02, 0.2, 10000


def field(n):
    c, w = 0.5 * (n - 1), 2 * math.pi / n
    k, j, i = np.meshgrid(np.arange(n, dtype=np.float32), np.arange(n, dtype=np.float32),
                          np.arange(n, dtype=np.float32), indexing="ij")  # x fastest
    v = np.empty((n, n, n, 3), dtype=np.float32)
    v[..., 0] = -OMEGA * (j - c) + WOBBLE * np.sin(w * k)
    v[..., 1] = OMEGA * (i - c) + WOBBLE * np.cos(w * i)
    v[..., 2] = WOBBLE * np.sin(w * j)
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.SetSpacing(1, 1, 1)
    img.SetOrigin(0, 0, 0)
    arr = numpy_support.numpy_to_vtk(v.reshape(-1, 3), deep=True)
    arr.SetName("v")
    img.GetPointData().SetVectors(arr)
    return img


def seeds():
    s = np.arange(SEEDS)
    pts = np.stack([24 + (s % 100) * 0.8, 24 + (s // 100) * 0.8, 40 + (s % 7) * 6.0], 1)
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(pts.astype(np.float32), deep=True))
    poly = vtk.vtkPolyData()
    poly.SetPoints(points)
    return poly


def main():
    n, steps = int(sys.argv[1]), int(sys.argv[2])
    try:  # VTK's threads on (its default backend), every core
        vtk.vtkSMPTools.Initialize(0)
    except AttributeError:
        pass
    img = field(n)

    hog = vtk.vtkHedgeHog()
    hog.SetInputData(img)
    hog.SetScaleFactor(0.1)
    start = time.perf_counter()
    hog.Update()
    hedgehog = time.perf_counter() - start

    tracer = vtk.vtkStreamTracer()
    tracer.SetInputData(img)
    tracer.SetSourceData(seeds())
    tracer.SetIntegratorTypeToRungeKutta4()
    tracer.SetIntegrationDirectionToForward()
    tracer.SetIntegrationStepUnit(vtk.vtkStreamTracer.LENGTH_UNIT)
    tracer.SetInitialIntegrationStep(0.05)
    tracer.SetMaximumNumberOfSteps(max(steps, 1))
    tracer.SetMaximumPropagation(1e9)
    tracer.SetTerminalSpeed(1e-12)
    tracer.SetComputeVorticity(False)
    start = time.perf_counter()
    tracer.Update()
    traced = time.perf_counter() - start
    out = tracer.GetOutput()
    probes = 4 * (out.GetNumberOfPoints() - out.GetNumberOfLines())
    print("%.6f %.6f %d" % (hedgehog, traced, probes))


main()
