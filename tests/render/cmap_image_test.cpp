// Colour legends and surface bands of built-in and named maps, drawn off-screen, sampled and
// compared with map tables worked out here (and, for the named maps, with matplotlib's own
// tables, asked for at test time).
#include "render/render_fixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Rgb = std::array<int, 3>;

// The six-segment rainbow of slot 8, entry e of 1536: 0..255 in each segment.
Rgb rainbow(int e)
{
  int i = e % 256;
  switch (e / 256) {
  case 0:
    return {0, 0, i};
  case 1:
    return {0, i, 255 - i};
  case 2:
    return {i, 255, 0};
  case 3:
    return {255, 255 - i, 0};
  case 4:
    return {255, 0, i};
  default:
    return {255, i, 255};
  }
}

// matplotlib's table of a named map as 0..255 values, empty when it cannot be had.
std::vector<Rgb> matplotlib_table(const char *name)
{
  std::string cmd = std::string(TAVIX_MPL_PYTHON) +
                    " -c \"import matplotlib, numpy; m = matplotlib.colormaps['" + name +
                    "']; m = m if m.N == 256 else m.resampled(256); "
                    "[print(*(round(255 * c) for c in m(i)[:3])) for i in range(256)]\"";
  std::vector<Rgb> t;
  FILE *p = popen(cmd.c_str(), "r");
  Rgb c;
  while (p && std::fscanf(p, "%d %d %d", &c[0], &c[1], &c[2]) == 3)
    t.push_back(c);
  if (p)
    pclose(p);
  return t;
}

class MapPictures : public OffscreenScene {
protected:
  static constexpr int BOXES = 8;
  // Draws object 1's legend alone (BOXES boxes, no frame or labels) in the given slot and
  // returns the colour at the middle of each box.
  std::vector<Rgb> legend(int slot)
  {
    Object *o = fresh_object();
    o->surface.material.cmap_slot = slot;
    ColScale &cs = o->colscale;
    cs.box_count = BOXES, cs.frame = 0, cs.label_size = 0;
    cs.x = -1, cs.y = -1.8f, cs.width = 0.5f, cs.height = 3.6f;
    auto px = render();
    std::vector<Rgb> out;
    float aspect = float(RW) / float(RH);
    for (int i = 0; i < BOXES; i++) {
      float x = cs.x + cs.width / 2, y = cs.y + (float(i) + 0.5f) * cs.height / BOXES;
      int sx = int((x + 2 * aspect) / (4 * aspect) * RW), sy = int((y + 2) / 4 * RH);
      uint32_t p = at(px, sx, sy);
      out.push_back({red(p), green(p), blue(p)});
    }
    return out;
  }
  static void expect_near(const Rgb &got, const Rgb &want, const char *what, int i)
  {
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 2) << what << " box " << i << " channel " << k;
  }
  static int box_entry(int i, int count)
  {
    return int(float(count - 1) * float(i) / float(BOXES - 1) + 0.5f);
  }
};

TEST_F(MapPictures, LegendOfTheDefaultRainbowAndAGreyRamp)
{
  std::vector<Rgb> got = legend(8);
  for (int i = 0; i < BOXES; i++)
    expect_near(got[size_t(i)], rainbow(box_entry(i, 1536)), "rainbow", i);
  got = legend(9);
  for (int i = 0; i < BOXES; i++) {
    int g = box_entry(i, 256);
    expect_near(got[size_t(i)], {g, g, g}, "grey", i);
  }
}

TEST_F(MapPictures, LegendsOfTheNamedMapsMatchMatplotlib)
{
  for (int k = 0; k < CMAP_NAMED; k++) {
    const char *name = CMAP_NAMES[k];
    SCOPED_TRACE(name);
    std::vector<Rgb> table = matplotlib_table(name);
    ASSERT_EQ(table.size(), 256u) << "matplotlib gave no table";
    std::vector<Rgb> got = legend(CMAP_NUMBERED + k);
    for (int i = 0; i < BOXES; i++)
      expect_near(got[size_t(i)], table[size_t(box_entry(i, 256))], name, i);
  }
}

TEST_F(MapPictures, SurfaceBandsTakeTheNamedMapsColours)
{
  // A grid whose colour value runs 0..1 along x, in four bands: texture banding picks the
  // colour of each level, i/(levels-1) of the map.
  std::vector<Rgb> table = matplotlib_table("viridis");
  ASSERT_EQ(table.size(), 256u);
  anim.lights_on = 0;
  Object *o = fresh_object();
  o->surface.material.cmap_slot = gra_cmap_named_slot("viridis");
  o->surface.contours.count = 4;
  make_grid_surface(o, 41);
  auto px = render();
  // Sample along the middle row inside each band, away from the band edges.
  int y = RH / 2, left = -1, right = -1;
  for (int x = 0; x < RW; x++)
    if ((at(px, x, y) & 0xFFFFFF) != 0) {
      if (left < 0)
        left = x;
      right = x;
    }
  ASSERT_GT(right - left, 40);
  for (int band = 0; band < 4; band++) {
    int x = left + int((float(band) + 0.5f) / 4 * float(right - left));
    uint32_t p = at(px, x, y);
    SCOPED_TRACE(band);
    // The texture modulates the plain colour of the unlit surface, its diffuse 0.8.
    const Rgb &e = table[size_t(float(band) / 3 * 255)];
    Rgb want = {int(std::lround(0.8 * e[0])), int(std::lround(0.8 * e[1])),
                int(std::lround(0.8 * e[2]))};
    expect_near({red(p), green(p), blue(p)}, want, "band", band);
  }
}

} // namespace
