// Centred spectra, their inverse and cross-correlation of a grid component, every stored time
// step at once. Steps are independent: they are spread over threads that run the same plan,
// each with its own complex array.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/chan_slices.h"
#include "data/fft.h"
#include "data/filter_util.h"

namespace {

// The grid of one time step.
struct Grid {
  int nx, ny, nz;
  long n; // points
  explicit Grid(const DataSet &d) : nx(d.nx), ny(d.ny), nz(d.nz), n(long(d.nx) * d.ny * d.nz) {}
};

// Shift of every axis for the centring moves: up is n/2 rounded up, else rounded down (an
// axis of one point never moves).
struct Shift {
  int x, y, z;
  Shift(const Grid &g, bool up)
      : x((g.nx + up) / 2 % g.nx), y((g.ny + up) / 2 % g.ny), z((g.nz + up) / 2 % g.nz)
  {
  }
};

// Calls run(dst, src, count) for the runs of consecutive points that make up the move in
// which destination index j receives source index (j + shift) along every axis, modulo the
// axis.
template <class Run> void shift_runs(const Grid &g, const Shift &s, Run run)
{
  for (int z = 0; z < g.nz; z++) {
    int zs = (z + s.z) % g.nz;
    for (int y = 0; y < g.ny; y++) {
      int ys = (y + s.y) % g.ny;
      long dst = (long(z) * g.ny + y) * g.nx, src = (long(zs) * g.ny + ys) * g.nx;
      run(dst, src + s.x, long(g.nx - s.x));
      if (s.x > 0)
        run(dst + g.nx - s.x, src, long(s.x));
    }
  }
}

// Physical values of one component: lo + v * width.
struct Physical {
  const float *v;
  double lo, width;
  Physical(const DataSet &d, int c)
      : v(d.comp_data[c]), lo(d.comp_min[c]), width(double(d.comp_max[c]) - d.comp_min[c])
  {
  }
  float operator[](long i) const { return float(lo + double(v[i]) * width); }
};

// Runs step(s, buffers) for every stored step on `threads` threads, each thread with its own
// `per_thread` complex arrays of one step; the interrupt is polled between steps. Returns 0
// when interrupted or when a thread's arrays could not be had.
template <class Step>
int for_each_step(int steps, int threads, int per_thread, long pairs, Step step, const char *who)
{
  std::vector<FftArray> arrays;
  for (int i = 0; i < threads * per_thread; i++) {
    arrays.emplace_back(pairs);
    if (!arrays.back().get()) {
      std::fprintf(stderr, "%s: out of memory.\n", who);
      return 0;
    }
  }
  std::atomic<bool> stopped{false};
  chan_run_slices(steps, threads, [&](long first, long last, int slice) {
    float *buffers[2] = {arrays[size_t(slice * per_thread)].get(),
                         arrays[size_t(slice * per_thread + per_thread - 1)].get()};
    for (long s = first; s < last && !stopped; s++) {
      if (sig_intr) {
        stopped = true;
        break;
      }
      step(s, buffers);
    }
  });
  return stopped ? op_interrupted(who) : 1;
}

// Threads for an operation holding `arrays` new component arrays and `per_thread` complex
// arrays per thread; 0 after a message when memory does not allow one.
int threads_for(const Object *obj, int arrays, int per_thread, const char *who)
{
  long pairs = chan_point_count(obj);
  double fixed = double(arrays) * double(chan_value_count(obj)) * sizeof(float);
  return op_thread_count(obj->step_count, double(per_thread) * double(pairs) * 8.0, fixed, who);
}

// Replaces slot c's array by a new one.
void replace(DataSet *d, int c, float *values)
{
  if (d->comp_data[c])
    mem_free(d->comp_data[c]);
  d->comp_data[c] = values;
}

} // namespace

int fft_forward(Object *obj)
{
  const char *who = "FFT";
  if (!op_current(obj, who, true))
    return 0;
  DataSet &d = obj->data;
  const Grid g(d);
  long values = chan_value_count(obj);
  int threads = threads_for(obj, 3, 1, who);
  if (!threads || !fft_plan_ready(g.nz, g.ny, g.nx, -1))
    return 0;
  OpArray re(values), im(values), mod(values);
  if (!re.get() || !im.get() || !mod.get())
    return 0;
  const Physical in(d, d.comp);
  const Shift centre(g, true);
  const double scale = 1.0 / double(g.n);
  auto step = [&](long s, float **buf) {
    float *b = buf[0];
    long at = s * g.n;
    shift_runs(g, centre, [&](long dst, long src, long count) {
      for (long k = 0; k < count; k++) {
        b[2 * (dst + k)] = in[at + src + k];
        b[2 * (dst + k) + 1] = 0.0f;
      }
    });
    cfftf3D(g.nz, g.ny, g.nx, b, b);
    float *r = re.get() + at, *i = im.get() + at, *m = mod.get() + at;
    shift_runs(g, centre, [&](long dst, long src, long count) {
      for (long k = 0; k < count; k++) {
        float x = float(b[2 * (src + k)] * scale), y = float(b[2 * (src + k) + 1] * scale);
        r[dst + k] = x;
        i[dst + k] = y;
        m[dst + k] = float(std::sqrt(double(x) * x + double(y) * y)); // squares past float
      }
    });
  };
  if (!for_each_step(obj->step_count, threads, 1, g.n, step, who))
    return 0;
  for (int c = 1; c <= d.ncomp; c++)
    replace(&d, c, nullptr);
  replace(&d, 0, mod.release());
  d.comp_data[1] = re.release();
  d.comp_data[2] = im.release();
  d.ncomp = 2;
  const int comps[] = {0, 1, 2};
  return op_finish(obj, comps, 3, who);
}

int fft_inverse(Object *obj)
{
  const char *who = "IFFT";
  DataSet &d = obj->data;
  if (!op_grid_only(obj, who))
    return 0;
  if (d.ncomp < 2) {
    std::fprintf(stderr,
                 "%s: object [%d] has [%d] component(s); a spectrum needs its real and imaginary "
                 "parts in components 1 and 2.\n",
                 who, chan_object_index(obj), d.ncomp);
    return 0;
  }
  if (!op_has_component(obj, 1, who) || !op_has_component(obj, 2, who))
    return 0;
  const Grid g(d);
  long values = chan_value_count(obj);
  int threads = threads_for(obj, 2, 1, who);
  if (!threads || !fft_plan_ready(g.nz, g.ny, g.nx, 1))
    return 0;
  OpArray real(values), mod(values);
  if (!real.get() || !mod.get())
    return 0;
  const Physical re(d, 1), im(d, 2);
  const Shift back(g, false);
  auto step = [&](long s, float **buf) {
    float *b = buf[0];
    long at = s * g.n;
    shift_runs(g, back, [&](long dst, long src, long count) {
      for (long k = 0; k < count; k++) {
        b[2 * (dst + k)] = re[at + src + k];
        b[2 * (dst + k) + 1] = im[at + src + k];
      }
    });
    cfftb3D(g.nz, g.ny, g.nx, b, b);
    float *r = real.get() + at, *m = mod.get() + at;
    shift_runs(g, back, [&](long dst, long src, long count) {
      for (long k = 0; k < count; k++) {
        r[dst + k] = b[2 * (src + k)];
        m[dst + k] = std::fabs(r[dst + k]);
      }
    });
  };
  if (!for_each_step(obj->step_count, threads, 1, g.n, step, who))
    return 0;
  for (int c = 2; c <= d.ncomp; c++)
    replace(&d, c, nullptr);
  replace(&d, 0, mod.release());
  replace(&d, 1, real.release());
  d.ncomp = 1;
  const int comps[] = {0, 1};
  return op_finish(obj, comps, 2, who);
}

int fft_correlate(Object *obj, int chan)
{
  const char *who = "Correlation";
  DataSet &d = obj->data;
  if (!op_grid_only(obj, who))
    return 0;
  if (chan > d.ncomp || !d.comp_data[chan]) {
    std::fprintf(stderr, "Correlation: no such channel [%d]\n", chan);
    return 0;
  }
  int c = d.comp;
  if (!op_has_component(obj, c, who))
    return 0;
  const Grid g(d);
  long values = chan_value_count(obj);
  bool self = chan == c; // one transform serves both sides
  int threads = threads_for(obj, 1, self ? 1 : 2, who);
  if (!threads || !fft_plan_ready(g.nz, g.ny, g.nx, -1) || !fft_plan_ready(g.nz, g.ny, g.nx, 1))
    return 0;
  OpArray result(values);
  if (!result.get())
    return 0;
  const Physical a(d, c), b(d, chan);
  const double n2 = double(g.n) * double(g.n);
  const Shift lag(g, false);
  auto step = [&](long s, float **buf) {
    float *fa = buf[0], *fb = buf[1];
    long at = s * g.n;
    for (long j = 0; j < g.n; j++) {
      fa[2 * j] = a[at + j], fa[2 * j + 1] = 0.0f;
      if (!self)
        fb[2 * j] = b[at + j], fb[2 * j + 1] = 0.0f;
    }
    cfftf3D(g.nz, g.ny, g.nx, fa, fa);
    if (!self)
      cfftf3D(g.nz, g.ny, g.nx, fb, fb);
    for (long j = 0; j < g.n; j++) { // conj(A) B / N^2
      double ar = fa[2 * j], ai = fa[2 * j + 1], br = fb[2 * j], bi = fb[2 * j + 1];
      fa[2 * j] = float((ar * br + ai * bi) / n2);
      fa[2 * j + 1] = float((ar * bi - ai * br) / n2);
    }
    cfftb3D(g.nz, g.ny, g.nx, fa, fa);
    float *out = result.get() + at;
    shift_runs(g, lag, [&](long dst, long src, long count) {
      for (long k = 0; k < count; k++)
        out[dst + k] = fa[2 * (src + k)];
    });
  };
  if (!for_each_step(obj->step_count, threads, self ? 1 : 2, g.n, step, who))
    return 0;
  replace(&d, c, result.release());
  return op_finish(obj, &c, 1, who);
}
