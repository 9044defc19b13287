// gfx/gfx_image.cpp -- PNG (libpng) and JPEG (libjpeg) encoding and decoding of packed pixels.
#include "gfx/gfx_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <memory>
#include <png.h>

namespace {

// Rejects sides below 1, then tests w*h against the limit by dividing instead of multiplying, so
// the product can never overflow a long. For positive values, w > max_pixels / h (integer
// division) holds exactly when w*h > max_pixels: with max_pixels 100 and h 7, 100 / 7 is 14, so w
// 14 passes (98 pixels) and w 15 fails (105).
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

// Returns 1 only when every byte was written and the close succeeded. fclose is called first in
// the second test, so the file is closed even when fwrite fell short.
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

// Reads the whole file into *bytes. An empty file gives an empty vector and still returns 1, so
// the decoders must reject empty data themselves.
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
  // Must stay the first member: libjpeg hands jpeg_fail only a pointer to this manager, and
  // jpeg_fail casts that pointer back to the whole JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  const char *who;
  int quality; // kept here, in memory, across the setjmp
};

// Prints libjpeg's formatted message under the caller's name, then jumps back to the setjmp in
// encode_jpeg or decode_jpeg. That setjmp destroys the libjpeg object and returns 0.
void jpeg_fail(j_common_ptr cinfo)
{
  auto *e = reinterpret_cast<JpegError *>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::fprintf(stderr, "%s: %s\n", e->who, text);
  std::longjmp(e->jump, 1);
}

// Installed as emit_message only when decoding, so warnings print nothing; fatal errors still
// reach jpeg_fail.
void jpeg_quiet(j_common_ptr, int) {} // warnings of damaged data are not worth a line each

} // namespace

int gfx_encode_png(const uint32_t *pixels, int w, int h, std::vector<uint8_t> *out)
{
  // The limit is checked before w*h*4 bytes are allocated for the byte copy.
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
  // Byte c of each word becomes channel c: the word 0x80FF2010 gives the bytes 10 20 FF 80, which
  // are red, green, blue and alpha.
  for (size_t i = 0; i < size_t(w) * h; i++)
    for (int c = 0; c < 4; c++)
      rgba[i * 4 + c] = uint8_t(pixels[i] >> (8 * c));
  png_alloc_size_t size = 0;
  png_int_32 stride = -png_int_32(w * 4);
  // With a null buffer, libpng only stores the encoded size in size. The second call then writes
  // into a buffer allocated once at that size.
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
  // Trims out to the number of bytes the second call actually wrote.
  out->resize(size);
  return 1;
}

int gfx_decode_png(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                   long max_pixels)
{
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // Only the header is parsed here, so the size check below runs before any pixel memory is
  // allocated.
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    std::fprintf(stderr, "gfx_decode_png: %s\n", img.message);
    return 0;
  }
  if (!size_ok("gfx_decode_png", long(img.width), long(img.height), max_pixels)) {
    png_image_free(&img);
    return 0;
  }
  // Setting the format before finish_read makes libpng convert any colour type and bit depth to
  // 8-bit RGBA.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  // The negative stride stores the file's top row last, so row 0 of rgba is the bottom of the
  // picture, as packed pixels require.
  png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), stride, nullptr)) {
    std::fprintf(stderr, "gfx_decode_png: %s\n", img.message);
    png_image_free(&img);
    return 0;
  }
  size_t n = size_t(img.width) * img.height;
  pixels->resize(n);
  // Repacks the bytes into words with the inverse of the shifts the encoder uses.
  for (size_t i = 0; i < n; i++)
    (*pixels)[i] = uint32_t(rgba[i * 4]) | uint32_t(rgba[i * 4 + 1]) << 8 |
                   uint32_t(rgba[i * 4 + 2]) << 16 | uint32_t(rgba[i * 4 + 3]) << 24;
  *w = int(img.width);
  *h = int(img.height);
  return 1;
}

// Encoding state, kept out of the frame that calls setjmp (see JpegDecode).
struct JpegEncode {
  JpegError err;
  jpeg_compress_struct cinfo;
  unsigned char *buf = nullptr;
  unsigned long len = 0;
  std::vector<uint8_t> row;
  ~JpegEncode() { std::free(buf); }
};

// All state that changes after the setjmp sits in *e, so it is still valid when jpeg_fail jumps
// back here.
static int encode_jpeg(const uint32_t *pixels, int w, int h, JpegEncode *e)
{
  e->cinfo.err = jpeg_std_error(&e->err.mgr);
  e->err.mgr.error_exit = jpeg_fail;
  e->err.who = "gfx_encode_jpeg";
  e->row.resize(size_t(w) * 3);
  if (setjmp(e->err.jump)) {
    jpeg_destroy_compress(&e->cinfo);
    return 0;
  }
  jpeg_create_compress(&e->cinfo);
  // libjpeg allocates and grows buf itself; ~JpegEncode frees it on the error return as well as on
  // success.
  jpeg_mem_dest(&e->cinfo, &e->buf, &e->len);
  e->cinfo.image_width = JDIMENSION(w);
  e->cinfo.image_height = JDIMENSION(h);
  e->cinfo.input_components = 3;
  e->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e->cinfo);
  // The final TRUE limits the quantisation tables to baseline JPEG values.
  jpeg_set_quality(&e->cinfo, e->err.quality, TRUE);
  jpeg_start_compress(&e->cinfo, TRUE);
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    // libjpeg takes the top row first, while packed row 0 is the bottom. With h = 3, scanlines 0,
    // 1 and 2 read source rows 2, 1 and 0.
    const uint32_t *src = pixels + size_t(h - 1 - int(e->cinfo.next_scanline)) * w;
    for (int x = 0; x < w; x++) {
      // Only the low three bytes are copied, so alpha (bits 24..31) is dropped.
      e->row[x * 3] = uint8_t(src[x]);
      e->row[x * 3 + 1] = uint8_t(src[x] >> 8);
      e->row[x * 3 + 2] = uint8_t(src[x] >> 16);
    }
    JSAMPROW r = e->row.data();
    jpeg_write_scanlines(&e->cinfo, &r, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  jpeg_destroy_compress(&e->cinfo);
  return 1;
}

int gfx_encode_jpeg(const uint32_t *pixels, int w, int h, int quality, std::vector<uint8_t> *out)
{
  if (!size_ok("gfx_encode_jpeg", w, h, GFX_IMAGE_MAX_PIXELS))
    return 0;
  // A picture within the pixel limit can still be too wide or tall for libjpeg, for example a
  // single very long row.
  if (w > JPEG_MAX_DIMENSION || h > JPEG_MAX_DIMENSION) {
    std::fprintf(stderr, "gfx_encode_jpeg: picture too large for JPEG (%dx%d)\n", w, h);
    return 0;
  }
  // The unique_ptr destroys the state, and with it the buffer libjpeg allocated, on every return.
  auto e = std::make_unique<JpegEncode>();
  e->err.quality = quality;
  // Out-of-range quality is clamped: 0 becomes 1 and 150 becomes 100.
  if (quality < 1 || quality > 100) {
    e->err.quality = quality < 1 ? 1 : 100;
    std::fprintf(stderr, "gfx_encode_jpeg: quality %d out of 1..100, using %d\n", quality,
                 e->err.quality);
  }
  if (!encode_jpeg(pixels, w, h, e.get()))
    return 0;
  // out is written only after encoding succeeded.
  out->assign(e->buf, e->buf + e->len);
  return 1;
}

// Decoding state. Everything that changes after the setjmp lives here, reached through a
// pointer, so a longjmp out of libjpeg finds it as it was left (locals of the function that
// called setjmp would be indeterminate).
struct JpegDecode {
  JpegError err;
  jpeg_decompress_struct cinfo;
  std::vector<uint8_t> row;
  std::vector<uint32_t> result;
  int w = 0, h = 0;
};

static int decode_jpeg(const uint8_t *data, size_t size, long max_pixels, JpegDecode *d)
{
  d->cinfo.err = jpeg_std_error(&d->err.mgr);
  d->err.mgr.error_exit = jpeg_fail;
  d->err.mgr.emit_message = jpeg_quiet;
  d->err.who = "gfx_decode_jpeg";
  if (setjmp(d->err.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    return 0;
  }
  jpeg_create_decompress(&d->cinfo);
  jpeg_mem_src(&d->cinfo, data, (unsigned long)size);
  // TRUE makes a stream without an image an error, which jpeg_fail turns into a return of 0.
  jpeg_read_header(&d->cinfo, TRUE);
  // Checked after the header and before jpeg_start_decompress, which sets up libjpeg's decoding
  // buffers.
  if (!size_ok("gfx_decode_jpeg", long(d->cinfo.image_width), long(d->cinfo.image_height),
               max_pixels)) {
    jpeg_destroy_decompress(&d->cinfo);
    return 0;
  }
  // Asks for three-byte RGB samples whatever colour space the file uses; a conversion libjpeg
  // cannot make goes to jpeg_fail.
  d->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d->cinfo);
  d->w = int(d->cinfo.output_width);
  d->h = int(d->cinfo.output_height);
  d->row.resize(size_t(d->w) * 3);
  d->result.resize(size_t(d->w) * d->h);
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    // The scanline counter is used as the row index before reading, so scanline 0 (the top row)
    // goes to row h-1.
    uint32_t *dst = d->result.data() + size_t(d->h - 1 - int(d->cinfo.output_scanline)) * d->w;
    JSAMPROW r = d->row.data();
    jpeg_read_scanlines(&d->cinfo, &r, 1);
    for (int x = 0; x < d->w; x++)
      dst[x] = uint32_t(d->row[x * 3]) | uint32_t(d->row[x * 3 + 1]) << 8 |
               uint32_t(d->row[x * 3 + 2]) << 16 | 0xFF000000u;
  }
  jpeg_finish_decompress(&d->cinfo);
  jpeg_destroy_decompress(&d->cinfo);
  return 1;
}

int gfx_decode_jpeg(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *w, int *h,
                    long max_pixels)
{
  // Empty input is refused before any libjpeg call.
  if (size == 0) {
    std::fprintf(stderr, "gfx_decode_jpeg: empty data\n");
    return 0;
  }
  auto d = std::make_unique<JpegDecode>();
  if (!decode_jpeg(data, size, max_pixels, d.get()))
    return 0;
  // swap hands the decoded pixels over without a copy. On failure *pixels, *w and *h are left
  // untouched.
  pixels->swap(d->result);
  *w = d->w;
  *h = d->h;
  return 1;
}

int gfx_write_png(const char *path, const uint32_t *pixels, int w, int h)
{
  std::vector<uint8_t> bytes;
  // The file is opened only after encoding succeeded, so a failed encode leaves no file behind.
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
  // Uses the default limit of GFX_IMAGE_MAX_PIXELS.
  return read_file("gfx_read_png", path, &bytes) &&
         gfx_decode_png(bytes.data(), bytes.size(), pixels, w, h);
}

int gfx_read_jpeg(const char *path, std::vector<uint32_t> *pixels, int *w, int *h)
{
  std::vector<uint8_t> bytes;
  return read_file("gfx_read_jpeg", path, &bytes) &&
         gfx_decode_jpeg(bytes.data(), bytes.size(), pixels, w, h);
}
