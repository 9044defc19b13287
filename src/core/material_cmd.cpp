// core/material_cmd.cpp -- the material command: materials of the current objects' polygon
// sets, from free-form words read by gra_material_parse.
#include "core/scene.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <string>

int fun_cmd_material(int argc, char **argv)
{
  static int called = 0;
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "edit materials of the current objects",
        "material [index] [-a r,g,b] [-d r,g,b] [-s r,g,b] [-n shininess] [-o opacity]",
        "-a ambient, -d diffuse and -s specular colour take one to three comma-separated",
        "values (red, green, blue; only those given are set); -n the specular exponent,",
        "-o the opacity. The index (0..127, default 0) selects the material.",
        nullptr};
    return zel_exe_add("material:graphics", fun_cmd_material, nullptr, nullptr, help);
  }
  // The words are joined and scanned again, so "-a 1,0, 0" reads as two words.
  std::string joined;
  for (int i = 1; i < argc; i++)
    joined += (i > 1 ? " " : "") + std::string(argv[i]);
  GraMaterialEdit e;
  std::string why;
  if (!gra_material_parse(joined.c_str(), &e, &why))
    return zel_out(0, 1, "material: %s", why.c_str());
  for (Object *obj : current_objects())
    gra_material_apply(&obj->polys, e);
  GlobalRedrawFlag = 1;
  return 1;
}
