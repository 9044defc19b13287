// The raw byte grid: nx * ny * nz unsigned bytes with no header; the size comes from the -s
// option or from the end of the file name.
#include <cstdio>
#include <cstring>

#include "core/tavix.h"
#include "data/data.h"
#include "data/read_util.h"
#include "fileio/fileio.h"

int read_byte_size(const char *text, const char *name, int *nx, int *ny, int *nz)
{
  // A non-empty -s text wins; otherwise the size comes from the text after the last dot of the
  // name, so "head.128x128x64" gives 128, 128 and 64.
  const char *from = text && *text ? text : nullptr;
  if (!from) {
    const char *dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) {
      std::fprintf(stderr, "bfile: no size given and none in the name [%s] (name.NXxNYxNZ)\n",
                   name ? name : "");
      return 0;
    }
    from = dot + 1;
  }
  // NXxNYxNZ: three whole numbers joined by 'x'; whatever follows the third is not looked at.
  int size[3] = {0, 0, 0};
  const char *at = from;
  for (int k = 0; k < 3; k++) {
    // The first number is read at once, and the second and third each need an 'x' just before
    // them. A negative result from read_int means the number is too large, and 0 means no number
    // was found.
    int rc = k == 0 || *at++ == 'x' ? read_int(&at, &size[k]) : 0;
    if (rc < 0) {
      std::fprintf(stderr, "bfile: a size in [%s] is too large\n", from);
      return 0;
    }
    if (rc == 0) {
      std::fprintf(stderr, "bfile: can't read a size NXxNYxNZ from [%s]\n", from);
      return 0;
    }
  }
  int x = size[0], y = size[1], z = size[2];
  if (x < 1 || y < 1 || z < 1) {
    std::fprintf(stderr, "bfile: sizes must be at least 1, not %dx%dx%d\n", x, y, z);
    return 0;
  }
  if (long(x) * long(y) > MAX_ARRAY_VALUES || long(x) * long(y) * long(z) > MAX_ARRAY_VALUES) {
    std::fprintf(stderr, "bfile: a grid of %dx%dx%d bytes is too large\n", x, y, z);
    return 0;
  }
  *nx = x, *ny = y, *nz = z;
  return 1;
}

int read_byte_file(Object *obj, FILE *file)
{
  DataSet &d = obj->data;
  long n = long(d.nx) * long(d.ny) * long(d.nz);
  // The size is checked again here, because this function reads whatever size the object holds.
  if (d.nx < 1 || d.ny < 1 || d.nz < 1 || n > MAX_ARRAY_VALUES) {
    std::fprintf(stderr, "read_byte_file: %s: no valid size (%dx%dx%d)\n", obj->file_name, d.nx,
                 d.ny, d.nz);
    return 0;
  }
  long left = read_bytes_left(file);
  // A negative count skips this check; a file with more bytes than needed is read only up to n.
  if (left >= 0 && left < n) {
    std::fprintf(stderr, "read_byte_file: %s holds %ld bytes, %dx%dx%d need %ld\n", obj->file_name,
                 left, d.nx, d.ny, d.nz, n);
    return 0;
  }
  ReadArrays arrays;
  // The array is allocated in 4-byte floats, rounded up: 10 bytes take (10 + 3) / 4 = 3 floats.
  if (!arrays.alloc(1, (n + 3) / 4))
    return 0;
  size_t got = FRead(arrays[1], 1, size_t(n), file);
  if (long(got) < n) {
    std::fprintf(stderr, "read_byte_file: %s ends after %zu of %ld bytes\n", obj->file_name, got,
                 n);
    return 0;
  }
  // The sizes are read before free_object and written back after it.
  int nx = d.nx, ny = d.ny, nz = d.nz;
  free_object(obj);
  d.nx = nx, d.ny = ny, d.nz = nz;
  d.is_pfile = 0;
  d.ncomp = 1;
  d.comp_data[1] = arrays.take(1); // the bytes themselves, not floats
  d.x_min = 0, d.x_max = float(nx - 1);
  d.y_min = 0, d.y_max = float(ny - 1);
  d.z_min = 0, d.z_max = float(nz - 1);
  // The single byte component drives all three volume channels.
  obj->volume.dchannel = obj->volume.cchannel = obj->volume.ochannel = 1;
  obj->step_count = 1;
  obj->cur_data = obj->data;
  read_set_grid_variables({nx, ny, nz, 1, 1});
  return 1;
}
