// geometry/contour_file.cpp -- reading contour definition files: a count line, then one level
// (and an optional colour and opacity) per line.
#include "geometry/geometry.h"

#include "fileio/fileio.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LINE_MAX_CHARS = 4096;

// The next line without its newline. 0 at the end of the file; -1 when the line is too long.
int next_line(FILE *file, char *buffer, int size)
{
  if (!FGets(buffer, size, file))
    return 0;
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n')
    buffer[--n] = '\0';
  else if (!FEof(file))
    return -1;
  if (n > 0 && buffer[n - 1] == '\r')
    buffer[--n] = '\0';
  return 1;
}

// Splits text into at most `room` numbers. Returns how many were read, or -1 when a word is
// not a number (that word is left in *bad), or room + 1 when there are more.
int read_numbers(char *text, double *values, int room, std::string *bad)
{
  int count = 0;
  for (char *word = std::strtok(text, " \t,"); word; word = std::strtok(nullptr, " \t,")) {
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(word, &end);
    if (end == word || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
      *bad = word;
      return -1;
    }
    if (count == room)
      return room + 1;
    values[count++] = v;
  }
  return count;
}

int fail(std::string *why, const std::string &text)
{
  if (why)
    *why = text;
  return 0;
}

} // namespace

int read_contour_file(FILE *file, ContourFile *out, std::string *why)
{
  char line[LINE_MAX_CHARS];
  int got = next_line(file, line, sizeof line);
  if (got <= 0)
    return fail(why, got < 0 ? "line 1 is too long" : "empty file: no level count");
  double head[2];
  std::string bad;
  int n = read_numbers(line, head, 2, &bad);
  if (n < 0)
    return fail(why, "line 1: \"" + bad + "\" is not a number");
  if (n == 0 || n > 2)
    return fail(why, "line 1 must hold the level count and the material flag");
  if (head[0] != std::floor(head[0]) || head[0] < 0)
    return fail(why, "line 1: the level count must be a whole number 0 or more");
  if (head[0] > MAX_CONTOUR_LEVELS)
    return fail(why, "too many levels (" + std::to_string(long(head[0])) + ", at most " +
                         std::to_string(MAX_CONTOUR_LEVELS) + ")");
  ContourFile result;
  result.count = int(head[0]);
  result.has_materials = n > 1 && head[1] != 0;
  result.levels.reserve(size_t(result.count));
  for (int i = 0; i < result.count; i++) {
    std::string where = "line " + std::to_string(i + 2) + ": ";
    got = next_line(file, line, sizeof line);
    if (got < 0)
      return fail(why, where + "too long");
    if (got == 0)
      return fail(why, "level " + std::to_string(i + 1) + " of " + std::to_string(result.count) +
                           " is missing");
    double v[5];
    int k = read_numbers(line, v, 5, &bad);
    if (k < 0)
      return fail(why, where + "\"" + bad + "\" is not a number");
    if (k == 0)
      return fail(why, where + "no level");
    if (k > 5)
      return fail(why, where + "more than a level, a colour and an opacity");
    if (v[0] < 0 || v[0] > 1)
      return fail(why, where + "level " + std::to_string(v[0]) + " is outside 0..1");
    result.levels.push_back(float(v[0]));
    result.has_colour.push_back(k > 1);
    for (int c = 1; c <= 4; c++)
      result.colours.push_back(c < k ? float(v[c]) : 1.0f);
  }
  *out = std::move(result);
  return 1;
}
