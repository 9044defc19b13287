// render/img_cmd.cpp -- the image command: colour-map or true-colour pictures, the sampling,
// and the listing of the image settings of the last current object.
#include "render/img_image.h"
#include "render/render.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cstdio>
#include <vector>

// Registers and runs the "image" command. The first call only builds the option table (-c
// cmap|rgb, -s point|linear|simple, and -l), bound to the static variables, and returns
// zel_exe_add's result. Each later call applies the parsed values: the options given are written
// into every current object's image settings, which marks the object changed so that its picture
// is rebuilt, and -l prints the settings of the last current object.
int fun_cmd_image(int, char **)
{
  static int called = 0, colour = 0, sampling = 0, list = 0, zero = 0;
  if (!called) {
    called = 1;
    static const char *const colours[] = {"cmap", "rgb", nullptr};
    static const char *const samplings[] = {"point", "linear", "simple", nullptr};
    static const char *const help_c[] = {
        "Show current channel as colormap image or three first channels as rgb image.", nullptr};
    static const char *const help_s[] = {
        "point: nearest sample; linear: bilinear between samples; simple: the data-size",
        "picture enlarged by whole pixel zooms, never turned.", nullptr};
    static const char *const help_l[] = {"List current parameter settings.", nullptr};
    static const char *const help[] = {
        "Set image display parameters.",
        "The image display type shows one plane of grid data as a picture: the colour channel",
        "through the display type's colour map, or the first three components as red, green",
        "and blue. The settings go to every current object; -l lists those of the last one",
        "(size and position in pixels, as the last drawing placed the picture).",
        "SEE ALSO: cchannel, ochannel, cmap.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-ccolor(rgb)", ZEL_ENUM, help_c, nullptr, 1, &colour, colours, &zero),
        zel_exe_param("-sSampleType", ZEL_ENUM, help_s, nullptr, 1, &sampling, samplings, &zero),
        zel_exe_param("-lList", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("image:visual", fun_cmd_image, opts, nullptr, help);
  }
  std::vector<Object *> objects = current_objects();
  for (Object *obj : objects) {
    // Each option is checked on its own, so an option that was not given leaves every object's
    // value as it was.
    if (zel_exe_given('c')) {
      obj->image.image_type = colour;
      obj->changed = 1;
    }
    if (zel_exe_given('s')) {
      obj->image.sampling = sampling;
      obj->changed = 1;
    }
  }
  // A nonzero image type is listed as RGB, and a sampling outside 0..2 as LINEAR. Size and
  // position are the values stored by the last picture build.
  if (list && !objects.empty()) {
    const ImageParams &im = objects.back()->image;
    static const char *const words[] = {"POINT", "LINEAR", "SIMPLE"};
    std::printf("\nIMAGE DISPLAY PARAMETER SETTINGS: \n\n");
    std::printf("\tImage type: %s\n", im.image_type ? "RGB" : "CMAP");
    std::printf("\tImage sampling: %s\n",
                words[im.sampling >= 0 && im.sampling <= 2 ? im.sampling : 1]);
    std::printf("\tImage size: %d %d\n", im.width, im.height);
    std::printf("\tImage position: %d %d\n\n", im.x_position, im.y_position);
    std::fflush(stdout);
  }
  return 1;
}
