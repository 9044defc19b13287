#!/usr/bin/env python3
# The peer of bench_export_data: the same 3 channels x 2 steps of an n^3 grid in physical
# float32 values, written big-endian the plain numpy way (astype('>f4').tofile), channel by
# channel after each step's header line. Prints "native wall cpu" (the mean of the runs), or
# "none" and a reason on standard error when numpy is missing.
# Usage: export_data_numpy.py n runs output-file
import os
import sys
import time

try:
    import numpy as np
except ImportError as e:
    print("none")
    sys.stderr.write("export_data_numpy: %s\n" % e)
    sys.exit(0)


def main():
    n, runs, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    points = n * n * n
    k = np.arange(points, dtype=np.float32)
    # Physical values as the C++ side holds them: channel c, step t.
    channels = [[(np.sin(k * (0.001 * c) + t) * (10.0 * c)).astype(np.float32)
                 for c in (3, 2, 1)] for t in range(2)]
    del k
    wall = cpu = 0.0
    for _ in range(runs):
        w0, c0 = time.perf_counter(), time.process_time()
        with open(path, "wb") as f:
            f.write(b"generated save file\n%d %d %d 3 2 0\n" % (n, n, n))
            for t in range(2):
                f.write(b"Timestep %d\n" % t)
                for v in channels[t]:
                    v.astype(">f4").tofile(f)
        wall += time.perf_counter() - w0
        cpu += time.process_time() - c0
        os.remove(path)
    print("native %.6f %.6f" % (wall / runs, cpu / runs))


main()
