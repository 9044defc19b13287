// core/mem_array.h -- owning array of trivially copyable T, allocated through the mem_ helpers.
#ifndef CORE_MEM_ARRAY_H
#define CORE_MEM_ARRAY_H

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/mem.h"

// The pools, tracks and maps of the model live in MemArrays, so running out of memory takes
// the operator's dialogue of mem_stop and an early return never leaks. The size is the number
// of allocated elements (a pool's capacity); how many are in use is the owner's count.
template <class T> class MemArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  MemArray() = default;
  explicit MemArray(int n) { resize(n); }
  ~MemArray() { reset(); }
  MemArray(MemArray &&o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  MemArray &operator=(MemArray &&o) noexcept
  {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  MemArray(const MemArray &) = delete;
  MemArray &operator=(const MemArray &) = delete;

  // Changes the number of elements to n, keeping the first min(old, n) and zeroing the new
  // ones; n 0 or less frees the array. Returns 0 (array unchanged) when the operator let a
  // failed allocation go on.
  int resize(int n)
  {
    if (n <= 0) {
      reset();
      return 1;
    }
    if (n == n_)
      return 1;
    T *q = static_cast<T *>(mem_realloc(p_, long(n) * long(sizeof(T))));
    if (!q)
      return 0;
    if (n > n_)
      std::memset(static_cast<void *>(q + n_), 0, size_t(n - n_) * sizeof(T));
    p_ = q;
    n_ = n;
    return 1;
  }

  // Frees the elements; the array becomes empty.
  void reset()
  {
    if (p_)
      mem_free(p_);
    p_ = nullptr;
    n_ = 0;
  }

  T &operator[](int i) { return p_[i]; }
  const T &operator[](int i) const { return p_[i]; }
  T *data() { return p_; }
  const T *data() const { return p_; }
  int size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T *begin() { return p_; }
  T *end() { return p_ + n_; }
  const T *begin() const { return p_; }
  const T *end() const { return p_ + n_; }

private:
  T *p_ = nullptr;
  int n_ = 0;
};

#endif
