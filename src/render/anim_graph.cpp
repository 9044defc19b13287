// render/anim_graph.cpp -- the axis decoration of an object: three axes along the edges of
// its -1..1 cube with major and minor ticks, the end values and the axis names, drawn in the
// object's transformation.
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_text.h"

#include <cstdio>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int FOREGROUND = 7; // map-0 entry of boxes, axes and labels
constexpr const char *AXIS_FONT = "Helvetica-Bold";
constexpr float LABEL_SIZE = 15, NAME_SIZE = 22;
constexpr float MAJOR = 0.1f, MINOR = 0.05f, MIDDLE = 0.075f;
constexpr int MINOR_PER_GAP = 5;

// Free families standing in for the PostScript bold sans the axes ask for.
const char *const BOLD_STAND_INS[] = {"Nimbus Sans Bold", "Liberation Sans Bold",
                                      "DejaVu Sans Bold"};

// Line colour: the eye colour in the anaglyph stereo modes, else the map-0 foreground.
void axis_colour(float rgba[4])
{
  rgba[3] = 1;
  if (StereoMode == 2 || StereoMode == 3) {
    rgba[0] = StereoPass == 0 ? 1.0f : 0.0f;
    rgba[1] = StereoMode == 2 && StereoPass == 1 ? 1.0f : 0.0f;
    rgba[2] = StereoMode == 3 && StereoPass == 1 ? 1.0f : 0.0f;
    return;
  }
  rgba[0] = rgba[1] = rgba[2] = 1;
  gra_cmap_entry(0, FOREGROUND, rgba);
}

// The font file a name resolves to: itself, a stand-in for a bold sans, or the fallback
// (reported once per name).
std::string resolve(const char *name)
{
  static std::map<std::string, std::string> known;
  std::string key = name ? name : "";
  auto it = known.find(key);
  if (it != known.end())
    return it->second;
  std::string use;
  if (!gfx_font_lookup(key.c_str()).empty())
    use = key;
  if (use.empty() && strcasecmp(key.c_str(), AXIS_FONT) == 0)
    for (const char *alt : BOLD_STAND_INS)
      if (use.empty() && !gfx_font_lookup(alt).empty())
        use = alt;
  if (use.empty()) {
    std::fprintf(stderr, "No such font: [%s]\n", key.c_str());
    use = GFX_FALLBACK_FONT;
  }
  known.emplace(key, use);
  return use;
}

// One axis from the origin corner along `dir` (0 x, 1 y, 2 z) with its ticks pointing along
// `away` (an axis index, negative direction).
void add_axis(std::vector<float> &pos, int dir, int away)
{
  auto point = [&](float along, float out) {
    float p[3] = {-1, -1, -1};
    p[dir] = along;
    p[away] -= out;
    pos.insert(pos.end(), p, p + 3);
  };
  point(-1, 0);
  point(1, 0);
  for (int major = 0; major < 5; major++) {
    float t = -1 + 0.5f * float(major);
    point(t, 0);
    point(t, MAJOR);
    if (major == 4)
      break;
    for (int k = 1; k <= MINOR_PER_GAP; k++) {
      float u = t + 0.5f * float(k) / float(MINOR_PER_GAP + 1);
      point(u, 0);
      point(u, k == (MINOR_PER_GAP + 1) / 2 ? MIDDLE : MINOR);
    }
  }
}

} // namespace

void graph_text(const char *text, float x, float y, float z, float size, float angle, int align,
                const char *font)
{
  Gfx *g = gfx_current();
  if (!text || !*text || g->mode() == GfxMode::none)
    return;
  // The scaled font is made again only when font, size or angle change (or someone else
  // selected another font in between).
  static std::string last_font;
  static float last_size = -1, last_angle = 0;
  static int last_id = -1;
  std::string want = font ? font : "";
  if (want != last_font || size != last_size || angle != last_angle ||
      gfx_text_font_id() != last_id) {
    g->set_font(resolve(want.c_str()).c_str(), size);
    last_font = want;
    last_size = size;
    last_angle = angle;
    last_id = gfx_text_font_id();
  }
  int w = 0, h = 0;
  g->get_size(&w, &h);
  float width = g->text_width(text);
  if (align == 1 && w > 0)
    x -= 2 * CurrentScreenAspect * width / float(w);
  if (align == 2 && h > 0)
    y -= 2 * (size / 2) / float(h); // half the glyph height
  g->draw_text(x, y, z, text, angle);
}

void graph(Object *)
{
  Gfx *g = gfx_current();
  if (g->mode() == GfxMode::none)
    return;
  std::vector<float> pos;
  add_axis(pos, 0, 1); // x axis, ticks downwards
  add_axis(pos, 1, 0); // y axis, ticks to the left
  add_axis(pos, 2, 0); // z axis, ticks to the left
  float rgba[4];
  axis_colour(rgba);
  std::vector<float> col;
  for (size_t i = 0; i < pos.size() / 3; i++)
    col.insert(col.end(), rgba, rgba + 4);
  gra_draw_coloured_lines(pos, col);

  g->set_color(rgba[0], rgba[1], rgba[2], 1);
  char lo[16], hi[16];
  std::snprintf(lo, sizeof lo, "%g", -1.0);
  std::snprintf(hi, sizeof hi, "%g", 1.0);
  constexpr float BELOW = 0.25f;
  graph_text(lo, -1, -1 - BELOW, -1, LABEL_SIZE, 0, 1, AXIS_FONT);
  graph_text(hi, 1, -1 - BELOW, -1, LABEL_SIZE, 0, 1, AXIS_FONT);
  graph_text(lo, -1 - BELOW, -1, -1, LABEL_SIZE, 0, 1, AXIS_FONT); // also the low end of z
  graph_text(hi, -1 - BELOW, 1, -1, LABEL_SIZE, 0, 1, AXIS_FONT);
  graph_text(hi, -1 - BELOW, -1, 1, LABEL_SIZE, 0, 1, AXIS_FONT);
  graph_text("X", 0, -1.5f, -1, NAME_SIZE, 0, 0, AXIS_FONT);
  graph_text("Y", -1.5f, 0, -1, NAME_SIZE, 0, 0, AXIS_FONT);
  graph_text("Z", -1.5f, -1, 0, NAME_SIZE, 0, 0, AXIS_FONT);
}
