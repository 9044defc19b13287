// Fuzz target: arbitrary bytes as a convolution kernel file, read from memory. A refused file
// must leave the kernel as it was; a read one must have odd sizes, one finite value per place
// and a finite sum, and convolve a small grid without reading outside it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/filter.h"
#include "fileio/fileio.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void quiet(int, const char *) {}

// Checked in every build: the replay under ctest runs without assert.
static void check(bool ok)
{
  if (!ok)
    std::abort();
}

// Object 1: a 3 x 2 x 2 grid of two steps with values 0..23.
static Object *small_grid()
{
  Object *obj = &objs[1];
  free_object(obj);
  DataSet &d = obj->data;
  d.nx = 3, d.ny = 2, d.nz = 2, d.ncomp = 1, d.comp = 1;
  obj->step_count = 2;
  for (int c = 0; c <= 1; c++) {
    d.comp_data[c] = static_cast<float *>(mem_malloc(24 * sizeof(float)));
    for (int i = 0; i < 24; i++)
      d.comp_data[c][i] = float(i) / 23.0f;
    d.comp_min[c] = 0, d.comp_max[c] = 23;
  }
  obj->cur_data = obj->data;
  return obj;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    zel_open(0, nullptr, "");
    zel_user_output(quiet);
    default_scene();
  }
  FILE *f = FOpenMemory(data, size);
  if (!f)
    return 0;
  ConvKernel kernel;
  kernel.sx = -7;
  int ok = read_kernel(f, "fuzz", &kernel);
  FClose(f);
  if (!ok) {
    check(kernel.sx == -7 && kernel.values.empty());
    return 0;
  }
  check(kernel.sx % 2 == 1 && kernel.sy % 2 == 1 && kernel.sz % 2 == 1);
  check(long(kernel.values.size()) == long(kernel.sx) * kernel.sy * kernel.sz);
  check(std::isfinite(kernel.sum));
  for (double v : kernel.values)
    check(std::isfinite(v));
  if (kernel.values.size() <= 4096) {
    Object *obj = small_grid();
    check(smt_convolve_kernel(obj, kernel) == 1);
  }
  return 0;
}
