# The triangulated height field the surface benchmarks share with their VTK peers: an n x n
# grid over -1..1 with height 0.5 + 0.4 sin(6x) cos(5y), two triangles per cell, (B, A, C) and
# (C, D, B), as the grid surface generator makes.
import numpy as np
import vtk
from vtk.util import numpy_support


def height_field(n):
    """The field as vtkPolyData, with its points (n*n x 3) and heights (n x n)."""
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    x, y = np.meshgrid(t, t)  # rows run along x, as in the C++ side
    value = (0.5 + 0.4 * np.sin(6.0 * x) * np.cos(5.0 * y)).astype(np.float32)
    pts = np.stack([x, y, value], axis=-1).reshape(-1, 3)
    i, j = np.meshgrid(np.arange(n - 1), np.arange(n - 1))
    a = (j * n + i).reshape(-1)
    c, b = a + 1, a + n
    d = b + 1
    tris = np.stack([np.stack([b, a, c], 1), np.stack([c, d, b], 1)], 1).reshape(-1, 3)
    conn = tris.reshape(-1).astype(np.int64)
    offsets = np.arange(0, conn.size + 1, 3, dtype=np.int64)
    cells = vtk.vtkCellArray()
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(conn, deep=True))
    poly = vtk.vtkPolyData()
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(pts, deep=True))
    poly.SetPoints(points)
    poly.SetPolys(cells)
    return poly, pts, value
