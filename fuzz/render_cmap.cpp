// fuzz/render_cmap.cpp -- arbitrary bytes as a colour-map file, an alpha-map file and a map
// editor's stream (fed in pieces whose sizes the input's first byte picks). A refused file
// leaves the map as it was; every map handed on has its full count of values, each in 0..1,
// and no count beyond the bounds.
#include "fileio/fileio.h"
#include "render/gra_cmap_io.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Checked in every build: the replay under ctest runs without assert.
static void check(bool ok)
{
  if (!ok)
    std::abort();
}

static void check_values(const std::vector<float> &v, int count, int per_entry, int bound)
{
  check(count >= 1 && count <= bound);
  check(v.size() == size_t(count) * size_t(per_entry));
  for (float x : v)
    check(x >= 0.0f && x <= 1.0f);
}

static void file(const std::string &text, int (*reader)(FILE *, MapData *, std::string *),
                 int per_entry, int bound)
{
  FILE *f = FOpenMemory(text.data(), text.size());
  if (!f)
    return;
  MapData map;
  map.count = -5;
  std::string why;
  if (reader(f, &map, &why)) {
    check_values(map.values, map.count, per_entry, bound);
  } else {
    check(map.count == -5 && map.values.empty());
    check(!why.empty());
  }
  FClose(f);
}

static void stream(const std::string &text, int per_entry, int bound, size_t piece)
{
  int maps = 0;
  MapStreamParser p(per_entry, bound, false, [&](std::vector<float> &v, int count) {
    check_values(v, count, per_entry, bound);
    maps++;
  });
  for (size_t at = 0; at < text.size(); at += piece)
    p.feed(text.data() + at, std::min(piece, text.size() - at));
  p.finish();
  check(p.stopped());
  check(p.maps() == maps);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  size_t piece = 1 + data[0] % 16;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  file(text, gra_cmap_read, 3, CMAP_MAX_ENTRIES);
  file(text, gra_amap_read, 1, 512);
  stream(text, 3, CMAP_MAX_ENTRIES, piece);
  stream(text, 1, 512, piece);
  return 0;
}
