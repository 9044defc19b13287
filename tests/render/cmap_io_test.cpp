// The map readers: the editors' stream parser fed in pieces of every size, and the colour-
// and alpha-map files, with the maps each input leaves.
#include "fileio/fileio.h"
#include "render/gra_cmap_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What one run of the parser left: every map the callback received, in order, whether the parser
// reports itself stopped, and its end reason, which is empty when the end mark was read.
struct Parsed {
  std::vector<std::vector<float>> maps;
  bool stopped = false;
  std::string reason;
};

// Runs text through a parser, cut into pieces of `piece` bytes (0: all at once), then ends it.
Parsed parse(const std::string &text, int per_entry, int bound, size_t piece = 0)
{
  Parsed out;
  // The callback gets each finished map's values and its entry count. The size check ties them
  // together: two colour entries at three values each must come as 6 values. The values are copied
  // because v is only lent to the callback.
  MapStreamParser p(per_entry, bound, false, [&](std::vector<float> &v, int count) {
    EXPECT_EQ(v.size(), size_t(count) * size_t(per_entry));
    out.maps.push_back(v);
  });
  // With no piece size, the step is one past the text's length, so the loop feeds the whole text
  // in one call. Empty text is never fed at all, and only finish() sees it.
  size_t step = piece ? piece : text.size() + 1;
  for (size_t at = 0; at < text.size(); at += step)
    p.feed(text.data() + at, std::min(step, text.size() - at));
  // finish() marks the end of input. A map still half read is dropped with "inside a map";
  // otherwise the reason becomes "input ended", unless an end mark or a refusal came first.
  p.finish();
  out.stopped = p.stopped();
  out.reason = p.end_reason();
  return out;
}

TEST(MapStream, InputsAndTheMapsTheyLeave)
{
  const struct {
    const char *name, *text;
    int per_entry, bound;
    std::vector<std::vector<float>> maps;
    const char *reason; // "" the end mark, else a part of the reason
  } cases[] = {
      {"two alpha maps then the end mark",
       "2\n0.5\n1\n1 0.25\n0\n",
       1,
       512,
       {{0.5f, 1}, {0.25f}},
       ""},
      {"colour triples on lines",
       "2\n0 0 1\n1 0.5 0\n",
       3,
       4096,
       {{0, 0, 1, 1, 0.5f, 0}},
       "input ended"},
      {"0 first: nothing", "0\n1\n0.5\n", 1, 512, {}, ""},
      {"negative count ends", "-3\n0.1 0.2 0.3\n", 1, 512, {}, ""},
      {"short map dropped at the end", "3\n0.1\n0.2\n", 1, 512, {}, "inside a map"},
      {"garbled entry: the map before stays",
       "1\n0.3\n2\n0.1\nzz\n",
       1,
       512,
       {{0.3f}},
       "not a number"},
      {"garbled count", "abc\n", 1, 512, {}, "count is not a number"},
      {"fractional count is garbage", "2.5\n0 0\n", 1, 512, {}, "count is not a number"},
      {"oversized alpha map refused", "513\n", 1, 512, {}, "more than 512"},
      {"oversized colour map refused", "4097\n", 3, 4096, {}, "more than 4096"},
      {"huge count refused before reading", "99999999999999999999\n", 1, 512, {}, "not a number"},
      {"values clamped, NaN to 0", "4 -1 2 nan +0.5\n", 1, 512, {{0, 1, 0, 0.5f}}, "input ended"},
      {"exponents and infinities", "3 1e-1 inf -inf", 1, 512, {{0.1f, 1, 0}}, "input ended"},
      {"empty input", "", 1, 512, {}, "input ended"},
  };
  for (const auto &c : cases) {
    // Each case is fed whole and in pieces of 1, 2, 3 and 7 bytes. Counts and numbers cut across
    // feed calls must give the same maps and the same reason every time.
    for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7)}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
      Parsed p = parse(c.text, c.per_entry, c.bound, piece);
      ASSERT_EQ(p.maps.size(), c.maps.size());
      for (size_t m = 0; m < c.maps.size(); m++)
        for (size_t i = 0; i < c.maps[m].size(); i++)
          EXPECT_FLOAT_EQ(p.maps[m][i], c.maps[m][i]) << "map " << m << " value " << i;
      // Every case ends stopped: by the end mark, by a refusal, or by finish().
      EXPECT_TRUE(p.stopped);
      if (*c.reason)
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
      else
        EXPECT_EQ(p.reason, "");
    }
  }
}

TEST(MapStream, AWordLongerThanANumberIsGarbage)
{
  // Two hundred digits fed five bytes at a time build one word too long to read as a number, so no
  // map is made and the reason says "too long".
  Parsed p = parse("1 " + std::string(200, '1'), 1, 512, 5);
  EXPECT_TRUE(p.maps.empty());
  EXPECT_NE(p.reason.find("too long"), std::string::npos);
}

TEST(MapStream, InputAfterTheEndIsIgnored)
{
  int maps = 0;
  MapStreamParser p(1, 512, false, [&](std::vector<float> &, int) { maps++; });
  // Count 1, the value 0.5, then count 0, the end mark: one map is made and feed returns 0. The
  // second feed comes after the end and adds no map, so the count stays 1.
  EXPECT_EQ(p.feed("1 0.5 0 ", 8), 0);
  EXPECT_EQ(p.feed("1 0.5 ", 6), 0);
  EXPECT_EQ(maps, 1);
}

struct FileCase {
  const char *name, *text;
  int ok, count;
  std::vector<float> first; // leading values expected
};

void check_file(const FileCase &c, int (*reader)(FILE *, MapData *, std::string *))
{
  SCOPED_TRACE(c.name);
  std::string text = c.text;
  // The memory stream reads from text's buffer, which stays alive until FClose.
  FILE *f = FOpenMemory(text.data(), text.size());
  ASSERT_NE(f, nullptr);
  MapData map;
  // A sentinel count, so the refused cases can show the reader left map untouched.
  map.count = -7; // a refused file leaves this alone
  std::string why;
  EXPECT_EQ(reader(f, &map, &why), c.ok) << why;
  FClose(f);
  if (!c.ok) {
    EXPECT_EQ(map.count, -7);
    EXPECT_FALSE(why.empty());
    return;
  }
  EXPECT_EQ(map.count, c.count);
  for (size_t i = 0; i < c.first.size(); i++)
    EXPECT_FLOAT_EQ(map.values[i], c.first[i]) << i;
}

TEST(MapFiles, ColourMapFiles)
{
  const FileCase cases[] = {
      {"three entries", "3\n1 0 0\n0 1 0\n0 0 1\n", 1, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"trailing lines ignored", "1\n0.5 0.5 0.5\nwhatever\n", 1, 1, {0.5f, 0.5f, 0.5f}},
      {"short", "3\n1 0 0\n", 0, 0, {}},
      {"garbled", "2\n1 0 0\n0 x 0\n", 0, 0, {}},
      {"zero count", "0\n", 0, 0, {}},
      {"too many entries", "5000\n", 0, 0, {}},
      {"empty", "", 0, 0, {}},
  };
  for (const FileCase &c : cases)
    check_file(c, gra_cmap_read);
}

TEST(MapFiles, AlphaMapFilesReadAtMost512Values)
{
  std::string six_hundred = "600\n";
  for (int i = 0; i < 600; i++)
    six_hundred += i < 512 ? "0.25\n" : "oops\n"; // values past 512 are not read
  const FileCase cases[] = {
      {"600 declared", six_hundred.c_str(), 1, 512, {0.25f, 0.25f}},
      {"two values", "2 0 1", 1, 2, {0, 1}},
      {"short", "4 0 1", 0, 0, {}},
      {"negative count", "-1", 0, 0, {}},
  };
  for (const FileCase &c : cases)
    check_file(c, gra_amap_read);
}

} // namespace
