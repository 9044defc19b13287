// Convolution of the current component with a kernel read from a text file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/filter.h"
#include "data/filter_util.h"
#include "data/read_util.h"
#include "fileio/fileio.h"

namespace {

// Largest kernel file read: a hundred million values and more.
constexpr long MAX_KERNEL_BYTES = 1L << 30;

int kernel_fail(const char *name, const char *why)
{
  std::fprintf(stderr, "Kernel file %s: %s\n", name, why);
  return 0;
}

// Reads the whole stream into text, refusing one larger than MAX_KERNEL_BYTES before it is
// read.
int read_all(FILE *file, const char *name, std::string *text)
{
  long left = read_bytes_left(file);
  if (left > MAX_KERNEL_BYTES)
    return kernel_fail(name, "the file is too large for a kernel");
  char chunk[65536];
  size_t got;
  while ((got = FRead(chunk, 1, sizeof chunk, file)) > 0) {
    if (long(text->size() + got) > MAX_KERNEL_BYTES)
      return kernel_fail(name, "the file is too large for a kernel");
    text->append(chunk, got);
  }
  return 1;
}

// Reads the three sizes of the first line. Returns 0 when it does not start with three
// integers.
int read_sizes(const std::string &line, long size[3])
{
  const char *p = line.c_str();
  for (int a = 0; a < 3; a++) {
    char *end;
    size[a] = std::strtol(p, &end, 10); // out of range: LONG_MAX, refused by the count
    if (end == p)
      return 0;
    p = end;
  }
  return 1;
}

// A clamped index.
inline int clamp_index(int i, int n)
{
  return i < 0 ? 0 : i >= n ? n - 1 : i;
}

} // namespace

int read_kernel(FILE *file, const char *name, ConvKernel *kernel)
{
  std::string text;
  if (!read_all(file, name, &text))
    return 0;
  size_t line_end = std::min(text.find('\n'), text.size());
  long size[3];
  if (!read_sizes(text.substr(0, line_end), size))
    return kernel_fail(name, "the first line must hold the three kernel sizes (x y z)");
  char why[200];
  for (long s : size)
    if (s < 1 || s % 2 == 0) {
      std::snprintf(why, sizeof why,
                    "kernel sizes %ld %ld %ld: each must be odd and at least 1, so that the "
                    "kernel has a middle",
                    size[0], size[1], size[2]);
      return kernel_fail(name, why);
    }
  // Every value takes a character and all but the last a separator: the count must fit the
  // bytes after the first line before anything is allocated for it.
  long bytes = long(text.size() - line_end);
  long most = (bytes + 1) / 2;
  long count;
  if (__builtin_mul_overflow(size[0], size[1], &count) ||
      __builtin_mul_overflow(count, size[2], &count) || count > most) {
    std::snprintf(why, sizeof why, "kernel sizes %ld %ld %ld need more values than the file holds",
                  size[0], size[1], size[2]);
    return kernel_fail(name, why);
  }
  std::vector<double> values(static_cast<size_t>(count));
  const char *p = text.c_str() + line_end;
  double sum = 0.0;
  for (long n = 0; n < count; n++) {
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
      p++;
    long x = n % size[0], y = n / size[0] % size[1], z = n / (size[0] * size[1]);
    char *end;
    double v = *p ? std::strtod(p, &end) : 0.0;
    const char *fault = !*p                 ? "is missing"
                        : end == p          ? "is not a number"
                        : !std::isfinite(v) ? "is not finite"
                                            : nullptr;
    if (fault) {
      std::snprintf(why, sizeof why, "value %ld of %ld (x %ld, y %ld, z %ld) %s", n + 1, count, x,
                    y, z, fault);
      return kernel_fail(name, why);
    }
    values[size_t(n)] = v;
    sum += v;
    p = end;
  }
  if (!std::isfinite(sum))
    return kernel_fail(name, "the values add up to more than a number can hold");
  kernel->sx = int(size[0]), kernel->sy = int(size[1]), kernel->sz = int(size[2]);
  kernel->values = std::move(values);
  kernel->sum = sum;
  return 1;
}

int smt_convolve(Object *obj, const char *kernel_file)
{
  if (!op_current(obj, "CONVOLVE", true))
    return 0;
  FILE *file = FOpen(kernel_file, "r");
  if (!file) {
    std::fprintf(stderr, "Can't open filter file %s\n", kernel_file);
    return 0;
  }
  ConvKernel kernel;
  int ok = read_kernel(file, kernel_file, &kernel);
  FClose(file);
  if (!ok)
    return 0;
  std::fprintf(stderr, "%g\n", kernel.sum);
  if (std::fabs(kernel.sum) > 1e-4)
    for (double &v : kernel.values)
      v /= kernel.sum;
  return smt_convolve_kernel(obj, kernel);
}

int smt_convolve_kernel(Object *obj, const ConvKernel &kernel)
{
  const char *who = "CONVOLVE";
  if (!op_current(obj, who, true))
    return 0;
  const DataSet &d = obj->data;
  const int c = d.comp, nx = d.nx, ny = d.ny, nz = d.nz;
  const int hx = kernel.sx / 2, hy = kernel.sy / 2, hz = kernel.sz / 2;
  const long points = chan_point_count(obj), padded = long(nx) + 2L * hx;
  const float *in = d.comp_data[c];
  const double lo = d.comp_min[c], width = double(d.comp_max[c]) - d.comp_min[c];
  // Per thread the sums of a row and a source row clamped along x.
  struct Rows {
    std::vector<double> acc, row;
  };
  auto make = [&] {
    return Rows{std::vector<double>(size_t(nx)), std::vector<double>(size_t(padded))};
  };
  auto convolve_row = [&](Rows &s, long t, int z, int y, float *out) {
    std::fill(s.acc.begin(), s.acc.end(), 0.0);
    for (int kc = 0; kc < kernel.sz; kc++)
      for (int kb = 0; kb < kernel.sy; kb++) {
        const double *k = &kernel.values[size_t((long(kc) * kernel.sy + kb) * kernel.sx)];
        // The source row of offsets (b, c), clamped along x into row[hx - a + x].
        int zz = clamp_index(z - (kc - hz), nz), yy = clamp_index(y - (kb - hy), ny);
        const float *src = in + t * points + (long(zz) * ny + yy) * nx;
        for (long q = 0; q < padded; q++)
          s.row[size_t(q)] = lo + double(src[clamp_index(int(q - hx), nx)]) * width;
        for (int ka = 0; ka < kernel.sx; ka++) {
          double kv = k[ka];
          if (kv == 0.0)
            continue;
          const double *from = s.row.data() + (kernel.sx - 1 - ka); // x - a + hx
          for (int x = 0; x < nx; x++)
            s.acc[size_t(x)] += kv * from[x];
        }
      }
    for (int x = 0; x < nx; x++)
      out[x] = float(s.acc[size_t(x)]);
  };
  return op_replace_rows(obj, c, double(padded + nx) * sizeof(double), who, make, convolve_row);
}
