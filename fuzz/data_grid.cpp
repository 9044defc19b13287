// Fuzz target: arbitrary bytes as a grid data file. The first byte chooses the stored steps
// (first, increment, last); the rest is the file, read from memory into an object that holds
// data from the previous input. A refused file must leave that data as it was; a read one
// must hold its steps and normalised components.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/tavix.h"
#include "data/data.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    zel_open(0, nullptr, "");
    zel_user_output(quiet);
    default_scene();
  }
  Object *obj = &objs[1];
  unsigned choice = size > 0 ? data[0] : 0;
  obj->steps_first = int(choice & 3);
  obj->steps_inc = int((choice >> 2) & 3) + 1;
  obj->steps_last = obj->steps_first + int(choice >> 4);
  FILE *f = FOpenMemory(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  if (!f)
    return 0;
  const float *before = obj->data.comp_data[1];
  int ncomp = obj->data.ncomp;
  int ok = read_data(obj, f);
  FClose(f);
  if (!ok) {
    check(obj->data.comp_data[1] == before && obj->data.ncomp == ncomp);
    return 0;
  }
  const DataSet &d = obj->data;
  check(d.ncomp >= 1 && d.ncomp <= 49 && obj->step_count >= 1 && Ntext == obj->step_count);
  long n = long(d.nx) * d.ny * d.nz * obj->step_count;
  for (int c = 0; c <= d.ncomp; c++) {
    double width = double(d.comp_max[c]) - double(d.comp_min[c]);
    if (!(width > 0 && width < 1e30))
      continue; // constant or NaN ranges are not mapped onto 0..1
    for (long i = 0; i < n; i++) {
      float v = d.comp_data[c][i];
      // Values that are not finite stay out of the range and keep what they are.
      check(!std::isfinite(v) || (v > -1e-3f && v < 1.001f));
    }
  }
  return 0;
}
