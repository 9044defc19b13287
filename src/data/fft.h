// data/fft.h -- complex Fourier transforms of one, two and three dimensions, and the commands
// built on them: centred spectra (fft), their inverse (ifft) and cross-correlation (correlate).
//
// Complex arrays hold interleaved single-precision pairs (real, imaginary) laid out like the
// grid: x fastest, then y, then z. Transforms are unnormalised:
//   forward   X_k = sum_j x_j e^(-2 pi i jk/n)
//   backward  x_j = sum_k X_k e^(+2 pi i jk/n)
// so a forward then backward transform multiplies by the point count. Input and output may be
// the same array; when they differ the input is copied to the output first, which is then
// transformed in place.
//
// Plans are made once per size, direction and alignment and kept in a small cache. They are
// measured on a scratch array (never on the caller's data) within about a second (transforms
// of more than 2^27 points are only estimated, sparing a second array of their size), and run
// single-threaded so that a result never depends on the machine's load. Several arrays may be
// transformed at once from several threads once the size has been planned (fft_plan_ready).
// A measured plan may differ from run to run in the last bits of a result.
#ifndef DATA_FFT_H
#define DATA_FFT_H

struct Object;

// One-dimensional transforms of n pairs.
void cfftf(int n, const float *in, float *out);
void cfftb(int n, const float *in, float *out);
// Two-dimensional transforms of `rows` rows of row_length pairs each.
void cfftf2D(int rows, int row_length, const float *in, float *out);
void cfftb2D(int rows, int row_length, const float *in, float *out);
// Three-dimensional transforms, nz planes of ny rows of nx pairs. An axis of one point is no
// axis: nz = 1 is a two-dimensional transform, ny = 1 as well a one-dimensional one.
void cfftf3D(int nz, int ny, int nx, const float *in, float *out);
void cfftb3D(int nz, int ny, int nx, const float *in, float *out);

// Makes (or finds) the plan for a transform of this size and direction (sign -1 forward, +1
// backward) on arrays from fft_alloc, so that later transforms of that size only run it.
// Returns 1, or 0 when FFTW could not plan it.
int fft_plan_ready(int nz, int ny, int nx, int sign);
// Forgets every cached plan (the next transform of each size is planned again).
void fft_plan_forget();

// An array of `pairs` complex values aligned as the cached plans expect (fftwf_malloc). Null
// when the memory can't be had; no dialogue is run. Free with fft_free.
float *fft_alloc(long pairs);
void fft_free(float *array);

// Owns one fft_alloc array.
class FftArray {
public:
  FftArray() = default;
  explicit FftArray(long pairs) : p_(fft_alloc(pairs)) {}
  FftArray(const FftArray &) = delete;
  FftArray &operator=(const FftArray &) = delete;
  FftArray(FftArray &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  FftArray &operator=(FftArray &&o) noexcept
  {
    if (this != &o) {
      fft_free(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~FftArray() { fft_free(p_); }
  float *get() const { return p_; }

private:
  float *p_ = nullptr;
};

// ---- operations on the current component (data/fft_ops.cpp) ------------------------------
// Each works on every stored time step of a prepared grid object (chan_prepare), checks its
// components and the memory it needs before it changes anything, and on success leaves the
// results ranged and normalised and the object finished (chan_done). An interrupt between
// steps leaves the object as it was. All return 1, or 0 after a message.

// Replaces the components by the centred spectrum of component comp divided by the point
// count: 1 the real parts, 2 the imaginary parts, 0 the modulus. Along an axis of n points
// the zero frequency lands at index n/2 (rounded down).
int fft_forward(Object *obj);
// Replaces components 1 and 2 (real and imaginary parts of a centred spectrum) by the real
// part of their inverse transform in component 1; component 0 becomes its absolute value.
int fft_inverse(Object *obj);
// Replaces component comp by its circular cross-correlation with component chan,
// c(m) = (1/N) sum_j a(j) b(j + m); zero lag lands at index n - n/2 (rounded down) of each
// axis.
int fft_correlate(Object *obj, int chan);

// Commands.
int fun_cmd_fft(int argc, char **argv);
int fun_cmd_ifft(int argc, char **argv);
int fun_cmd_correlate(int argc, char **argv);

#endif
