#!/usr/bin/env python3
# The peer of bench_render_volume: the Marschner-Lobb volume rendered by VTK off-screen with
# the same picture size, view and transfer function (opacity 0 up to 128/255, then linear to
# 0.6 at 255; no shading; trilinear sampling). "raycast": vtkFixedPointVolumeRayCastMapper with
# one sample per grid spacing and the opacity unit distance equal to it, at the given thread
# count; "smart": vtkSmartVolumeMapper in its default mode. Prints the mean wall seconds per
# frame and beside them the mean processor seconds of the process (all its threads), or "none"
# and a reason on standard error when VTK cannot render here.
# Usage: render_volume_vtk.py raycast|smart n bytes|floats threads width height
import sys
import time

try:
    import numpy as np
    import vtk
    from vtk.util import numpy_support
except ImportError as e:
    print("none")
    sys.stderr.write("render_volume_vtk: %s\n" % e)
    sys.exit(0)

FRAMES = 5


def marschner_lobb(n):
    t = np.linspace(-1.0, 1.0, n)
    z, y, x = np.meshgrid(t, t, t, indexing="ij")  # x fastest, as the C++ side
    r = np.sqrt(x * x + y * y)
    rho = np.cos(2 * np.pi * 6 * np.cos(np.pi * r / 2))
    f = (1 - np.sin(np.pi * z / 2) + 0.25 * (1 + rho)) / (2 * 1.25)
    return np.rint(f * 255).astype(np.uint8)


def main():
    method, n, kind, threads, w, h = sys.argv[1], int(sys.argv[2]), sys.argv[3], \
        int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    vtk.vtkMultiThreader.SetGlobalMaximumNumberOfThreads(threads)
    vtk.vtkMultiThreader.SetGlobalDefaultNumberOfThreads(threads)
    b = marschner_lobb(n)
    scale = 255.0
    if kind == "floats":
        data = (b.astype(np.float32) / 255.0).ravel()
        scale = 1.0
    else:
        data = b.ravel()
    spacing = 2.0 / (n - 1)
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.SetSpacing(spacing, spacing, spacing)
    image.SetOrigin(-1, -1, -1)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(data, deep=True))
    opacity = vtk.vtkPiecewiseFunction()
    opacity.AddPoint(0.0, 0.0)
    opacity.AddPoint(128.0 / 255.0 * scale, 0.0)
    opacity.AddPoint(1.0 * scale, 0.6)
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(0.0, 0.0, 0.0, 1.0)
    colour.AddRGBPoint(0.5 * scale, 0.0, 1.0, 0.0)
    colour.AddRGBPoint(1.0 * scale, 1.0, 0.0, 0.0)
    prop = vtk.vtkVolumeProperty()
    prop.SetScalarOpacity(opacity)
    prop.SetColor(colour)
    prop.ShadeOff()
    prop.SetInterpolationTypeToLinear()
    prop.SetScalarOpacityUnitDistance(spacing)
    if method == "raycast":
        mapper = vtk.vtkFixedPointVolumeRayCastMapper()
        mapper.SetNumberOfThreads(threads)
        mapper.SetAutoAdjustSampleDistances(0)
        mapper.SetSampleDistance(spacing)
        mapper.SetInteractiveSampleDistance(spacing)
        mapper.SetImageSampleDistance(1.0)
        mapper.SetMinimumImageSampleDistance(1.0)
        mapper.SetMaximumImageSampleDistance(1.0)
    else:
        mapper = vtk.vtkSmartVolumeMapper()
    mapper.SetInputData(image)
    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(prop)
    volume.RotateX(30)
    volume.RotateY(-20)
    ren = vtk.vtkRenderer()
    ren.AddVolume(volume)
    cam = ren.GetActiveCamera()
    cam.ParallelProjectionOn()
    cam.SetParallelScale(2.0)
    cam.SetPosition(0, 0, 7)
    cam.SetFocalPoint(0, 0, 0)
    cam.SetClippingRange(0.05, 20)
    win = vtk.vtkRenderWindow()
    win.SetOffScreenRendering(1)
    win.SetMultiSamples(0)
    win.SetSize(w, h)
    win.AddRenderer(ren)
    pixel = vtk.vtkUnsignedCharArray()
    win.Render()
    win.GetPixelData(0, 0, 0, 0, 1, pixel, 0)
    start, cpu = time.perf_counter(), time.process_time()
    for _ in range(FRAMES):
        volume.Modified()
        win.Render()
        win.GetPixelData(0, 0, 0, 0, 1, pixel, 0)  # wait until the frame is really drawn
    print("%.6f %.6f" % ((time.perf_counter() - start) / FRAMES,
                         (time.process_time() - cpu) / FRAMES))


main()
