// Fuzz target: arbitrary bytes as an RGB image file, every row of every channel decoded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/rgb_image.h"
#include "fileio/fileio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FILE *f = FOpenMemory(data, size);
  if (!f)
    return 0;
  RgbImage image;
  if (rgb_open(f, &image)) {
    if (image.xsize < 1 || image.ysize < 1 || image.zsize < 1)
      std::abort();
    std::vector<uint16_t> row(size_t(image.xsize));
    for (int z = 0; z < image.zsize && z < 4; z++)
      for (int y = 0; y < image.ysize; y++)
        if (!rgb_get_row(&image, y, z, row.data()))
          break;
  }
  FClose(f);
  return 0;
}
