// Loading an object's file and the lazy reloading of objects whose files must be read again.
#include <cstdio>
#include <cstring>

#include "core/tavix.h"
#include "data/data.h"
#include "data/filter.h"
#include "fileio/fileio.h"

// Optional hook that read_relink_all calls with the index of an object sharing the reloaded data
// and the reloaded object's index; while it is null, each sharing object has its data freed
// instead.
int (*read_relink)(int, int) = nullptr;
int (*read_polys_hook)(Object *, FILE *) = nullptr;
int (*elm_gradient_hook)(Object *) = nullptr;
int (*elm_curl_hook)(Object *) = nullptr;
int (*elm_divergence_hook)(Object *) = nullptr;

// Polygon files go only through read_polys_hook, and the read fails with a message when no hook is
// set; a file_kind of 1 marks a raw byte grid, and any other value a floating-point grid.
static int read_object(Object *obj, FILE *file)
{
  if (obj->data.is_pfile) {
    if (!read_polys_hook) {
      std::fprintf(stderr, "pfile: %s: polygon files are not available in this version\n",
                   obj->file_name);
      return 0;
    }
    return read_polys_hook(obj, file);
  }
  // The object's filter parameters steer the resampling of rsize.
  filter_params(obj->data.filter_width, obj->data.filter_param);
  if (obj->data.file_kind == 1)
    return read_byte_file(obj, file);
  return read_data(obj, file);
}

int load_object_files(Object *obj, int index)
{
  // The name "stdin" reads the standard input, which is never closed afterwards.
  bool from_stdin = std::strcmp(obj->file_name, "stdin") == 0;
  FILE *file = from_stdin ? stdin : FOpen(obj->file_name, "r");
  if (!file) {
    FPrintf(stderr, "Can't open file %s\n", obj->file_name);
    return 0;
  }
  obj->load_file = file;
  int ok = read_object(obj, file);
  if (!from_stdin)
    FClose(file);
  obj->load_file = nullptr;
  // This runs before the success test, so sharing objects are also released when an interrupted
  // read reports success.
  if (sig_intr) {
    // An interrupted read has freed the arrays: objects sharing them must let go.
    read_relink_all(index);
    return 0;
  }
  if (!ok)
    return 0;
  // must_load is cleared only after a successful read, so a failed object is tried again by
  // load_pending_objects.
  obj->must_load = 0;
  read_relink_all(index);
  return 1;
}

void read_relink_all(int index)
{
  // Index 0, the -1 passed for an object outside objs, and any other out-of-range index relink
  // nothing.
  if (index <= 0 || index >= MAX_OBJECTS)
    return;
  for (int i = 0; i < MAX_OBJECTS; i++) {
    if (i == index || objs[i].data.linked != index)
      continue;
    if (read_relink) {
      read_relink(i, index);
    } else {
      free_data(&objs[i].data); // forgets the replaced arrays
      objs[i].cur_data = objs[i].data;
      objs[i].changed = 1;
    }
  }
}

int load_object_files(Object *obj)
{
  long index = obj - objs;
  return load_object_files(obj, index >= 0 && index < MAX_OBJECTS ? int(index) : -1);
}

// Starts at 1, so object 0 is never loaded here, and stops at the first interrupt; it counts only
// the displayed objects that were waiting and loaded.
int load_pending_objects()
{
  int loaded = 0;
  for (int i = 1; i < MAX_OBJECTS && !sig_intr; i++) {
    Object &o = objs[i];
    if (o.display_on && o.must_load && load_object_files(&o, i))
      loaded++;
  }
  return loaded;
}
