// gfx/gfx_image.h -- picture codecs: PNG and JPEG to and from packed pixels; SGI RGB and
// PostScript pages written from them.
//
// Packed pixels are 32-bit words, red in bits 0..7, green 8..15, blue 16..23, alpha 24..31,
// row 0 at the bottom (the files store the top row first; the codecs turn them over).
// Encoders and decoders work on memory so that writers can go through any stream layer;
// the file forms are conveniences. Failures print "gfx_<function>: <reason>" on standard
// error and return 0; nothing is written into the output on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Quality of every JPEG the program writes of its own accord: recorded frames, volume
// pictures and saved pictures.
constexpr int GFX_JPEG_QUALITY = 90;

// Largest picture a decoder accepts, in pixels (the header is checked before allocating).
constexpr long GFX_IMAGE_MAX_PIXELS = 1L << 26;

int gfx_encode_png(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out);
// quality 1..100 (values outside are clamped with a message); alpha is dropped.
int gfx_encode_jpeg(const uint32_t *pixels, int w, int h, int quality, std::vector<uint8_t> *out);
int gfx_decode_png(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                   long max_pixels = GFX_IMAGE_MAX_PIXELS);
// Decoded JPEG pixels have alpha 255.
int gfx_decode_jpeg(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                    long max_pixels = GFX_IMAGE_MAX_PIXELS);

int gfx_write_png(const char *path, const uint32_t *pixels, int w, int h);
int gfx_write_jpeg(const char *path, const uint32_t *pixels, int w, int h, int quality);
int gfx_read_png(const char *path, std::vector<uint32_t> *pixels, int *w, int *h);
int gfx_read_jpeg(const char *path, std::vector<uint32_t> *pixels, int *w, int *h);

// PNG of the red, green and blue of the pixels (alpha is dropped). With a keyword and a
// non-empty text the text goes into a compressed iTXt chunk of that keyword, before the pixels.
int gfx_encode_png_rgb(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out,
                       const char *keyword = nullptr, const char *text = nullptr);
// SGI RGB image file: run-length encoded, one byte per channel, three channels (red, green,
// blue), rows bottom first. Sides up to 65535.
int gfx_encode_sgi(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out);
// A one-page PostScript program that draws the picture as a colour image fitted to the page
// (turned when that fits better), rows as hexadecimal red, green, blue from the bottom up.
int gfx_encode_postscript(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out);
