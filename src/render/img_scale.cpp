// render/img_scale.cpp -- resampling a plane of floats to another size: bilinear stretching or
// centred zero extension (the image-file reader uses it for pictures of another size).
#include "render/img_image.h"

#include <algorithm>

namespace {

// Bilinear stretch. Positions advance by adding the step in single precision; the last row and
// column sit exactly on the source's last row and column.
void stretch(const float *src, int sw, int sh, float *dst, int dw, int dh)
{
  float xstep = dw > 1 ? float(sw - 1) / float(dw - 1) : 0.0f;
  float ystep = dh > 1 ? float(sh - 1) / float(dh - 1) : 0.0f;
  float y = 0.0f;
  for (int i = 0; i < dh; i++, y += ystep) {
    if (i == dh - 1 && dh > 1)
      y = float(sh - 1);
    int c = std::min(int(y + 1), sh - 1);
    float fy = y - float(c) + 1;
    // A source one row high (or one column wide) uses that row for both neighbours.
    const float *r0 = src + long(std::max(c - 1, 0)) * sw, *r1 = src + long(c) * sw;
    float *out = dst + long(i) * dw;
    float x = 0.0f;
    for (int j = 0; j < dw; j++, x += xstep) {
      if (j == dw - 1 && dw > 1)
        x = float(sw - 1);
      int e = std::min(int(x + 1), sw - 1), e0 = std::max(e - 1, 0);
      float fx = x - float(e) + 1;
      out[j] = r0[e0] * (1 - fx) * (1 - fy) + r0[e] * fx * (1 - fy) + r1[e0] * (1 - fx) * fy +
               r1[e] * fx * fy;
    }
  }
}

// The source centred in the destination: padded with zeros around it, or cut to its middle.
void centre(const float *src, int sw, int sh, float *dst, int dw, int dh)
{
  std::fill(dst, dst + long(dw) * dh, 0.0f);
  int ox = (dw - sw) / 2, oy = (dh - sh) / 2; // truncating toward zero
  int k0 = std::max(0, -ox), k1 = std::min(sw, dw - ox);
  if (k1 <= k0)
    return;
  for (int i = std::max(0, -oy); i < sh && i + oy < dh; i++)
    std::copy(src + long(i) * sw + k0, src + long(i) * sw + k1, dst + long(i + oy) * dw + k0 + ox);
}

} // namespace

void img_scale_data(const float *src, int src_width, int src_height, float *dst, int dst_width,
                    int dst_height, int interpolate)
{
  if (!src || !dst || src_width < 1 || src_height < 1 || dst_width < 1 || dst_height < 1)
    return;
  if (interpolate)
    stretch(src, src_width, src_height, dst, dst_width, dst_height);
  else
    centre(src, src_width, src_height, dst, dst_width, dst_height);
}
