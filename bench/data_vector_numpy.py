#!/usr/bin/env python3
# The peer of bench_data_vector: numpy.gradient of the same 256^3 float32 field and the length
# of the result (the three derivative arrays and their Euclidean length, float32 as numpy keeps
# them). Prints "gradient wall_seconds cpu_seconds" (the mean of the runs after one warm-up),
# or nothing and a reason on standard error when numpy is missing.
# Usage: data_vector_numpy.py n runs
import sys
import time

try:
    import numpy as np
except ImportError as e:
    sys.stderr.write("data_vector_numpy: %s\n" % e)
    sys.exit(0)


def field(n):
    # The field of the C++ side, point p = (z * n + y) * n + x.
    p = np.arange(n ** 3, dtype=np.int64)
    x, y, z = p % n, p // n % n, p // (n * n)
    v = np.sin(0.05 * x) * np.cos(0.03 * y) + 0.01 * z + ((p * 7919) % 101) / 1010.0
    return v.astype(np.float32).reshape(n, n, n)


def gradient(v):
    gz, gy, gx = np.gradient(v)
    return gx, gy, gz, np.sqrt(gx * gx + gy * gy + gz * gz)


def main():
    n, runs = int(sys.argv[1]), int(sys.argv[2])
    v = field(n)
    gradient(v)
    wall, cpu = 0.0, 0.0
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        gradient(v)
        wall += time.perf_counter() - start
        cpu += time.process_time() - start_cpu
    print("gradient %.6f %.6f" % (wall / runs, cpu / runs))


main()
