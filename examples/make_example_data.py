#!/usr/bin/env python3
"""Writes the grid files the example scripts read into the current directory (or the one
given): wave.grid, a 2-D wave field of 120 x 80 points, and field3d.grid, a 3-D field of
40 x 40 x 40 points (two blobs in a gentle slope). The demo's terrain.grid is made by the
build (build/demo/jacksboro_fault_dem.grid).

usage: make_example_data.py [DIR]
"""
import math
import os
import struct
import sys


def grid_file(path, title, dims, value):
    nx, ny, nz = dims
    with open(path, "wb") as f:
        f.write(("%s\n%d %d %d 1 1 0\nstep 0\n" % (title, nx, ny, nz)).encode())
        for k in range(nz):
            for j in range(ny):
                f.write(struct.pack(">%df" % nx, *[value(i, j, k) for i in range(nx)]))


def wave(i, j, k):
    x, y = i / 119.0 * 6.0 - 3.0, j / 79.0 * 4.0 - 2.0
    return math.sin(2.0 * x) * math.cos(1.5 * y) * math.exp(-0.08 * (x * x + y * y))


def field(i, j, k):
    x, y, z = (i - 19.5) / 20.0, (j - 19.5) / 20.0, (k - 19.5) / 20.0
    a = math.exp(-((x - 0.3) ** 2 + y * y + (z + 0.2) ** 2) / 0.2)
    b = math.exp(-((x + 0.4) ** 2 + (y - 0.3) ** 2 + (z - 0.3) ** 2) / 0.12)
    return a + 0.8 * b + 0.1 * z


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    grid_file(os.path.join(out, "wave.grid"), "wave field", (120, 80, 1), wave)
    grid_file(os.path.join(out, "field3d.grid"), "two blobs", (40, 40, 40), field)


main()
