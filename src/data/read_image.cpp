// Image files as data: the red, green and blue channels of an RGB image become components 1 to
// 3 of an image set, or a further time step of one.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/tavix.h"
#include "data/data.h"
#include "data/read_util.h"
#include "data/rgb_image.h"
#include "fileio/fileio.h"

void (*read_resample_image)(const float *, int, int, float *, int, int, int) = nullptr;

namespace {

} // namespace

int read_image_channels(const char *name, ImageChannels *im)
{
  FILE *file = FOpen(name, "r");
  RgbImage image;
  if (!file || !rgb_open(file, &image)) {
    if (file)
      FClose(file);
    FPrintf(stderr, "Can't open image file [%s]\n", name);
    return 0;
  }
  // The picture is held as three float channels while it is read, then as four float
  // components of the object.
  long pixels = long(image.xsize) * image.ysize;
  if (pixels * (3 + 4) * long(sizeof(float)) > read_memory_limit()) {
    std::fprintf(stderr,
                 "ifile: [%s]: an image of %d x %d needs more memory than the machine has\n", name,
                 image.xsize, image.ysize);
    FClose(file);
    FPrintf(stderr, "Can't open image file [%s]\n", name);
    return 0;
  }
  FPrintf(stderr, "Reading file [%s], image size: [%d,%d]\n", name, image.xsize, image.ysize);
  int ok = 1;
  if (image.zsize < 3) {
    std::fprintf(stderr, "ifile: [%s] has %d channel%s; red, green and blue are needed\n", name,
                 image.zsize, image.zsize == 1 ? "" : "s");
    ok = 0;
  }
  im->xsize = image.xsize;
  im->ysize = image.ysize;
  im->top = image.bpc == 1 ? 255.0f : 65535.0f;
  std::vector<uint16_t> row(size_t(image.xsize));
  for (int k = 0; k < 3 && ok; k++) {
    im->rgb[k].resize(size_t(image.xsize) * size_t(image.ysize));
    for (int y = 0; y < image.ysize && ok; y++) {
      ok = rgb_get_row(&image, y, k, row.data());
      float *out = im->rgb[k].data() + size_t(y) * size_t(image.xsize);
      for (int x = 0; x < image.xsize && ok; x++)
        out[x] = float(row[size_t(x)]);
    }
  }
  FClose(file);
  if (!ok && image.zsize >= 3)
    FPrintf(stderr, "Can't open image file [%s]\n", name);
  return ok;
}

namespace {

// Puts an image of nx x ny into one of new_nx x new_ny: placed at the lower left corner and
// cut or padded with zeros, or stretched by bilinear interpolation.
void fit_image(const float *in, int nx, int ny, float *out, int new_nx, int new_ny, int zero_extend)
{
  if (read_resample_image) {
    read_resample_image(in, nx, ny, out, new_nx, new_ny, zero_extend);
    return;
  }
  for (int j = 0; j < new_ny; j++) {
    for (int i = 0; i < new_nx; i++) {
      float v;
      if (zero_extend) {
        v = i < nx && j < ny ? in[long(j) * nx + i] : 0.0f;
      } else {
        float fx = new_nx > 1 ? float(i) * float(nx - 1) / float(new_nx - 1) : 0.0f;
        float fy = new_ny > 1 ? float(j) * float(ny - 1) / float(new_ny - 1) : 0.0f;
        int x0 = std::min(int(fx), nx - 1), y0 = std::min(int(fy), ny - 1);
        int x1 = std::min(x0 + 1, nx - 1), y1 = std::min(y0 + 1, ny - 1);
        float ax = fx - float(x0), ay = fy - float(y0);
        float lo = in[long(y0) * nx + x0] * (1 - ax) + in[long(y0) * nx + x1] * ax;
        float hi = in[long(y1) * nx + x0] * (1 - ax) + in[long(y1) * nx + x1] * ax;
        v = lo * (1 - ay) + hi * ay;
      }
      out[long(j) * new_nx + i] = v;
    }
  }
}

bool holds_image_set(const Object *obj)
{
  const DataSet &d = obj->data;
  return d.ncomp > 2 && d.nz < 2 && d.is_pfile != 1 && !d.linked && d.comp_data[1];
}

// Appends the image as step step_count of the object's image set. 0 after a message.
int add_step(Object *obj, const ImageChannels &im, int zero_extend)
{
  DataSet &d = obj->data;
  long plane = long(d.nx) * d.ny;
  int h = obj->step_count;
  if (plane * (h + 1) > MAX_ARRAY_VALUES) {
    std::fprintf(stderr, "ifile: %s: no room for another step\n", obj->file_name);
    return -1;
  }
  // Every component grows, not only the three the image fills: all of them must hold
  // step_count steps. The others get zeros in the new step.
  for (int c = 0; c <= d.ncomp; c++) {
    auto *grown =
        static_cast<float *>(mem_realloc(d.comp_data[c], plane * (h + 1) * long(sizeof(float))));
    if (!grown)
      return -1;
    d.comp_data[c] = grown;
    std::fill(grown + plane * h, grown + plane * (h + 1), 0.0f);
  }
  obj->step_count = h + 1;
  for (int k = 0; k < 3; k++) {
    float *dest = d.comp_data[k + 1] + plane * h;
    if (im.xsize == d.nx && im.ysize == d.ny)
      std::copy(im.rgb[k].begin(), im.rgb[k].end(), dest);
    else
      fit_image(im.rgb[k].data(), im.xsize, im.ysize, dest, d.nx, d.ny, zero_extend);
  }
  return h;
}

// Replaces the object's data by the image. 0 after a message.
int replace_data(Object *obj, const ImageChannels &im)
{
  long plane = long(im.xsize) * im.ysize;
  ReadArrays arrays;
  for (int c = 0; c <= 3; c++)
    if (!arrays.alloc(c, plane))
      return 0;
  for (int k = 0; k < 3; k++)
    std::copy(im.rgb[k].begin(), im.rgb[k].end(), arrays[k + 1]);
  free_object(obj);
  DataSet &d = obj->data;
  for (int c = 0; c <= 3; c++)
    d.comp_data[c] = arrays.take(c);
  obj->step_count = 1;
  d.ncomp = 3;
  d.nx = im.xsize, d.ny = im.ysize, d.nz = 1;
  d.is_pfile = 0;
  d.x_min = 0, d.x_max = float(im.xsize - 1);
  d.y_min = 0, d.y_max = float(im.ysize - 1);
  d.z_min = 0, d.z_max = 0;
  alloc_object(obj, anim.frame_count);
  return 1;
}

} // namespace

int read_image_apply(Object *obj, const ImageChannels &im, int add, int zero_extend)
{
  int h = 0;
  if (add && holds_image_set(obj)) {
    h = add_step(obj, im, zero_extend);
    if (h < 0)
      return 0;
  } else if (!replace_data(obj, im)) {
    return 0;
  }
  DataSet &d = obj->data;
  long plane = long(d.nx) * d.ny;
  for (int c = 1; c <= 3; c++) {
    if (d.fscale_auto[c]) {
      d.comp_min[c] = 0.0f;
      d.comp_max[c] = im.top;
    }
    utl_scaled(d.comp_data[c] + plane * h, plane, d.comp_min[c], d.comp_max[c], 0.0f, 1.0f);
  }
  obj->cur_data = obj->data;
  obj->dtype = DTYPE_IMAGE;
  obj->image.image_type = 1;
  obj->must_load = 0;
  obj->changed = 1;
  obj->display_on = 1;
  // The arrays were replaced or grown: objects sharing them must take the new ones.
  long index = obj - objs;
  if (index > 0 && index < MAX_OBJECTS)
    read_relink_all(int(index));
  return 1;
}

int read_image_file(Object *obj, const char *name, int add, int zero_extend)
{
  ImageChannels im;
  return read_image_channels(name, &im) && read_image_apply(obj, im, add, zero_extend);
}
