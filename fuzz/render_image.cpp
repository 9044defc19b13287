// fuzz/render_image.cpp -- builds image buffers from a random small grid, matrix, sampling,
// picture type and window size, twice (changed, then a reusing frame): every word must be 0
// or have alpha 255, and the buffer must fit the window (or the data, in simple sampling).
#include "core/tavix.h"
#include "render/gra_cmap.h"
#include "render/img_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t byte() { return n ? (n--, *p++) : 0; }
  float number()
  {
    uint8_t kind = byte();
    float f = 0;
    if (kind < 16) { // raw bits: NaN, infinities, huge and tiny values
      uint32_t bits = uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 |
                      uint32_t(byte()) << 24;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    return (float(int(byte()) - 128) / 32.0f) * float(kind) / 64.0f;
  }
};

void check(const ImageParams &im, int win_w, int win_h)
{
  for (uint32_t w : im.pixels)
    if (w != 0 && (w >> 24) != 255)
      std::abort();
  if (im.built == 1 &&
      (im.clip[2] > win_w || im.clip[3] > win_h || im.pixels.size() != im.clip[2] * im.clip[3]))
    std::abort();
  if (im.built == 2 && im.pixels.size() != im.width * im.height)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool maps = false;
  if (!maps) {
    gra_lcmap();
    maps = true;
  }
  Reader in{data, size};
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.nx = 1 + in.byte() % 12, d.ny = 1 + in.byte() % 12, d.nz = 1 + in.byte() % 4;
  d.ncomp = 1 + in.byte() % 3;
  long n = long(d.nx) * d.ny * d.nz;
  for (int c = 0; c <= d.ncomp; c++) {
    d.comp_data[c] = static_cast<float *>(mem_malloc(n * long(sizeof(float))));
    for (long i = 0; i < n; i++)
      d.comp_data[c][i] = in.number();
  }
  for (int *sel : {d.axis_x, d.axis_y, d.axis_z, d.plane_xy, d.plane_xz, d.plane_yz})
    for (int k = 0; k < 3; k++) {
      int v = int(in.byte()) - 8;
      bool off = k == 0 && (in.byte() & 1); // a first entry below 0: selection off
      sel[k] = off ? -1 : v;
    }
  o->cur_data = d;
  o->dtype = DTYPE_IMAGE;
  o->cchannel = in.byte() % (d.ncomp + 1);
  o->cur_material = &o->image.material;
  o->image.material.cmap_slot = in.byte() % (CMAP_SLOTS + 2);
  o->image.image_type = in.byte() & 1;
  o->image.sampling = in.byte() % 3;
  int plane = in.byte() % 3;
  int win_w = 1 + in.byte() % 64, win_h = 1 + in.byte() % 64;
  CurrentScreenAspect = 0.1f + float(in.byte()) / 32.0f;
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++)
      CM[i][k] = i == k ? 1.0f : 0.0f;
  CM[0][0] = in.number(), CM[0][1] = in.number(), CM[1][0] = in.number(), CM[1][1] = in.number();
  CM[3][0] = in.number(), CM[3][1] = in.number();
  o->changed = 1;
  img_gen_image_in(o, plane, win_w, win_h);
  check(o->image, win_w, win_h);
  o->changed = 0;
  CM[3][0] += in.number();
  img_gen_image_in(o, plane, win_w + in.byte() % 3, win_h);
  check(o->image, win_w + 2, win_h);
  default_object(o, 1);
  return 0;
}
