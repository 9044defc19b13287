// data/rgb_image.h -- reader of SGI RGB image files: verbatim and run-length encoded, 1 to 4
// channels, 8 or 16 bits per channel. Rows are numbered from the bottom of the picture.
#ifndef DATA_RGB_IMAGE_H
#define DATA_RGB_IMAGE_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct RgbImage {
  FILE *file = nullptr; // not owned
  int storage = 0;      // 0 verbatim, 1 run-length encoded
  int bpc = 1;          // bytes per channel value: 1 or 2
  int xsize = 0, ysize = 0, zsize = 0;
  long base = 0;                // stream position of the header
  std::vector<uint32_t> start;  // run-length rows: offset of row y of channel z at y + z*ysize
  std::vector<uint32_t> length; // and its length in bytes
  std::vector<uint8_t> packed;  // one row as stored
};

// Largest picture accepted, in pixels per channel.
constexpr long RGB_MAX_PIXELS = 1L << 28;

// Reads the header (and the row tables of a run-length file) from the stream's current
// position; the stream must be able to seek. Returns 1, or 0 after "rgb_open: <reason>" on
// standard error.
int rgb_open(FILE *file, RgbImage *image);

// Reads row y (0 = bottom) of channel z into out[0 .. xsize-1] as values 0..255 (8 bits) or
// 0..65535 (16 bits). Returns 1, or 0 after "rgb_get_row: <reason>" on standard error.
int rgb_get_row(RgbImage *image, int y, int z, uint16_t *out);

#endif
