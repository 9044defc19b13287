// geometry/particle_file.cpp -- particle files: a count, then one line "x y z" per particle,
// read through the file layer so that files of the file server work too.
#include "geometry/vectors.h"

#include "core/tavix.h"
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int LINE_CHARS = 1024;

// The next line that holds more than blanks, without its line end. 0 at the end of the file;
// -1 when a line is too long to be a particle.
int next_line(FILE *file, char *buffer, int size)
{
  for (;;) {
    if (!FGets(buffer, size, file))
      return 0;
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n')
      buffer[--n] = '\0';
    else if (!FEof(file))
      return -1;
    if (std::strspn(buffer, " \t\r") < n)
      return 1;
  }
}

// Reads exactly `want` numbers from text; anything else in it refuses the line. Non-finite
// numbers are read (such a particle lies outside every box).
bool numbers(const char *text, float *out, int want)
{
  const char *at = text;
  for (int k = 0; k < want; k++) {
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(at, &end);
    if (end == at || (errno == ERANGE && v != 0))
      return false;
    out[k] = float(v);
    at = end;
  }
  return at[std::strspn(at, " \t\r")] == '\0';
}

} // namespace

int read_particle_file(FILE *file, std::vector<float> *xyz, int *declared, std::string *why)
{
  xyz->clear();
  *declared = 0;
  char line[LINE_CHARS];
  int got = next_line(file, line, sizeof line);
  if (got <= 0) {
    *why = got < 0 ? "the first line is too long" : "no particle count";
    return 0;
  }
  // The count is the first word; files written while recording add the time after it.
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(line, &end, 10);
  if (end == line || errno == ERANGE || n < -2147483647L || n > 2147483647L) {
    *why = "no particle count";
    return 0;
  }
  *declared = int(n);
  if (n < 0) {
    *why = "the particle count is below 0";
    return 0;
  }
  for (long k = 0; k < n; k++) {
    got = next_line(file, line, sizeof line);
    float p[3];
    if (got <= 0 || !numbers(line, p, 3)) {
      *why = got == 0 ? "the file ends early"
                      : "particle " + std::to_string(k + 1) + " is not three numbers";
      return 0;
    }
    xyz->insert(xyz->end(), p, p + 3);
  }
  return 1;
}

int load_particle_file(Object *obj, const char *name, int append)
{
  FILE *file = FOpen(name, "r");
  if (!file) {
    std::fprintf(stderr, "particles: Can't open file %s\n", name);
    return 0;
  }
  std::vector<float> xyz;
  int declared = 0;
  std::string why;
  int complete = read_particle_file(file, &xyz, &declared, &why);
  FClose(file);
  ParticleParams &p = obj->particles;
  if (!append || p.count < 1) {
    for (std::vector<float> *v :
         {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
      v->clear();
    p.cell.clear();
    p.count = 0;
  }
  // Arrays shorter than the count (never expected) are cut to the particles they all hold.
  size_t have = size_t(std::max(p.count, 0));
  for (std::vector<float> *v :
       {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    have = std::min(have, v->size());
  have = std::min(have, p.cell.size());
  size_t added = xyz.size() / 3;
  for (std::vector<float> *v :
       {&p.x, &p.y, &p.z, &p.value, &p.prev_x, &p.prev_y, &p.prev_z, &p.prev_value})
    v->resize(have, 0.0f);
  p.cell.resize(have);
  for (size_t k = 0; k < added; k++) {
    for (int a = 0; a < 3; a++) {
      std::vector<float> &now = a == 0 ? p.x : a == 1 ? p.y : p.z;
      std::vector<float> &before = a == 0 ? p.prev_x : a == 1 ? p.prev_y : p.prev_z;
      now.push_back(xyz[3 * k + size_t(a)]);
      before.push_back(xyz[3 * k + size_t(a)]);
    }
    p.value.push_back(0.0f);
    p.prev_value.push_back(0.0f);
    p.cell.push_back(-1);
  }
  p.count = int(have + added);
  if (!complete) {
    std::fprintf(stderr, "particles: %s holds %d of %d particles\n", name, int(added), declared);
    return 0;
  }
  return 1;
}
