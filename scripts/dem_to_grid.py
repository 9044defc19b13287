#!/usr/bin/env python3
# Converts a digital elevation model stored as a NumPy archive (an "elevation" array, rows
# from north to south, with "dx", "dy" and the corner coordinates) into a tavix grid file:
# a title line, the size line, one time step holding the elevation as one component.
# Usage: dem_to_grid.py input.npz output.grid
import os
import sys

import numpy as np


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: dem_to_grid.py input.npz output.grid\n")
        return 2
    src, dst = sys.argv[1], sys.argv[2]
    dem = np.load(src)
    z = np.asarray(dem["elevation"], dtype=">f4")
    if z.ndim != 2 or z.size == 0:
        sys.stderr.write("dem_to_grid: %s holds no two-dimensional elevation\n" % src)
        return 1
    z = z[::-1, :]  # rows south to north: y grows northwards, x eastwards
    ny, nx = z.shape
    name = os.path.splitext(os.path.basename(src))[0]
    os.makedirs(os.path.dirname(os.path.abspath(dst)), exist_ok=True)
    tmp = dst + ".tmp"
    with open(tmp, "wb") as f:
        f.write(("%s elevation model\n" % name)[:127].encode())
        f.write(b"%d %d 1 1 1 0\n" % (nx, ny))
        f.write(b"elevation (m) %g..%g\n" % (float(z.min()), float(z.max())))
        f.write(np.ascontiguousarray(z).tobytes())
    os.replace(tmp, dst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
