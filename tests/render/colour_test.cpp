// Colour maps and lookup: the built-in maps, the palettes, HSV conversion and the entry a
// normalised value selects.
#include "render/render_fixture.h"

#include <cmath>

namespace {

std::vector<int> entry255(int map, int i)
{
  float c[3] = {-1, -1, -1};
  EXPECT_TRUE(gra_cmap_entry(map, i, c)) << "map " << map << " entry " << i;
  return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
}

TEST(ColourMaps, BuiltInSizesAndEntries)
{
  gra_lcmap();
  const int sizes[13] = {256, 1024, 768, 768, 768, 768, 768, 768, 1536, 256, 512, 512, 512};
  for (int s = 0; s < 13; s++) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Cmap[s].count, sizes[s]);
  }
  const struct {
    int map, i;
    std::vector<int> rgb;
  } cases[] = {
      {0, 0, {0, 0, 0}},       // background
      {0, 7, {255, 255, 255}}, // foreground of boxes and labels
      {1, 0, {0, 0, 166}},     // first band
      {1, 63, {0, 0, 166}},    // a band is 64 equal entries
      {1, 64, {0, 0, 255}},
      {1, 1023, {255, 255, 255}},
      {2, 10, {10, 0, 0}},
      {2, 256 + 10, {255, 10, 0}},
      {3, 512 + 10, {255, 10, 255}},
      {4, 512 + 100, {255, 255, 200}},
      {4, 512 + 200, {255, 255, 255}}, // blue saturates from i = 128
      {7, 767, {255, 255, 255}},
      {8, 256 + 10, {0, 10, 245}},
      {8, 1535, {255, 255, 255}},
      {9, 77, {77, 77, 77}},
      {10, 0, {0, 0, 255}},
      {10, 256 + 5, {5, 0, 0}},
      {11, 0, {64, 64, 64}}, // palettes start with grey
      {12, 0, {64, 64, 64}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "map " << c.map << " entry " << c.i);
    EXPECT_EQ(entry255(c.map, c.i), c.rgb);
  }
}

TEST(ColourMaps, PalettesRepeatTheirEdgesAndRunFromBlueOrGreenToRed)
{
  gra_lcmap();
  for (int map : {11, 12}) {
    SCOPED_TRACE(map);
    EXPECT_EQ(entry255(map, 1), entry255(map, 2));
    EXPECT_EQ(entry255(map, 511), entry255(map, 510));
  }
  // High entries are red (darkening in the blue-to-red palette), low ones violet-blue or green.
  // Green-to-red: hue 0.35 at entry 2 down to 0.35/509 at entry 510.
  EXPECT_EQ(entry255(12, 510), (std::vector<int>{255, 1, 0}));
  EXPECT_EQ(entry255(12, 2), (std::vector<int>{0, 255, 25}));
  std::vector<int> top = entry255(11, 510), low = entry255(11, 2);
  EXPECT_GT(top[0], 150);
  EXPECT_EQ(top[1], 0);
  EXPECT_LT(top[0], 255);
  EXPECT_GT(low[2], 200);
  EXPECT_GT(low[2], low[1]);
}

TEST(ColourMaps, HsvConversion)
{
  const struct {
    float h, s, v, r, g, b;
  } cases[] = {
      {0, 1, 1, 1, 0, 0},        {1.0f / 3, 1, 1, 0, 1, 0},
      {2.0f / 3, 1, 1, 0, 0, 1}, {0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
      {-0.5f, 1, 1, 0, 1, 1},                        // hue wraps into 0..1
      {1.5f, 1, 1, 0, 1, 1},     {0, 1, 2, 0, 0, 0}, // components outside 0..1 become 0
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.v);
    float r, g, b;
    HSV2RGB(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
  }
}

TEST(ColourLookup, ValueSelectsEntryWithClampingAndUserRange)
{
  gra_lcmap();
  default_scene();
  Object *o = &objs[1];
  Material mat = o->surface.material; // slot 8, the six-segment rainbow of 1536 entries
  ASSERT_EQ(gra_material_map(&mat), 8);
  const struct {
    float value;
    int entry;
  } automatic[] = {{0, 0}, {1, 1535}, {1.5f, 1535}, {-3, 0}, {0.5f, 768}, {NAN, 0}};
  for (const auto &c : automatic) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(gra_value_entry(o, &mat, c.value), c.entry);
  }
  // A user colour range of 10..20 over a channel range of 0..40: value 0.25 is 10 (the
  // bottom), 0.375 is 15 (the middle), 0.5 is 20 (the top).
  o->cchannel = 1;
  o->data.comp_min[1] = 0;
  o->data.comp_max[1] = 40;
  o->data.cscale_auto = 0;
  o->data.cscale_min = 10;
  o->data.cscale_max = 20;
  EXPECT_EQ(gra_value_entry(o, &mat, 0.25f), 0);
  EXPECT_EQ(gra_value_entry(o, &mat, 0.375f), 768);
  EXPECT_EQ(gra_value_entry(o, &mat, 0.9f), 1535);
  // The stored slot is the slot looked up; slot 0, the system map, is selectable too. A slot
  // outside the store or without a map falls back to slot 8; 20..23 hold the named maps.
  const struct {
    int stored, used;
  } slots[] = {{0, 0}, {7, 7}, {12, 12}, {19, 8}, {20, 20}, {23, 23}, {24, 8}, {-1, 8}};
  for (const auto &c : slots) {
    SCOPED_TRACE(c.stored);
    mat.cmap_slot = c.stored;
    EXPECT_EQ(gra_material_map(&mat), c.used);
  }
}

TEST(ColourLookup, DefinitionsOutsideAMapAreIgnored)
{
  gra_lcmap();
  float before[3], after[3];
  ASSERT_TRUE(gra_cmap_entry(9, 255, before));
  DefColor(9, 256, 1, 0, 0);
  DefColor(9, -1, 1, 0, 0);
  DefIColor(25, 0, 255, 0, 0);
  ASSERT_TRUE(gra_cmap_entry(9, 255, after));
  EXPECT_EQ(std::vector<float>(before, before + 3), std::vector<float>(after, after + 3));
  EXPECT_FALSE(gra_cmap_entry(9, 256, after));
  EXPECT_FALSE(gra_cmap_entry(15, 0, after)); // never loaded
}

} // namespace
