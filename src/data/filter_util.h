// data/filter_util.h -- pieces the transforms and filters share: the checks every operation
// makes before it changes anything, the memory it may take, and arrays held until the object
// takes them over.
#ifndef DATA_FILTER_UTIL_H
#define DATA_FILTER_UTIL_H

#include "core/mem.h"

struct Object;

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

#endif
