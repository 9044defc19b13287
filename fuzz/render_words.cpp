// fuzz/render_words.cpp -- each input line is one material command's words (applied to one
// polygon set, whose transparency count must always equal the materials that are not opaque)
// and one overlay text to substitute (the result must fit its buffer).
#include "core/scene.h"
#include "core/tavix.h"
#include "render/render.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Polygons set;
  for (Material &mat : set.materials)
    mat.opacity = 1;
  set.transparent_count = 0;
  std::snprintf(HEADER, sizeof HEADER, "header");
  std::snprintf(TEXTS[0], TEXT_LINE_SIZE, "step 0");
  Ntext = 1;
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    GraMaterialEdit e;
    std::string why;
    if (gra_material_parse(line.c_str(), &e, &why))
      gra_material_apply(&set, e);
    else if (why.empty())
      std::abort(); // a refusal always says why
    int opaque_not = 0;
    for (const Material &mat : set.materials)
      opaque_not += mat.opacity != 1.0f;
    if (opaque_not != set.transparent_count) {
      std::fprintf(stderr, "render_words: transparency count %d, materials %d\n",
                   set.transparent_count, opaque_not);
      std::abort();
    }
    TIME = line.empty() ? 0 : int(static_cast<unsigned char>(line[0])) - 100;
    char out[64];
    std::memset(out, 'x', sizeof out);
    gra_text_substitute(line.c_str(), out, sizeof out);
    if (std::memchr(out, '\0', sizeof out) == nullptr)
      std::abort();
  }
  return 0;
}
