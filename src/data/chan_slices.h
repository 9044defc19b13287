// data/chan_slices.h -- spreading a loop over the values of a component across the
// processors. Each slice or chunk is a contiguous index range handled exactly as the serial loop
// would handle it, so results never depend on the number of threads.
#ifndef DATA_CHAN_SLICES_H
#define DATA_CHAN_SLICES_H

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "core/anim.h"
#include "core/utl_chunks.h"
#include "data/chan.h"

// Below this many values per extra thread, starting threads costs more than it saves.
constexpr long CHAN_THREAD_MIN_VALUES = 1L << 19;

// The slices to use for n values: anim.nprocs (at most 32), fewer for small arrays.
inline int chan_slice_count(long n)
{
  long by_size = n / CHAN_THREAD_MIN_VALUES;
  return int(std::clamp<long>(std::min<long>(anim.nprocs, by_size), 1, 32));
}

// Runs fn(first, last, slice) over slices covering 0..n; the first slice runs on this thread.
template <class F> void chan_run_slices(long n, int slices, F fn)
{
  auto bound = [&](int i) { return long(static_cast<long long>(i) * n / slices); };
  if (slices < 2) {
    fn(0L, n, 0);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(size_t(slices));
  for (int i = 1; i < slices; i++) {
    try {
      workers.emplace_back([&, i] { fn(bound(i), bound(i + 1), i); });
    } catch (const std::system_error &) { // no thread to be had: this one does the slice
      fn(bound(i), bound(i + 1), i);
    }
  }
  fn(bound(0), bound(1), 0);
  for (auto &w : workers)
    w.join();
}

// fn(first, last) over the values 0..n, in chunks shared by the processors when the array is
// large (core/utl_chunks.h). fn must treat every value alone.
template <class F> void chan_for_slices(long n, F fn)
{
  utl_run_chunks(n, [&](long first, long last, long) { fn(first, last); });
}

// fn(first, last, &range) fills the range of the finite values of its chunk (NaN ends when
// none) and the count of the others; the chunks' ranges are combined in order into *min, *max
// (NaN when no chunk saw a finite value). Returns the count of non-finite values.
template <class F> long chan_reduce_slices(long n, F fn, float *min, float *max)
{
  std::vector<ChanRange> parts = utl_chunk_parts<ChanRange>(n, fn);
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  long nonfinite = 0;
  for (const ChanRange &p : parts) { // NaN ends compare false and drop out
    lo = p.min < lo ? p.min : lo;
    hi = p.max > hi ? p.max : hi;
    nonfinite += p.nonfinite;
  }
  if (lo > hi)
    lo = hi = std::numeric_limits<float>::quiet_NaN();
  *min = lo, *max = hi;
  return nonfinite;
}

#endif
