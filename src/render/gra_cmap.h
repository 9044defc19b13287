// render/gra_cmap.h -- the colour map store, colour lookup of normalised values and materials.
//
// Maps are tables of RGB floats in memory; a colour is made current by sending it to the
// graphics as a plain colour. Map 0 is the system map (entry 0 the background, entry 7 the
// foreground of boxes, axes and labels); maps 1..12 are built by gra_lcmap, 13..19 only by
// loading. Slots 20..23 hold the named maps (viridis, magma, cividis, coolwarm), also built by
// gra_lcmap; no map number reaches them, only their names. The map editor's reader may rewrite
// entries while a frame is drawn: readers copy what they need and never keep pointers into a map
// across calls.
#pragma once

#include <cstdint>
#include <vector>

struct Object;
struct Material;

constexpr int CMAP_NUMBERED = 20; // slots that map numbers -1..18 reach (number + 1)
constexpr int CMAP_NAMED = 4;     // the named maps after them
constexpr int CMAP_SLOTS = CMAP_NUMBERED + CMAP_NAMED;
constexpr int CMAP_BUILTIN = 13; // slots 0..12 are built by gra_lcmap
// A display record stores the slot of its map; user map k lives in slot k + 1. Slot 8 (user
// map 7) is the six-segment rainbow every display type starts with.
constexpr int CMAP_DEFAULT_SLOT = 8;

struct ColourMap {
  std::vector<float> rgb; // count triples, each channel 0..1
  int count = 0;
};

extern ColourMap Cmap[CMAP_SLOTS];
// The 1-D texture of texture-banded surfaces: one packed RGBA texel per contour level.
extern std::vector<uint32_t> CTmap;

// Builds maps 0..12 and the named maps (the slots are emptied first).
void gra_lcmap();
// Fills the named slots from their built-in tables (part of gra_lcmap).
void gra_build_named_maps();
// The named maps: their names in slot order, null-terminated, for the command table.
extern const char *const CMAP_NAMES[CMAP_NAMED + 1];
// The name of the map in slot, or null when the slot holds a numbered map.
const char *gra_cmap_name(int slot);
// The slot of a named map, -1 for an unknown name.
int gra_cmap_named_slot(const char *name);
// Hue, saturation, value (0..1; hue wraps) to RGB; a component outside 0..1 becomes 0.
void HSV2RGB(float h, float s, float v, float *r, float *g, float *b);

// Entry i of map as r, g, b; 0 (rgb untouched) when the slot or the index does not exist.
int gra_cmap_entry(int map, int i, float rgb[3]);
void DefColor(int map, int i, float r, float g, float b);
void DefIColor(int map, int i, int r, int g, int b); // 0..255

// Make entry i of map the current colour: plain, with alpha, and replacing the diffuse colour
// of the bound material while lighting. An index outside the map sets nothing.
void Icolor(int map, int i);
void I4color(int map, int i, float alpha);
void Lcolor(int map, int i, float alpha);

// The slot a display-type material looks its colours up in: its cmap_slot, or
// CMAP_DEFAULT_SLOT when that slot is outside the store or holds no map.
int gra_material_map(const Material *material);
// The map entry a normalised value selects for obj with its display-type material: the value
// is clamped to 0..1, put through the user colour range when cscale_auto is off, and mapped
// to (count - 1) * v + 0.5. -1 when the map is empty.
int gra_value_entry(const Object *obj, const Material *material, float value);
// RGBA of a normalised value, as Scolor would make it current (alpha = the given opacity).
// 0 when the map is empty.
int gra_value_rgba(const Object *obj, const Material *material, float alpha, float value,
                   float rgba[4]);
void SLcolor(const Object *obj, const Material *material, float value);
void Scolor(const Object *obj, const Material *material, float alpha, float value);

// Material binding: with lighting on the material's colours (and alpha) become the lit
// material; without, its diffuse colour and alpha become the plain colour.
void bind_material(const Material *material, float alpha);
void gra_set_material(const Material *material, float alpha);
