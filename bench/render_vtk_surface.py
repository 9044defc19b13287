#!/usr/bin/env python3
# The peer of bench_render_frame: the same lit, colour-mapped grid surface drawn by VTK
# off-screen at the same picture size. Prints the mean seconds per frame, or "none" and a
# reason on standard error when VTK cannot render here.
# Usage: render_vtk_surface.py n frames width height
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("render_vtk_surface: %s\n" % e)
    sys.exit(0)


def grid(n):
    t = np.linspace(-1.0, 1.0, n, dtype=np.float32)
    x, y = np.meshgrid(t, t)  # rows run along x, as in the C++ side
    z = (0.25 * np.sin(3.0 * x) * np.cos(3.0 * y)).astype(np.float32)
    # Normals of z = f(x, y): (-df/dx, -df/dy, 1), normalised.
    dzdx = 0.75 * np.cos(3.0 * x) * np.cos(3.0 * y)
    dzdy = -0.75 * np.sin(3.0 * x) * np.sin(3.0 * y)
    nrm = np.stack([-dzdx, -dzdy, np.ones_like(z)], axis=-1).reshape(-1, 3)
    nrm /= np.linalg.norm(nrm, axis=1)[:, None]
    pts = np.stack([x, y, z], axis=-1).reshape(-1, 3)
    value = ((x + 1.0) / 2.0).reshape(-1).astype(np.float32)
    return pts, nrm.astype(np.float32), value


def main():
    n, frames, w, h = (int(a) for a in sys.argv[1:5])
    pts, nrm, value = grid(n)
    poly = vtk.vtkPolyData()
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(pts, deep=True))
    poly.SetPoints(points)
    # One triangle strip per pair of rows, two points per step.
    row = np.arange(n, dtype=np.int64)
    conn = np.concatenate([np.stack([r * n + row, (r + 1) * n + row], axis=1).reshape(-1)
                           for r in range(n - 1)])
    offsets = np.arange(0, (n - 1) * 2 * n + 1, 2 * n, dtype=np.int64)
    strips = vtk.vtkCellArray()
    strips.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                   numpy_support.numpy_to_vtkIdTypeArray(conn, deep=True))
    poly.SetStrips(strips)
    poly.GetPointData().SetNormals(numpy_support.numpy_to_vtk(nrm, deep=True))
    poly.GetPointData().SetScalars(numpy_support.numpy_to_vtk(value, deep=True))
    lut = vtk.vtkLookupTable()
    lut.SetNumberOfTableValues(16)  # banded, as the 16-level texture of the C++ side
    lut.SetRange(0.0, 1.0)
    lut.Build()
    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputData(poly)
    mapper.SetLookupTable(lut)
    mapper.SetScalarRange(0.0, 1.0)
    mapper.InterpolateScalarsBeforeMappingOn()
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    actor.RotateX(-30)
    ren = vtk.vtkRenderer()
    ren.AddActor(actor)
    cam = ren.GetActiveCamera()
    cam.SetPosition(0, 0, 7)
    cam.SetFocalPoint(0, 0, 0)
    cam.SetViewAngle(30)
    win = vtk.vtkRenderWindow()
    win.SetOffScreenRendering(1)
    win.SetMultiSamples(0)
    win.SetSize(w, h)
    win.AddRenderer(ren)
    pixel = vtk.vtkUnsignedCharArray()
    win.Render()  # first frame: buffers go to the GPU
    win.GetPixelData(0, 0, 0, 0, 1, pixel, 0)
    start = time.perf_counter()
    for _ in range(frames):
        win.Render()
        win.GetPixelData(0, 0, 0, 0, 1, pixel, 0)  # wait until the frame is really drawn
    print("%.6f" % ((time.perf_counter() - start) / frames))


main()
