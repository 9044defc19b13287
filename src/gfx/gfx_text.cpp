// gfx/gfx_text.cpp -- font lookup with fontconfig, glyph rasterising with FreeType.
#include "gfx/gfx_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H
#include <strings.h>

namespace {

// Longest string rasterised; beyond it the text is cut (an overlay line is never this long).
constexpr size_t MAX_TEXT = 4096;
// A glyph that would widen the bitmap past this is left out of the render but still advances the
// pen.
constexpr int MAX_BITMAP_WIDTH = 8192;

// Process-wide font state. Faces are cached by "path#index" so reselecting a font reuses its face.
// lib_failed stops FreeType start-up from being retried, and id counts selection changes.
struct Fonts {
  FT_Library lib = nullptr;
  bool lib_failed = false;
  std::map<std::string, FT_Face> faces; // by file path and face index
  FT_Face current = nullptr;
  std::string current_key;
  int size = 0;
  int id = 0;
};

Fonts &fonts()
{
  // Created on first use.
  static Fonts f;
  return f;
}

bool same_name(const char *a, const char *b)
{
  // Compares without case; false when either name is null.
  return a && b && strcasecmp(a, b) == 0;
}

// Whether a fontconfig match is really the font asked for and not a substitute.
bool names_match(FcPattern *match, const char *name)
{
  FcChar8 *s = nullptr;
  // Tries every family and full name of the match, then its first PostScript name.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; i++)
    if (same_name(reinterpret_cast<char *>(s), name))
      return true;
  for (int i = 0; FcPatternGetString(match, FC_FULLNAME, i, &s) == FcResultMatch; i++)
    if (same_name(reinterpret_cast<char *>(s), name))
      return true;
  if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch &&
      same_name(reinterpret_cast<char *>(s), name))
    return true;
  return false;
}

// The families of the usual PostScript font names, and the generic family that stands in for
// each where the font itself is not installed.
const struct {
  const char *family, *generic;
} POSTSCRIPT_FAMILIES[] = {
    {"Times", "serif"},
    {"Helvetica", "sans-serif"},
    {"Courier", "monospace"},
    {"Helvetica-Narrow", "sans-serif"},
    {"AvantGarde", "sans-serif"},
    {"Bookman", "serif"},
    {"NewCenturySchlbk", "serif"},
    {"Palatino", "serif"},
    {"ZapfChancery", "serif"},
    {"Utopia", "serif"},
    {"Charter", "serif"},
    {"Symbol", "serif"},
    {"Arial", "sans-serif"},
    {"Optima", "sans-serif"},
    {"Garamond", "serif"},
};

// Weight and slant of a PostScript style word ("Bold", "BoldOblique", "Roman", "DemiItalic",
// ...); false for a word that is no style.
bool style_of(const std::string &style, int *weight, int *slant)
{
  *weight = FC_WEIGHT_REGULAR;
  *slant = FC_SLANT_ROMAN;
  // No style word means regular weight and roman slant.
  if (style.empty())
    return true;
  std::string rest = style;
  // Strips `word` from the front of rest when it is there, ignoring case.
  auto take = [&rest](const char *word) {
    size_t n = std::strlen(word);
    if (rest.size() >= n && strncasecmp(rest.c_str(), word, n) == 0) {
      rest.erase(0, n);
      return true;
    }
    return false;
  };
  // Weight is read before slant: "BoldOblique" gives Bold, then Oblique, leaving nothing.
  if (take("ExtraBold") || take("Black") || take("Heavy"))
    *weight = FC_WEIGHT_EXTRABOLD;
  else if (take("Bold"))
    *weight = FC_WEIGHT_BOLD;
  else if (take("Demi") || take("SemiBold"))
    *weight = FC_WEIGHT_DEMIBOLD;
  else if (take("Light") || take("ExtraLight"))
    *weight = FC_WEIGHT_LIGHT;
  else if (take("Medium"))
    *weight = FC_WEIGHT_MEDIUM;
  else if (take("Book") || take("Roman") || take("Regular") || take("Normal"))
    *weight = FC_WEIGHT_REGULAR;
  if (take("Italic"))
    *slant = FC_SLANT_ITALIC;
  else if (take("Oblique"))
    *slant = FC_SLANT_OBLIQUE;
  // True only when the whole word was consumed; "Narrow" alone gives false.
  return rest.empty();
}

// A usual PostScript name ("Times-Bold", "Helvetica-Oblique", "Courier") asked of fontconfig
// by family, weight and slant: the font itself where installed, else what fontconfig puts in
// its place, else the generic family's font of that weight and slant. Empty for other names.
std::string lookup_postscript(const char *name, int *index)
{
  std::string full = name, family = full, style;
  const char *generic = nullptr;
  // The longest matching family wins: for "Helvetica-Narrow-Bold", Helvetica matches first with
  // style "Narrow-Bold", then Helvetica-Narrow replaces it with style "Bold".
  for (const auto &f : POSTSCRIPT_FAMILIES) {
    size_t n = std::strlen(f.family);
    if (full.size() >= n && strncasecmp(full.c_str(), f.family, n) == 0 &&
        (full.size() == n || full[n] == '-') && (!generic || n > family.size())) {
      family = f.family;
      style = full.size() > n ? full.substr(n + 1) : "";
      generic = f.generic;
    }
  }
  int weight, slant;
  if (!generic || !style_of(style, &weight, &slant))
    return "";
  FcPattern *pat = FcPatternCreate();
  // Adding the family first and the generic family second lets fontconfig fall back to the generic
  // one.
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(generic));
  FcPatternAddInteger(pat, FC_WEIGHT, weight);
  FcPatternAddInteger(pat, FC_SLANT, slant);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *match = FcFontMatch(nullptr, pat, &res);
  std::string path;
  FcChar8 *file = nullptr;
  // Unlike lookup, the match is taken without a name check, so a substitute is accepted here.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    path = reinterpret_cast<char *>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, index);
  }
  if (match)
    FcPatternDestroy(match);
  FcPatternDestroy(pat);
  return path;
}

// Path and face index of the named font, or an empty path.
std::string lookup(const char *name, int *index)
{
  *index = 0;
  // A null or empty name, or fontconfig failing to start, gives an empty path.
  if (!name || !*name || !FcInit())
    return "";
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *match = FcFontMatch(nullptr, pat, &res);
  std::string path;
  // FcFontMatch returns the closest font even for an unknown name, so the match counts only when
  // one of its names equals the one asked for.
  if (match && names_match(match, name)) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<char *>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, index);
  }
  if (match)
    FcPatternDestroy(match);
  FcPatternDestroy(pat);
  if (path.empty()) {
    // A full name such as "DejaVu Sans Bold" is matched against the whole font list.
    FcPattern *all = FcPatternCreate();
    FcObjectSet *os =
        FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, all, os);
    for (int i = 0; set && i < set->nfont && path.empty(); i++)
      if (names_match(set->fonts[i], name)) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
          path = reinterpret_cast<char *>(file);
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, index);
      }
    if (set)
      FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
  }
  // The PostScript mapping is tried only after the exact and full-name searches fail.
  if (path.empty())
    path = lookup_postscript(name, index);
  return path;
}

FT_Face open_face(const std::string &path, int index)
{
  Fonts &f = fonts();
  // FreeType is started once; a failure is remembered so the message appears only once.
  if (!f.lib && !f.lib_failed && FT_Init_FreeType(&f.lib) != 0) {
    f.lib_failed = true;
    std::fprintf(stderr, "gfx_text_select: cannot start FreeType\n");
  }
  if (!f.lib)
    return nullptr;
  std::string key = path + "#" + std::to_string(index);
  auto it = f.faces.find(key);
  if (it != f.faces.end())
    return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(f.lib, path.c_str(), index, &face) != 0) {
    std::fprintf(stderr, "gfx_text_select: cannot load font file %s\n", path.c_str());
    return nullptr;
  }
  f.faces[key] = face;
  return face;
}

// Next code point of a UTF-8 string; an invalid byte stands for itself (Latin-1).
unsigned next_char(const unsigned char *&p)
{
  unsigned c = *p++;
  // The lead byte gives the number of continuation bytes: F0..F7 three, E0..EF two, C0..DF one,
  // all others none. Bytes F8..FF also satisfy c >= 0xE0, hence the reset below.
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (c >= 0xF8)
    extra = 0;
  unsigned cp = extra == 3 ? c & 7 : extra == 2 ? c & 15 : extra == 1 ? c & 31 : c;
  for (int i = 0; i < extra; i++) {
    // On a bad continuation byte, p still points just past the lead byte, so the lead is returned
    // as Latin-1 and the next byte is read again. "\xC3(" gives 0xC3, then '('.
    if ((p[i] & 0xC0) != 0x80)
      return c;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  p += extra;
  return cp;
}

} // namespace

std::string gfx_font_lookup(const char *name)
{
  int index;
  return lookup(name, &index);
}

int gfx_text_select(const char *name, float size)
{
  Fonts &f = fonts();
  // A non-finite size gives 20 pixels; any other is clamped to 1..GFX_TEXT_MAX_SIZE and rounded,
  // so 12.6 becomes 13.
  int px = std::isfinite(size) ? int(std::lround(std::clamp(size, 1.0f, GFX_TEXT_MAX_SIZE))) : 20;
  int index = 0;
  std::string path = lookup(name, &index);
  int found = !path.empty();
  if (!found) {
    std::fprintf(stderr, "gfx_set_font: no font \"%s\", using %s\n", name ? name : "",
                 GFX_FALLBACK_FONT);
    path = lookup(GFX_FALLBACK_FONT, &index);
    if (path.empty()) {
      std::fprintf(stderr, "gfx_set_font: %s is not installed either: texts are not drawn\n",
                   GFX_FALLBACK_FONT);
      // With no font at all, the current face is cleared and id is bumped so that caches drop what
      // they hold.
      f.current = nullptr;
      f.current_key.clear();
      f.id++;
      return 0;
    }
  }
  FT_Face face = open_face(path, index);
  std::string key = path + "#" + std::to_string(index);
  // id changes only when the face, size or key differ, so reselecting the same font at the same
  // size keeps caches valid.
  if (face != f.current || px != f.size || key != f.current_key)
    f.id++;
  f.current = face;
  f.current_key = key;
  f.size = px;
  if (face)
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
  // 1 only when the requested name was found and its face opened.
  return found && face;
}

int gfx_text_font_id()
{
  return fonts().id;
}

int gfx_text_style()
{
  FT_Face f = fonts().current;
  if (!f)
    return 0;
  return (f->style_flags & FT_STYLE_FLAG_BOLD ? GFX_TEXT_BOLD : 0) |
         (f->style_flags & FT_STYLE_FLAG_ITALIC ? GFX_TEXT_ITALIC : 0) |
         (FT_IS_FIXED_WIDTH(f) ? GFX_TEXT_FIXED : 0);
}

float gfx_text_width(const char *text)
{
  Fonts &f = fonts();
  if (!f.current || !text)
    return 0;
  // The pixel size lives on a cached face, so it is set from f.size before every use.
  FT_Set_Pixel_Sizes(f.current, 0, FT_UInt(f.size));
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + std::min(std::strlen(text), MAX_TEXT);
  // The pen is in FreeType's 1/64-pixel units: 832 units give 13 pixels.
  long pen = 0;
  FT_UInt prev = 0;
  while (p < end) {
    FT_UInt g = FT_Get_Char_Index(f.current, next_char(p));
    // Kerning applies only between two glyphs the font has.
    if (prev && g && FT_HAS_KERNING(f.current)) {
      FT_Vector k;
      FT_Get_Kerning(f.current, prev, g, FT_KERNING_DEFAULT, &k);
      pen += k.x;
    }
    if (FT_Load_Glyph(f.current, g, FT_LOAD_DEFAULT) == 0)
      pen += f.current->glyph->advance.x;
    prev = g;
  }
  return float(pen) / 64.0f;
}

int gfx_text_render(const char *text, GfxTextBitmap *out)
{
  Fonts &f = fonts();
  *out = GfxTextBitmap();
  if (!f.current || !text || !*text)
    return 0;
  FT_Face face = f.current;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.size));
  struct Glyph {
    int x, top, w, h;
    std::vector<uint8_t> bits; // top row first, as FreeType gives them
  };
  std::vector<Glyph> glyphs;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + std::min(std::strlen(text), MAX_TEXT);
  long pen = 0;
  FT_UInt prev = 0;
  // The bounds start at opposite extremes so that the first kept glyph sets them.
  int xmin = 1 << 30, xmax = -(1 << 30), ymin = 1 << 30, ymax = -(1 << 30);
  while (p < end) {
    FT_UInt g = FT_Get_Char_Index(face, next_char(p));
    if (prev && g && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
      pen += k.x;
    }
    // prev is updated before loading, so a glyph that fails to load still counts as the left side
    // of the next kerning pair.
    prev = g;
    if (FT_Load_Glyph(face, g, FT_LOAD_RENDER) != 0)
      continue;
    FT_GlyphSlot s = face->glyph;
    const FT_Bitmap &bm = s->bitmap;
    // Glyphs with no grey bitmap or no area, such as spaces, only advance the pen.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
      // x is the pen in whole pixels plus the bitmap's left bearing; top is the bitmap's height
      // above the baseline.
      Glyph gl{int(pen / 64) + s->bitmap_left, s->bitmap_top, int(bm.width), int(bm.rows), {}};
      // For the first glyph xmin is still huge, so the test always passes; later glyphs are kept
      // only while the span from xmin to their right edge fits.
      if (gl.x + gl.w - xmin <= MAX_BITMAP_WIDTH) {
        gl.bits.resize(size_t(gl.w) * gl.h);
        for (int r = 0; r < gl.h; r++)
          std::memcpy(&gl.bits[size_t(r) * gl.w], bm.buffer + long(r) * bm.pitch, size_t(gl.w));
        xmin = std::min(xmin, gl.x);
        xmax = std::max(xmax, gl.x + gl.w);
        ymin = std::min(ymin, gl.top - gl.h);
        ymax = std::max(ymax, gl.top);
        glyphs.push_back(std::move(gl));
      }
    }
    pen += s->advance.x;
  }
  // advance is filled even when the result is empty, so a string of spaces returns 0 yet reports
  // its advance.
  out->advance = float(pen) / 64.0f;
  if (glyphs.empty())
    return 0;
  out->w = xmax - xmin;
  out->h = ymax - ymin;
  out->left = xmin;
  out->bottom = ymin;
  out->alpha.assign(size_t(out->w) * out->h, 0);
  for (const Glyph &g : glyphs)
    for (int r = 0; r < g.h; r++) {
      // FreeType row r, counted from the top, becomes row top-1-r above ymin. With top = 10, h =
      // 10 and ymin = 0, row 0 lands at 9 and row 9 at 0.
      int row = g.top - 1 - r - ymin; // bitmap row counted from the bottom
      uint8_t *dst = &out->alpha[size_t(row) * out->w + (g.x - xmin)];
      for (int c = 0; c < g.w; c++)
        dst[c] = std::max(dst[c], g.bits[size_t(r) * g.w + c]);
    }
  return 1;
}
