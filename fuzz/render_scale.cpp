// fuzz/render_scale.cpp -- resamples a random plane of values 0..1 to a random size, stretched
// or centred: no read or write outside the planes, and every value stays within 0..1.
#include "render/img_image.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 5)
    return 0;
  int sw = 1 + data[0] % 40, sh = 1 + data[1] % 40, dw = 1 + data[2] % 90, dh = 1 + data[3] % 90;
  int interpolate = data[4] & 1;
  // Exactly sized buffers, so that the sanitizer sees any step outside them.
  std::vector<float> src(size_t(sw) * size_t(sh)), dst(size_t(dw) * size_t(dh));
  size_t values = size - 5;
  for (size_t i = 0; i < src.size(); i++)
    src[i] = values ? float(data[5 + i % values]) / 255.0f : 0.5f;
  img_scale_data(src.data(), sw, sh, dst.data(), dw, dh, interpolate);
  for (float v : dst)
    if (!(v >= -1e-5f && v <= 1.0f + 1e-5f))
      std::abort();
  return 0;
}
