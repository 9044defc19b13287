#!/usr/bin/python3
"""numpy peer of the map benchmarks; prints the mean seconds of one run.

render_cmap_numpy.py fscale N      two affine passes in place over N float32 values
render_cmap_numpy.py parse KIND    numpy.fromstring of one editor map (alpha or colour text)
"""
import sys
import time

import numpy as np


def fscale(n):
    a = np.random.default_rng(1).random(n, dtype=np.float32)
    runs, start = 3, time.perf_counter()
    for _ in range(runs):
        # Back to data units over 10..20, then normalised over 0..40: what fscale does.
        np.multiply(a, np.float32(10), out=a)
        np.add(a, np.float32(10), out=a)
        np.multiply(a, np.float32(1 / 40), out=a)
        np.add(a, np.float32(0), out=a)
    return (time.perf_counter() - start) / runs


def parse(kind):
    per = 3 if kind == "colour" else 1
    text = "256\n" + "".join(
        " ".join("%g" % ((i * (k + 1)) % 256 / 255) for k in range(per)) + "\n"
        for i in range(256))
    runs, start = 2000, time.perf_counter()
    for _ in range(runs):
        v = np.fromstring(text, sep=" ")
    assert v.size == 1 + 256 * per
    return (time.perf_counter() - start) / runs


if __name__ == "__main__":
    import warnings
    warnings.simplefilter("ignore")
    what, arg = sys.argv[1], sys.argv[2]
    print("%.9f" % (fscale(int(arg)) if what == "fscale" else parse(arg)))
