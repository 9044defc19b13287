#!/usr/bin/env python3
# The peer of bench_sound_synth: one block of 24 voices of one waveform kind, synthesised with
# numpy's vectorised operations by the same formulas, mixed and saturated to 16 bits. Prints
# the mean seconds per block.
# Usage: sound_synth_numpy.py kind seconds passes   (kind 1 sin, 2 box, 3 saw, 4 sin2, 5 noise)
import sys
import time

import numpy as np

RATE = 44100


def block(kind, seconds, rng):
    n = int(seconds * RATE)
    k = np.arange(n, dtype=np.float64)
    mix = np.zeros(n, dtype=np.int32)
    for v in range(24):
        f = 220.0 + 20.0 * v
        a = np.float32(0.15 / 24)
        if kind in (1, 4):
            w = 2 * np.pi * f / RATE * k
            s = np.sin(w) if kind == 1 else 0.5 * np.sin(w) + 0.3 * np.sin(2 * w) + 0.2 * np.sin(4 * w)
            mix += (a * (65535.0 * s / 2 + 0.5).astype(np.float32)).astype(np.int32)
        elif kind in (2, 3):
            h = RATE / (2 * f)
            phase = k / h
            level = np.floor(phase).astype(np.int64) & 1
            c = phase - np.floor(phase)
            l = level.astype(np.float64) if kind == 2 else np.where(level == 0, c, 1 - c)
            mix += (a * (65535.0 * l / 2 + 0.5).astype(np.float32)).astype(np.int32)
        else:
            mix += (a * (rng.integers(0, 1 << 31, n) & 0x5FFF).astype(np.float32)).astype(np.int32)
    return np.clip(mix, -32768, 32767).astype(np.int16)


def main():
    kind, seconds, passes = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    rng = np.random.default_rng(1)
    block(kind, seconds, rng)
    t0 = time.perf_counter()
    for _ in range(passes):
        block(kind, seconds, rng)
    print((time.perf_counter() - t0) / passes)


main()
