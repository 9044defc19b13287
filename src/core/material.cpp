// core/material.cpp -- reading and applying the free-form words of the material command.
#include "core/scene.h"

#include "core/tavix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Accepts a word only when all of it is a number. Trailing text, infinities, NaN and magnitudes
// above the float range (about 3.4e38) are rejected, so the conversion to float stays finite.
bool finite_number(const std::string &word, float *out)
{
  char *end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end || !std::isfinite(v) || std::fabs(v) > 3.4e38)
    return false;
  *out = float(v);
  return true;
}

// Stores the reason and returns 0, so a caller can write return refuse(...).
int refuse(std::string *why, const std::string &text)
{
  *why = text;
  return 0;
}

} // namespace

// A word that is not -a, -d, -s, -n or -o must be a whole integer and sets the index; a later
// index replaces an earlier one. An option's value is either attached, as in "-a1,0,0", or is the
// next word.
int gra_material_parse(const char *text, GraMaterialEdit *e, std::string *why)
{
  std::istringstream in(text ? text : "");
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &w = words[i];
    if (w.size() < 2 || w[0] != '-' || std::strchr("adsno", w[1]) == nullptr) {
      char *end = nullptr;
      long v = std::strtol(w.c_str(), &end, 10);
      if (end == w.c_str() || *end)
        return refuse(why, "unknown word " + w);
      // An out-of-range index is stored as -1 and refused only after all words are read.
      e->index = v < 0 || v >= MAX_MATERIALS ? -1 : int(v);
      continue;
    }
    // An option as the last word, such as a trailing "-n", leaves the value empty and is refused.
    std::string value = w.size() > 2 ? w.substr(2) : (i + 1 < words.size() ? words[++i] : "");
    if (value.empty())
      return refuse(why, "value missing after " + w);
    char o = w[1];
    if (o == 'n' || o == 'o') {
      float v;
      if (!finite_number(value, &v))
        return refuse(why, "bad value " + value + " after " + w);
      (o == 'n' ? e->has_shininess : e->has_opacity) = true;
      (o == 'n' ? e->shininess : e->opacity) = v;
      continue;
    }
    int which = o == 'a' ? 0 : o == 'd' ? 1 : 2;
    float c[3];
    // One to three components are read, and only those read are marked set. For example, "-d
    // 0.5,1" sets the red and green of the diffuse colour and leaves blue as it was.
    int n = std::sscanf(value.c_str(), "%f,%f,%f", &c[0], &c[1], &c[2]);
    if (n < 1)
      return refuse(why, "bad colour " + value + " after " + w);
    for (int k = 0; k < n; k++) {
      if (!std::isfinite(c[k]))
        return refuse(why, "bad colour " + value + " after " + w);
      e->set[which][k] = true;
      e->colour[which][k] = c[k];
    }
  }
  // An out-of-range index given anywhere among the words ends here.
  if (e->index < 0)
    return refuse(why, "index outside 0.." + std::to_string(MAX_MATERIALS - 1));
  return 1;
}

// Colours are changed only where marked set. transparent_count follows how many materials have an
// opacity other than 1: it rises when one leaves 1, and falls, never below 0, when one returns to
// 1.
void gra_material_apply(Polygons *set, const GraMaterialEdit &e)
{
  if (e.index < 0 || e.index >= MAX_MATERIALS)
    return;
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
