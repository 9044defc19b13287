// SGI RGB image files: a 512-byte big-endian header, then either the channel planes row by row
// (verbatim) or two tables of row offsets and lengths followed by run-length coded rows.
#include "data/rgb_image.h"

#include <cstring>

#include "data/read_util.h"
#include "fileio/fileio.h"

namespace {

constexpr int HEADER_BYTES = 512;
constexpr int RGB_MAGIC = 474;

unsigned be16(const uint8_t *p)
{
  return unsigned(p[0]) << 8 | p[1];
}
uint32_t be32(const uint8_t *p)
{
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int open_fail(const char *why)
{
  std::fprintf(stderr, "rgb_open: %s\n", why);
  return 0;
}

int row_fail(int y, int z, const char *why)
{
  std::fprintf(stderr, "rgb_get_row: row %d of channel %d: %s\n", y, z, why);
  return 0;
}

// Expands one run-length row of values of `size` bytes into out; false when the runs do not
// give exactly xsize values or run past the stored bytes.
template <int size> bool expand_row(const uint8_t *in, long bytes, uint16_t *out, int xsize)
{
  auto value = [&](long at) -> unsigned { return size == 1 ? in[at] : be16(in + at); };
  long at = 0;
  int done = 0;
  for (;;) {
    if (at + size > bytes)
      return false; // the row must end with a zero count
    unsigned head = value(at);
    at += size;
    int count = int(head & 0x7f);
    if (count == 0)
      return done == xsize;
    if (done + count > xsize)
      return false;
    if (head & 0x80) {
      if (at + long(count) * size > bytes)
        return false;
      for (int i = 0; i < count; i++, at += size)
        out[done++] = uint16_t(value(at));
    } else {
      if (at + size > bytes)
        return false;
      uint16_t v = uint16_t(value(at));
      at += size;
      for (int i = 0; i < count; i++)
        out[done++] = v;
    }
  }
}

} // namespace

int rgb_open(FILE *file, RgbImage *image)
{
  *image = RgbImage{};
  image->file = file;
  image->base = FTell(file);
  long left = read_bytes_left(file);
  if (image->base < 0 || left < 0)
    return open_fail("the file cannot be read at random");
  uint8_t h[HEADER_BYTES];
  if (left < HEADER_BYTES || FRead(h, 1, HEADER_BYTES, file) != HEADER_BYTES)
    return open_fail("the file is shorter than an image header");
  if (be16(h) != RGB_MAGIC)
    return open_fail("not an RGB image file (bad magic number)");
  image->storage = h[2];
  image->bpc = h[3];
  unsigned dimension = be16(h + 4);
  image->xsize = int(be16(h + 6));
  image->ysize = dimension < 2 ? 1 : int(be16(h + 8));
  image->zsize = dimension < 3 ? 1 : int(be16(h + 10));
  if (image->storage > 1)
    return open_fail("unknown storage (neither verbatim nor run-length)");
  if (image->bpc != 1 && image->bpc != 2)
    return open_fail("channel values must have 1 or 2 bytes");
  if (dimension < 1 || dimension > 3)
    return open_fail("the dimension must be 1, 2 or 3");
  if (image->xsize < 1 || image->ysize < 1 || image->zsize < 1)
    return open_fail("the image has no pixels");
  long pixels = long(image->xsize) * image->ysize;
  if (pixels > RGB_MAX_PIXELS)
    return open_fail("the image is too large");
  long rows = long(image->ysize) * image->zsize;
  left -= HEADER_BYTES;
  if (image->storage == 0) {
    if (left < pixels * image->zsize * image->bpc)
      return open_fail("the file is shorter than its pixels");
    return 1;
  }
  if (left < rows * 8)
    return open_fail("the file is shorter than its row tables");
  std::vector<uint8_t> table(size_t(rows) * 8);
  if (FRead(table.data(), 1, table.size(), file) != table.size())
    return open_fail("the file is shorter than its row tables");
  image->start.resize(size_t(rows));
  image->length.resize(size_t(rows));
  long end = left + HEADER_BYTES;
  // Largest run-length row: every value a literal run of one, plus the end mark. Smallest: runs
  // of 127 repeated values (a count and a value each), plus the end mark.
  long most = (2L * image->xsize + 1) * image->bpc;
  long least = ((image->xsize + 126L) / 127 * 2 + 1) * image->bpc;
  for (long r = 0; r < rows; r++) {
    image->start[size_t(r)] = be32(&table[size_t(r) * 4]);
    image->length[size_t(r)] = be32(&table[size_t(rows + r) * 4]);
    if (long(image->start[size_t(r)]) + long(image->length[size_t(r)]) > end ||
        long(image->length[size_t(r)]) > most)
      return open_fail("a row lies outside the file");
    if (long(image->length[size_t(r)]) < least)
      return open_fail("a run list is too short for the row it declares");
  }
  // Rows pointing into one shared run list would let a small file declare a picture of any
  // size: the run lists must have room for every row at its smallest coding.
  if (least * rows > left - rows * 8)
    return open_fail("the run lists are too short for the rows the tables declare");
  return 1;
}

int rgb_get_row(RgbImage *image, int y, int z, uint16_t *out)
{
  if (y < 0 || y >= image->ysize || z < 0 || z >= image->zsize)
    return row_fail(y, z, "no such row");
  int x = image->xsize, b = image->bpc;
  long offset, bytes;
  if (image->storage == 0) {
    offset = HEADER_BYTES + (long(z) * image->ysize + y) * long(x) * b;
    bytes = long(x) * b;
  } else {
    size_t r = size_t(y) + size_t(z) * size_t(image->ysize);
    offset = image->start[r];
    bytes = image->length[r];
  }
  image->packed.resize(size_t(bytes));
  if (FSeek(image->file, image->base + offset, SEEK_SET) != 0 ||
      FRead(image->packed.data(), 1, size_t(bytes), image->file) != size_t(bytes))
    return row_fail(y, z, "the file ends inside it");
  const uint8_t *p = image->packed.data();
  if (image->storage == 0) {
    for (int i = 0; i < x; i++)
      out[i] = uint16_t(b == 1 ? p[i] : be16(p + 2 * i));
    return 1;
  }
  bool ok = b == 1 ? expand_row<1>(p, bytes, out, x) : expand_row<2>(p, bytes, out, x);
  return ok ? 1 : row_fail(y, z, "bad run-length coding");
}
