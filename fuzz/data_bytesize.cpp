// Fuzz target: arbitrary text as the size of a byte grid, once as the -s option and once as a
// file name whose end after the last dot gives the size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/data.h"
#include "data/read_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static FILE *null_stream = std::freopen("/dev/null", "w", stderr);
  (void)null_stream;
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str(); // as a command argument: up to the first NUL
  for (int as_name = 0; as_name < 2; as_name++) {
    int nx = 0, ny = 0, nz = 0;
    int ok = as_name ? read_byte_size(nullptr, text.c_str(), &nx, &ny, &nz)
                     : read_byte_size(text.c_str(), "x", &nx, &ny, &nz);
    if (ok && !(nx >= 1 && ny >= 1 && nz >= 1 && long(nx) * ny * nz <= MAX_ARRAY_VALUES))
      std::abort();
  }
  return 0;
}
