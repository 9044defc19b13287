// The file commands dfile, bfile, pfile and ifile, and the interpreter variables a grid load
// sets.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/tavix.h"
#include "data/data.h"
#include "data/image_files.h"
#include "zel/zel.h"

// Called once after every grid or byte load command, whether or not any object loaded; polygon
// loads never call it.
void (*load_refresh_hook)() = nullptr;

namespace {

// One list per slot of objs, indexed the same way.
std::vector<ImageFileRecord> image_files[MAX_OBJECTS];

// Gives -1 for a pointer outside objs, which the record and clear functions below ignore.
int object_index(const Object *obj)
{
  long i = obj - objs;
  return i >= 0 && i < MAX_OBJECTS ? int(i) : -1;
}

} // namespace

const std::vector<ImageFileRecord> &image_files_of(int object)
{
  // A shared empty list, so an out-of-range index still gets a reference that stays valid.
  static const std::vector<ImageFileRecord> none;
  return object >= 0 && object < MAX_OBJECTS ? image_files[object] : none;
}

void image_files_record(int object, const ImageFileRecord &record)
{
  if (object < 0 || object >= MAX_OBJECTS)
    return;
  // A replacing read (add 0) empties the list first. For example, reading a.rgb and then b.rgb
  // with -a gives [a, b]; reading c.rgb without -a afterwards leaves only [c].
  if (!record.add)
    image_files[object].clear();
  image_files[object].push_back(record);
}

void image_files_clear(int object)
{
  if (object >= 0 && object < MAX_OBJECTS)
    image_files[object].clear();
}

// NofChannels and NofTimesteps are set by both this function and read_set_poly_variables, so they
// describe whichever load ran last.
void read_set_grid_variables(const GridFacts &f)
{
  zel_variable_set_int("GridXdim", f.nx);
  zel_variable_set_int("GridYdim", f.ny);
  zel_variable_set_int("GridZdim", f.nz);
  zel_variable_set_int("NofChannels", f.channels);
  zel_variable_set_int("NofTimesteps", f.timesteps);
}

void read_set_poly_variables(int nodes, int elements, int channels, int steps)
{
  zel_variable_set_int("NofNodes", nodes);
  zel_variable_set_int("NofElements", elements);
  zel_variable_set_int("NofChannels", channels);
  zel_variable_set_int("NofTimesteps", steps);
}

namespace {

enum class FileKind { grid, bytes, polys };

// What a load command changes before it reads, put back when the read fails.
struct SavedFile {
  // Copied in and out with memcpy over all FILE_NAME_SIZE bytes, not as a C string.
  char name[FILE_NAME_SIZE];
  // The grid sizes are restored only for byte loads, the only kind that sets them before reading.
  int is_pfile, file_kind, nx, ny, nz;
};

int check_name(const char *command, const char *name)
{
  // A name of exactly MAX_FILE_NAME characters is still accepted.
  if (std::strlen(name) <= size_t(MAX_FILE_NAME))
    return 1;
  std::fprintf(stderr, "%s: file names may have at most %d characters: %s\n", command,
               MAX_FILE_NAME, name);
  return 0;
}

// Loads name into every object of the current set. Returns 1 when every load succeeded.
int load_objects(const char *name, FileKind kind, const int size[3])
{
  int all = 1;
  bool hinted = false;
  for (Object *obj : current_objects()) {
    DataSet &d = obj->data;
    // The state is saved before any field changes, so a failed read can put every field back.
    SavedFile saved = {{}, d.is_pfile, d.file_kind, d.nx, d.ny, d.nz};
    std::memcpy(saved.name, obj->file_name, sizeof saved.name);
    object_set_file_name(obj, name);
    d.is_pfile = kind == FileKind::polys;
    // A polygon load keeps the object's previous file_kind; other loads set it to 1 for bytes and
    // 0 for grids.
    if (kind != FileKind::polys)
      d.file_kind = kind == FileKind::bytes;
    if (kind == FileKind::bytes)
      d.nx = size[0], d.ny = size[1], d.nz = size[2];
    // After a successful load the image record is dropped, because the data now come from a file
    // the scene script can name.
    if (load_object_files(obj)) {
      image_files_clear(object_index(obj));
      alloc_object(obj, anim.frame_count);
      obj->changed = 1;
      obj->display_on = 1;
      // The hint applies only to a surface or contour object holding a grid with more than one z
      // plane and no plane chosen in any direction. For example, a 64x64x10 grid suggests "plane
      // xy 0 9".
      if (!hinted && kind != FileKind::polys && d.nz > 1 &&
          (obj->dtype == DTYPE_SURFACE || obj->dtype == DTYPE_CONTOURS) && d.plane_xy[0] < 0 &&
          d.plane_xz[0] < 0 && d.plane_yz[0] < 0) {
        hinted = true; // once per command, however many objects it loads
        std::fprintf(stderr,
                     "%s: %s is a %dx%dx%d grid: nothing is shown until planes are chosen "
                     "(\"plane xy 0 %d\" shows every xy plane)\n",
                     kind == FileKind::bytes ? "bfile" : "dfile", name, d.nx, d.ny, d.nz, d.nz - 1);
      }
      continue;
    }
    all = 0;
    std::memcpy(obj->file_name, saved.name, sizeof saved.name);
    d.is_pfile = saved.is_pfile;
    d.file_kind = saved.file_kind;
    if (kind == FileKind::bytes) // the size was set for the read
      d.nx = saved.nx, d.ny = saved.ny, d.nz = saved.nz;
    // An interrupt leaves the remaining objects untouched, with their old names and data.
    if (sig_intr)
      break;
  }
  if (kind != FileKind::polys && load_refresh_hook)
    load_refresh_hook();
  return all;
}

const char *const help_filename[] = {"name of the file; stdin reads the standard input", nullptr};

} // namespace

int fun_cmd_dfile(int, char **)
{
  static int called = 0;
  static char *filename = nullptr;
  static const char *const help[] = {
      "load a floating-point grid file",
      "Reads the grid data file into every current object. The file holds a title line, a",
      "line of six numbers (x, y and z size, components, time steps, grid flag), the point",
      "coordinates when the grid flag is not 0, then per time step a header line and one",
      "block of big-endian floats per component, the highest component first. Components are",
      "normalised to 0..1; component 0 is their magnitude. Sets GridXdim, GridYdim, GridZdim,",
      "NofChannels and NofTimesteps.",
      nullptr};
  // The first call only registers the command and its parameter and returns the registration's
  // result. Later calls run the command, with filename already filled in by the interpreter.
  if (!called) {
    called = 1;
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_filename, nullptr, -1, &filename);
    return zel_exe_add("dfile:general", fun_cmd_dfile, nullptr, pars, help);
  }
  if (!check_name("dfile", filename))
    return 0;
  return load_objects(filename, FileKind::grid, nullptr);
}

int fun_cmd_bfile(int, char **)
{
  static int called = 0;
  static char *filename = nullptr, *size_text = nullptr;
  static const char *const help_s[] = {"grid size NXxNYxNZ (else taken from the name)", nullptr};
  static const char *const help[] = {
      "load a raw byte grid",
      "Reads nx*ny*nz unsigned bytes (x fastest, then y, then z) into every current object, for",
      "volume rendering. The size is given with -s as NXxNYxNZ or ends the file name after its",
      "last dot, as in head.128x128x64.", nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_param("-ssize", ZEL_STRING, help_s, nullptr, 1, &size_text);
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_filename, nullptr, -1, &filename);
    return zel_exe_add("bfile:general", fun_cmd_bfile, opts, pars, help);
  }
  int size[3];
  // The size is parsed before any object changes, so a bad size fails the whole command with no
  // object touched.
  if (!check_name("bfile", filename) ||
      !read_byte_size(size_text, filename, &size[0], &size[1], &size[2]))
    return 0;
  return load_objects(filename, FileKind::bytes, size);
}

int fun_cmd_pfile(int, char **)
{
  static int called = 0;
  static char *filename = nullptr;
  static const char *const help[] = {
      "load a polygon, element or atom file",
      "Reads the polygon, finite-element or atom file into every current object. The first",
      "line holds V[/N] F C T B: coordinates (and normals), entries, components, time steps",
      "and 0 for text values or 1 for big-endian binary floats. Then V lines x y z, N normal",
      "lines, and F entries, each a material index, a type code and coordinate indices",
      "(index/normal pairs when N > 0). An element code (303 ... 827: 100 times the shape, 3",
      "triangle, 4 quadrilateral, 5 tetrahedron, 7 wedge, 8 brick, plus the node count) makes",
      "an element, drawn through its faces; any other code a polygon, line or atom with its",
      "bonds. Last come the values: per time step, per coordinate, components 1 to C. The",
      "steps chosen with timesteps are stored. Sets NofNodes, NofElements, NofChannels and",
      "NofTimesteps.",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_filename, nullptr, -1, &filename);
    return zel_exe_add("pfile:general", fun_cmd_pfile, nullptr, pars, help);
  }
  if (!check_name("pfile", filename))
    return 0;
  return load_objects(filename, FileKind::polys, nullptr);
}

int fun_cmd_ifile(int, char **)
{
  static int called = 0;
  static char *filename = nullptr;
  static int add = 0, zero = 0;
  static const char *const help_a[] = {"add the image as a further time step", nullptr};
  static const char *const help_z[] = {
      "with -a: an image of another size is zero-extended, not interpolated", nullptr};
  static const char *const help_f[] = {"RGB image file", nullptr};
  static const char *const help[] = {
      "load an image, or add it as a further time step",
      "Reads the red, green and blue channels of an RGB image file into components 1 to 3 of",
      "every current object and shows it as an image. With -a an object that already holds an",
      "image set gets the picture as its next time step, resampled to the set's size.", nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-aadd", ZEL_BOOLEAN, help_a, nullptr, 1, &add),
        zel_exe_param("-zzero", ZEL_BOOLEAN, help_z, nullptr, 1, &zero), nullptr);
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_f, nullptr, -1, &filename);
    return zel_exe_add("ifile:image", fun_cmd_ifile, opts, pars, help);
  }
  ImageChannels image;
  // The image is read once and applied to every current object. An object that fails is counted,
  // but the others still get the image.
  if (!read_image_channels(filename, &image))
    return 0;
  int all = 1;
  for (Object *obj : current_objects()) {
    if (!read_image_apply(obj, image, add, zero)) {
      all = 0;
      continue;
    }
    // A replaced image set holds one step, an added image makes the second or a later one.
    const bool added = add && obj->step_count > 1;
    // Recorded for the scene script: the data have no data file to name.
    image_files_record(object_index(obj),
                       ImageFileRecord{filename, added ? 1 : 0, added ? zero : 0});
    // The file name is emptied, so the object names no data file; the record keeps the image name
    // instead.
    obj->file_name[0] = '\0';
  }
  return all;
}
