#!/usr/bin/env python3
# Writes the demo's grid file: a standing wave sin 3x cos 3y on a 64 x 64 grid, one component,
# one time step, in the grid file layout dfile reads (title line, size line, step header line,
# big-endian 4-byte floats). Usage: make_wave.py [file] (default wave.dat).
import math
import struct
import sys

N = 64
path = sys.argv[1] if len(sys.argv) > 1 else "wave.dat"
values = []
for j in range(N):
    for i in range(N):
        x = 2.0 * i / (N - 1) - 1.0
        y = 2.0 * j / (N - 1) - 1.0
        values.append(math.sin(3.0 * x) * math.cos(3.0 * y))
with open(path, "wb") as f:
    f.write(b"a standing wave\n")
    f.write(b"%d %d 1 1 1 0\n" % (N, N))
    f.write(b"time 0\n")
    f.write(struct.pack(">%df" % len(values), *values))
