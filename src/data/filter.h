// data/filter.h -- smoothing and filtering of the current component: windows over positions
// (typically on a spectrum made by fft), the median filter, convolution with a kernel file,
// the moving average over time steps; and the frequency-domain resampling of a plane that the
// grid reader uses for a requested size (rsize).
//
// The operations work on a prepared object (chan_prepare) in physical units; they check the
// component and the memory they need before they change anything, and leave the component
// ranged and normalised and the object finished (chan_done). Each returns 1, or 0 after a
// message with the object as it was.
#ifndef DATA_FILTER_H
#define DATA_FILTER_H

#include <cstdio>
#include <vector>

struct Object;

// ---- windows (data/filter_window.cpp) ----------------------------------------------------

enum FilterWindow { FILTER_BOX, FILTER_GAUSS, FILTER_CIRCLE };
// Keywords of the windows by index, null-terminated.
extern const char *const filter_window_names[];

// Position of index i on an axis of n points: 2i/n - 1, so the middle index of an even axis
// stands at 0; an axis of fewer than 2 points stands at 0.
double filter_position(int i, int n);

// Applies a window to component comp, all steps, with positions x, y, z as above:
//   box     keeps v where |x|, |y| and |z| are all at most s, else 0
//   gauss   v * e^(-s (x^2 + y^2 + z^2)), after the line "steps nz ny nx"
//   circle  0 where the distance from the middle is above s or below r, else v
int filter_window(Object *obj, int window, double s, double r);

// ---- median (data/median.cpp) ------------------------------------------------------------

// Median of the wx x wy x wz window centred on every point (each width odd; the window is
// clamped to the grid, so an edge point counts as often as the window reaches past it):
// element floor(W/2) of the W window values in order. Replaces component comp.
int med_median_filter(Object *obj, int wx, int wy, int wz);

// The median of `count` distinct keys each standing for weight[i] values: the key at rank
// `rank` (0-based) of the multiset in order. keys and weights are reordered. Exposed for tests.
int med_select_weighted(int *keys, int *weights, int count, long rank);

// Order-keeping integer keys of floats (NaN above +inf) and back.
inline int med_key(float v)
{
  int b;
  __builtin_memcpy(&b, &v, sizeof b);
  return b ^ ((b >> 31) & 0x7fffffff);
}
inline float med_value(int key)
{
  int b = key ^ ((key >> 31) & 0x7fffffff);
  float v;
  __builtin_memcpy(&v, &b, sizeof v);
  return v;
}

// ---- convolution (data/convolve.cpp) -----------------------------------------------------

// A convolution kernel as read from its file: odd sizes, values in file order (x fastest, then
// y, then z), their sum, and whether they were divided by it.
struct ConvKernel {
  int sx = 0, sy = 0, sz = 0;
  std::vector<double> values;
  double sum = 0.0;
};

// Reads a kernel file from an open stream: a line "sx sy sz", then sx*sy*sz numbers in free
// format. Sizes must be odd and positive, the count must fit the bytes the stream holds, every
// value must be a finite number. name is used in the messages. Returns 1 with the kernel, or 0
// after a message naming the file.
int read_kernel(FILE *file, const char *name, ConvKernel *kernel);

// Convolves component comp with the kernel of file kernel_file (read through the file layer,
// so host:path works): "Can't open filter file %s" when it can't be opened. The kernel's sum is
// printed; when it exceeds 1e-4 in size every value is divided by it. The result at (x, y, z)
// is the sum over offsets (a, b, c) of k(a, b, c) times the value at (x - a, y - b, z - c),
// indices clamped to the grid. Replaces component comp.
int smt_convolve(Object *obj, const char *kernel_file);

// Convolution of component comp with a kernel already read and scaled. Exposed for tests and
// benchmarks.
int smt_convolve_kernel(Object *obj, const ConvKernel &kernel);

// ---- moving average over time (data/timeav.cpp) ------------------------------------------

// Every value of component comp at step t becomes the mean over steps t .. t + width - 1,
// and over t .. T - 1 for the last width - 1 steps. Needs width >= 2 and at least width steps.
int smt_timeav(Object *obj, int width);

// ---- resampling of a plane (data/scale_data.cpp) ------------------------------------------

// Makes blurring and sharpening the filter parameters of the next resampling: the loader sets
// an object's pair before it reads the object's file.
void filter_params(float blurring, float sharpening);

// Least-squares plane v = c[0] * row + c[1] * col + c[2] through an ny x nx plane. Only the
// terms the data determine are fitted: a single row has no row slope, a single column no
// column slope (those coefficients are 0).
void lsqfit(const float *plane, int ny, int nx, double coefficients[3]);

// Weights of one axis of `padded` frequencies (the upper half mirroring the lower), cutoff
// that axis's cut-off frequency: blurring e^(-4 beta f^2 / c) and sharpening
// sqrt(1 + sigma (1 - e^(-8 beta f^2 / c))).
void filter_gauss(float *weights, int padded, double beta, double cutoff);
void filter_upgauss(float *weights, int padded, double beta, double sigma, double cutoff);
// Multiplies every complex value of a rows x cols array by row_weight[row] * col_weight[col].
void filter_exec(float *values, int rows, int cols, const float *row_weights,
                 const float *col_weights);

// Padded length of an axis of n points: the next power of two above n + 4.
long scale_padded(long n);
// Scratch bytes scale_data needs for an nx x ny plane.
double scale_data_bytes(int nx, int ny);

// Resamples an nx x ny plane (x fastest) to new_nx x new_ny into out: removes the
// least-squares plane, blurs and sharpens the rest in the frequency domain (padded to powers
// of two) with the current filter parameters, then reads it bilinearly at the new points and
// adds the plane back. Prints its sizes, plane, cut-offs and timings on standard error. The
// new sizes must be at least 2. obj is the object being read; it is not changed (the reader
// gives it the new sizes and scale_coords). Returns 1, or 0 when the scratch could not be had.
int scale_data(Object *obj, const float *plane, int nx, int ny, float *out, int new_nx, int new_ny);

// Frees the padded plane scale_data keeps from one plane to the next of a load.
void scale_data_release();

// The point coordinates of a resampled nx x ny plane: x = 2i/(nx - 1) - 1, y = 2j/(ny - 1) - 1
// and z = 0 for every point (x fastest).
void scale_coords(int nx, int ny, float *x, float *y, float *z);

// ---- commands (data/filter_cmd.cpp) -------------------------------------------------------

int fun_cmd_filter(int argc, char **argv);
int fun_cmd_median(int argc, char **argv);
int fun_cmd_convolve(int argc, char **argv);
int fun_cmd_timeav(int argc, char **argv);

#endif
