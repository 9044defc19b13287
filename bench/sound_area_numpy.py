#!/usr/bin/env python3
# The peer of bench_sound's area test: the same inside test of an elliptic aerial probe over
# n points, vectorised with numpy, with the volume and pan of the first 24 inside points.
# Prints the mean seconds per pass.
# Usage: sound_area_numpy.py n passes
import math
import sys
import time

import numpy as np


def area_test(x, y, x0, y0, angle, factor, rad):
    phi = -angle * math.pi / 180.0
    c, s = np.float32(math.cos(phi)), np.float32(math.sin(phi))
    dx = x - np.float32(x0)
    dy = y - np.float32(y0)
    xr = (dx * c - dy * s) / np.float32(factor)
    yr = dx * s + dy * c
    g = xr * xr + yr * yr
    inside = np.flatnonzero(g <= np.float32(rad * rad))
    first = inside[:24]
    r = np.sqrt(g[first])
    vol = (rad - r) / rad
    cosine = np.where(r > 0, xr[first] / np.where(r > 0, r, 1), 1)
    vol = vol * 0.5 * (cosine + 1)
    pan = (63 - np.arctan2(yr[first], xr[first]) * 127 / math.pi).astype(np.int32)
    pan = np.abs(pan)
    pan = np.where(pan >= 128, 254 - pan, pan)
    return len(inside), vol, pan


def main():
    n, passes = int(sys.argv[1]), int(sys.argv[2])
    rng = np.random.default_rng(7)
    x = rng.uniform(-1, 1, n).astype(np.float32)
    y = rng.uniform(-1, 1, n).astype(np.float32)
    area_test(x, y, 0.1, -0.2, 30, 2.0, 0.2)
    t0 = time.perf_counter()
    for _ in range(passes):
        area_test(x, y, 0.1, -0.2, 30, 2.0, 0.2)
    print((time.perf_counter() - t0) / passes)


main()
