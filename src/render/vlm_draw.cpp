// render/vlm_draw.cpp -- the volume renderer's entry from the render pass: choice of method,
// the picture put into the window with the pixel zoom, anaglyph stereo over two passes, and
// the pictures written to "vol.%04d.jpg".
#include "render/render.h"
#include "render/vlm.h"

#include "core/tavix.h"
#include "fileio/fileio.h"
#include "gfx/gfx.h"
#include "gfx/gfx_events.h"
#include "gfx/gfx_image.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// The first pass of an anaglyph pair: its packed picture, whose red the second pass keeps.
std::vector<uint32_t> StereoRGBXImage;
// The first pass's picture size. The second pass merges with the stored picture only when its own
// size matches.
int StereoWidth = 0, StereoHeight = 0;

// True while the left or middle mouse button or the left control key is held. This sets the cast's
// preview flag.
bool interacting()
{
  return gfx_getbutton(GFX_LEFTMOUSE) || gfx_getbutton(GFX_MIDDLEMOUSE) ||
         gfx_getbutton(GFX_LEFTCTRLKEY);
}

// Gets its picture by reading the current matrices and viewport and letting vlm_setup size the
// frame. vlm_cast then fills RGB bytes, which are packed to 32 bits and drawn stretched over the
// whole viewport.
void cast_and_show(Object *obj, int frame)
{
  Gfx *g = gfx_current();
  VlmView view;
  g->get_matrix(view.model_view);
  g->get_projection(view.projection);
  int vp[4];
  g->get_viewport(vp);
  view.viewport_w = vp[2], view.viewport_h = vp[3];
  view.preview = interacting();
  bool anaglyph = StereoMode == 2 || StereoMode == 3;
  VlmFrame f;
  std::string why;
  // A setup failure with an empty reason returns silently.
  if (!vlm_setup(obj, view, &f, &why)) {
    if (!why.empty())
      std::fprintf(stderr, "%s\n", why.c_str());
    return;
  }
  size_t pixels = size_t(f.width) * size_t(f.height);
  std::vector<uint8_t> rgb;
  std::vector<uint32_t> packed;
  try {
    rgb.resize(3 * pixels);
    packed.resize(pixels);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "volume: no memory for an image of %d by %d\n", f.width, f.height);
    return;
  }
  vlm_cast(f, rgb.data(), anim.nprocs);
  // Packing puts the first byte low and sets alpha to 0xff: bytes (10,20,30) become 0xff1e140a.
  for (size_t p = 0; p < pixels; p++)
    packed[p] = 0xff000000u | uint32_t(rgb[3 * p + 2]) << 16 | uint32_t(rgb[3 * p + 1]) << 8 |
                rgb[3 * p];
  if (anaglyph) {
    // The first eye's picture is stored, not drawn. Only the second pass puts the merged result on
    // screen.
    if (StereoPass == 0) {
      StereoRGBXImage = packed;
      StereoWidth = f.width, StereoHeight = f.height;
      return; // shown with the second eye
    }
    // When the sizes differ, the second eye's picture is shown unmerged. In either case the store
    // is cleared.
    if (StereoWidth == f.width && StereoHeight == f.height) {
      // Red always comes from the first pass. Mode 2 takes the second pass's green, and mode 3 its
      // third byte.
      uint32_t keep = StereoMode == 2 ? 0x0000ff00u : 0x00ff0000u;
      for (size_t p = 0; p < pixels; p++)
        packed[p] = 0xff000000u | (StereoRGBXImage[p] & 0xffu) | (packed[p] & keep);
    }
    StereoRGBXImage.clear();
  }
  // Depth testing is off while the picture is written, so scene depth does not clip it. It is
  // restored afterwards.
  g->set_depth_test(false);
  // The zoom stretches the cast image to the viewport: a 200-pixel-wide image in an 800-wide
  // viewport is zoomed by 4.
  g->write_pixels(0, 0, f.width, f.height, packed.data(), float(vp[2]) / float(f.width),
                  float(vp[3]) / float(f.height));
  g->set_depth_test(true);
  if (obj->volume.write_file)
    vlm_write_file(packed.data(), frame, anaglyph ? 1 : 0, f.width, f.height);
}

} // namespace

// Frame 7 is written to vol.0007.jpg, and each call for the same frame overwrites it. `pass` is
// ignored. The result is 0 on any encoding, open, write or close failure.
int vlm_write_file(const uint32_t *image, int frame, int pass, int width, int height)
{
  (void)pass;
  char name[32];
  std::snprintf(name, sizeof name, "vol.%04d.jpg", frame);
  std::vector<uint8_t> jpeg;
  if (!gfx_encode_jpeg(image, width, height, GFX_JPEG_QUALITY, &jpeg))
    return 0;
  FILE *out = FOpen(name, "w");
  if (!out) {
    std::fprintf(stderr, "volume: can't write %s\n", name);
    return 0;
  }
  bool ok = FWrite(jpeg.data(), 1, jpeg.size(), out) == jpeg.size();
  // The file is closed even after a short write, and either failure gives 0.
  ok = FClose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "volume: writing %s failed\n", name);
    return 0;
  }
  return 1;
}

void vlm_draw_volume_byte(Object *obj, int frame)
{
  cast_and_show(obj, frame);
}

// Nothing is drawn without a graphics mode or for a pfile. Algorithm 1 takes the slice method, and
// every other value takes the ray caster.
void vlm_draw_volume(Object *obj, int frame)
{
  if (gfx_current()->mode() == GfxMode::none || obj->cur_data.is_pfile)
    return;
  if (obj->volume.algorithm == 1) {
    vlm_draw_volume_poly(obj, frame);
    return;
  }
  if (obj->cur_data.file_kind == 1)
    vlm_draw_volume_byte(obj, frame);
  else
    cast_and_show(obj, frame);
}
