// core/utl_chunks.h -- spreading a loop over a large array across the processors.
//
// The values 0..n are cut into chunks of a fixed size that does not depend on the number of
// threads. Up to anim.nprocs threads take the chunks in turn from a shared counter, so on a busy
// machine a thread the system holds back leaves its share to the others instead of keeping the
// caller waiting for a fixed slice. Each chunk is handled as the serial loop would handle its
// values, and what is gathered per chunk is combined by the caller in chunk order: no result
// depends on the number of threads or on which thread took which chunk.
#ifndef CORE_UTL_CHUNKS_H
#define CORE_UTL_CHUNKS_H

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "core/anim.h"

// Values of one chunk: 1 MB of floats, a multiple of every vector width.
constexpr long UTL_CHUNK_VALUES = 1L << 18;
// Below this many values per extra thread, starting threads costs more than it saves.
constexpr long UTL_THREAD_MIN_VALUES = 1L << 19;

inline long utl_chunk_count(long n)
{
  return n > 0 ? (n + UTL_CHUNK_VALUES - 1) / UTL_CHUNK_VALUES : 0;
}

// Runs fn(first, last, chunk) for every chunk of 0..n; the caller's thread takes part.
template <class F> void utl_run_chunks(long n, F fn)
{
  const long chunks = utl_chunk_count(n);
  long threads = std::clamp<long>(std::min<long>(anim.nprocs, n / UTL_THREAD_MIN_VALUES), 1, 32);
  threads = std::min(threads, chunks);
  std::atomic<long> next{0};
  auto work = [&] {
    for (long k; (k = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      long first = k * UTL_CHUNK_VALUES;
      fn(first, std::min(n, first + UTL_CHUNK_VALUES), k);
    }
  };
  std::vector<std::thread> workers;
  if (threads > 1)
    workers.reserve(size_t(threads - 1));
  for (long i = 1; i < threads; i++) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error &) { // no thread to be had: the others take its chunks
      break;
    }
  }
  work();
  for (auto &w : workers)
    w.join();
}

// Runs fn(first, last, &part) for every chunk and returns the parts in chunk order.
template <class T, class F> std::vector<T> utl_chunk_parts(long n, F fn)
{
  std::vector<T> parts(size_t(utl_chunk_count(n)));
  utl_run_chunks(n, [&](long first, long last, long k) { fn(first, last, &parts[size_t(k)]); });
  return parts;
}

#endif
