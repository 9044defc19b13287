// render/gra_cmap_named.cpp -- the named colour maps in the slots after the numbered ones.
#include "render/gra_cmap.h"

#include <cstring>

// Generated at build time (scripts/gen_named_cmaps.py), in the order of CMAP_NAMES.
extern const float gra_named_cmap_tables[CMAP_NAMED][256 * 3];

const char *const CMAP_NAMES[CMAP_NAMED + 1] = {"viridis", "magma", "cividis", "coolwarm", nullptr};

const char *gra_cmap_name(int slot)
{
  return slot >= CMAP_NUMBERED && slot < CMAP_SLOTS ? CMAP_NAMES[slot - CMAP_NUMBERED] : nullptr;
}

int gra_cmap_named_slot(const char *name)
{
  for (int k = 0; name && k < CMAP_NAMED; k++)
    if (std::strcmp(name, CMAP_NAMES[k]) == 0)
      return CMAP_NUMBERED + k;
  return -1;
}

void gra_build_named_maps()
{
  for (int k = 0; k < CMAP_NAMED; k++) {
    ColourMap &m = Cmap[CMAP_NUMBERED + k];
    m.rgb.assign(gra_named_cmap_tables[k], gra_named_cmap_tables[k] + 256 * 3);
    m.count = 256;
  }
}
