// data/filter_util.h -- pieces the transforms and filters share: the checks every operation
// makes before it changes anything, the memory it may take, and arrays held until the object
// takes them over.
#ifndef DATA_FILTER_UTIL_H
#define DATA_FILTER_UTIL_H

#include <atomic>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"

// A float array from mem_malloc (in huge pages where the system gives them), freed with the
// holder unless an object took it (release).
class OpArray {
public:
  OpArray() = default;
  explicit OpArray(long n);
  OpArray(const OpArray &) = delete;
  OpArray &operator=(const OpArray &) = delete;
  OpArray(OpArray &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~OpArray()
  {
    if (p_)
      mem_free(p_);
  }
  float *get() const { return p_; }
  float *release()
  {
    float *p = p_;
    p_ = nullptr;
    return p;
  }

private:
  float *p_ = nullptr;
};

// Grid data only: "<who>: this command works only for grid data." and 0 for polygon and
// element data.
int op_grid_only(const Object *obj, const char *who);

// Component c must be held (0..ncomp, an array, points and steps): else "<who>: no such
// channel [c]." and 0.
int op_has_component(const Object *obj, int c, const char *who);

// Whether an operation may work on the current component: grid data (when grid_only) that
// hold it. 0 after the message of op_grid_only or op_has_component.
int op_current(const Object *obj, const char *who, bool grid_only);

// Bytes the system can still give without swapping (MemAvailable), or the physical memory
// when it does not say.
double data_memory_free();

// Whether `bytes` more can be had: else "<who>: N MB are needed, M MB are free, can't do."
// and 0.
int data_memory_check(double bytes, const char *who);

// How many threads an operation over `units` independent pieces (time steps, rows) may use:
// at most anim.nprocs and units, and no more than memory allows when each thread needs
// per_thread bytes beside `fixed` bytes for the whole operation. Returns 0 after the message of
// data_memory_check when even one thread does not fit.
int op_thread_count(long units, double per_thread, double fixed, const char *who);

// "<who>: interrupted, the data are as they were." Returns 0.
int op_interrupted(const char *who);

// After an operation wrote physical values into components comps[0..count): ranges (where
// fscale_auto is set) and normalises each of them (chan_renormalise), then finishes the object
// (chan_done). Returns 1.
int op_finish(Object *obj, const int *comps, int count, const char *who);

// Replaces component c of a grid object by a new array computed a row at a time, over every
// step, plane and row, on as many threads as memory allows. Each thread makes its scratch
// with make() (taking about per_thread bytes); row(scratch, t, z, y, out) writes the physical
// values of row y of plane z of step t into out. The interrupt is polled before every row:
// when it comes the component stays as it was. Then the component is ranged and normalised and
// the object finished. Returns 1, or 0 after a message.
template <class Make, class Row>
int op_replace_rows(Object *obj, int c, double per_thread, const char *who, Make make, Row row)
{
  DataSet &d = obj->data;
  const int nx = d.nx, ny = d.ny, nz = d.nz;
  const long points = chan_point_count(obj), values = chan_value_count(obj);
  const long rows = long(obj->step_count) * nz * ny;
  int threads = op_thread_count(rows, per_thread, double(values) * sizeof(float), who);
  if (!threads)
    return 0;
  OpArray result(values);
  if (!result.get())
    return 0;
  std::vector<decltype(make())> scratch;
  for (int i = 0; i < threads; i++)
    scratch.push_back(make());
  std::atomic<bool> stopped{false};
  chan_run_slices(rows, threads, [&](long first, long last, int slice) {
    for (long r = first; r < last; r++) {
      if (sig_intr || stopped) {
        stopped = true;
        return;
      }
      long t = r / (long(nz) * ny);
      int z = int(r / ny % nz), y = int(r % ny);
      row(scratch[size_t(slice)], t, z, y, result.get() + t * points + (long(z) * ny + y) * nx);
    }
  });
  if (stopped)
    return op_interrupted(who);
  mem_free(d.comp_data[c]);
  d.comp_data[c] = result.release();
  return op_finish(obj, &c, 1, who);
}

#endif
