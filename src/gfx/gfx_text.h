// gfx/gfx_text.h -- fonts through fontconfig and FreeType: finding a font by name, measuring
// and rasterising a string into an alpha bitmap. No drawing here: gfx_gl.cpp turns bitmaps
// into textured quads so that text looks the same in every mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A rasterised string. Row 0 is the bottom row; (left, bottom) is the offset of the bitmap's
// lower-left corner from the start of the baseline, in pixels.
struct GfxTextBitmap {
  int w = 0, h = 0;
  int left = 0, bottom = 0;
  float advance = 0;
  std::vector<uint8_t> alpha;
};

// Font sizes are pixel heights, clamped to 1..GFX_TEXT_MAX_SIZE.
constexpr float GFX_TEXT_MAX_SIZE = 1000;
constexpr const char *GFX_FALLBACK_FONT = "DejaVu Sans";

// Path of the font file a name stands for (family, full or PostScript name, compared without
// case); a usual PostScript name (Times-Bold, Helvetica-Oblique, Courier-BoldOblique, ...) that
// is not installed stands for fontconfig's font of that family (or its generic family), weight
// and slant. Empty when fontconfig has no such font.
std::string gfx_font_lookup(const char *name);

// The current font of the process. gfx_text_select returns 1 when the name was found, 0 when
// it fell back to GFX_FALLBACK_FONT (with a message) or, when even that is missing, to no
// font at all (text is then measured as 0 wide and never drawn).
int gfx_text_select(const char *name, float size);
// Identifies the current font and size for caches; changes whenever a different one is selected.
int gfx_text_font_id();
// Style of the current font: GFX_TEXT_BOLD, GFX_TEXT_ITALIC (slanted), GFX_TEXT_FIXED (fixed
// width) or'ed together; 0 without a font.
enum { GFX_TEXT_BOLD = 1, GFX_TEXT_ITALIC = 2, GFX_TEXT_FIXED = 4 };
int gfx_text_style();
float gfx_text_width(const char *text); // advance in pixels
// Rasterises a UTF-8 string (invalid bytes are taken as Latin-1); 0 for an empty result.
int gfx_text_render(const char *text, GfxTextBitmap *out);
