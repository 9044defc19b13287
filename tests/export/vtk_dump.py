#!/usr/bin/env python3
# Reads VTK XML files with VTK's own readers and prints what they hold, one record a line:
#   file NAME / step TIMESTEP (for each data set of a .pvd collection, before its records)
#   kind CLASS, points N, cells N, bounds x0 x1 y0 y1 z0 z1, dims NX NY NZ,
#   origin X Y Z, spacing DX DY DZ (image data), xyz X Y Z ... (point positions),
#   point NAME TYPE COMPONENTS V ..., cell NAME TYPE COMPONENTS V ...,
#   verts|lines|polys COUNT then per cell its size and corners.
# A .pvd is parsed as XML and each of its files loaded.
# Exits 1 when VTK's Python bindings are missing, 2 when a file does not load.
# Usage: vtk_dump.py FILE
import os
import sys
import xml.etree.ElementTree as ET

try:
    import vtk
except ImportError as e:
    sys.stderr.write("vtk_dump: %s\n" % e)
    sys.exit(1)

READERS = {
    ".vti": vtk.vtkXMLImageDataReader,
    ".vts": vtk.vtkXMLStructuredGridReader,
    ".vtp": vtk.vtkXMLPolyDataReader,
}


def numbers(values):
    return " ".join("%.9g" % v for v in values)


def arrays(kind, data):
    for i in range(data.GetNumberOfArrays()):
        a = data.GetArray(i)
        n = a.GetNumberOfTuples() * a.GetNumberOfComponents()
        print(kind, a.GetName(), a.GetDataTypeAsString().replace(" ", "_"),
              a.GetNumberOfComponents(), numbers(a.GetValue(k) for k in range(n)))


def cells(kind, array):
    out = []
    for c in range(array.GetNumberOfCells()):
        ids = vtk.vtkIdList()
        array.GetCellAtId(c, ids)
        out.append(ids.GetNumberOfIds())
        out.extend(ids.GetId(k) for k in range(ids.GetNumberOfIds()))
    print(kind, array.GetNumberOfCells(), numbers(out))


def dump(name):
    ext = os.path.splitext(name)[1]
    if not os.path.exists(name):
        sys.stderr.write("vtk_dump: %s does not exist\n" % name)
        sys.exit(2)
    reader = READERS[ext]()
    reader.SetFileName(name)
    reader.Update()
    if reader.GetErrorCode() != 0 or reader.GetOutput() is None:
        sys.stderr.write("vtk_dump: %s does not load\n" % name)
        sys.exit(2)
    d = reader.GetOutput()
    print("kind", d.GetClassName())
    print("points", d.GetNumberOfPoints())
    print("cells", d.GetNumberOfCells())
    print("bounds", numbers(d.GetBounds()))
    if hasattr(d, "GetDimensions"):
        print("dims", numbers(d.GetDimensions()))
    if ext == ".vti":
        print("origin", numbers(d.GetOrigin()))
        print("spacing", numbers(d.GetSpacing()))
    else:
        xyz = []
        for i in range(d.GetNumberOfPoints()):
            xyz.extend(d.GetPoint(i))
        print("xyz", numbers(xyz))
    arrays("point", d.GetPointData())
    arrays("cell", d.GetCellData())
    if ext == ".vtp":
        cells("verts", d.GetVerts())
        cells("lines", d.GetLines())
        cells("polys", d.GetPolys())


name = sys.argv[1]
if name.endswith(".pvd"):
    root = ET.parse(name).getroot()
    for ds in root.iter("DataSet"):
        path = os.path.join(os.path.dirname(name), ds.get("file"))
        print("file", ds.get("file"))
        print("step", ds.get("timestep"))
        dump(path)
else:
    dump(name)
