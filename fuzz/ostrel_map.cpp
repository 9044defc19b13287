// fuzz/ostrel_map.cpp -- arbitrary bytes as an alpha-map editor's map file. A refused file
// leaves the map as it was; a read one holds values 0..255 and at most 128 sorted, distinct
// knots inside the map, and fills (straight and cubic) keep every value in 0..255.
#include "ostrel/ostrel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void check(bool ok)
{
  if (!ok)
    std::abort();
}

static void check_map(const OstMap &m)
{
  for (int v : m.AlphaMap)
    check(v >= 0 && v <= 255);
  check(m.NofKnots >= 1 && m.NofKnots <= OST_MAX_KNOTS);
  for (int k = 0; k < m.NofKnots; k++) {
    check(m.Knots[k] >= 0 && m.Knots[k] < OST_ENTRIES);
    check(k == 0 || m.Knots[k] > m.Knots[k - 1]);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  OstMap m;
  ost_reset(&m);
  OstMap before = m;
  std::string why;
  if (!ost_read_text(text, &m, &why)) {
    check(std::memcmp(&m, &before, sizeof m) == 0);
    return 0;
  }
  check_map(m);
  for (int cubic : {0, 1}) {
    OstMap filled = m;
    filled.GenerateCubicFlag = cubic;
    ost_fill(&filled);
    check_map(filled);
  }
  return 0;
}
