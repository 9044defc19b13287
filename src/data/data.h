// data/data.h -- reading data files into objects and keeping them loaded: the floating-point
// grid file, the raw byte grid, RGB image files, time-step selection and lazy reloading.
//
// Every grid load leaves an object with one float array per component for all stored time
// steps (comp_data[1..ncomp]), normalised to 0..1 against the component's range, and the
// magnitude in comp_data[0]. A byte grid keeps its raw bytes in comp_data[1]. A reader that
// meets bad input (a short file, impossible sizes, too many components or steps) prints why
// on standard error and leaves the object exactly as it was.
//
// The component (channel) layer every data operation calls, and the channel commands, are in
// data/chan.h; gradient, curl, divergence and the cross product in data/deriv.h.
#ifndef DATA_DATA_H
#define DATA_DATA_H

#include <cstdio>
#include <vector>

struct Object;

// Most time steps a grid load may store (one TEXTS entry each).
constexpr int MAX_STORED_STEPS = 600;
// Longest file name an object keeps (file_name holds it and the terminator).
constexpr int MAX_FILE_NAME = 79;

// What the last grid read declared, for the interpreter variables GridXdim, GridYdim,
// GridZdim, NofChannels and NofTimesteps.
struct GridFacts {
  int nx, ny, nz;
  int channels;
  int timesteps;
};

// Reads file_name of obj into it (objs[index]): "stdin" is the standard input. A polygon file
// goes to the polygon reader, a byte grid to read_byte_file, anything else to read_data. On
// success must_load is cleared, objects linked to this one are linked again, and 1 is
// returned. Returns 0 after "Can't open file %s" (the object untouched), after a reader's
// message (the object untouched), or when the user interrupted (the object holds no data).
int load_object_files(Object *obj, int index);
// The same for an object of objs, found by its address.
int load_object_files(Object *obj);

// Reloads every object 1..63 that is shown and must be loaded, as the input hook does before
// it waits for an interactive line. Stops at an interrupt. Returns how many were loaded.
int load_pending_objects();

// Reads a floating-point grid file from an open stream into obj. Returns 1 on success; 0
// after a message (the object as it was) or after an interrupt (the object's data freed).
int read_data(Object *obj, FILE *file);

// Reads a raw byte grid of obj's nx x ny x nz bytes from an open stream. Returns 1 on success,
// 0 after a message (the object as it was).
int read_byte_file(Object *obj, FILE *file);

// The size of a byte grid: from text "NXxNYxNZ" when given (the -s option), else from the
// text after the last '.' of name. Each dimension must be at least 1 and the product must fit
// the limits of a grid. Returns 1 with the three sizes set, 0 after a message.
int read_byte_size(const char *text, const char *name, int *nx, int *ny, int *nz);

// The red, green and blue channels of an image file, row 0 at the bottom, and the largest
// value of its depth (255 or 65535).
struct ImageChannels {
  int xsize = 0, ysize = 0;
  float top = 255.0f;
  std::vector<float> rgb[3];
};

// Reads an RGB image file completely: "Can't open image file [%s]" when it cannot be read,
// else "Reading file [%s], image size: [%d,%d]". An image of fewer than three channels is
// refused. Returns 1, or 0 after a message.
int read_image_channels(const char *name, ImageChannels *image);

// Puts an image read by read_image_channels into obj: see read_image_file.
int read_image_apply(Object *obj, const ImageChannels &image, int add, int zero_extend);

// Loads an image file into obj as an RGB image set (components 1..3 = red, green, blue), or,
// with add and an object that already holds one, appends it as a further time step, resampled
// to the object's size (zero-extended with zero_extend). Returns 1, or 0 after a message.
int read_image_file(Object *obj, const char *name, int add, int zero_extend);

// Resampling of a two-dimensional plane to another size, used for rsize: scale_data
// (data/filter.h), which a test may replace. Returns 1 on success.
extern int (*read_resample_plane)(Object *obj, const float *plane, int nx, int ny, float *out,
                                  int new_nx, int new_ny);

// Resampling of one image channel to the size of an image set (ifile -a). Set by the image
// module; while it is null a differently sized image is placed at the lower left corner,
// cut or zero-extended.
extern void (*read_resample_image)(const float *in, int nx, int ny, float *out, int new_nx,
                                   int new_ny, int zero_extend);

// Re-establishes the link of object `object` to the data of object `source` after source was
// read again. Set by the channel module; while it is null the link is dropped instead so
// that nothing keeps pointing at the arrays the load replaced.
extern int (*read_relink)(int object, int source);

// Links every object whose data are those of objs[index] again through read_relink (or drops
// the links while it is null). Called whenever that object's arrays were freed or replaced:
// a load, an interrupted load, an image read, a data operation.
void read_relink_all(int index);

// Reads a polygon, element or atom file into obj. Set by the polygon reader; while it is null
// polygon files are reported as not available. Like the grid readers it must leave obj as it
// was when it refuses a file, and free_object it only once the new contents are in hand.
extern int (*read_polys_hook)(Object *obj, FILE *file);

// Mesh derivatives of element data (gradient of the current component, curl and divergence of
// components 1 to 3), set by the element module; null while there is none. Each returns 1 when
// the object changed, 0 after a message.
extern int (*elm_gradient_hook)(Object *obj);
extern int (*elm_curl_hook)(Object *obj);
extern int (*elm_divergence_hook)(Object *obj);

// After the arrays of object `index` were replaced (a load, a mesh derivative): every object
// linked to it is linked again through read_relink, or loses the link when there is none.
void read_relink_all(int index);

// Refreshes the grid axis and grid plane controls of the main panel after dfile and bfile.
// Set by the panels; null while there are none.
extern void (*load_refresh_hook)();

// Sets GridXdim, GridYdim, GridZdim, NofChannels and NofTimesteps (data_cmd.cpp).
void read_set_grid_variables(const GridFacts &facts);
// Sets NofNodes, NofElements, NofChannels and NofTimesteps after a polygon file.
void read_set_poly_variables(int nodes, int elements, int channels, int steps);

// Command handlers.
int fun_cmd_dfile(int argc, char **argv);
int fun_cmd_bfile(int argc, char **argv);
int fun_cmd_pfile(int argc, char **argv);
// Whether this build draws display type `type`; set by the program from the generators it has
// (null: every type). dtype keeps a choice it cannot draw and says it is not available.
extern int (*dtype_available)(int type);
int fun_cmd_dtype(int argc, char **argv);
int fun_cmd_timesteps(int argc, char **argv);
int fun_cmd_ifile(int argc, char **argv);

#endif
