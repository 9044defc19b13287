// render/draw_cmd.cpp -- the material and text commands: materials of the current objects'
// polygon sets and the overlay text table.
#include "render/render.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The values of one material edit; a component that was not given stays as it is.
struct MaterialEdit {
  int index = 0;
  bool set[3][3] = {};  // ambient, diffuse, specular x r, g, b
  float colour[3][3] = {};
  bool has_shininess = false, has_opacity = false;
  float shininess = 0, opacity = 1;
};

bool finite_number(const std::string &word, float *out)
{
  char *end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end || !std::isfinite(v))
    return false;
  *out = float(v);
  return true;
}

// Reads the free-form words of the material command; 0 after a message.
int parse_material(const std::vector<std::string> &words, MaterialEdit *e)
{
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &w = words[i];
    if (w.size() < 2 || w[0] != '-' || std::strchr("adsno", w[1]) == nullptr) {
      char *end = nullptr;
      long v = std::strtol(w.c_str(), &end, 10);
      if (end == w.c_str() || *end)
        return zel_out(0, 1, "material: unknown word %s", w.c_str());
      e->index = v < 0 || v >= MAX_MATERIALS ? -1 : int(v);
      continue;
    }
    std::string value = w.size() > 2 ? w.substr(2) : (i + 1 < words.size() ? words[++i] : "");
    if (value.empty())
      return zel_out(0, 1, "material: value missing after %s", w.c_str());
    char o = w[1];
    if (o == 'n' || o == 'o') {
      float v;
      if (!finite_number(value, &v))
        return zel_out(0, 1, "material: bad value %s after %s", value.c_str(), w.c_str());
      (o == 'n' ? e->has_shininess : e->has_opacity) = true;
      (o == 'n' ? e->shininess : e->opacity) = v;
      continue;
    }
    int which = o == 'a' ? 0 : o == 'd' ? 1 : 2;
    float c[3];
    int n = std::sscanf(value.c_str(), "%f,%f,%f", &c[0], &c[1], &c[2]);
    if (n < 1)
      return zel_out(0, 1, "material: bad colour %s after %s", value.c_str(), w.c_str());
    for (int k = 0; k < n; k++) {
      if (!std::isfinite(c[k]))
        return zel_out(0, 1, "material: bad colour %s after %s", value.c_str(), w.c_str());
      e->set[which][k] = true;
      e->colour[which][k] = c[k];
    }
  }
  return 1;
}

void apply_material(Polygons *set, const MaterialEdit &e)
{
  Material &mat = set->materials[e.index];
  float *colours[3] = {mat.ambient, mat.diffuse, mat.specular};
  for (int w = 0; w < 3; w++)
    for (int k = 0; k < 3; k++)
      if (e.set[w][k])
        colours[w][k] = e.colour[w][k];
  if (e.has_shininess)
    mat.shininess = e.shininess;
  if (e.has_opacity) {
    if (mat.opacity == 1.0f && e.opacity != 1.0f)
      set->transparent_count++;
    else if (mat.opacity != 1.0f && e.opacity == 1.0f && set->transparent_count > 0)
      set->transparent_count--;
    mat.opacity = e.opacity;
  }
}

// Unused text entries start white, so a line given without a colour shows on the default
// black background.
void default_text_colours()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  for (TextRecord &t : texts)
    if (!t.text[0] && t.red == 0 && t.green == 0 && t.blue == 0)
      t.red = t.green = t.blue = 1;
}

}  // namespace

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
  std::istringstream in(joined);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  MaterialEdit e;
  if (!parse_material(words, &e))
    return 0;
  if (e.index < 0 || e.index >= MAX_MATERIALS)
    return zel_out(0, 1, "material: index outside 0..%d", MAX_MATERIALS - 1);
  for (Object *obj : current_objects())
    apply_material(&obj->polys, e);
  GlobalRedrawFlag = 1;
  return 1;
}

int fun_cmd_text(int argc, char **argv)
{
  static int called = 0, append = 0, centre = 0;
  static double colour[3], x[1], y[1], size[1];
  static double zero = 0, one = 1, size_max = 1000, size_def = 20, colour_def[3] = {1, 1, 1};
  static char *font = nullptr, *first = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"append a line (else the table starts again)", nullptr};
    static const char *const help_c[] = {"centre the text on x", nullptr};
    static const char *const help_C[] = {"text colour r g b, each 0..1", nullptr};
    static const char *const help_x[] = {"x in overlay coordinates (-2A..2A)", nullptr};
    static const char *const help_y[] = {"y in overlay coordinates (-2..2)", nullptr};
    static const char *const help_s[] = {"font size", nullptr};
    static const char *const help_f[] = {"font name (default Times-Roman)", nullptr};
    static const char *const help_t[] = {"the words of the text; %t the time-step label,",
                                         "%h the data file's header line", nullptr};
    static const char *const help[] = {
        "define an overlay text line",
        "Without -a the table is emptied and the line becomes its header entry, which is",
        "not shown; lines given with -a follow it and are shown.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-aappend", ZEL_BOOLEAN, help_a, nullptr, 1, &append),
        zel_exe_param("-ccenter", ZEL_BOOLEAN, help_c, nullptr, 1, &centre),
        zel_exe_param("-Ccolor", ZEL_DOUBLE, help_C, nullptr, 3, colour, &zero, &one,
                      colour_def),
        zel_exe_param("-x", ZEL_DOUBLE, help_x, nullptr, 1, x, nullptr, nullptr, &zero),
        zel_exe_param("-y", ZEL_DOUBLE, help_y, nullptr, 1, y, nullptr, nullptr, &zero),
        zel_exe_param("-ssize", ZEL_DOUBLE, help_s, nullptr, 1, size, &zero, &size_max,
                      &size_def),
        zel_exe_param("-ffont", ZEL_STRING, help_f, nullptr, 1, &font), nullptr);
    ZelParam *pars = zel_exe_param("text", ZEL_STRING, help_t, nullptr, 1, &first);
    return zel_exe_add("text:graphics", fun_cmd_text, opts, pars, help);
  }
  default_text_colours();
  if (!std::isfinite(x[0]) || !std::isfinite(y[0]))
    return zel_out(0, 1, "text: bad position");
  if (!append)
    tc = 0;
  if (tc >= ANNOTATIONS_MAX)
    return zel_out(0, 1, "text: the text table is full (%d lines)", ANNOTATIONS_MAX);
  TextRecord &t = texts[tc];
  std::string words = first ? first : "";
  for (int i = 1; first && i < argc; i++)
    words += std::string(" ") + argv[i];
  std::snprintf(t.text, sizeof t.text, "%s", words.c_str());
  std::snprintf(t.font, sizeof t.font, "%s", font && *font ? font : "Times-Roman");
  t.x = float(x[0]);
  t.y = float(y[0]);
  t.size = float(size[0]);
  t.centred = centre;
  if (std::strchr(zel_exe_options(nullptr), 'C')) {
    t.red = float(colour[0]);
    t.green = float(colour[1]);
    t.blue = float(colour[2]);
  }
  tc++;
  GlobalRedrawFlag = 1;
  return 1;
}
