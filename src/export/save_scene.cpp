// export/save_scene.cpp -- the scene script: lights, texts, background, every object that has
// been selected (data file, display records, settings, materials, data selections, key frames),
// the camera, and the current frames and objects, as command lines that rebuild the scene.
//
// Every line goes through the file layer, so host:path names work. The writer allocates
// nothing that grows with the scene: it also runs when memory is gone (SAVE.CMD).
#include "export/save.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "data/image_files.h"
#include "fileio/fileio.h"
#include "render/gra_cmap.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The stream the writers below print to, set by save_anim_stream for the length of one call and
// cleared again at its end.
FILE *save_fp = nullptr;
// Cleared by any failed or truncated write; save_anim_stream sets it to 1 before writing and
// returns it, so one bad line fails the whole script.
int save_ok = 1;
// Lets only one object carry the camera lines; save_anim_stream clears it before the object loop
// and save_frames sets it.
int camera_saved = 0;

// Every write of the script: a failed one is remembered, the rest still tried.
__attribute__((format(printf, 1, 2))) void out(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  char line[FPRINTF_BUFFER];
  // The line is formatted into a fixed buffer first: a line that would not fit (n equal to or
  // above the size) counts as a failure and is not written at all, so the script never holds a
  // cut-off command.
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0 || size_t(n) >= sizeof line || FPrintf(save_fp, "%s", line) < 0)
    save_ok = 0;
}

// Makes the float-to-double step explicit for each %g argument; a float passed through varargs is
// promoted the same way.
double g(float v)
{
  return double(v);
}

const char *on_off(int flag)
{
  return flag ? "on" : "off";
}

// A word as the interpreter reads it back unchanged: plain words as they are, others (blanks,
// quotes, characters it substitutes or splits at, an empty word) in single quotes, where
// nothing is substituted; a single quote inside becomes '\'' and a "!" '\!' (history
// references are expanded before quotes are read). buffer holds 4 * length + 3.
const char *quoted(const char *word, char *buffer, size_t size)
{
  // An empty word is never plain, so it comes out as '' and still counts as a word on the line.
  bool plain = *word != '\0';
  for (const char *p = word; *p && plain; p++)
    plain = !std::strchr(" \t\n\r\"'`$;#\\!<>|&(){}~*?[]", *p);
  if (plain)
    return word;
  size_t n = 0;
  // Writes a character only while one byte is left for the terminator, so the buffer is never
  // overrun. Example: it's becomes 'it'\''s'.
  auto put = [&](char c) {
    if (n + 1 < size)
      buffer[n++] = c;
  };
  put('\'');
  for (const char *p = word; *p; p++) {
    if (*p == '\'' || *p == '!') { // history references are taken even inside quotes
      put('\''), put('\\'), put(*p), put('\'');
    } else {
      put(*p);
    }
  }
  put('\'');
  buffer[n] = '\0';
  return buffer;
}

// Fits the worst case of a 256-character word, where every character takes four.
constexpr size_t QUOTED_SIZE = 4 * 256 + 3;

void save_data_file(const Object &obj)
{
  const DataSet &d = obj.data;
  char buffer[QUOTED_SIZE];
  // Data without a file name came from images; the object's index, its offset in objs, finds the
  // ifile records to replay.
  if (!obj.file_name[0]) {
    // Data read from images: the ifile lines that built them.
    for (const ImageFileRecord &image : image_files_of(int(&obj - objs)))
      out("ifile %s%s%s\n", image.add ? "-a " : "", image.zero ? "-z " : "",
          quoted(image.name.c_str(), buffer, sizeof buffer));
    return;
  }
  // A pfile wins over file_kind; otherwise file_kind 1 gives bfile and anything else dfile.
  const char *command = d.is_pfile ? "pfile" : d.file_kind == 1 ? "bfile" : "dfile";
  if (std::strcmp(obj.file_name, "stdin") == 0) {
    // Read back, the line would wait for the terminal.
    out("# %s stdin: read from the standard input, not saved\n", command);
    return;
  }
  const char *name = quoted(obj.file_name, buffer, sizeof buffer);
  // A bfile line also carries the grid size, so a 64 by 64 by 1 grid gives "bfile -s 64x64x1
  // name".
  if (!d.is_pfile && d.file_kind == 1)
    out("bfile -s %dx%dx%d %s\n", d.nx, d.ny, d.nz, name);
  else
    out("%s %s\n", command, name);
}

// The slot is stored one above the number the cmap line takes: slot 1 is written as cmap 0.
int cmap_number(const DisplayParams &p)
{
  return p.material.cmap_slot - 1;
}

void save_surface(const Object &obj)
{
  const SurfaceParams &s = obj.surface;
  out("\n### SURFACE / CONTOURS AREAS\n");
  out("dtype surface\n");
  out("surf -z %g\n", g(s.z_scale));
  out("contours %d %g\n", s.contours.count, g(s.material.opacity));
  out("cmap %d\n", cmap_number(s));
  out("sgrid -x %d -y %d %s\n", s.sgrid.x_inc, s.sgrid.y_inc, on_off(s.sgrid.on));
}

void save_contlin(const Object &obj)
{
  const ContlinParams &c = obj.contlin;
  out("\n### CONTOUR LINES\n");
  out("dtype contours\n");
  out("surf %g\n", g(c.line_height));
  // With explicit levels set, no contours line is written and the levels themselves are not saved.
  if (c.contours.levels.empty())
    out("contours %d %g\n", c.contours.count, g(c.material.opacity));
  out("cmap %d\n", cmap_number(c));
  out("sgrid %d %d %d\n", c.sgrid.on, c.sgrid.x_inc, c.sgrid.y_inc);
}

void save_isosurface(const Object &obj)
{
  const IsosurfaceParams &i = obj.isosurface;
  out("\n### ISOSURFACE\n");
  out("dtype isosurface\n");
  // As for contour lines, only a count-based contour setting is written.
  if (i.contours.levels.empty())
    out("contours %d %g\n", i.contours.count, g(i.material.opacity));
  out("cmap %d\n", cmap_number(i));
  out("sgrid %d\n", i.sgrid.on);
}

void save_vectors(const Object &obj)
{
  const VectorParams &v = obj.vectors;
  out("\n### VECTORS\n");
  out("dtype vectors\n");
  out("cmap %d\n", cmap_number(v));
  out("vectors %g %g %g %d\n", g(v.length_scale), g(v.floor), g(v.ceiling), v.arrow_heads);
}

void save_particles(const Object &)
{
  // Only the section header is written, so the script keeps the same layout for every object.
  out("\n### PARTICLES: CURRENTLY NOTHING SAVED\n");
}

void save_volume(const Object &obj)
{
  out("\n### VOLUME\n");
  out("dtype volume\n");
  out("cmap %d\n", cmap_number(obj.volume));
}

void save_this_and_that(const Object &obj)
{
  static const char *const axes[] = {"", " -x", " -y", " -z"};
  // Index 0 writes no axis flag, 1 to 3 write -x, -y or -z; a value outside 0..3 is treated as 0.
  const int axis = obj.displace_axis >= 0 && obj.displace_axis <= 3 ? obj.displace_axis : 0;
  out("\n### CURRENT DISPLAY TYPE\n");
  // A display type outside the table falls back to the name at index 0.
  out("dtype %s\n", dtype_names[obj.dtype >= 0 && obj.dtype < DTYPE_COUNT ? obj.dtype : 0]);
  out("\n### THIS AND THAT\n");
  out("doubleside %s\n", on_off(obj.double_side));
  out("displace%s%s %g\n", axes[axis], obj.displace_relative ? " -r" : "",
      g(obj.displace_factor));
  out("normals %g\n", g(obj.normals_scale));
  out("box %s\n", on_off(obj.box_on));
  out("parent %d\n", obj.parent);
  out("display %s\n", on_off(obj.display_on));
  out("smoothshade -s %s -a %g\n", on_off(obj.smooth_shade), g(obj.smooth_angle));
}

void save_colscale(const Object &obj)
{
  const ColScale &c = obj.colscale;
  out("colscale %d %g %g %g %g %g\n", c.box_count, g(c.label_size), g(c.width), g(c.height),
      g(c.x), g(c.y));
}

void save_material(const Object &obj)
{
  out("\n\n### OBJECT MATERIAL DEFS\n\n");
  // Every material slot is written, used or not, with each flag glued to its value, as in "-o0.5".
  for (int m = 0; m < MAX_MATERIALS; m++) {
    const Material &t = obj.polys.materials[m];
    out("material %d -o%g -n%g -d%g,%g,%g -s%g,%g,%g -a%g,%g,%g\n", m, g(t.opacity),
        g(t.shininess), g(t.diffuse[0]), g(t.diffuse[1]), g(t.diffuse[2]), g(t.specular[0]),
        g(t.specular[1]), g(t.specular[2]), g(t.ambient[0]), g(t.ambient[1]), g(t.ambient[2]));
  }
}

void save_data(const Object &obj)
{
  const DataSet &d = obj.data;
  out("\n### DATA/FILE DEFS\n");
  out("rsize %d %d %d\n", d.rsize_x, d.rsize_y, d.rsize_z);
  out("timeav %d\n", d.timeav);
  out("comp %d\n", d.comp);
  // The colour range is written only when it is fixed; an automatic one is left to be recomputed.
  if (!d.cscale_auto)
    out("cscale %g %g\n", g(d.cscale_min), g(d.cscale_max));
  // Slot 0 is the magnitude, 1..ncomp the components: each may hold a fixed range.
  for (int k = 0; k <= d.ncomp && k < MAX_SLOTS; k++)
    if (!d.fscale_auto[k])
      out("fscale %d %g %g\n", k, g(d.comp_min[k]), g(d.comp_max[k]));
  // Element 2 of each plane and axis triple goes to -i, elements 0 and 1 follow the plane name.
  out("plane -i%d xy %d %d\n", d.plane_xy[2], d.plane_xy[0], d.plane_xy[1]);
  out("plane -i%d xz %d %d\n", d.plane_xz[2], d.plane_xz[0], d.plane_xz[1]);
  out("plane -i%d yz %d %d\n", d.plane_yz[2], d.plane_yz[0], d.plane_yz[1]);
  out("axis -i%d x %d %d\n", d.axis_x[2], d.axis_x[0], d.axis_x[1]);
  out("axis -i%d y %d %d\n", d.axis_y[2], d.axis_y[0], d.axis_y[1]);
  out("axis -i%d z %d %d\n", d.axis_z[2], d.axis_z[0], d.axis_z[1]);
  out("filter %g %g\n", g(d.filter_width), g(d.filter_param));
}

void save_frames(const Object &obj)
{
  out("\n### FRAME DEFS\n");
  // The section header is written even for an object with no frames.
  if (obj.frame_count < 1)
    return;
  out("timesteps %d %d %d\n", obj.steps_first, obj.steps_last, obj.steps_inc);
  // The camera tracks are as long as the scene; an object's may be shorter or longer.
  const int cameras = anim.cam_near.size();
  for (int f = 0; f < obj.frame_count; f++) {
    out("frame %d\n", f);
    out("time %g\n", g(obj.frame_time[f]));
    out("rot %g %g %g\n", g(obj.frame_rot[0][f]), g(obj.frame_rot[1][f]), g(obj.frame_rot[2][f]));
    out("trans %g %g %g\n", g(obj.frame_trans[0][f]), g(obj.frame_trans[1][f]),
        g(obj.frame_trans[2][f]));
    out("scale %g %g %g\n", g(obj.frame_scale[0][f]), g(obj.frame_scale[1][f]),
        g(obj.frame_scale[2][f]));
    // The camera rides along with the first object that has at least one frame, one camera line
    // per frame while the frame index is inside the camera tracks; later objects get none.
    if (!camera_saved && f < cameras) {
      // The -T option is added only for a nonzero twist.
      char twist[48] = "";
      if (anim.twist != 0.0f)
        std::snprintf(twist, sizeof twist, " -T %g", g(anim.twist));
      out("camera -N %g -F %g -f%g %g %g -t %g %g %g -r %g -p %s%s\n", g(anim.cam_near[f]),
          g(anim.cam_far[f]), g(anim.cam_from[0][f]), g(anim.cam_from[1][f]),
          g(anim.cam_from[2][f]), g(anim.cam_to[0][f]), g(anim.cam_to[1][f]),
          g(anim.cam_to[2][f]), g(anim.cam_ratio[f]), on_off(anim.perspective), twist);
    }
  }
  // Set after the loop, so even an object whose frames all lie past the camera tracks uses up the
  // camera.
  camera_saved = 1;
}

void save_object(const Object &obj)
{
  save_data_file(obj);
  save_surface(obj);
  save_contlin(obj);
  save_isosurface(obj);
  save_vectors(obj);
  save_particles(obj);
  save_volume(obj);
  save_this_and_that(obj);
  save_colscale(obj);
  save_material(obj);
  save_data(obj);
  save_frames(obj);
}

bool has_tracks(const Object &obj)
{
  // An object is saved when it has frames, or when its frame_time storage exists even with a count
  // of zero.
  return obj.frame_count > 0 || obj.frame_time.data() != nullptr;
}

void save_lights()
{
  out("\n### LIGHTS\n\n");
  out("lightning %s\n\n", on_off(anim.lights_on));
  for (int k = 0; k < MAX_LIGHTS; k++) {
    const Light &l = anim.lights[k];
    // A nonzero fourth position component adds "-l local"; the light's number k comes after the
    // options.
    out("light -p %g %g %g -c %g %g %g %s%d %s\n", g(l.position[0]), g(l.position[1]),
        g(l.position[2]), g(l.colour[0]), g(l.colour[1]), g(l.colour[2]),
        l.position[3] != 0.0f ? "-l local " : "", k, on_off(l.on));
  }
}

void save_texts()
{
  // With no texts the whole section, header included, is left out.
  if (tc <= 0)
    return;
  char font_buffer[QUOTED_SIZE], text_buffer[QUOTED_SIZE];
  out("\n### TEXTS\n\n");
  for (int i = 0; i < tc && i < ANNOTATIONS_MAX; i++) {
    const TextRecord &t = texts[i];
    const char *font = quoted(t.font, font_buffer, sizeof font_buffer);
    const char *text = quoted(t.text, text_buffer, sizeof text_buffer);
    // The first text is written without -a and without a colour; every later one gets -a and its
    // -C colour.
    if (i == 0)
      out("text -s %g -x %g -y %g %s-f %s %s\n", g(t.size), g(t.x), g(t.y),
          t.centred ? "-c " : "", font, text);
    else
      out("text -a -s %g -x %g -y %g -C %g %g %g %s-f %s %s\n", g(t.size), g(t.x), g(t.y),
          g(t.red), g(t.green), g(t.blue), t.centred ? "-c " : "", font, text);
  }
}

void save_background()
{
  out("\n### \n");
  const ColourMap &map = Cmap[0];
  float rgb[3] = {0, 0, 0};
  // The first colour of map 0 is the background; an empty map writes black, 0 0 0.
  if (map.count > 0 && map.rgb.size() >= 3)
    rgb[0] = map.rgb[0], rgb[1] = map.rgb[1], rgb[2] = map.rgb[2];
  out("background %g %g %g\n", g(rgb[0]), g(rgb[1]), g(rgb[2]));
}

} // namespace

// Writes lights, texts, background, the objects with tracks, then the current frames and objects;
// the stream stays open, the caller closes it.
int save_anim_stream(FILE *stream)
{
  save_fp = stream;
  save_ok = 1;
  save_lights();
  save_texts();
  save_background();
  // Cleared here so each call writes the camera once, inside the first object that has frames.
  camera_saved = 0;
  out("\n### OBJECT DEFINITIONS\n");
  for (int i = 0; i < MAX_OBJECTS; i++) {
    if (!has_tracks(objs[i]))
      continue;
    out("\n### OBJECT %d BEGIN\n", i);
    out("object %d\n", i);
    save_object(objs[i]);
    out("### OBJECT %d END\n\n", i);
  }
  out("\n### CURRENT FRAME(S)\n");
  out("frame");
  // The list ends at the first -1 or at the array's end; an empty list writes a bare "frame" line.
  for (int k = 0; k < CUR_FRAMES_SIZE && anim.cur_frames[k] != -1; k++)
    out(" %d", anim.cur_frames[k]);
  out("\n");
  out("\n### CURRENT OBJECT(S)\n");
  out("object");
  for (int k = 0; k < CUR_OBJECTS_SIZE && anim.cur_objects[k] != -1; k++)
    out(" %d", anim.cur_objects[k]);
  out("\n");
  // Cleared so no writer prints to a stream that the caller is about to close.
  save_fp = nullptr;
  return save_ok;
}

// Writes through a save target, so a failed script leaves any old file in place; the result is the
// commit's.
int save_anim(const char *path)
{
  SaveTarget target;
  if (!save_target_open(&target, path))
    return 0;
  std::fprintf(stderr, "Saveing status to file [%s].\n", path);
  int ok = save_anim_stream(target.stream);
  return save_target_commit(&target, ok);
}
