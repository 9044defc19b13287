// gfx/gfx_image.h -- picture codecs: PNG and JPEG to and from packed pixels.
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
