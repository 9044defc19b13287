// The transform layer: FFTW's single-precision complex transforms behind a small cache of
// in-place plans, one per rank, size, direction and alignment.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <vector>

#include "data/fft.h"
#include "data/read_util.h"

namespace {

// Plans kept; a program rarely works on more sizes at once than this.
constexpr size_t CACHE_SIZE = 16;
// Longest a new size may spend measuring plans.
constexpr double PLAN_SECONDS = 1.0;
// Largest transform measured on a scratch array of its own (1 GB); larger ones are estimated.
constexpr long MEASURE_MAX_PAIRS = 1L << 27;

// FFTW's planner and plan destruction must never run on two threads at once; executing a plan
// may. Recursive: dropping a cache entry destroys its plan while the cache is locked.
std::recursive_mutex planner_lock;

struct PlanKey {
  int rank;
  int n[3]; // slowest axis first; axes of one point dropped
  int sign;
  bool aligned; // arrays aligned as fftwf_malloc aligns them
  bool operator==(const PlanKey &) const = default;
};

// A plan that destroys itself once nobody runs it any more.
struct Plan {
  fftwf_plan p;
  explicit Plan(fftwf_plan plan) : p(plan) {}
  Plan(const Plan &) = delete;
  Plan &operator=(const Plan &) = delete;
  ~Plan()
  {
    std::lock_guard<std::recursive_mutex> guard(planner_lock);
    fftwf_destroy_plan(p);
  }
};

struct Entry {
  PlanKey key;
  std::shared_ptr<Plan> plan;
};

// Most recently used last.
std::vector<Entry> &cache()
{
  static std::vector<Entry> entries;
  return entries;
}

PlanKey make_key(int nz, int ny, int nx, int sign, bool aligned)
{
  PlanKey k{};
  const int dims[3] = {nz, ny, nx};
  int first = 0;
  while (first < 2 && dims[first] == 1)
    first++;
  k.rank = 3 - first;
  for (int i = 0; i < k.rank; i++)
    k.n[i] = dims[first + i];
  k.sign = sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
  k.aligned = aligned;
  return k;
}

long pairs_of(const PlanKey &k)
{
  long n = 1;
  for (int i = 0; i < k.rank; i++)
    n *= k.n[i];
  return n;
}

// Measures a plan on a scratch array of its own. A transform too large for a second array of
// its size, or one whose scratch can't be had, is only estimated: estimating reads no array,
// so the target (or a small stand-in of the same alignment) is left as it is.
std::shared_ptr<Plan> make_plan(const PlanKey &k, float *target)
{
  static bool limited = false;
  static fftwf_complex *stand_in = nullptr;
  if (!limited) {
    fftwf_set_timelimit(PLAN_SECONDS);
    stand_in = fftwf_alloc_complex(4);
    limited = true;
  }
  unsigned flags = k.aligned ? 0u : unsigned(FFTW_UNALIGNED);
  fftwf_plan p = nullptr;
  long pairs = pairs_of(k);
  fftwf_complex *scratch =
      pairs <= MEASURE_MAX_PAIRS ? fftwf_alloc_complex(size_t(pairs)) : nullptr;
  if (scratch) {
    p = fftwf_plan_dft(k.rank, k.n, scratch, scratch, k.sign, FFTW_MEASURE | flags);
    fftwf_free(scratch);
  } else {
    auto *t = target ? reinterpret_cast<fftwf_complex *>(target) : stand_in;
    if (t)
      p = fftwf_plan_dft(k.rank, k.n, t, t, k.sign, FFTW_ESTIMATE | flags);
  }
  if (!p)
    return nullptr;
  return std::make_shared<Plan>(p);
}

std::shared_ptr<Plan> find_plan(const PlanKey &k, float *target)
{
  std::lock_guard<std::recursive_mutex> guard(planner_lock);
  std::vector<Entry> &c = cache();
  auto it = std::find_if(c.begin(), c.end(), [&](const Entry &e) { return e.key == k; });
  if (it != c.end()) {
    std::rotate(it, it + 1, c.end());
    return c.back().plan;
  }
  std::shared_ptr<Plan> plan = make_plan(k, target);
  if (!plan)
    return nullptr;
  if (c.size() >= CACHE_SIZE)
    c.erase(c.begin());
  c.push_back({k, plan});
  return plan;
}

void transform(int nz, int ny, int nx, int sign, const float *in, float *out)
{
  if (nz < 1 || ny < 1 || nx < 1)
    return;
  long pairs = long(nz) * long(ny) * long(nx);
  if (in != out)
    std::memmove(out, in, size_t(pairs) * 2 * sizeof(float));
  bool aligned = fftwf_alignment_of(out) == 0;
  std::shared_ptr<Plan> plan = find_plan(make_key(nz, ny, nx, sign, aligned), out);
  if (!plan) {
    std::fprintf(stderr, "cfft: FFTW can't plan a transform of %d x %d x %d points\n", nx, ny, nz);
    return;
  }
  auto *c = reinterpret_cast<fftwf_complex *>(out);
  fftwf_execute_dft(plan->p, c, c);
}

} // namespace

void cfftf(int n, const float *in, float *out)
{
  transform(1, 1, n, -1, in, out);
}

void cfftb(int n, const float *in, float *out)
{
  transform(1, 1, n, 1, in, out);
}

void cfftf2D(int rows, int row_length, const float *in, float *out)
{
  transform(1, rows, row_length, -1, in, out);
}

void cfftb2D(int rows, int row_length, const float *in, float *out)
{
  transform(1, rows, row_length, 1, in, out);
}

void cfftf3D(int nz, int ny, int nx, const float *in, float *out)
{
  transform(nz, ny, nx, -1, in, out);
}

void cfftb3D(int nz, int ny, int nx, const float *in, float *out)
{
  transform(nz, ny, nx, 1, in, out);
}

int fft_plan_ready(int nz, int ny, int nx, int sign)
{
  if (nz < 1 || ny < 1 || nx < 1)
    return 0;
  return find_plan(make_key(nz, ny, nx, sign, true), nullptr) != nullptr;
}

void fft_plan_forget()
{
  std::lock_guard<std::recursive_mutex> guard(planner_lock);
  cache().clear();
}

float *fft_alloc(long pairs)
{
  if (pairs < 1)
    pairs = 1;
  auto *array = reinterpret_cast<float *>(fftwf_alloc_complex(size_t(pairs)));
  if (array)
    read_advise_huge(array, pairs * 8);
  return array;
}

void fft_free(float *array)
{
  if (array)
    fftwf_free(array);
}
