// ostrel/ost_map.cpp -- the alpha-map editor's model: knots, fills, the pipe format and the
// map files.
#include "ostrel/ostrel.h"

#include "core/spline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Upper bound for ost_read_file: reading stops once the collected text passes this size, and the
// file is then refused rather than read in part.
constexpr long MAX_FILE_BYTES = 1L << 20; // a map file is a few kilobytes

// Truncates toward zero and saturates at both ends: 12.9 gives 12, -3 gives 0 and 300 gives 255.
int clamp255(double v)
{
  return v >= 0 ? (v <= 255 ? int(v) : 255) : 0; // NaN fails both tests: 0
}

bool word_to_double(const std::string &w, double *out)
{
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(w.c_str(), &end);
  // Only a word that strtod consumes entirely counts, so "0.5x" or an empty word is refused.
  if (end == w.c_str() || *end)
    return false;
  *out = v;
  return true;
}

bool word_to_int(const std::string &w, long *out)
{
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(w.c_str(), &end, 10);
  // A partly numeric word such as "12a" is refused, and so is any value outside the range of long.
  if (end == w.c_str() || *end || errno == ERANGE)
    return false;
  *out = v;
  return true;
}

} // namespace

void ost_reset(OstMap *map)
{
  map->Knots[0] = 0;
  map->Knots[1] = OST_ENTRIES - 1;
  map->NofKnots = 2;
  map->AlphaMap[0] = 0;
  map->AlphaMap[OST_ENTRIES - 1] = 255;
  map->CurrentEditChoice = 0;
}

int ost_is_knot(const OstMap &map, int entry)
{
  // binary_search relies on Knots[0..NofKnots) being ascending and distinct, which ost_insert_knot
  // and ost_delete_knot keep.
  return std::binary_search(map.Knots, map.Knots + map.NofKnots, entry);
}

int ost_insert_knot(OstMap *map, int entry)
{
  if (entry < 0 || entry >= OST_ENTRIES || ost_is_knot(*map, entry))
    return 0;
  if (map->NofKnots >= OST_MAX_KNOTS) {
    std::fprintf(stderr, "Ostrel: no more than %d knots; entry %d is not one\n", OST_MAX_KNOTS,
                 entry);
    return -1;
  }
  // The entry is not a knot yet, so lower_bound points at the first larger knot and the tail moves
  // one place right; the size check above leaves room. Example: {0, 255} with 100 inserted: at
  // points at 255, which moves to index 2, giving {0, 100, 255}.
  int *at = std::lower_bound(map->Knots, map->Knots + map->NofKnots, entry);
  std::copy_backward(at, map->Knots + map->NofKnots, map->Knots + map->NofKnots + 1);
  *at = entry;
  map->NofKnots++;
  return 1;
}

int ost_delete_knot(OstMap *map, int entry)
{
  int *end = map->Knots + map->NofKnots;
  int *at = std::lower_bound(map->Knots, end, entry);
  if (at == end || *at != entry)
    return 0;
  // Closes the gap by moving the tail one place left, so the knots stay sorted.
  std::copy(at + 1, end, at);
  map->NofKnots--;
  return 1;
}

void ost_fill(OstMap *map)
{
  int n = map->NofKnots;
  // With fewer than two knots there is no span to fill.
  if (n < 2)
    return;
  const int *k = map->Knots;
  int *a = map->AlphaMap;
  if (!map->GenerateCubicFlag) {
    for (int j = 0; j + 1 < n; j++) {
      int from = k[j], to = k[j + 1];
      for (int i = from + 1; i < to; i++)
        a[i] = a[from] + (i - from) * (a[to] - a[from]) / (to - from);
    }
    return;
  }
  // cubic_intp gets a float copy of the whole map and the knot list; only entries k[0] .. k[n-1]-1
  // are copied back, clamped, so the last knot and the entries outside the knots keep their ints.
  float track[OST_ENTRIES];
  for (int i = 0; i < OST_ENTRIES; i++)
    track[i] = float(a[i]);
  if (!cubic_intp(track, k, n))
    return; // the knots are sorted and distinct, so this does not happen
  for (int i = k[0]; i < k[n - 1]; i++)
    a[i] = clamp255(double(track[i]));
}

void ost_nudge(OstMap *map, int entry, int delta)
{
  if (entry < 0 || entry >= OST_ENTRIES)
    return;
  // Example: 250 nudged by +10 stays at 255, and 3 nudged by -10 becomes 0.
  map->AlphaMap[entry] = std::clamp(map->AlphaMap[entry] + delta, 0, 255);
}

void ost_send_map(FILE *out, const OstMap &map)
{
  // The count line comes first, then each value divided by 255 with %g: 255 is written as 1 and
  // 128 as 0.501961.
  std::fprintf(out, "%d\n", OST_ENTRIES);
  for (int v : map.AlphaMap)
    std::fprintf(out, "%g\n", double(v) / 255.0);
  std::fflush(out);
}

void ost_send_end(FILE *out)
{
  std::fputs("0\n", out);
  std::fflush(out);
}

int ost_write_file(FILE *out, const OstMap &map)
{
  ost_send_map(out, map);
  for (int i = 0; i < map.NofKnots; i++)
    std::fprintf(out, "%d\n", map.Knots[i]);
  std::fflush(out);
  // Returns 1 unless the stream's error flag is set by any of the writes.
  return !std::ferror(out);
}

int ost_read_text(const std::string &text, OstMap *map, std::string *why)
{
  size_t eol = text.find('\n');
  // The first line holds the count that ost_send_map writes and is not used. Text without any
  // newline leaves nothing to read and fails below with no values.
  std::istringstream in(eol == std::string::npos ? std::string() : text.substr(eol + 1));
  // All reading goes into a copy, so a failed read leaves *map as it was.
  OstMap read = *map;
  int values = 0;
  std::string word;
  bool garbage = false;
  // Stops after 256 values or at the first word that is not a number; such a word also stops the
  // knot reading below.
  while (values < OST_ENTRIES && in >> word) {
    double v;
    if (!word_to_double(word, &v)) {
      garbage = true;
      break;
    }
    // Rounded, not truncated: the six digits of a written value/255 give back the value.
    read.AlphaMap[values++] = clamp255(v * 255 + 0.5);
  }
  if (values == 0) {
    *why = "no values after the first line";
    return 0;
  }
  // A short file repeats its last value: ten values fill entries 10..255 with the value of entry
  // 9.
  for (int i = values; i < OST_ENTRIES; i++)
    read.AlphaMap[i] = read.AlphaMap[values - 1];
  // At most the map's existing first knot survives, or entry 0 when there was none, so the knot
  // table always has a first knot.
  read.NofKnots = std::min(read.NofKnots, 1);
  if (read.NofKnots == 0)
    read.Knots[read.NofKnots++] = 0;
  while (!garbage && in >> word) {
    long k;
    // A word that is not an integer ends the knot list without failing the read.
    if (!word_to_int(word, &k))
      break;
    // Repeated indices return 0 from ost_insert_knot and are passed over; only a full table ends
    // the loop.
    if (k >= 0 && k < OST_ENTRIES && ost_insert_knot(&read, int(k)) < 0)
      break;
  }
  // The slider must stay on a knot, so a choice that is no longer a knot falls back to the first
  // knot.
  if (!ost_is_knot(read, read.CurrentEditChoice))
    read.CurrentEditChoice = read.Knots[0];
  *map = read;
  return 1;
}

int ost_read_file(const char *path, OstMap *map, std::string *why)
{
  FILE *f = std::fopen(path, "r");
  if (!f) {
    *why = std::strerror(errno);
    return 0;
  }
  std::string text;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && long(text.size()) <= MAX_FILE_BYTES)
    text.append(buffer, n);
  std::fclose(f);
  if (long(text.size()) > MAX_FILE_BYTES) {
    *why = "larger than a map file can be";
    return 0;
  }
  return ost_read_text(text, map, why);
}
