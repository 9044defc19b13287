// render/sv_window.cpp -- pictures of the graphics window: the current frame drawn anew and
// read back from the drawing buffer (the window's back buffer or the off-screen buffer, never
// the screen, so windows lying over ours cannot show in it), and the picture encoders shared
// with the image writer of the save command.
#include "render/render.h"

#include "core/anim.h"
#include "core/state.h"
#include "core/tavix.h"
#include "fileio/fileio.h"
#include "gfx/gfx.h"
#include "gfx/gfx_image.h"

#include <algorithm>
#include <cstdio>

namespace {

// While a picture is wanted the render pass reads every completed frame into it.
struct Grab {
  std::vector<uint32_t> *pixels = nullptr;
  int w = 0, h = 0;
  bool done = false;
} grab;

int read_drawn(Gfx *g, std::vector<uint32_t> *pixels, int *w, int *h)
{
  g->get_size(w, h);
  if (*w < 1 || *h < 1) {
    std::fprintf(stderr, "sv_save_window: the window has no pixels\n");
    return 0;
  }
  pixels->assign(size_t(*w) * size_t(*h), 0);
  return g->read_pixels(0, 0, *w, *h, pixels->data(), false);
}

} // namespace

void sv_frame_complete()
{
  if (!grab.pixels)
    return;
  grab.done = read_drawn(gfx_current(), grab.pixels, &grab.w, &grab.h) != 0;
}

int sv_grab_window(std::vector<uint32_t> *pixels, int *w, int *h, int redraw)
{
  Gfx *g = gfx_current();
  if (g->mode() == GfxMode::none) {
    std::fprintf(stderr, "No graphics to save: the program runs without them (-n).\n");
    return 0;
  }
  if (!redraw) { // the frame the render pass has just drawn, in both buffers or the back one
    // Drawing into the front buffer too (recording) draws no probe markers and keeps no
    // picture: one kept earlier is not this frame.
    g->get_size(w, h);
    const uint32_t *kept = gra_state.front_buffer ? nullptr : gra_probe_kept_scene(*w, *h);
    if (kept) {
      pixels->assign(kept, kept + size_t(*w) * size_t(*h)); // without the probe markers
      return 1;
    }
    if (!gra_state.front_buffer && g->mode() == GfxMode::window) {
      // After the swap the frame is only in the front buffer, which may be covered; draw it
      // again.
      redraw = 1;
    } else {
      return read_drawn(g, pixels, w, h);
    }
  }
  g->make_current();
  grab = Grab{pixels};
  int f = anim.cur_frames[0] >= 0 ? anim.cur_frames[0] : 0;
  scene_ex(objs, f, f, 0, StereoMode, anim.stereoeyepos);
  bool done = grab.done;
  *w = grab.w, *h = grab.h;
  grab = Grab{};
  if (!done) {
    std::fprintf(stderr, "sv_save_window: frame %d could not be drawn\n", f);
    return 0;
  }
  return 1;
}

int sv_encode_picture(const uint32_t *pixels, int w, int h, int format, const char *scene,
                      std::vector<uint8_t> *out)
{
  switch (format) {
  case SV_PICTURE_JPEG:
    return gfx_encode_jpeg(pixels, w, h, GFX_JPEG_QUALITY, out);
  case SV_PICTURE_SGI:
    return gfx_encode_sgi(pixels, w, h, out);
  case SV_PICTURE_POSTSCRIPT:
    return gfx_encode_postscript(pixels, w, h, out);
  case SV_PICTURE_PNG:
    return gfx_encode_png_rgb(pixels, w, h, out, "tavix-scene", scene);
  default:
    std::fprintf(stderr, "sv_encode_picture: unknown picture format %d\n", format);
    return 0;
  }
}

int sv_save_window(FILE *stream, int format, int redraw)
{
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> bytes;
  int w = 0, h = 0;
  if (!sv_grab_window(&pixels, &w, &h, redraw) ||
      !sv_encode_picture(pixels.data(), w, h, format, nullptr, &bytes))
    return 0;
  if (FWrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    std::fprintf(stderr, "sv_save_window: write failed\n");
    return 0;
  }
  return 1;
}
