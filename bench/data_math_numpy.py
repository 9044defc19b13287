#!/usr/bin/env python3
# The peer of bench_data_math: the same whole step of the math command on the same float32
# arrays, done the fastest plain numpy way (double precision, in place where numpy allows):
# stored values to physical values, the operator, the range of the results, back to values
# normalised to 0..1 in float32. Also a plain copy of the array. Prints one line per
# operation, "name seconds" (the mean of the runs after one warm-up), or "none" and a reason on
# standard error when numpy is missing.
# Usage: data_math_numpy.py values runs
import sys
import time

try:
    import numpy as np
except ImportError as e:
    print("none")
    sys.stderr.write("data_math_numpy: %s\n" % e)
    sys.exit(0)


def components(n):
    # The field of the C++ side: two positive components, stored normalised.
    k = np.arange(n, dtype=np.int64)
    c1 = (1.0 + (k % 1000) * 0.001 + (k // 65536 % 256) * 0.01).astype(np.float32)
    c2 = (1.0 + (k % 777) * 0.001).astype(np.float32)
    del k
    out = []
    for c in (c1, c2):
        lo, hi = float(c.min()), float(c.max())
        v = ((c.astype(np.float64) - lo) / (hi - lo)).astype(np.float32)
        out.append((v, lo, hi))
    return out


def physical(stored, lo, hi, out):
    out[...] = stored
    out *= hi - lo
    out += lo
    return out


def step(comp, op, arg, x, y):
    v, lo, hi = comp
    physical(v, lo, hi, x)
    if op == "mul":
        np.multiply(x, 1.5, out=x)
    elif op == "div":
        np.divide(x, physical(arg[0], arg[1], arg[2], y), out=x)
    elif op == "sqrt":
        np.sqrt(x, out=x)
    elif op == "sin":
        np.sin(x, out=x)
    r = x.astype(np.float32)
    nlo, nhi = float(r.min()), float(r.max())
    x[...] = r
    x -= nlo
    x *= 1.0 / (nhi - nlo)
    v[...] = x
    return (v, nlo, nhi)


def main():
    n, runs = int(sys.argv[1]), int(sys.argv[2])
    c1, c2 = components(n)
    x = np.empty(n, dtype=np.float64)
    y = np.empty(n, dtype=np.float64)
    copy = np.empty_like(c1[0])
    for op in ("mul", "div", "sqrt", "sin", "copy"):
        wall, cpu = 0.0, 0.0
        for r in range(runs + 1):
            start, start_cpu = time.perf_counter(), time.process_time()
            if op == "copy":
                np.copyto(copy, c1[0])
            else:
                c1 = step(c1, op, c2, x, y)
            if r > 0:
                wall += time.perf_counter() - start
                cpu += time.process_time() - start_cpu
        print("%s %.6f %.6f" % (op, wall / runs, cpu / runs))


main()
