// The floating-point grid reader: title, size line, optional point coordinates, then per time
// step a header line and one block of floats per component (highest component first).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/tavix.h"
#include "data/data.h"
#include "data/filter.h"
#include "data/read_scale.h"
#include "data/read_util.h"
#include "fileio/fileio.h"

int (*read_resample_plane)(Object *, const float *, int, int, float *, int, int) = scale_data;

namespace {

constexpr int SIZE_LINE = 1024;
constexpr int COORD_X = 50, COORD_Y = 51, COORD_Z = 52; // ReadArrays slots of the coordinates

// The six numbers of the size line and what follows from them and the step selection.
struct GridPlan {
  int xdim, ydim, zdim, fdim, tdim, gridflag;
  int nx, ny, nz;   // size the object ends up with
  int first, inc;   // step selection
  int stored;       // steps that will be stored
  int top;          // last file step that is read
  long file_points; // xdim * ydim * zdim
  long points;      // nx * ny * nz
  bool resample;    // 2-D planes go through read_resample_plane
};

// Copies text into a fixed field of size bytes, cut to fit.
void copy_text(char *field, int size, const char *text)
{
  size_t n = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(field, text, n);
  field[n] = '\0';
}

int fail(const char *why, const char *name)
{
  std::fprintf(stderr, "read_data: %s: %s\n", name, why);
  return 0;
}

const char *const SIX_NUMBERS = "the second line must hold six numbers: x, y and z size, "
                                "components, time steps and the grid flag";

// A header line that could not be read: too long, or the user interrupted (no message: the
// interrupt speaks for itself). Returns 0.
int line_fail(int got, const char *what, const char *name)
{
  if (got == LINE_INTERRUPTED)
    return 0;
  if (got == LINE_END) {
    char why[96];
    std::snprintf(why, sizeof why, "the file ends before %s", what);
    return fail(why, name);
  }
  char why[128];
  std::snprintf(why, sizeof why, "%s runs on for more than %ld bytes without a line end", what,
                MAX_LINE_BYTES);
  return fail(why, name);
}

// The six numbers of the size line, each a whole number within the range of an int.
int parse_size_line(const char *line, GridPlan *g, const char *name)
{
  int *field[6] = {&g->xdim, &g->ydim, &g->zdim, &g->fdim, &g->tdim, &g->gridflag};
  const char *at = line;
  for (int *f : field) {
    int rc = read_int(&at, f);
    if (rc == 0)
      return fail(SIX_NUMBERS, name);
    if (rc < 0) {
      char why[SIZE_LINE + 64];
      std::snprintf(why, sizeof why, "a number of the size line is too large: %s", line);
      return fail(why, name);
    }
  }
  return 1;
}

// The product of three sizes, when it stays within MAX_ARRAY_VALUES.
bool count_points(int x, int y, int z, long *product)
{
  long p;
  return !__builtin_mul_overflow(long(x), long(y), &p) && !__builtin_mul_overflow(p, long(z), &p) &&
         (*product = p) <= MAX_ARRAY_VALUES;
}

// Checks the declared sizes and the step selection against the limits and the bytes the file
// holds, before anything is allocated. Returns 0 after a message.
int plan_grid(Object *obj, FILE *file, GridPlan *g)
{
  const char *name = obj->file_name;
  char why[160];
  if (g->xdim < 1 || g->ydim < 1 || g->zdim < 1 || g->fdim < 1 || g->tdim < 1) {
    std::snprintf(why, sizeof why,
                  "sizes must be at least 1 (x %d, y %d, z %d, components %d, "
                  "steps %d)",
                  g->xdim, g->ydim, g->zdim, g->fdim, g->tdim);
    return fail(why, name);
  }
  if (g->fdim > MAX_SLOTS - 1) {
    std::snprintf(why, sizeof why, "%d components, at most %d can be held", g->fdim, MAX_SLOTS - 1);
    return fail(why, name);
  }
  g->first = std::max(obj->steps_first, 0);
  g->inc = std::max(obj->steps_inc, 1);
  int last = std::max(obj->steps_last, g->first);
  if (g->first >= g->tdim) {
    std::snprintf(why, sizeof why, "no time step selected: the file has %d, the first wanted is %d",
                  g->tdim, g->first);
    return fail(why, name);
  }
  g->top = std::min(last, g->tdim - 1);
  g->stored = (g->top - g->first) / g->inc + 1;
  g->top = g->first + (g->stored - 1) * g->inc; // steps after the last stored one are not read
  if (g->stored > MAX_STORED_STEPS) {
    std::snprintf(why, sizeof why, "%d time steps selected, at most %d can be stored", g->stored,
                  MAX_STORED_STEPS);
    return fail(why, name);
  }

  int rx = obj->data.rsize_x, ry = obj->data.rsize_y;
  g->resample = false;
  g->nx = g->xdim, g->ny = g->ydim, g->nz = g->zdim;
  if (rx > 0 || ry > 0 || obj->data.rsize_z > 0) {
    if (g->zdim >= 2 || g->gridflag != 0)
      std::fprintf(stderr, "read_data: only two-dimensional regular grids are resampled; "
                           "read at the file's size\n");
    else if (rx < 2 || ry < 2)
      std::fprintf(stderr,
                   "read_data: a requested size needs x and y of at least 2 (x %d, y %d); "
                   "read at the file's size\n",
                   rx, ry);
    else
      g->resample = true, g->nx = rx, g->ny = ry;
  }
  if (!count_points(g->xdim, g->ydim, g->zdim, &g->file_points) ||
      !count_points(g->nx, g->ny, g->nz, &g->points) || g->points * g->stored > MAX_ARRAY_VALUES) {
    std::snprintf(why, sizeof why,
                  "a grid of %d x %d x %d points with %d components and %d "
                  "steps is too large",
                  g->xdim, g->ydim, g->zdim, g->fdim, g->stored);
    return fail(why, name);
  }
  // A resampled plane takes its own plane, a padded one and coordinates of the new size.
  double need = 4.0 * (g->fdim + 1.0) * double(g->points) * g->stored +
                (g->gridflag ? 12.0 * double(g->file_points) : 0.0) +
                (g->resample ? 4.0 * double(g->file_points) + 12.0 * double(g->points) +
                                   scale_data_bytes(g->xdim, g->ydim)
                             : 0.0);
  if (need > double(read_memory_limit())) {
    std::snprintf(why, sizeof why, "%.0f MB are needed, more than the machine has",
                  need / 1048576.0);
    return fail(why, name);
  }
  // The bytes the read will consume (header lines aside) must be there.
  // Counted in double: a far step of a large grid would overflow a long.
  double coords = g->gridflag ? 12.0 * double(g->file_points) : 0.0;
  double per_step = 4.0 * g->fdim * double(g->file_points) + (g->gridflag == 2 ? coords : 0.0);
  double want = coords + per_step * (g->top + 1.0);
  long left = read_bytes_left(file);
  if (left >= 0 && double(left) < want) {
    std::snprintf(why, sizeof why, "the file holds %ld bytes of data, its size line needs %.0f",
                  left, want);
    return fail(why, name);
  }
  return 1;
}

// Reads the coordinate triples into three arrays, takes each axis range and centres the axis.
int read_coordinates(FILE *file, const GridPlan &g, ReadArrays *arrays, float range[6])
{
  long n = g.file_points;
  if (!arrays->alloc(COORD_X, n) || !arrays->alloc(COORD_Y, n) || !arrays->alloc(COORD_Z, n))
    return 0;
  const long piece = std::min(n, read_piece_values(file) / 3 + 1);
  std::vector<float> triple(size_t(3 * piece));
  for (long done = 0; done < n;) {
    long part = std::min(n - done, piece);
    if (read_be_floats(file, triple.data(), 3 * part) != 3 * part)
      return 0;
    for (long i = 0; i < part; i++)
      for (int a = 0; a < 3; a++)
        (*arrays)[COORD_X + a][done + i] = triple[size_t(3 * i + a)];
    done += part;
  }
  for (int a = 0; a < 3; a++) {
    float *c = (*arrays)[COORD_X + a];
    utl_minmax(c, n, &range[2 * a], &range[2 * a + 1]);
    float mid = (range[2 * a] + range[2 * a + 1]) / 2;
    for (long i = 0; i < n; i++)
      c[i] = 2 * (c[i] - mid);
  }
  return 1;
}

// Ranges of every slot, gathered while the values arrive. With abs_magnitude the magnitude is
// the absolute value of component 1: its range is taken from each chunk of component 1 while
// it is hot, and its values are written when component 1 is mapped onto 0..1.
struct Gather {
  ReadRange range[MAX_SLOTS];
  bool abs_magnitude = false;

  void take(int c, const float *v, long n)
  {
    range[c].add(v, n);
    if (c == 1 && abs_magnitude)
      range[0].add_abs(v, n);
  }
};

// Reads n big-endian floats of component c into dest in cache-sized chunks, each turned into
// the machine's order and gathered while it is hot. Returns the values read.
long read_block(FILE *file, float *dest, long n, int c, Gather *gather)
{
  if (!gather)
    return read_be_floats(file, dest, n);
  constexpr long CHUNK = 16384;
  const long piece = read_piece_values(file);
  ReadRange *abs_range = c == 1 && gather->abs_magnitude ? &gather->range[0] : nullptr;
  long done = 0;
  while (done < n) {
    long want = std::min(n - done, piece);
    long got = long(FRead(dest + done, 4, size_t(want), file));
    for (long at = 0; at < got; at += CHUNK)
      read_swap_gather(dest + done + at, std::min(CHUNK, got - at), &gather->range[c], abs_range);
    done += got;
    if (got < want)
      break;
  }
  return done;
}

// Component 0 of a grid with several components: the Euclidean norm of components 1 and 2, and
// 3 for a three-dimensional grid.
void make_norm(const GridPlan &g, const ReadArrays &a, long n, Gather *gather)
{
  float *m = a[0];
  const float *c1 = a[1], *c2 = a[2];
  if (g.nz > 1 && g.fdim > 2) {
    const float *c3 = a[3];
    for (long i = 0; i < n; i++)
      m[i] = std::sqrt(c1[i] * c1[i] + c2[i] * c2[i] + c3[i] * c3[i]);
  } else {
    for (long i = 0; i < n; i++)
      m[i] = std::sqrt(c1[i] * c1[i] + c2[i] * c2[i]);
  }
  gather->range[0].add(m, n);
}

// Takes (when automatic) the range of slot c into the object.
void take_range(DataSet *d, int c, const Gather &gather)
{
  if (d->fscale_auto[c])
    gather.range[c].report(&d->comp_min[c], &d->comp_max[c]);
}

// Reads the selected steps into the component arrays. Returns the steps stored, or -1 after a
// message, or -2 after an interrupt.
int read_steps(Object *obj, FILE *file, const GridPlan &g, ReadArrays *arrays, Gather *gather)
{
  const char *name = obj->file_name;
  long block = g.file_points;
  long coords = g.gridflag == 2 ? 3 * g.file_points * 4 : 0;
  ReadArrays plane;
  if (g.resample && !plane.alloc(0, block))
    return -1;
  char line[SIZE_LINE];
  char why[160];
  Ntext = 0;
  int w = 0;
  for (int i = 0; i <= g.top; i++) {
    int got = read_text_line(file, line, sizeof line);
    if (got == LINE_INTERRUPTED)
      return -2;
    if (got != LINE_OK) {
      std::snprintf(why, sizeof why, "the header line of time step %d", i);
      return line_fail(got, why, name) - 1;
    }
    if (coords && !read_skip(file, coords)) {
      std::snprintf(why, sizeof why, "the file ends in the coordinates of time step %d", i);
      return fail(why, name) - 1;
    }
    if (i < g.first || (i - g.first) % g.inc != 0) {
      if (sig_intr)
        return -2;
      if (!read_skip(file, g.fdim * block * 4)) {
        std::snprintf(why, sizeof why, "the file ends in time step %d", i);
        return fail(why, name) - 1;
      }
      continue;
    }
    copy_text(TEXTS[Ntext], TEXT_LINE_SIZE, line);
    Ntext++;
    FPrintf(stderr, ".");
    for (int b = 0; b < g.fdim; b++) {
      int c = g.fdim - b;
      if (sig_intr)
        return -2;
      float *slot = (*arrays)[c] + long(w) * g.points;
      float *dest = g.resample ? plane[0] : slot;
      if (read_block(file, dest, block, c, g.resample ? nullptr : gather) != block) {
        std::snprintf(why, sizeof why, "the file ends in time step %d, component %d", i, c);
        return fail(why, name) - 1;
      }
      if (g.resample) {
        if (!read_resample_plane(obj, dest, g.xdim, g.ydim, slot, g.nx, g.ny)) {
          std::snprintf(why, sizeof why, "resampling failed in time step %d, component %d", i, c);
          return fail(why, name) - 1;
        }
        gather->take(c, slot, g.points);
      }
    }
    w++;
  }
  return w;
}

// A float no measurement gives: infinite, not a number, subnormal or beyond 1e30.
bool absurd(float v)
{
  return !std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL || std::fabs(v) > 1e30f;
}

float swapped(float v)
{
  uint32_t w;
  std::memcpy(&w, &v, 4);
  w = __builtin_bswap32(w);
  std::memcpy(&v, &w, 4);
  return v;
}

// Whether the first values read look written in the other byte order: every non-zero one
// absurd as read, none absurd the other way round.
bool looks_swapped(const float *v, long n)
{
  n = std::min(n, 65536L);
  long nonzero = 0;
  for (long i = 0; i < n; i++) {
    if (v[i] == 0)
      continue;
    nonzero++;
    if (!absurd(v[i]) || absurd(swapped(v[i])))
      return false;
  }
  return nonzero > 0;
}

// The object gives up what it held and takes the arrays and sizes just read.
void install(Object *obj, const GridPlan &g, ReadArrays *arrays, const float range[6], int w)
{
  free_object(obj);
  DataSet &d = obj->data;
  d.is_pfile = 0;
  d.nx = g.nx, d.ny = g.ny, d.nz = g.nz;
  d.ncomp = g.fdim;
  for (int c = 0; c <= g.fdim; c++)
    d.comp_data[c] = arrays->take(c);
  d.coord_x = arrays->take(COORD_X);
  d.coord_y = arrays->take(COORD_Y);
  d.coord_z = arrays->take(COORD_Z);
  d.x_min = range[0], d.x_max = range[1];
  d.y_min = range[2], d.y_max = range[3];
  d.z_min = range[4], d.z_max = range[5];
  obj->step_count = w;
  obj->cur_data = obj->data;
}

} // namespace

int read_data(Object *obj, FILE *file)
{
  const char *name = obj->file_name;
  char line[SIZE_LINE];
  HEADER[0] = '\0';
  Ntext = 0;
  int got = read_text_line(file, line, sizeof line);
  if (got == LINE_END)
    return fail("the file is empty", name);
  if (got != LINE_OK)
    return line_fail(got, "the title line", name);
  copy_text(HEADER, HEADER_SIZE, line);
  GridPlan g{};
  got = read_text_line(file, line, sizeof line);
  if (got == LINE_END)
    return fail(SIX_NUMBERS, name);
  if (got != LINE_OK)
    return line_fail(got, "the size line", name);
  if (!parse_size_line(line, &g, name))
    return 0;
  FPrintf(stderr, "nx ny nz nf nt %d %d %d %d %d %d\n", g.xdim, g.ydim, g.zdim, g.fdim, g.tdim,
          g.gridflag);
  if (!plan_grid(obj, file, &g))
    return 0;

  ReadArrays arrays;
  float range[6] = {0, float(g.xdim - 1), 0, float(g.ydim - 1), 0, float(g.zdim - 1)};
  if (g.gridflag != 0 && !read_coordinates(file, g, &arrays, range))
    return fail("the file ends in the point coordinates", name);
  FPrintf(stderr, "X: %g %g\n", double(range[0]), double(range[1]));
  FPrintf(stderr, "Y: %g %g\n", double(range[2]), double(range[3]));
  FPrintf(stderr, "Z: %g %g\n", double(range[4]), double(range[5]));

  long n = g.points * g.stored;
  for (int c = 0; c <= g.fdim; c++)
    if (!arrays.alloc(c, n))
      return fail("out of memory", name);
  if (g.resample) { // a resampled plane is a curvilinear grid over -1..1
    if (!arrays.alloc(COORD_X, g.points) || !arrays.alloc(COORD_Y, g.points) ||
        !arrays.alloc(COORD_Z, g.points))
      return fail("out of memory", name);
    scale_coords(g.nx, g.ny, arrays[COORD_X], arrays[COORD_Y], arrays[COORD_Z]);
  }
  Gather gather;
  gather.abs_magnitude = g.ny < 2 || g.fdim < 2;
  int w = read_steps(obj, file, g, &arrays, &gather);
  if (g.resample)
    scale_data_release();
  if (w == -2) { // an interrupt: the object is left without data
    free_object(obj);
    return 0;
  }
  if (w < 0)
    return 0;
  FPrintf(stderr, "%d %d %d %d %d done\n", g.nx, g.ny, g.nz, g.fdim, w);
  if (w < g.tdim)
    FPrintf(stderr,
            "read_data: %s: %d of its %d time steps read; \"timesteps 0 %d\" reads them all\n",
            name, w, g.tdim, g.tdim - 1);
  if (looks_swapped(arrays[1], n))
    FPrintf(stderr,
            "read_data: %s: the values are absurd as written and sane with their bytes "
            "reversed: the file may be in the other byte order (read as written)\n",
            name);
  if (sig_intr) {
    free_object(obj);
    return 0;
  }

  FPrintf(stderr, "scaling... \n");
  FPrintf(stderr, "da da da...\n");
  DataSet &d = obj->data;
  if (!gather.abs_magnitude)
    make_norm(g, arrays, n, &gather);
  // From here on the read cannot fail, so the ranges may go straight into the object.
  take_range(&d, 0, gather);
  if (!gather.abs_magnitude)
    read_scale_values(arrays[0], n, d.comp_min[0], d.comp_max[0]);
  for (int c = 1; c <= g.fdim; c++) {
    FPrintf(stderr, ".");
    take_range(&d, c, gather);
    if (c == 1 && gather.abs_magnitude)
      read_scale_with_abs(arrays[1], arrays[0], n, d.comp_min[1], d.comp_max[1], d.comp_min[0],
                          d.comp_max[0]);
    else
      read_scale_values(arrays[c], n, d.comp_min[c], d.comp_max[c]);
  }
  FPrintf(stderr, "\ndone\n");
  long odd = 0;
  for (int c = 1; c <= g.fdim; c++)
    odd += gather.range[c].nonfinite;
  if (odd)
    FPrintf(stderr,
            "read_data: %s: %ld values are not finite numbers; they stay out of the "
            "ranges and are drawn as holes\n",
            name, odd);
  install(obj, g, &arrays, range, w);
  read_set_grid_variables({g.nx, g.ny, g.nz, g.fdim, g.tdim});
  return 1;
}
