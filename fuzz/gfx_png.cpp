// fuzz/gfx_png.cpp -- PNG decoding into packed pixels; a decoded picture must survive a round trip.
#include "gfx/gfx_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint32_t> px, again;
  std::vector<uint8_t> png;
  int w = 0, h = 0, w2 = 0, h2 = 0;
  // Input that the decoder refuses passes; only accepted pictures go on to the round trip.
  if (!gfx_decode_png(data, size, &px, &w, &h, 1L << 20))
    return 0;
  // Short-circuit order makes a size mismatch, a failed encode, a failed second decode or any
  // differing pixel each end in the abort; the second decode must give back exactly the same
  // pixels.
  if (px.size() != size_t(w) * size_t(h) || !gfx_encode_png(px.data(), w, h, &png) ||
      !gfx_decode_png(png.data(), png.size(), &again, &w2, &h2) || again != px) {
    std::fprintf(stderr, "gfx_png: decoded picture did not survive a round trip\n");
    std::abort();
  }
  return 0;
}
