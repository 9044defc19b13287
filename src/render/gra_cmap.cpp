// render/gra_cmap.cpp -- the built-in colour maps and palettes, colour lookup of normalised
// values and material binding.
#include "render/gra_cmap.h"

#include "core/tavix.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <cmath>

// Slots are indexed as described in the header. Each slot's rgb holds count triples once
// resize_map has sized it.
ColourMap Cmap[CMAP_SLOTS];
std::vector<uint32_t> CTmap;

namespace {

// Fills the slot with count black entries. DefColor writes only below count, so a slot must be
// sized before it is filled.
void resize_map(int slot, int count)
{
  Cmap[slot].rgb.assign(size_t(count) * 3, 0.0f);
  Cmap[slot].count = count;
}

// Appends 256 entries of one segment: rgb(i) for i = 0..255, each 0..255 (clamped).
template <class F> void segment(int slot, int *at, F rgb)
{
  for (int i = 0; i < 256; i++) {
    int c[3];
    rgb(i, c);
    // Clamping keeps ramps that overshoot inside the byte range. In slot 4's third segment, blue =
    // 2 * i reaches 255 from i = 128 on.
    DefIColor(slot, (*at)++, std::clamp(c[0], 0, 255), std::clamp(c[1], 0, 255),
              std::clamp(c[2], 0, 255));
  }
}

// The system map: the eight basic colours, their darker halves, a grey ramp and a colour cube.
void build_system_map()
{
  // The map has 8 basic colours, 8 darker halves, 16 greys and a 224-entry cube, 256 entries in
  // all.
  resize_map(0, 256);
  static const int basic[8][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 8; i++) {
    DefIColor(0, i, basic[i][0], basic[i][1], basic[i][2]);
    // Each component is halved, and black alone gets 64 added, so entry 8 is grey 64 and not
    // black.
    DefIColor(0, 8 + i, basic[i][0] / 2 + 64 * (i == 0), basic[i][1] / 2 + 64 * (i == 0),
              basic[i][2] / 2 + 64 * (i == 0));
  }
  for (int i = 0; i < 16; i++)
    DefIColor(0, 16 + i, i * 17, i * 17, i * 17);
  for (int i = 0; i < 224; i++) { // 8 reds x 7 greens x 4 blues
    // For example, i = 223 gives r = 7, g = 27 % 7 = 6 and b = 3, so entry 255 is white.
    int r = i % 8, g = (i / 8) % 7, b = i / 56;
    DefIColor(0, 32 + i, r * 255 / 7, g * 255 / 6, b * 255 / 3);
  }
}

// Sixteen bands of 64 equal entries.
void build_banded_map()
{
  static const int band[16][3] = {{0, 0, 166},   {0, 0, 255},    {0, 83, 255},    {0, 166, 255},
                                  {0, 255, 255}, {0, 83, 0},     {0, 166, 0},     {0, 255, 0},
                                  {255, 255, 0}, {255, 166, 0},  {255, 83, 0},    {255, 0, 0},
                                  {255, 0, 255}, {255, 83, 255}, {255, 166, 255}, {255, 255, 255}};
  resize_map(1, 1024);
  // Entry i takes band i / 64; entry 100, for example, falls in band 1.
  for (int i = 0; i < 1024; i++)
    DefIColor(1, i, band[i / 64][0], band[i / 64][1], band[i / 64][2]);
}

void build_ramps()
{
  using Seg = void (*)(int, int *);
  // Each map is a list of segments of 256 entries, i = 0..255.
  const struct {
    // Only the first `segments` entries of seg are used. Six is the most any map below needs.
    int slot, segments;
    Seg seg[6];
  } ramps[] = {
      {2,
       3,
       {[](int i, int *c) { c[0] = i, c[1] = 0, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = i, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = 255, c[2] = i; }}},
      {3,
       3,
       {[](int i, int *c) { c[0] = i, c[1] = 0, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = 0, c[2] = i; },
        [](int i, int *c) { c[0] = 255, c[1] = i, c[2] = 255; }}},
      {4,
       3,
       {[](int i, int *c) { c[0] = 0, c[1] = i, c[2] = 0; },
        [](int i, int *c) { c[0] = i, c[1] = 255, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = 255, c[2] = 2 * i; }}},
      {5,
       3,
       {[](int i, int *c) { c[0] = 0, c[1] = i, c[2] = 0; },
        [](int i, int *c) { c[0] = 0, c[1] = 255, c[2] = i; },
        [](int i, int *c) { c[0] = i, c[1] = 255, c[2] = 255; }}},
      {6,
       3,
       {[](int i, int *c) { c[0] = 0, c[1] = 0, c[2] = i; },
        [](int i, int *c) { c[0] = i, c[1] = 0, c[2] = 255; },
        [](int i, int *c) { c[0] = 255, c[1] = i, c[2] = 255; }}},
      {7,
       3,
       {[](int i, int *c) { c[0] = 0, c[1] = 0, c[2] = i; },
        [](int i, int *c) { c[0] = 0, c[1] = i, c[2] = 255; },
        [](int i, int *c) { c[0] = i, c[1] = 255, c[2] = 255; }}},
      {8,
       6,
       {[](int i, int *c) { c[0] = 0, c[1] = 0, c[2] = i; },
        [](int i, int *c) { c[0] = 0, c[1] = i, c[2] = 255 - i; },
        [](int i, int *c) { c[0] = i, c[1] = 255, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = 255 - i, c[2] = 0; },
        [](int i, int *c) { c[0] = 255, c[1] = 0, c[2] = i; },
        [](int i, int *c) { c[0] = 255, c[1] = i, c[2] = 255; }}},
      {9, 1, {[](int i, int *c) { c[0] = i, c[1] = i, c[2] = i; }}},
      {10,
       2,
       {[](int i, int *c) { c[0] = 0, c[1] = 0, c[2] = 255 - i; },
        [](int i, int *c) { c[0] = i, c[1] = 0, c[2] = 0; }}},
  };
  for (const auto &r : ramps) {
    // Each segment adds 256 entries, and segment() moves `at` on, so segments follow one another.
    resize_map(r.slot, 256 * r.segments);
    int at = 0;
    for (int s = 0; s < r.segments; s++)
      segment(r.slot, &at, r.seg[s]);
  }
}

// The two palettes share their frame: entry 0 grey 64, entry 1 = entry 2, entries 2..n-2 from
// HSV with k running n-3 down to 1, entry n-1 = entry n-2.
template <class F> void build_palette(int slot, int n, F hsv)
{
  resize_map(slot, n);
  DefIColor(slot, 0, 64, 64, 64);
  // x = k / (n - 3) falls from 1 at entry 2 to 1 / (n - 3) at entry n - 2; with n = 512 that is 1
  // down to 1/509.
  for (int e = 2, k = n - 3; e <= n - 2; e++, k--) {
    float h, s, v, r, g, b;
    hsv(float(k) / float(n - 3), &h, &s, &v);
    HSV2RGB(h, s, v, &r, &g, &b);
    DefColor(slot, e, r, g, b);
  }
  float c[3] = {0, 0, 0};
  // The duplicated ends are copied only after the loop has filled entries 2 and n - 2.
  gra_cmap_entry(slot, 2, c);
  DefColor(slot, 1, c[0], c[1], c[2]);
  gra_cmap_entry(slot, n - 2, c);
  DefColor(slot, n - 1, c[0], c[1], c[2]);
}

bool lighting()
{
  return anim.lights_on != 0;
}

} // namespace

void HSV2RGB(float h, float s, float v, float *r, float *g, float *b)
{
  // Hue is brought into 0..1 in whole turns. At h = 1, int(6) % 6 gives sector 0, the same as h =
  // 0.
  while (h < 0)
    h += 1;
  while (h > 1)
    h -= 1;
  h *= 6;
  int sector = int(h) % 6;
  float f = h - std::floor(h);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  float c[3];
  switch (sector) {
  case 0:
    c[0] = v, c[1] = t, c[2] = p;
    break;
  case 1:
    c[0] = q, c[1] = v, c[2] = p;
    break;
  case 2:
    c[0] = p, c[1] = v, c[2] = t;
    break;
  case 3:
    c[0] = p, c[1] = q, c[2] = v;
    break;
  case 4:
    c[0] = t, c[1] = p, c[2] = v;
    break;
  default:
    c[0] = v, c[1] = p, c[2] = q;
    break;
  }
  // This test is also true for NaN, so a NaN component becomes 0 as well.
  for (float &x : c)
    if (!(x >= 0 && x <= 1))
      x = 0;
  *r = c[0];
  *g = c[1];
  *b = c[2];
}

void gra_lcmap()
{
  // Clears slots 0..11. Slot 12 is reset by resize_map in build_palette, and slots 13 and up are
  // left as they are.
  for (int slot = 0; slot < CMAP_BUILTIN - 1; slot++)
    Cmap[slot] = ColourMap();
  build_system_map();
  build_banded_map();
  build_ramps();
  build_palette(11, 512, [](float x, float *h, float *s, float *v) {
    // For x below 1/9, c goes negative, and the value drops as 3c + 1 while the hue stays 0. At x
    // = 1/509, c is about -0.098 and v about 0.71.
    float c = x * 0.9f - 0.1f;
    *v = 1;
    if (c < 0) {
      *v = 3 * c + 1;
      c = 0;
    }
    *h = c;
    *s = 1;
  });
  // Hue runs from 0 up to 0.35 as x rises, at full saturation and value.
  build_palette(12, 512, [](float x, float *h, float *s, float *v) {
    *h = x * 0.35f;
    *s = 1;
    *v = 1;
  });
  gra_build_named_maps();
}

int gra_cmap_entry(int map, int i, float rgb[3])
{
  if (map < 0 || map >= CMAP_SLOTS)
    return 0;
  const ColourMap &c = Cmap[map];
  // The rgb size is checked as well as count, so a slot whose count and rgb disagree is not read
  // past its end.
  if (i < 0 || i >= c.count || size_t(i) * 3 + 2 >= c.rgb.size())
    return 0;
  std::copy_n(&c.rgb[size_t(i) * 3], 3, rgb);
  return 1;
}

void DefColor(int map, int i, float r, float g, float b)
{
  if (map < 0 || map >= CMAP_SLOTS || i < 0 || i >= Cmap[map].count)
    return;
  float *e = &Cmap[map].rgb[size_t(i) * 3];
  e[0] = r;
  e[1] = g;
  e[2] = b;
}

void DefIColor(int map, int i, int r, int g, int b)
{
  DefColor(map, i, float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

void Icolor(int map, int i)
{
  I4color(map, i, 1.0f);
}

void I4color(int map, int i, float alpha)
{
  float c[3];
  if (gra_cmap_entry(map, i, c))
    gfx_current()->set_color(c[0], c[1], c[2], alpha);
}

// Colour material is left on here. bind_material switches it off when a material is next bound.
void Lcolor(int map, int i, float alpha)
{
  float c[3];
  if (!gra_cmap_entry(map, i, c))
    return;
  Gfx *g = gfx_current();
  g->set_color(c[0], c[1], c[2], alpha);
  g->set_color_material(true);
}

int gra_material_map(const Material *material)
{
  int slot = material ? material->cmap_slot : -1;
  // Both a null material and an empty or out-of-range slot fall back to the default map.
  return slot >= 0 && slot < CMAP_SLOTS && Cmap[slot].count > 0 ? slot : CMAP_DEFAULT_SLOT;
}

int gra_value_entry(const Object *obj, const Material *material, float value)
{
  float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  // When the current data set has no components, the object's base data set is used.
  const DataSet &d = obj->cur_data.ncomp > 0 ? obj->cur_data : obj->data;
  if (!d.cscale_auto && d.cscale_max != d.cscale_min) {
    int c = std::clamp(obj->cchannel, 0, MAX_SLOTS - 1);
    float lo = d.comp_min[c], hi = d.comp_max[c];
    // For example, with component range 0..100, user range 20..60 and value 0.5, the data value is
    // 50, giving v = (50 - 20) / 40 = 0.75. With 256 entries that selects int(255 * 0.75 + 0.5) =
    // entry 191.
    v = (lo + (hi - lo) * v - d.cscale_min) / (d.cscale_max - d.cscale_min);
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  }
  int count = Cmap[gra_material_map(material)].count;
  if (count < 1)
    return -1;
  return std::min(count - 1, int(float(count - 1) * v + 0.5f));
}

int gra_value_rgba(const Object *obj, const Material *material, float alpha, float value,
                   float rgba[4])
{
  int e = gra_value_entry(obj, material, value);
  if (e < 0 || !gra_cmap_entry(gra_material_map(material), e, rgba))
    return 0;
  // Alpha is written only after the RGB lookup has succeeded.
  rgba[3] = alpha;
  return 1;
}

// Unlike Scolor, this never goes through Lcolor, so the colour is plain even with lighting on.
void SLcolor(const Object *obj, const Material *material, float value)
{
  float opacity = material ? material->opacity : 1.0f;
  int e = gra_value_entry(obj, material, value);
  if (e < 0)
    return;
  if (opacity != 1.0f)
    I4color(gra_material_map(material), e, opacity);
  else
    Icolor(gra_material_map(material), e);
}

void Scolor(const Object *obj, const Material *material, float alpha, float value)
{
  int e = gra_value_entry(obj, material, value);
  if (e < 0)
    return;
  if (lighting())
    Lcolor(gra_material_map(material), e, alpha);
  else if (alpha != 1.0f)
    I4color(gra_material_map(material), e, alpha);
  else
    Icolor(gra_material_map(material), e);
}

void bind_material(const Material *material, float alpha)
{
  // The lmdef form kept in the scene record: EMISSION r g b AMBIENT r g b DIFFUSE r g b
  // SPECULAR r g b SHININESS s ALPHA a LMNULL.
  float *gm = anim.gl_material;
  // Only the ambient, diffuse, specular, shininess and alpha slots of the record are written. The
  // emission in slots 1..3 comes from whatever the record already holds.
  std::copy_n(material->ambient, 3, gm + 5);
  std::copy_n(material->diffuse, 3, gm + 9);
  std::copy_n(material->specular, 3, gm + 13);
  gm[17] = material->shininess;
  gm[19] = alpha;
  GfxMaterial g;
  std::copy_n(gm + 1, 3, g.emission);
  std::copy_n(gm + 5, 3, g.ambient);
  std::copy_n(gm + 9, 3, g.diffuse);
  std::copy_n(gm + 13, 3, g.specular);
  g.shininess = gm[17];
  g.alpha = alpha;
  Gfx *gfx = gfx_current();
  // Colour material goes off here, so a colour left by Lcolor does not override the diffuse colour
  // just bound.
  gfx->set_color_material(false);
  gfx->set_material(g);
}

void gra_set_material(const Material *material, float alpha)
{
  if (lighting()) {
    bind_material(material, alpha);
    return;
  }
  // Without lighting, only the diffuse colour and the given alpha are sent.
  gfx_current()->set_color(material->diffuse[0], material->diffuse[1], material->diffuse[2], alpha);
}
