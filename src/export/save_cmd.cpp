// export/save_cmd.cpp -- the save command: the scene script by default, or with -k a data file,
// a picture or a VTK file of one object, its options checked into a SaveRequest first.
#include "export/save.h"

#include "export/export.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal integer (optional sign), nothing else.
bool parse_int(const std::string &word, long *value)
{
  if (word.empty())
    return false;
  const char *s = word.c_str();
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // Refuses what strtol alone would let through: an empty word, a leading space it would skip,
  // trailing characters as in "5x", no digits at all, and a value out of long's range (errno set).
  // A leading "+" or "-" still passes.
  if (errno || *end || end == s || std::isspace(static_cast<unsigned char>(*s)))
    return false;
  *value = v;
  return true;
}

// Prints the formatted message and a newline on stderr and returns 0, so a check can end with
// return refuse(...). The format attribute has its arguments checked like printf's.
__attribute__((format(printf, 1, 2))) int refuse(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 0;
}

// "all" or a comma-separated ascending list of distinct channels 1..ncomp.
int resolve_channels(const std::string &text, int ncomp, std::vector<int> *channels)
{
  channels->clear();
  if (text == "all") {
    // With ncomp 0, "all" gives an empty list and still succeeds.
    for (int c = 1; c <= ncomp; c++)
      channels->push_back(c);
    return 1;
  }
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    // Takes the word up to the next comma, or the rest of the text after the last one. For "1,3"
    // the words are "1", then "3".
    std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    long c = 0;
    // parse_int accepts a sign, so signs are refused here. An empty word, as in "1,,3" or "1,",
    // already fails parse_int, and word[0] is read only after the word has parsed.
    if (!parse_int(word, &c) || word[0] == '+' || word[0] == '-')
      return refuse("save: -c takes \"all\" or channel numbers like 1,3, not \"%s\"", text.c_str());
    // Checked against this object's ncomp, so the same -c text can pass for one object and fail
    // for another.
    if (c < 1 || c > ncomp) {
      std::fprintf(stderr, "save: channel %ld does not exist (the object has %d)\n", c, ncomp);
      return 0;
    }
    // Each number must be greater than the one before, which refuses both repeats and disorder:
    // "1,1" and "3,1" fail, while "1,3" gives {1, 3}.
    if (!channels->empty() && c <= channels->back())
      return refuse("save: -c lists each channel once, in ascending order: \"%s\"", text.c_str());
    channels->push_back(int(c));
    if (comma == std::string::npos)
      return 1;
    at = comma + 1;
  }
}

// The default fits every kind. Data take the four data formats, and images and windows take the
// four picture formats.
bool format_fits(int kind, int format)
{
  switch (kind) {
  case SAVE_KIND_DATA:
    return format == SAVE_FORMAT_DEFAULT || format == SAVE_FORMAT_NATIVE ||
           format == SAVE_FORMAT_ASCII || format == SAVE_FORMAT_BYTE ||
           format == SAVE_FORMAT_SIZEBYTE;
  case SAVE_KIND_IMAGE:
  case SAVE_KIND_WINDOW:
    return format == SAVE_FORMAT_DEFAULT || format == SAVE_FORMAT_JPEG ||
           format == SAVE_FORMAT_SGI || format == SAVE_FORMAT_POSTSCRIPT ||
           format == SAVE_FORMAT_PNG;
  // Any format passes for the scene; the VTK kinds pass only with the default.
  default: // the scene ignores -f; VTK files have one form
    return kind == SAVE_KIND_SCENE || format == SAVE_FORMAT_DEFAULT;
  }
}

} // namespace

// The request is reset first. After a failure it holds the defaults, with the filename set and the
// kind set too once it has passed its range check.
int save_resolve(const SaveOptions &options, SaveRequest *request)
{
  *request = SaveRequest{};
  request->filename = options.filename;
  if (options.kind < 0 || options.kind >= SAVE_KIND_COUNT) {
    std::fprintf(stderr, "save: unknown kind %d\n", options.kind);
    return 0;
  }
  request->kind = options.kind;
  if (options.kind == SAVE_KIND_SCENE)
    return 1; // the scene script takes none of the options
  if (options.format < 0 || options.format >= SAVE_FORMAT_COUNT ||
      !format_fits(options.kind, options.format)) {
    // A format out of range is shown as "?", so save_format_names is indexed only within its
    // bounds. The kind index is valid because it was range-checked above.
    const char *format = options.format >= 0 && options.format < SAVE_FORMAT_COUNT
                             ? save_format_names[options.format]
                             : "?";
    std::fprintf(stderr, "save: -k %s cannot be written as -f %s\n",
                 save_kind_names[options.kind], format);
    return 0;
  }
  int format = options.format;
  // The default becomes native for data and jpeg for images and windows. The VTK kinds pass only
  // with the default, so they also get native, and a writer never sees SAVE_FORMAT_DEFAULT.
  if (format == SAVE_FORMAT_DEFAULT)
    format = options.kind == SAVE_KIND_DATA ? SAVE_FORMAT_NATIVE
             : options.kind == SAVE_KIND_IMAGE || options.kind == SAVE_KIND_WINDOW
                 ? SAVE_FORMAT_JPEG
                 : SAVE_FORMAT_NATIVE;
  request->format = format;

  int object = options.object;
  // Any negative object, not only -1, falls back to the first current object. That object must
  // itself lie in 0..MAX_OBJECTS-1, or the save is refused.
  if (object < 0) {
    object = anim.cur_objects[0];
    if (object < 0 || object >= MAX_OBJECTS) {
      std::fprintf(stderr, "save: there is no current object\n");
      return 0;
    }
  } else if (object >= MAX_OBJECTS) {
    std::fprintf(stderr, "save: there is no object %d (0..%d)\n", object, MAX_OBJECTS - 1);
    return 0;
  }
  request->object = object;
  const Object &obj = objs[object];

  if (!resolve_channels(options.channels, obj.data.ncomp, &request->channels))
    return 0;

  // The stored steps, clamped as the save panel clamps its Min, Max and Inc; -1 stands for the
  // last stored step.
  const int last_step = obj.step_count > 1 ? obj.step_count - 1 : 0;
  long value[3] = {};
  const std::string *words[3] = {&options.first, &options.last, &options.inc};
  const char *names[3] = {"first", "last", "inc"};
  // Parses first, last and inc in that order and stops at the first bad word. first and last may
  // be -1 and inc may be 0; anything lower is refused.
  for (int k = 0; k < 3; k++) {
    if (!parse_int(*words[k], &value[k])) {
      std::fprintf(stderr, "save: -t %s must be a whole number, not \"%s\"\n", names[k],
                   words[k]->c_str());
      return 0;
    }
    if (value[k] < (k < 2 ? -1 : 0)) {
      std::fprintf(stderr, "save: -t %s %ld is out of range\n", names[k], value[k]);
      return 0;
    }
  }
  long bound[2];
  for (int k = 0; k < 2; k++)
    bound[k] = value[k] == -1 || value[k] > last_step ? last_step : value[k];
  // Compared after clamping. With 5 stored steps, -t 7 3 1 clamps first to 4, which comes after 3,
  // so it is refused.
  if (bound[0] > bound[1]) {
    std::fprintf(stderr, "save: -t first step %ld comes after the last %ld\n", bound[0],
                 bound[1]);
    return 0;
  }
  request->first = int(bound[0]);
  request->last = int(bound[1]);
  // An increment of 0 counts as 1. The long is capped at INT_MAX before it is narrowed to int.
  request->inc = value[2] < 1 ? 1 : value[2] > INT_MAX ? INT_MAX : int(value[2]);
  return 1;
}

// The first call only registers the command with its options and help, and returns what
// zel_exe_add returns. Each later call builds a SaveOptions from the static variables bound to the
// parameters and runs the save.
int fun_cmd_save(int argc, char **argv)
{
  static int called = 0;
  static int object[1], object_min = 0, object_max = MAX_OBJECTS - 1, object_def = 0;
  static int kind = 0, kind_def = SAVE_KIND_SCENE;
  static int format = 0, format_def = SAVE_FORMAT_DEFAULT;
  static char *channels = nullptr, *first = nullptr, *filename = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_o[] = {"the object (default: the first current object)",
                                         nullptr};
    static const char *const help_k[] = {
        "what to write: scene (default), data, image, window, vtkgrid or vtkpoly", nullptr};
    static const char *const help_f[] = {
        "the file format: native, ascii, byte, sizebyte (data); jpeg, sgi, postscript, png",
        "(image, window); default: native for data, jpeg for pictures", nullptr};
    static const char *const help_c[] = {"the channels: all (default) or a list like 1,3",
                                         nullptr};
    static const char *const help_t[] = {
        "first last inc: the stored steps first, first+inc, ... up to last (default 0 -1 1,",
        "-1 is the last stored step); give -t last of the options", nullptr};
    static const char *const help_file[] = {"the file to write", nullptr};
    static const char *const help[] = {
        "save the scene, or an object's data, picture or geometry, to a file",
        "save [-o object] [-k kind] [-f format] [-c channels] [-t first last inc] filename",
        "",
        "Without -k (or with -k scene) the whole scene is written as a command script: lights,",
        "texts, background, every object that has been selected with its data file, display",
        "settings, materials, data selections and key frames, the camera, and the current",
        "frames and objects. Running the script (Load > Script, or \"< filename\") in a fresh",
        "program with the same window size rebuilds the scene. The other options are ignored.",
        "The same script is written to \"SAVE.CMD\" when memory runs out.",
        "",
        "The other kinds write one object (-o, default the first current object):",
        "  data     its channels (-c) at the stored steps chosen with -t, as a data file the",
        "           readers take again: -f native (default; a grid as \"generated save file\"",
        "           with big-endian floats in physical units, read back by dfile; element",
        "           data as an element file read back by pfile), ascii (the same binary",
        "           layout, which it says), byte (one byte per value of the first chosen step,",
        "           0..255 over the channel's range; channel 1 when it is chosen, else the",
        "           magnitude) or sizebyte (three size bytes, then the bytes; sizes above 255",
        "           are refused). \"Nothing to save...aborting.\" when no chosen channel",
        "           holds data.",
        "  image    the object's image (display type image) as a picture file; \"Object has",
        "           no image.\" when it has none.",
        "  window   the current frame, drawn again and read back from the frame drawn (never",
        "           from the screen), as a picture file; not available with -n.",
        "           Pictures take -f jpeg (default), sgi (RGB, run-length encoded), postscript",
        "           (a page that fits the picture to the paper) or png (which also carries the",
        "           scene script, as save writes it, in its \"tavix-scene\" text chunk).",
        "  vtkgrid  the grid as a VTK XML file with raw appended data: a regular grid as",
        "           ImageData (.vti, origin and spacing from the axis ranges), a curvilinear",
        "           grid as StructuredGrid (.vts, coordinates in data units), a byte grid as one",
        "           byte array \"comp1\"; point arrays \"magnitude\" and \"comp<c>\" of the",
        "           channels -c, in physical units.",
        "  vtkpoly  the object's polygons, brought up to date first (also with -n), as VTK XML",
        "           PolyData (.vtp) in data coordinates: facets of 3 or more corners as",
        "           polygons, 2 as lines, 1 as vertices; on the balls display each atom is a",
        "           vertex and each bond a line. Cell array \"material\". Points that are the",
        "           grid points or mesh nodes carry \"magnitude\" and \"comp<c>\" (physical",
        "           units); others \"value\" and \"size\" (0..1).",
        "VTK files take no -f (raw appended binary, uncompressed). When -t selects more than",
        "one step the name must end in \".pvd\": one file per step, <stem>_<step>.<ext>, is",
        "written beside it, then the collection, whose timestep is the step number.",
        "",
        "-c takes \"all\" or ascending channel numbers 1..ncomp, each once. -t takes three",
        "whole numbers: first and last are clamped to the stored steps (-1 is the last),",
        "an increment of 0 counts as 1; a first step after the last is refused.",
        "A file that cannot be written is reported and an existing file of that name is left",
        "as it was; host:path names write through the remote file layer.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-oobject", ZEL_INTEGER, help_o, nullptr, 1, object, &object_min,
                      &object_max, &object_def),
        zel_exe_param("-kkind", ZEL_ENUM, help_k, nullptr, 1, &kind, save_kind_names, &kind_def),
        zel_exe_param("-fformat", ZEL_ENUM, help_f, nullptr, 1, &format, save_format_names,
                      &format_def),
        zel_exe_param("-cchannels", ZEL_STRING, help_c, nullptr, 1, &channels),
        zel_exe_param("-tsteps", ZEL_STRING, help_t, nullptr, 1, &first), nullptr);
    ZelParam *pars = zel_exe_param("filename", ZEL_STRING, help_file, nullptr, -1, &filename);
    return zel_exe_add("save:general", fun_cmd_save, opts, pars, help);
  }
  // given holds the letters of the options typed on this line, and strchr looks each one up.
  const char *given = zel_exe_options(nullptr);
  const bool has_t = std::strchr(given, 't') != nullptr;
  SaveOptions options;
  options.kind = kind;
  options.format = format;
  // Without -o the object is -1 rather than object[0], so save_resolve picks the first current
  // object instead of the parameter's default 0.
  options.object = std::strchr(given, 'o') ? object[0] : -1;
  // Without -c, or with no string stored, the channels stay "all".
  if (std::strchr(given, 'c') && channels)
    options.channels = channels;
  // -t carries three words; the interpreter hands the option its first and the file name
  // parameter the second, so the rest of the line is the increment and the file name.
  if (has_t) {
    // Example: for save -t 0 4 2 out.dat, first holds "0", filename holds "4", argv[1] is "2" and
    // argv[2] is "out.dat", so argc must be exactly 3.
    if (argc != 3)
      return zel_out(0, 1, "save: -t takes first last inc, then the file name (give -t last)");
    // Missing words become empty strings. save_resolve then refuses them with a message rather
    // than reading a null pointer.
    options.first = first ? first : "";
    options.last = filename ? filename : "";
    options.inc = argv[1];
    options.filename = argv[2];
  } else {
    // Without -t, any word past the file name is left over and refused.
    if (argc > 1)
      return zel_out(0, 1, "save: one file name only (\"%s\" is left over)", argv[1]);
    options.filename = filename ? filename : "";
  }
  // Checked for every kind, the scene included.
  if (options.filename.empty())
    return zel_out(0, 1, "save: no file name");
  // The scene goes straight to save_anim without save_resolve, so -o, -f and -c are neither
  // checked nor refused. With -t, the word count above was still enforced.
  if (options.kind == SAVE_KIND_SCENE)
    return save_anim(options.filename.c_str());
  SaveRequest request;
  if (!save_resolve(options, &request))
    return 0;
  // save_resolve has already checked the object, channels, steps and format against the kind, so
  // each writer gets a resolved request. The scene never reaches this switch.
  switch (request.kind) {
  case SAVE_KIND_DATA:
    return save_data(request);
  case SAVE_KIND_IMAGE:
    return save_image(request);
  case SAVE_KIND_WINDOW:
    return save_window(request);
  case SAVE_KIND_VTKGRID:
    return save_vtk_grid(request);
  case SAVE_KIND_VTKPOLY:
    return save_vtk_poly(request);
  default:
    // Any kind without its own case gets the not-available message and returns 0.
    return save_not_available(request.kind);
  }
}
