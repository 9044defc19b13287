// export/save.h -- the save command's request and its writers: the scene script, data files,
// pictures of an object's image or of the window, and VTK XML files.
//
// `save [-o object] [-k kind] [-f format] [-c channels] [-t first last inc] filename` reads its
// options into a SaveRequest (save_cmd.cpp) and hands it to the writer of its kind. A writer
// reports its own failures on the error stream and returns 0; it returns 1 when the file is
// written.
#ifndef EXPORT_SAVE_H
#define EXPORT_SAVE_H

#include <cstdio>
#include <string>
#include <vector>

enum SaveKind {
  SAVE_KIND_SCENE,
  SAVE_KIND_DATA,
  SAVE_KIND_IMAGE,
  SAVE_KIND_WINDOW,
  SAVE_KIND_VTKGRID,
  SAVE_KIND_VTKPOLY,
  SAVE_KIND_COUNT
};

enum SaveFormat {
  SAVE_FORMAT_DEFAULT, // native for data, jpeg for pictures
  SAVE_FORMAT_NATIVE,
  SAVE_FORMAT_ASCII,
  SAVE_FORMAT_BYTE,
  SAVE_FORMAT_SIZEBYTE,
  SAVE_FORMAT_JPEG,
  SAVE_FORMAT_SGI,
  SAVE_FORMAT_POSTSCRIPT,
  SAVE_FORMAT_PNG,
  SAVE_FORMAT_COUNT
};

// The keywords of -k and -f, in the order of the enums, null-terminated.
extern const char *const save_kind_names[];
extern const char *const save_format_names[];

struct SaveRequest {
  int object = 0;                  // 0..63
  int kind = SAVE_KIND_SCENE;      // SaveKind
  int format = SAVE_FORMAT_NATIVE; // SaveFormat, never SAVE_FORMAT_DEFAULT when a writer runs
  std::vector<int> channels;       // selected channels, ascending, each in 1..ncomp
  int first = 0, last = 0, inc = 1; // stored steps first, first+inc, ... <= last
  std::string filename;
};

// The command's options as typed, before they are checked against the object.
struct SaveOptions {
  int object = -1;               // -o, or -1: the first current object
  int kind = SAVE_KIND_SCENE;    // -k
  int format = SAVE_FORMAT_DEFAULT; // -f
  std::string channels = "all";  // -c
  std::string first = "0", last = "-1", inc = "1"; // -t, as typed
  std::string filename;
};

// Checks the options against the object they name and fills the request a writer takes:
// channels ascending within 1..ncomp, 0 <= first <= last <= step_count - 1, inc >= 1, the
// format resolved from default. Returns 1; 0 after a one-line message.
int save_resolve(const SaveOptions &options, SaveRequest *request);

// ---- writers, one per kind ----------------------------------------------------------------

// The scene script (the plain save, options ignored).
int save_anim(const char *path);
// Writes the scene script to an open stream through the file layer. Returns 0 when a write
// failed. Allocates nothing that grows with the scene (it runs when memory is gone).
int save_anim_stream(FILE *stream);

int save_data(const SaveRequest &request);     // -k data
int save_image(const SaveRequest &request);    // -k image: the object's pixel buffer
int save_window(const SaveRequest &request);   // -k window: the current frame, redrawn
int save_vtk_grid(const SaveRequest &request); // -k vtkgrid: .vti / .vts (or a .pvd series)
int save_vtk_poly(const SaveRequest &request); // -k vtkpoly: .vtp (or a .pvd series)

// Says "save: <kind> is not available in this version" and returns 0.
int save_not_available(int kind);

// ---- the target file -----------------------------------------------------------------------

// A file being written so that a failure leaves an existing file as it was: a local name is
// written to a temporary file in the same directory and renamed over the name on success; a
// host:path name (the file layer's remote files) is written in place.
struct SaveTarget {
  FILE *stream = nullptr;
  std::string name; // the name asked for
  std::string temp; // the temporary written (local names), or empty
};

// Opens the target for writing. Returns 1; 0 after the message
// "Unable to open file [%s] for writeing.\n" when it cannot be opened.
int save_target_open(SaveTarget *target, const char *name);
// Closes the stream and puts the written file in place. ok 0 (a write failed on the way)
// abandons it. Returns 1 when the file is in place; 0 after a message otherwise, the named
// file left as it was.
int save_target_commit(SaveTarget *target, int ok = 1);
// Closes the stream and removes the temporary: nothing changes at the name.
void save_target_abandon(SaveTarget *target);

// ---- data and pictures: what the save panel shows and submits ----------------------------

// The scene script save would write now (empty while there is none): the text a saved PNG
// carries in its "tavix-scene" chunk.
std::string save_scene_text();

// Progress of the data and picture writers: "%d %%" after every tenth of a channel's values
// (channels of ten values or more), "Saving..." / "Saving." before a picture, "Done." when the
// file is in place. Null: no reports.
extern void (*save_progress_hook)(const char *text);

// The status lines of object `object` (the panel's list before the channel lines): channel
// and step counts, grid size or node and element counts, the image size, and one line per
// channel with its physical range.
std::vector<std::string> save_status_lines(int object);

// Min, Max and Inc of the step inputs as the panel rewrites them: first and last clamped to
// 0..step_count-1, inc at least 1.
void save_clamp_steps(int step_count, int *first, int *last, int *inc);

// The save line that performs a request (what the panel submits).
std::string save_line(const SaveRequest &request);

#endif
