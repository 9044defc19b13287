#!/usr/bin/env python3
# The peer of bench_elements_mesh: reads a legacy VTK file of hexahedra, makes every element
# face into triangles with normals (vtkShrinkFilter 1.0 so that shared faces are kept,
# vtkDataSetSurfaceFilter, vtkTriangleFilter, vtkPolyDataNormals), and separately runs
# vtkGradientFilter on the point scalars. VTK's threads are on (its SMP back end with every
# processor). Prints the mean seconds of the load with faces ("faces") or of the gradient
# ("gradient"), or "none" and a reason on standard error when VTK is not available.
# Usage: elements_vtk.py mesh.vtk faces|gradient runs
import os
import sys
import time

try:
    import vtk
except ImportError as e:
    print("none")
    sys.stderr.write("elements_vtk: %s\n" % e)
    sys.exit(0)


def threads_on():
    smp = vtk.vtkSMPTools
    for backend in ("TBB", "STDThread", "OpenMP"):
        try:
            if smp.SetBackend(backend):
                break
        except Exception:
            pass
    smp.Initialize(os.cpu_count() or 1)


def faces(name):
    reader = vtk.vtkUnstructuredGridReader()
    reader.SetFileName(name)
    shrink = vtk.vtkShrinkFilter()
    shrink.SetShrinkFactor(1.0)
    shrink.SetInputConnection(reader.GetOutputPort())
    surface = vtk.vtkDataSetSurfaceFilter()
    surface.SetInputConnection(shrink.GetOutputPort())
    tri = vtk.vtkTriangleFilter()
    tri.SetInputConnection(surface.GetOutputPort())
    normals = vtk.vtkPolyDataNormals()
    normals.SetInputConnection(tri.GetOutputPort())
    start = time.perf_counter()
    normals.Update()
    return time.perf_counter() - start


def gradient(name):
    reader = vtk.vtkUnstructuredGridReader()
    reader.SetFileName(name)
    reader.Update()
    grad = vtk.vtkGradientFilter()
    grad.SetInputData(reader.GetOutput())
    grad.SetInputArrayToProcess(0, 0, 0, vtk.vtkDataObject.FIELD_ASSOCIATION_POINTS, "f")
    start = time.perf_counter()
    grad.Update()
    return time.perf_counter() - start


def main():
    name, what, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    threads_on()
    run = faces if what == "faces" else gradient
    print("%.6f" % (sum(run(name) for _ in range(runs)) / runs))


main()
