// gfx/gfx_picture.cpp -- writers of saved pictures: PNG with a text chunk (libpng), SGI RGB
// with run-length rows, and the PostScript page.
#include "gfx/gfx_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <string>

namespace {

// Rejects any side below 1 or above max_side, then bounds the pixel count. Dividing
// GFX_IMAGE_MAX_PIXELS by h instead of multiplying w by h keeps the test from overflowing a long.
// Each failure prints a message prefixed by `who` and returns false.
bool size_ok(const char *who, long w, long h, long max_side)
{
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "%s: bad picture size %ldx%ld\n", who, w, h);
    return false;
  }
  if (w > max_side || h > max_side || w > GFX_IMAGE_MAX_PIXELS / h) {
    std::fprintf(stderr, "%s: picture too large (%ldx%ld)\n", who, w, h);
    return false;
  }
  return true;
}

// ---- PNG ---------------------------------------------------------------------------------

struct PngWrite {
  // The buffer that receives the encoded bytes, and the prefix used in error messages.
  std::vector<uint8_t> *out;
  const char *who;
};

// libpng write callback: appends each block libpng hands over to the vector reached through the io
// pointer, so the whole file is built in memory.
void png_put(png_structp png, png_bytep data, size_t length)
{
  auto *w = static_cast<PngWrite *>(png_get_io_ptr(png));
  w->out->insert(w->out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so a flush has nothing to do.
void png_flush_nothing(png_structp) {}

// libpng error callback: prints the message and long-jumps back to the setjmp in encode_png, which
// frees both structs and returns 0. It must not return normally to libpng.
void png_fail(png_structp png, png_const_charp message)
{
  auto *w = static_cast<PngWrite *>(png_get_error_ptr(png));
  std::fprintf(stderr, "%s: %s\n", w->who, message);
  png_longjmp(png, 1);
}

// Warnings are dropped.
void png_quiet(png_structp, png_const_charp) {}

// Everything that changes after the setjmp is reached through this record (see the JPEG codecs
// for why).
struct PngEncode {
  PngWrite io;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // One output row of 3 bytes per pixel, reused for every row.
  std::vector<uint8_t> row;
};

// Returns 1 with the file appended to e->io.out, or 0 after printing a message. The steps must run
// in this order: write struct, info struct, setjmp, settings, then rows.
int encode_png(const uint32_t *pixels, int w, int h, const char *keyword, const char *text,
               PngEncode *e)
{
  // &e->io is passed as the error pointer so that png_fail can find the message prefix.
  e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e->io, png_fail, png_quiet);
  if (!e->png) {
    std::fprintf(stderr, "%s: out of memory\n", e->io.who);
    return 0;
  }
  e->info = png_create_info_struct(e->png);
  if (!e->info) {
    png_destroy_write_struct(&e->png, nullptr);
    std::fprintf(stderr, "%s: out of memory\n", e->io.who);
    return 0;
  }
  // The jump target is armed only once both structs exist, because the recovery path destroys
  // both. It returns nonzero when png_fail jumps back.
  if (setjmp(png_jmpbuf(e->png))) {
    png_destroy_write_struct(&e->png, &e->info);
    return 0;
  }
  png_set_write_fn(e->png, &e->io, png_put, png_flush_nothing);
  png_set_IHDR(e->png, e->info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The sub filter alone compresses rendered pictures (flat areas, smooth shading) nearly as
  // well as trying every filter on every row, at a fraction of the time.
  png_set_filter(e->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(e->png, 6);
  png_text chunk;
  std::memset(&chunk, 0, sizeof chunk);
  // A text chunk is written only when there is a keyword and non-empty text; it is stored
  // compressed (zTXt) with empty language fields.
  if (keyword && text && *text) {
    chunk.compression = PNG_ITXT_COMPRESSION_zTXt;
    chunk.key = const_cast<char *>(keyword);
    chunk.text = const_cast<char *>(text);
    chunk.itxt_length = std::strlen(text);
    chunk.lang = const_cast<char *>("");
    chunk.lang_key = const_cast<char *>("");
    png_set_text(e->png, e->info, &chunk, 1);
  }
  png_write_info(e->png, e->info);
  e->row.resize(size_t(w) * 3);
  // Pixel rows are stored bottom row first, so the loop walks from y = h-1 down to 0.
  for (int y = h - 1; y >= 0; y--) { // the file holds the top row first
    const uint32_t *src = pixels + size_t(y) * size_t(w);
    uint8_t *d = e->row.data();
    for (int x = 0; x < w; x++, d += 3) {
      uint32_t p = src[x];
      // Bits 0..7 of a pixel become the first output byte, 8..15 the second and 16..23 the third;
      // the top byte is ignored.
      d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16);
    }
    png_write_row(e->png, e->row.data());
  }
  // Writes the trailing chunks after the last row. The structs are destroyed on this success path
  // as well.
  png_write_end(e->png, e->info);
  png_destroy_write_struct(&e->png, &e->info);
  return 1;
}

// ---- SGI RGB -----------------------------------------------------------------------------

constexpr int SGI_HEADER = 512;
constexpr int SGI_MAGIC = 474;
// The high bit of a count byte marks a literal run, so a count holds at most 127.
constexpr int SGI_RUN = 127; // longest run a count byte holds

// Both helpers write big-endian, as the SGI header and tables require.
void put16(uint8_t *p, unsigned v)
{
  p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}
void put32(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Run-length codes one row of n bytes at out (room for 2n + 1 bytes); returns the bytes used.
// Three equal bytes or more become a repeat run; anything else goes into literal runs.
long rle_row(const uint8_t *in, long n, uint8_t *out)
{
  uint8_t *o = out;
  long i = 0;
  while (i < n) {
    // Counts the copies of in[i] that follow it, up to 127 in all.
    long j = i + 1;
    while (j < n && in[j] == in[i] && j - i < SGI_RUN)
      j++;
    // Three or more equal bytes take two output bytes, count and value; "AAAAB" starts with 0x04
    // 'A'.
    if (j - i >= 3) {
      *o++ = uint8_t(j - i);
      *o++ = in[i];
      i = j;
      continue;
    }
    // A literal run stops just before three equal bytes begin, or at 127 bytes, so pairs stay
    // literal. For 1 2 2 2 the output is 0x81 1, then 0x03 2, then the 0 terminator: five bytes in
    // all. Each literal run costs one byte more than its length, which keeps the total within 2n +
    // 1.
    long k = i + 1;
    while (k < n && k - i < SGI_RUN && !(k + 2 < n && in[k] == in[k + 1] && in[k] == in[k + 2]))
      k++;
    *o++ = uint8_t(0x80 | (k - i));
    std::memcpy(o, in + i, size_t(k - i));
    o += k - i;
    i = k;
  }
  *o++ = 0;
  return o - out;
}

} // namespace

// Writes into a local vector and swaps it into *out only after encode_png succeeds, so *out is
// left untouched on any failure; the reserve of w*h + 1024 bytes is only a first guess, and
// png_put grows the vector as needed.
int gfx_encode_png_rgb(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out,
                       const char *keyword, const char *text)
{
  // PNG_USER_WIDTH_MAX is libpng's own width limit, so no picture that size_ok passes is refused
  // later by png_set_IHDR.
  if (!size_ok("gfx_encode_png_rgb", w, h, PNG_USER_WIDTH_MAX))
    return 0;
  PngEncode e;
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(w) * size_t(h) + 1024);
  e.io = {&bytes, "gfx_encode_png_rgb"};
  if (!encode_png(pixels, w, h, keyword, text, &e))
    return 0;
  out->swap(bytes);
  return 1;
}

int gfx_encode_sgi(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out)
{
  // The header stores the sizes in 16 bits, hence the 65535 limit per side.
  if (!size_ok("gfx_encode_sgi", w, h, 65535))
    return 0;
  // There is one row per channel per picture row. The tables follow the 512-byte header: `rows`
  // 32-bit start offsets, then `rows` 32-bit lengths. For h = 100: rows = 300, tables = 512 + 2400
  // = 2912.
  const long rows = 3L * h;
  const long tables = SGI_HEADER + rows * 8;
  // Sized for the worst case of 2w + 1 bytes per row, then trimmed to the bytes actually used.
  std::vector<uint8_t> bytes(size_t(tables) + size_t(rows) * size_t(2 * w + 1));
  uint8_t *hd = bytes.data();
  put16(hd, SGI_MAGIC);
  hd[2] = 1; // run-length encoded
  hd[3] = 1; // one byte per channel
  put16(hd + 4, 3);
  put16(hd + 6, unsigned(w));
  put16(hd + 8, unsigned(h));
  put16(hd + 10, 3);
  put32(hd + 12, 0);   // smallest value
  put32(hd + 16, 255); // largest value
  // The name field starts at header offset 24.
  std::memcpy(hd + 24, "tavix", 5);
  std::vector<uint8_t> plane(static_cast<size_t>(w));
  long at = tables;
  // Rows are stored channel by channel, bottom row first; the tables are indexed the same way.
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < h; y++) {
      const uint32_t *src = pixels + size_t(y) * size_t(w);
      for (int x = 0; x < w; x++)
        plane[size_t(x)] = uint8_t(src[x] >> (8 * z));
      long used = rle_row(plane.data(), w, bytes.data() + at);
      // The table slot is z*h + y, so channel 1's row 0 sits at slot h.
      long r = long(z) * h + y;
      put32(hd + SGI_HEADER + r * 4, uint32_t(at));
      put32(hd + SGI_HEADER + (rows + r) * 4, uint32_t(used));
      at += used;
    }
  // Offsets are stored as 32-bit values, so a total past that range is refused.
  if (at > 0xFFFFFFFFL) {
    std::fprintf(stderr, "gfx_encode_sgi: picture too large for the row tables (%dx%d)\n", w, h);
    return 0;
  }
  bytes.resize(size_t(at));
  out->swap(bytes);
  return 1;
}

int gfx_encode_postscript(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out)
{
  // Three hexadecimal bytes per pixel plus a line end per row fit in an int for any picture the
  // other codecs take.
  if (!size_ok("gfx_encode_postscript", w, h, 1L << 20))
    return 0;
  // Comment lines that head the page, written before the size definitions.
  static const char *const prolog_lines[] = {
      "%!PS-Adobe-1.0", "%", "%%DocumentFonts: NONE", "%%Pages: 1",
      "%%BoundingBox: Current clipping path", "%%EndComments", ""};
  // Defines an error handler that shows the page and quits, and procedure G, which reads W by H
  // pixels of hex from the file through string D and paints them with colorimage. The lines after
  // it fit the picture into the clipping path's box, rotating it by 90 degrees when the comparison
  // of the two aspect ratios favours that. The final G must be followed directly by the hex data.
  static const char *const body_lines[] = {
      "errordict begin",
      "  /handleerror {",
      "    $error begin",
      "      /newerror false def",
      "    end",
      "    showpage quit",
      "  } def",
      "end",
      "",
      "/G {",
      "  W H BS [ W 0 0 H 0 0 ]  ",
      "  { currentfile D readhexstring pop }",
      "  false 3 colorimage",
      "  showpage",
      "} def",
      "",
      "",
      "/Def { exch def } def",
      "",
      "clippath pathbbox pop pop translate",
      "clippath pathbbox /y Def /x Def pop pop",
      "",
      "/SetF {",
      "  /Fr exch def",
      "  currentcolorscreen",
      "  12 2 roll ",
      "  4 { pop Fr 12 3 roll } repeat",
      "  12 -2 roll",
      "  setcolorscreen",
      "} def",
      "",
      "%37.5 SetF",
      "x H mul W y mul div dup 1.0 gt { 1 exch div } if",
      "x W mul H y mul div dup 1.0 gt { 1 exch div } if",
      "lt { x 0 translate 90 rotate x y /x Def /y Def } if",
      "x H mul W y mul div 1.0 gt",
      "{ y W H div mul y scale ",
      "    x H mul y W mul div 1 sub 2 div 0 translate }",
      "{ x x H W div mul scale ",
      "  0 y W mul x H mul div 1 sub 2 div   translate }",
      "ifelse",
      "%%EndProlog 61 x 95 / 8 (1 1)",
      "G"};
  std::string text;
  for (const char *line : prolog_lines)
    text.append(line).push_back('\n');
  // W, H, BS and D must be defined before the body lines that use them, so this text goes between
  // prolog and body.
  char sizes[128];
  std::snprintf(sizes, sizeof sizes, "/W     %d def\n/H     %d def\n/BS     8 def\n"
                "/D     %d string def\n\n", w, h, 3 * w);
  text += sizes;
  for (const char *line : body_lines)
    text.append(line).push_back('\n');
  static const char hex[] = "0123456789abcdef";
  size_t head = text.size();
  // Six hex digits per pixel plus a newline; for w = 2 that is 13 bytes.
  const size_t row_bytes = size_t(w) * 6 + 1;
  std::vector<uint8_t> bytes(head + row_bytes * size_t(h));
  std::memcpy(bytes.data(), text.data(), head);
  uint8_t *o = bytes.data() + head;
  // Rows go out bottom first; the matrix [W 0 0 H 0 0] places the first data row at the bottom of
  // the image.
  for (int y = 0; y < h; y++) {
    const uint32_t *src = pixels + size_t(y) * size_t(w);
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        // Channels are written in order c = 0, 1, 2, that is, the low byte first, as colorimage's
        // three components.
        unsigned v = (src[x] >> (8 * c)) & 0xFF;
        *o++ = uint8_t(hex[v >> 4]);
        *o++ = uint8_t(hex[v & 15]);
      }
    *o++ = '\n';
  }
  out->swap(bytes);
  return 1;
}
