// gfx/gfx_image.cpp -- PNG (libpng) and JPEG (libjpeg) encoding and decoding of packed pixels.
#include "gfx/gfx_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>

namespace {

bool size_ok(const char *who, long w, long h, long max_pixels)
{
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "%s: bad picture size %ldx%ld\n", who, w, h);
    return false;
  }
  if (w > max_pixels / h) {
    std::fprintf(stderr, "%s: picture too large (%ldx%ld)\n", who, w, h);
    return false;
  }
  return true;
}

int write_file(const char *who, const char *path, const std::vector<uint8_t> &bytes)
{
  FILE *f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot write %s\n", who, path);
    return 0;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
    std::fprintf(stderr, "%s: error writing %s\n", who, path);
  return ok;
}

int read_file(const char *who, const char *path, std::vector<uint8_t> *bytes)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", who, path);
    return 0;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return 1;
}

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  const char *who;
  int quality; // kept here, in memory, across the setjmp
};

void jpeg_fail(j_common_ptr cinfo)
{
  auto *e = reinterpret_cast<JpegError *>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::fprintf(stderr, "%s: %s\n", e->who, text);
  std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {} // warnings of damaged data are not worth a line each

} // namespace

int gfx_encode_png(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out)
{
  if (!size_ok("gfx_encode_png", w, h, GFX_IMAGE_MAX_PIXELS))
    return 0;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = unsigned(w);
  img.height = unsigned(h);
  img.format = PNG_FORMAT_RGBA;
  // The words are little-endian RGBA bytes in memory; turn them into bytes explicitly so that
  // the file is right on any byte order. A negative stride writes row 0 last.
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; i++)
    for (int c = 0; c < 4; c++)
      rgba[i * 4 + c] = uint8_t(pixels[i] >> (8 * c));
  png_alloc_size_t size = 0;
  png_int_32 stride = -png_int_32(w * 4);
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), stride, nullptr)) {
    std::fprintf(stderr, "gfx_encode_png: %s\n", img.message);
    return 0;
  }
  out->resize(size);
  if (!png_image_write_to_memory(&img, out->data(), &size, 0, rgba.data(), stride, nullptr)) {
    std::fprintf(stderr, "gfx_encode_png: %s\n", img.message);
    out->clear();
    return 0;
  }
  out->resize(size);
  return 1;
}

int gfx_decode_png(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                   long max_pixels)
{
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    std::fprintf(stderr, "gfx_decode_png: %s\n", img.message);
    return 0;
  }
  if (!size_ok("gfx_decode_png", long(img.width), long(img.height), max_pixels)) {
    png_image_free(&img);
    return 0;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), stride, nullptr)) {
    std::fprintf(stderr, "gfx_decode_png: %s\n", img.message);
    png_image_free(&img);
    return 0;
  }
  size_t n = size_t(img.width) * img.height;
  pixels->resize(n);
  for (size_t i = 0; i < n; i++)
    (*pixels)[i] = uint32_t(rgba[i * 4]) | uint32_t(rgba[i * 4 + 1]) << 8 |
                   uint32_t(rgba[i * 4 + 2]) << 16 | uint32_t(rgba[i * 4 + 3]) << 24;
  *w = int(img.width);
  *h = int(img.height);
  return 1;
}

int gfx_encode_jpeg(const uint32_t *pixels, int w, int h, int quality, std::vector<uint8_t> *out)
{
  if (!size_ok("gfx_encode_jpeg", w, h, GFX_IMAGE_MAX_PIXELS))
    return 0;
  if (w > JPEG_MAX_DIMENSION || h > JPEG_MAX_DIMENSION) {
    std::fprintf(stderr, "gfx_encode_jpeg: picture too large for JPEG (%dx%d)\n", w, h);
    return 0;
  }
  jpeg_compress_struct cinfo;
  JpegError err;
  err.quality = quality;
  if (quality < 1 || quality > 100) {
    err.quality = quality < 1 ? 1 : 100;
    std::fprintf(stderr, "gfx_encode_jpeg: quality %d out of 1..100, using %d\n", quality,
                 err.quality);
  }
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.who = "gfx_encode_jpeg";
  unsigned char *buf = nullptr;
  unsigned long len = 0;
  std::vector<uint8_t> row(size_t(w) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buf, &len);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, err.quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t *src = pixels + size_t(h - 1 - int(cinfo.next_scanline)) * w;
    for (int x = 0; x < w; x++) {
      row[x * 3] = uint8_t(src[x]);
      row[x * 3 + 1] = uint8_t(src[x] >> 8);
      row[x * 3 + 2] = uint8_t(src[x] >> 16);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  out->assign(buf, buf + len);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return 1;
}

int gfx_decode_jpeg(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                    long max_pixels)
{
  if (size == 0) {
    std::fprintf(stderr, "gfx_decode_jpeg: empty data\n");
    return 0;
  }
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  err.who = "gfx_decode_jpeg";
  std::vector<uint8_t> row;
  std::vector<uint32_t> result;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  if (!size_ok("gfx_decode_jpeg", long(cinfo.image_width), long(cinfo.image_height), max_pixels)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  int ww = int(cinfo.output_width), hh = int(cinfo.output_height);
  row.resize(size_t(ww) * 3);
  result.resize(size_t(ww) * hh);
  while (cinfo.output_scanline < cinfo.output_height) {
    uint32_t *dst = result.data() + size_t(hh - 1 - int(cinfo.output_scanline)) * ww;
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < ww; x++)
      dst[x] = uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 |
               uint32_t(row[x * 3 + 2]) << 16 | 0xFF000000u;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  pixels->swap(result);
  *w = ww;
  *h = hh;
  return 1;
}

int gfx_write_png(const char *path, const uint32_t *pixels, int w, int h)
{
  std::vector<uint8_t> bytes;
  return gfx_encode_png(pixels, w, h, &bytes) && write_file("gfx_write_png", path, bytes);
}

int gfx_write_jpeg(const char *path, const uint32_t *pixels, int w, int h, int quality)
{
  std::vector<uint8_t> bytes;
  return gfx_encode_jpeg(pixels, w, h, quality, &bytes) &&
         write_file("gfx_write_jpeg", path, bytes);
}

int gfx_read_png(const char *path, std::vector<uint32_t> *pixels, int *w, int *h)
{
  std::vector<uint8_t> bytes;
  return read_file("gfx_read_png", path, &bytes) &&
         gfx_decode_png(bytes.data(), bytes.size(), pixels, w, h);
}

int gfx_read_jpeg(const char *path, std::vector<uint32_t> *pixels, int *w, int *h)
{
  std::vector<uint8_t> bytes;
  return read_file("gfx_read_jpeg", path, &bytes) &&
         gfx_decode_jpeg(bytes.data(), bytes.size(), pixels, w, h);
}
