#!/usr/bin/env python3
# The peer of the element gradient test: reads a legacy VTK unstructured grid with the point
# scalars "f", runs vtkGradientFilter and writes one line "gx gy gz" per point.
# Exits 1 when VTK's Python bindings are missing.
# Usage: vtk_gradient.py in.vtk out.txt
import sys

try:
    import vtk
except ImportError as e:
    sys.stderr.write("vtk_gradient: %s\n" % e)
    sys.exit(1)

reader = vtk.vtkUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
grad = vtk.vtkGradientFilter()
grad.SetInputConnection(reader.GetOutputPort())
grad.SetInputArrayToProcess(0, 0, 0, vtk.vtkDataObject.FIELD_ASSOCIATION_POINTS, "f")
grad.SetResultArrayName("g")
grad.Update()
g = grad.GetOutput().GetPointData().GetArray("g")
with open(sys.argv[2], "w") as out:
    for i in range(g.GetNumberOfTuples()):
        out.write("%.12g %.12g %.12g\n" % g.GetTuple3(i))
