// render/draw_probes.cpp -- the sound probe markers, drawn last over the scene in the window
// only. The scene under them is kept as an image, so a probe move redraws the image and the
// markers without rendering the scene again.
#include "render/render.h"

#include "core/sound_tables.h"
#include "core/tavix.h"
#include "gfx/gfx.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float HALF = 0.05f; // half-length of a point marker's three segments
// The round aerial outline is cut into this many segments; its loop runs k = 0..64, so 65 points
// are made and the last one lands on the first, which closes the line strip.
constexpr int CIRCLE_STEPS = 64;

// The window's pixels, read back after the scene was rendered and before any marker was drawn.
// valid holds only while width and height match the window the image came from.
struct KeptScene {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool valid = false;
};
KeptScene kept;

const float RED[3] = {1, 0, 0}, GREEN[3] = {0, 1, 0}, WHITE[3] = {1, 1, 1},
            EDIT_RED[3] = {200.0f / 255, 0, 0};

// A probe gets a marker when either of its two flags is set. pon picks red over green.
bool drawn(int p)
{
  return snd.pon[p] || snd.pdon[p];
}

// Gives false before the sound tables are set up, so their arrays are not read before then.
bool any_marker()
{
  if (!snd.init_done)
    return false;
  for (int p = 0; p < SND_PROBES; p++)
    if (drawn(p))
      return true;
  return false;
}

// pos holds flat x, y, z triples, so the vertex count is size / 3. The colour is set before the
// draw.
void lines(const std::vector<float> &pos, const float colour[3], GfxPrim prim)
{
  Gfx *g = gfx_current();
  g->set_color(colour[0], colour[1], colour[2]);
  GfxArrays a;
  a.vertex_count = int(pos.size() / 3);
  a.positions = pos.data();
  g->draw_arrays(prim, a);
}

// Three segments, each 2 * HALF long and parallel to one axis, cross at the probe. They are drawn
// in the matrix the caller loaded.
void point_marker(int p)
{
  const float *c = snd.pprobe[p];
  std::vector<float> pos = {c[0] - HALF, c[1], c[2], c[0] + HALF, c[1], c[2], c[0],
                            c[1] - HALF, c[2], c[0], c[1] + HALF, c[2], c[0], c[1],
                            c[2] - HALF, c[0], c[1], c[2] + HALF};
  lines(pos, snd.pon[p] ? RED : GREEN, GfxPrim::lines);
}

// The outline lies in the x-y plane: the probe's z does not enter it.
void aerial_marker(int p)
{
  Gfx *g = gfx_current();
  const float *colour = snd.pon[p] ? RED : GREEN;
  if (AerialProbeEditOn && p == snd.probe_nr)
    colour = snd.pon[p] ? EDIT_RED : WHITE;
  // Vertices are scaled first, then rotated about z, then moved to the probe. With factor 2 and
  // rad 1, the square's x runs -2..2 before rotation, and the zero z scale flattens the outline.
  g->load_matrix(CM);
  g->translate(snd.pprobe[p][0], snd.pprobe[p][1], 0);
  g->rotate(float(snd.angle[p]), 'z');
  g->scale(snd.factor[p], 1, 0);
  float r = snd.rad[p];
  std::vector<float> pos;
  if (snd.aerial_pr_type[p] == 1) {
    for (int k = 0; k <= CIRCLE_STEPS; k++) {
      double a = 2 * M_PI * k / CIRCLE_STEPS;
      pos.insert(pos.end(), {r * float(std::cos(a)), r * float(std::sin(a)), 0});
    }
  } else {
    pos = {-r, -r, 0, r, -r, 0, r, r, 0, -r, r, 0, -r, -r, 0};
  }
  lines(pos, colour, GfxPrim::line_strip);
  // A radius drawn along the local x axis, which shows the outline's rotation.
  lines({0, 0, 0, r, 0, 0}, colour, GfxPrim::lines);
}

// Lighting and depth testing are off so the markers show over the scene. The push and pop keep the
// matrix stack unchanged, since each marker loads CM. gra_apply_state then sets the rest of the
// state back.
void draw_markers()
{
  Gfx *g = gfx_current();
  g->set_lighting(false);
  g->set_depth_test(false);
  g->enable_texture_1d(false);
  g->set_fog(false, gra_state.fog_near, gra_state.fog_far, gra_state.fog_colour);
  g->load_projection(anim.viewport.view);
  g->push_matrix();
  for (int p = 0; p < SND_PROBES; p++) {
    if (!drawn(p))
      continue;
    if (snd.pr_type[p] == 2) {
      aerial_marker(p);
    } else {
      g->load_matrix(CM);
      point_marker(p);
    }
  }
  g->pop_matrix();
  g->set_depth_test(true);
  g->set_lighting(anim.lights_on != 0);
  gra_apply_state();
}

} // namespace

void gra_probe_markers_over_scene(int recording)
{
  Gfx *g = gfx_current();
  // This is cleared first, so an early return leaves no image for refresh to reuse.
  kept.valid = false;
  if (g->mode() != GfxMode::window || recording || gra_state.front_buffer || !any_marker())
    return;
  g->get_size(&kept.width, &kept.height);
  if (kept.width < 1 || kept.height < 1)
    return;
  kept.pixels.resize(size_t(kept.width) * size_t(kept.height));
  g->read_pixels(0, 0, kept.width, kept.height, kept.pixels.data(), false);
  kept.valid = true;
  draw_markers();
}

// Puts the kept image back, draws the markers on it and swaps, without rendering the scene. With
// no matching image it only asks for a full redraw.
void gra_probe_markers_refresh()
{
  Gfx *g = gfx_current();
  if (g->mode() != GfxMode::window)
    return;
  int w, h;
  g->get_size(&w, &h);
  if (!kept.valid || w != kept.width || h != kept.height || gra_state.front_buffer) {
    GlobalRedrawFlag = 1; // no picture to reuse: the next redraw renders the scene
    return;
  }
  g->make_current();
  g->set_viewport(0, 0, w, h);
  g->write_pixels(0, 0, w, h, kept.pixels.data());
  if (any_marker())
    draw_markers();
  g->swap();
}

// Gives null unless a kept image exists at exactly w by h.
const uint32_t *gra_probe_kept_scene(int w, int h)
{
  return kept.valid && w == kept.width && h == kept.height ? kept.pixels.data() : nullptr;
}
