#!/usr/bin/env python3
# The peers of bench_data_fft on the same 128^3 float32 field: numpy.fft.fftn alone and the
# whole step of the fft command done the numpy way (centring moves, transform, division,
# modulus, float32 results); scipy.ndimage.median_filter(size=5, mode='nearest'); and
# scipy.ndimage.convolve with the same 5^3 kernel, mode='nearest'. Prints one line per
# operation, "name wall_seconds cpu_seconds" (the mean of the timed runs), or nothing for an
# operation whose module is missing (a reason on standard error).
# Usage: data_fft_peers.py n runs
import sys
import time

import numpy as np


def field(n):
    p = np.arange(n ** 3, dtype=np.int64)
    x, y, z = p % n, p // n % n, p // (n * n)
    v = np.sin(0.1 * x) + np.cos(0.07 * y) * z / n + ((p * 7919) % 101) / 101.0
    return v.astype(np.float32).reshape(n, n, n)


def kernel():
    # The kernel file of the C++ side: e^(-(a^2 + b^2 + c^2) / 4) over offsets -2..2.
    o = np.arange(-2, 3, dtype=np.float64)
    k = np.exp(-(o[:, None, None] ** 2 + o[None, :, None] ** 2 + o[None, None, :] ** 2) / 4)
    return k / k.sum()


def timed(name, fn, runs, warm=True):
    if warm:
        fn()
    wall, cpu = 0.0, 0.0
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        fn()
        wall += time.perf_counter() - start
        cpu += time.process_time() - start_cpu
    print("%s %.6f %.6f" % (name, wall / runs, cpu / runs))
    sys.stdout.flush()


def fft_step(v):
    n = v.shape[0]
    c = (n + 1) // 2
    spectrum = np.fft.fftshift(np.fft.fftn(np.roll(v, (-c, -c, -c), axis=(0, 1, 2)))) / v.size
    return (spectrum.real.astype(np.float32), spectrum.imag.astype(np.float32),
            np.abs(spectrum).astype(np.float32))


def main():
    n, runs = int(sys.argv[1]), int(sys.argv[2])
    v = field(n)
    timed("fftn", lambda: np.fft.fftn(v), runs)
    timed("fft_step", lambda: fft_step(v), runs)
    try:
        from scipy import ndimage
    except ImportError as e:
        sys.stderr.write("data_fft_peers: %s\n" % e)
        return
    timed("median5", lambda: ndimage.median_filter(v, size=5, mode="nearest"), 1, warm=False)
    k = kernel()
    timed("convolve5", lambda: ndimage.convolve(v, k, mode="nearest"), 1,
          warm=False)


main()
