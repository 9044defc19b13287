// render/gra_text.cpp -- overlay texts with the "%t" and "%h" substitutions, and the colour
// legends of objects, drawn in overlay coordinates (x -2A..2A, y -2..2).
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "gfx/gfx.h"
#include "gfx/gfx_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Draws text annotations and per-object colour legends over the scene, in the overlay coordinate
// system. Each drawing call enters the overlay through an Overlay guard, which saves the
// projection and the view, loads the overlay matrix m and an identity view, and restores both when
// it goes out of scope. gra_text expands "%t" and "%h" through gra_text_substitute before drawing.
// select_font keeps the resolved font names in a static map that the annotation texts and the
// legend labels share. colscale also uses a FlatState guard, so that its boxes are drawn without
// lighting, depth test, 1D texturing or culling.
constexpr float TEXT_DEPTH = 5.0f;
constexpr int FOREGROUND = 7;
constexpr const char *LABEL_FONT = "Times-Roman";

// Saves both matrices and loads the overlay projection with an identity view.
class Overlay {
public:
  // The projection is copied out before the overlay matrix m replaces it. push_matrix saves the
  // view, which the destructor gets back with pop_matrix.
  Overlay()
  {
    Gfx *g = gfx_current();
    g->get_projection(saved_);
    g->push_matrix();
    g->load_projection(m);
    g->load_matrix(Identity);
  }
  // Undoes the constructor in reverse order. Copying is deleted, so one saved state cannot be
  // restored twice.
  ~Overlay()
  {
    Gfx *g = gfx_current();
    g->pop_matrix();
    g->load_projection(saved_);
  }
  Overlay(const Overlay &) = delete;
  Overlay &operator=(const Overlay &) = delete;

private:
  float saved_[4][4];
};

// Selects a font by name. An unknown name is reported once and the text is drawn in the
// fallback font, so that scripts written for other machines' fonts still show their texts.
void select_font(const char *name, float size)
{
  // The key is the requested name, so an unknown name is reported only on its first use; later
  // calls reuse the stored answer, the fallback included. A null name becomes the empty key.
  static std::map<std::string, std::string> resolved;
  std::string key = name ? name : "";
  auto it = resolved.find(key);
  if (it == resolved.end()) {
    // The usual PostScript names find their family, weight and slant through fontconfig.
    std::string use = gfx_font_lookup(key.c_str()).empty() ? "" : key;
    if (use.empty()) {
      std::fprintf(stderr, "No such font: [%s]\n", key.c_str());
      use = GFX_FALLBACK_FONT;
    }
    it = resolved.emplace(key, use).first;
  }
  gfx_current()->set_font(it->second.c_str(), size);
}

// The pixel width of the current drawing surface, which gra_text needs to turn a text width into
// overlay units.
int window_width()
{
  int w, h;
  gfx_current()->get_size(&w, &h);
  return w;
}

void draw_rect(float x0, float y0, float x1, float y1, const float *rgba, bool filled)
{
  // The corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1), and all four vertices get the same colour.
  const float pos[] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
  float col[16];
  for (int k = 0; k < 4; k++)
    std::copy_n(rgba, 4, col + 4 * k);
  GfxArrays a;
  a.vertex_count = 4;
  a.positions = pos;
  a.colors = col;
  if (filled) {
    // The two triangles share the diagonal from corner 0 to corner 2.
    static const uint32_t tri[] = {0, 1, 2, 0, 2, 3};
    a.index_count = 6;
    a.indices = tri;
    gfx_current()->draw_arrays(GfxPrim::triangles, a);
  } else {
    // Vertex 0 is repeated so that the line strip closes the outline.
    static const uint32_t loop[] = {0, 1, 2, 3, 0};
    a.index_count = 5;
    a.indices = loop;
    gfx_current()->draw_arrays(GfxPrim::line_strip, a);
  }
}

// Plain colours and no depth for overlays; restored by the destructor.
class FlatState {
public:
  FlatState()
  {
    Gfx *g = gfx_current();
    g->set_lighting(false);
    g->set_depth_test(false);
    g->enable_texture_1d(false);
    g->set_cull_backfaces(false);
  }
  // Lighting and back-face culling come back only when anim.lights_on is set, and the depth test
  // is always turned on again. 1D texturing stays off.
  ~FlatState()
  {
    Gfx *g = gfx_current();
    g->set_lighting(anim.lights_on != 0);
    g->set_cull_backfaces(anim.lights_on != 0);
    g->set_depth_test(true);
  }
  FlatState(const FlatState &) = delete;
  FlatState &operator=(const FlatState &) = delete;
};

} // namespace

// The expansion is built in a std::string and then copied with snprintf, so out is always
// terminated and is cut to room-1 characters. "%t" inserts TEXTS[TIME] only when TIME is a valid
// index, and nothing otherwise. A '%' followed by any other character is copied as it stands. For
// example, "t=%t" with TIME 2 and TEXTS[2] "ten" gives "t=ten".
void gra_text_substitute(const char *text, char *out, int room)
{
  if (room < 1)
    return;
  std::string s;
  for (const char *p = text; *p; p++) {
    if (p[0] == '%' && p[1] == 't') {
      if (TIME >= 0 && TIME < Ntext && TIME < TEXTS_MAX)
        s.append(TEXTS[TIME], strnlen(TEXTS[TIME], TEXT_LINE_SIZE));
      // Skips the letter after '%', so that it is not copied as well.
      p++;
    } else if (p[0] == '%' && p[1] == 'h') {
      s.append(HEADER, strnlen(HEADER, HEADER_SIZE));
      p++;
    } else {
      s += *p;
    }
  }
  std::snprintf(out, size_t(room), "%s", s.c_str());
}

// A nonzero in_overlay means the caller has already entered the overlay. An entry out of range, an
// empty text or a missing graphics surface draws nothing.
void gra_text(int entry, float angle, int in_overlay)
{
  if (entry < 0 || entry >= ANNOTATIONS_MAX)
    return;
  const TextRecord &t = texts[entry];
  if (!t.text[0] || gfx_current()->mode() == GfxMode::none)
    return;
  Gfx *g = gfx_current();
  // Held in an optional so that the guard exists only when this call enters the overlay itself; it
  // is destroyed on return.
  std::optional<Overlay> scope;
  if (!in_overlay)
    scope.emplace();
  select_font(t.font[0] ? t.font : LABEL_FONT, t.size);
  char line[1024];
  gra_text_substitute(t.text, line, sizeof line);
  float x = t.x;
  int w = window_width();
  // The overlay is 4A units wide across w pixels, so half the text's pixel width is 2A*width/w
  // units. For example, A 1.25, w 800 and a 160-pixel text move x left by 0.5.
  if (t.centred && w > 0)
    x -= 2 * CurrentScreenAspect * g->text_width(line) / float(w);
  g->set_color(t.red, t.green, t.blue, 1);
  g->draw_text(x, t.y, TEXT_DEPTH, line, angle);
}

// Stacks box_count boxes upward from cs.y. Box i takes the map entry nearest (count-1)*i/(n-1),
// and its label is the value at the box's lower edge, lo+(hi-lo)*i/n.
void colscale(Object *obj)
{
  const ColScale &cs = obj->colscale;
  int n = cs.box_count;
  if (n < 1 || gfx_current()->mode() == GfxMode::none)
    return;
  // An out-of-range display type is clamped to the nearest valid one. A type with no parameters
  // draws no legend.
  const DisplayParams *dp = obj->dtype_params[std::clamp(obj->dtype, 0, DTYPE_COUNT - 1)];
  if (!dp)
    return;
  const DataSet &d = obj->data;
  int cc = std::clamp(dp->cchannel, 0, MAX_SLOTS - 1);
  // With automatic scaling, the range is the minimum and maximum of the colour channel's
  // component; otherwise it is the object's fixed range.
  float lo = d.cscale_auto ? d.comp_min[cc] : d.cscale_min;
  float hi = d.cscale_auto ? d.comp_max[cc] : d.cscale_max;
  int map = gra_material_map(&dp->material), count = Cmap[map].count;
  float fg[4] = {1, 1, 1, 1};
  // fg starts as opaque white and is then read from entry FOREGROUND of map 0. It colours the
  // frames and the labels.
  gra_cmap_entry(0, FOREGROUND, fg);
  Overlay scope;
  FlatState flat;
  Gfx *g = gfx_current();
  float h = cs.height / float(n);
  for (int i = 0; i < n; i++) {
    float y0 = cs.y + float(i) * h, y1 = y0 + h;
    // For example, n 5 and count 256 give, for i 2, frac 0.5 and index int(255*0.5+0.5) = 128. A
    // single box uses entry 0.
    float frac = n > 1 ? float(i) / float(n - 1) : 0.0f;
    float rgba[4] = {0, 0, 0, 1};
    gra_cmap_entry(map, int(float(count - 1) * frac + 0.5f), rgba);
    draw_rect(cs.x, y0, cs.x + cs.width, y1, rgba, true);
    if (cs.frame)
      draw_rect(cs.x, y0, cs.x + cs.width, y1, fg, false);
    if (cs.label_size > 0) {
      char label[64];
      // With lo 0, hi 10 and n 5, box 2 is labelled " 4.0". The top label is hi-(hi-lo)/n, never
      // hi itself.
      std::snprintf(label, sizeof label, "%4.1f", double(lo + (hi - lo) * float(i) / float(n)));
      select_font(LABEL_FONT, cs.label_size);
      g->set_color(fg[0], fg[1], fg[2], 1);
      g->draw_text(cs.x + cs.width + 0.03f, y0, TEXT_DEPTH, label);
    }
  }
}
