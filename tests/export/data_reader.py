"""An independent reader of grid files: checks a saved file against the file it came from.

usage: data_reader.py native SOURCE SAVED CHANNELS STEPS
         the saved file holds the source's channels (comma list) at the steps (comma list),
         highest channel first in each step, in the source's own values (float rounding)
       data_reader.py byte SOURCE SAVED CHANNEL STEP SIZE
         the saved bytes are (v - min) / (max - min) * 255 of the channel (0: the magnitude)
         over all the source's steps, of the step; SIZE 1: after the three size bytes
Prints "ok" or why not, and exits 1 on a mismatch.
"""
import sys

import numpy as np


def read_grid(path):
    with open(path, "rb") as f:
        title = f.readline()
        nx, ny, nz, nf, nt, flag = (int(w) for w in f.readline().split())
        n = nx * ny * nz
        coords = np.fromfile(f, ">f4", 3 * n) if flag else None
        steps = []
        for _ in range(nt):
            f.readline()
            # Blocks of the step, highest channel first: block k is channel nf - k.
            blocks = np.fromfile(f, ">f4", nf * n).reshape(nf, n)
            steps.append({nf - k: blocks[k].astype(np.float64) for k in range(nf)})
        rest = f.read()
    return title, (nx, ny, nz, nf, nt, flag), coords, steps, rest


def fail(why):
    print(why)
    sys.exit(1)


def native(source, saved, channels, steps):
    _, (nx, ny, nz, _, _, flag), coords, src, _ = read_grid(source)
    title, size, got_coords, got, rest = read_grid(saved)
    if title != b"generated save file\n":
        fail("title %r" % title)
    if size != (nx, ny, nz, len(channels), len(steps), flag):
        fail("size line %r" % (size,))
    if rest:
        fail("%d bytes after the last step" % len(rest))
    if flag and not np.allclose(got_coords, coords, rtol=1e-6, atol=1e-6):
        fail("coordinates differ")
    for k, t in enumerate(steps):
        # Saved channel numbers count the selection from 1 up.
        for j, c in enumerate(channels):
            want, have = src[t][c], got[k][j + 1]
            if not np.allclose(have, want, rtol=2e-6, atol=1e-5):
                fail("step %d channel %d: %s, want %s" % (t, c, have[:4], want[:4]))


def magnitude(steps, nz):
    c = [np.stack([s[k] for s in steps]) for k in sorted(steps[0])]
    if len(c) == 1:
        return np.abs(c[0])
    terms = c[:3] if nz > 1 else c[:2]
    return np.sqrt(sum(x * x for x in terms))


def byte(source, saved, channel, step, with_size):
    _, (nx, ny, nz, _, _, _), _, src, _ = read_grid(source)
    values = magnitude(src, nz) if channel == 0 else np.stack([s[channel] for s in src])
    lo, hi = values.min(), values.max()
    want = np.floor((values[step] - lo) / (hi - lo) * 255).astype(np.int64)
    data = np.fromfile(saved, np.uint8).astype(np.int64)
    if with_size:
        if list(data[:3]) != [nx & 255, ny & 255, nz & 255]:
            fail("size bytes %s" % data[:3])
        data = data[3:]
    if data.size != want.size:
        fail("%d bytes, want %d" % (data.size, want.size))
    # The program scales in single precision: a value on a byte boundary may land one below.
    off = np.abs(data - want)
    if off.max() > 1 or np.count_nonzero(off) > want.size // 10:
        fail("bytes %s, want %s" % (data[:8], want[:8]))


def main():
    kind, source, saved = sys.argv[1:4]
    if kind == "native":
        native(source, saved, [int(c) for c in sys.argv[4].split(",")],
               [int(t) for t in sys.argv[5].split(",")])
    else:
        byte(source, saved, int(sys.argv[4]), int(sys.argv[5]), sys.argv[6] == "1")
    print("ok")


main()
