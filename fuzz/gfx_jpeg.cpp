// fuzz/gfx_jpeg.cpp -- JPEG decoding into packed pixels; every decoded pixel is opaque.
#include "gfx/gfx_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!gfx_decode_jpeg(data, size, &px, &w, &h, 1L << 20))
    return 0;
  // The decoded pixel count must equal width times height; on a mismatch both are printed before
  // the abort, so a replayed crash shows the sizes.
  if (px.size() != size_t(w) * size_t(h)) {
    std::fprintf(stderr, "gfx_jpeg: %zu pixels for %dx%d\n", px.size(), w, h);
    std::abort();
  }
  // The top byte of each packed pixel holds alpha, which must be 255 for every decoded pixel.
  for (uint32_t p : px)
    if (p >> 24 != 255)
      std::abort();
  return 0;
}
