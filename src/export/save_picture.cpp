// export/save_picture.cpp -- pictures of an object's image and of the window, as JPEG, SGI RGB,
// PostScript or PNG. A PNG carries the scene script of the moment it was made.
#include "export/save.h"

#include "core/object.h"
#include "fileio/fileio.h"
#include "render/render.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int picture_format(int format)
{
  switch (format) {
  case SAVE_FORMAT_JPEG:
    return SV_PICTURE_JPEG;
  case SAVE_FORMAT_SGI:
    return SV_PICTURE_SGI;
  case SAVE_FORMAT_POSTSCRIPT:
    return SV_PICTURE_POSTSCRIPT;
  case SAVE_FORMAT_PNG:
    return SV_PICTURE_PNG;
  default:
    return -1;
  }
}

// Encodes the pixels and writes them to the request's file; an existing file is replaced only
// when everything went well.
int write_picture(const SaveRequest &r, int format, const uint32_t *pixels, int w, int h)
{
  std::string scene = format == SV_PICTURE_PNG ? save_scene_text() : std::string();
  std::vector<uint8_t> bytes;
  if (!sv_encode_picture(pixels, w, h, format, scene.c_str(), &bytes))
    return 0;
  SaveTarget target;
  if (!save_target_open(&target, r.filename.c_str()))
    return 0;
  bool ok = FWrite(bytes.data(), 1, bytes.size(), target.stream) == bytes.size();
  if (!save_target_commit(&target, ok))
    return 0;
  if (save_progress_hook)
    save_progress_hook("Done.");
  return 1;
}

int refuse_format()
{
  std::fprintf(stderr, "save: pictures are saved as jpeg, sgi, postscript or png\n");
  return 0;
}

} // namespace

std::string save_scene_text()
{
  char *buffer = nullptr;
  size_t length = 0;
  FILE *memory = open_memstream(&buffer, &length);
  if (!memory)
    return {};
  int ok = save_anim_stream(memory);
  std::fclose(memory);
  std::string text = ok && buffer ? std::string(buffer, length) : std::string();
  std::free(buffer);
  return text;
}

int save_image(const SaveRequest &r)
{
  int format = picture_format(r.format);
  if (format < 0)
    return refuse_format();
  if (r.object < 0 || r.object >= MAX_OBJECTS) {
    std::fprintf(stderr, "save: no such object\n");
    return 0;
  }
  const ImageParams &im = objs[r.object].image;
  // The buffer holds the part of the picture's rectangle inside the window (clip).
  int w = im.clip[2], h = im.clip[3];
  if (im.built == 0 || im.pixels.empty() || w < 1 || h < 1 || long(w) * h > im.pixels.size()) {
    std::fprintf(stderr, "Object has no image.\n");
    return 0;
  }
  if (save_progress_hook)
    save_progress_hook("Saving...");
  return write_picture(r, format, im.pixels.data(), w, h);
}

int save_window(const SaveRequest &r)
{
  int format = picture_format(r.format);
  if (format < 0)
    return refuse_format();
  if (save_progress_hook)
    save_progress_hook("Saving.");
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!sv_grab_window(&pixels, &w, &h))
    return 0;
  return write_picture(r, format, pixels.data(), w, h);
}
