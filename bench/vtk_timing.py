# Timing of VTK filters for the benchmark peers: a fresh filter per run, Update() timed alone.
import time


def timed(make, runs):
    """Mean wall and processor seconds of make().Update() over runs fresh filters."""
    wall = cpu = 0.0
    for _ in range(runs):
        f = make()
        w, c = time.perf_counter(), time.process_time()
        f.Update()
        wall += time.perf_counter() - w
        cpu += time.process_time() - c
    return wall / runs, cpu / runs
