// The alpha-map editor's model: knots, straight and cubic fills, the pipe format and map files.
#include "ostrel/ostrel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Returns a map that has just been through ost_reset: knots at 0 and 255 only, and a fill then
// gives the straight line where entry i holds i.
OstMap reset_map()
{
  OstMap m;
  ost_reset(&m);
  return m;
}

// Captures what ost_write_file (when file is true) or ost_send_map writes; open_memstream sets
// text and size only once the stream is closed, and the buffer must then be freed.
std::string sent(const OstMap &m, bool file = false)
{
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  if (file)
    ost_write_file(f, m);
  else
    ost_send_map(f, m);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(OstrelKnots, InsertKeepsOrderAndRefusesRepeatsAndOverflow)
{
  OstMap m = reset_map();
  const struct {
    int entry, result;
  } steps[] = {{128, 1}, {64, 1}, {200, 1}, {128, 0}, {0, 0}, {-1, 0}, {256, 0}};
  for (const auto &s : steps)
    EXPECT_EQ(ost_insert_knot(&m, s.entry), s.result) << s.entry;
  EXPECT_EQ(std::vector<int>(m.Knots, m.Knots + m.NofKnots),
            (std::vector<int>{0, 64, 128, 200, 255}));
  EXPECT_EQ(ost_delete_knot(&m, 100), 0); // no knot there
  EXPECT_EQ(ost_delete_knot(&m, 64), 1);
  EXPECT_EQ(m.NofKnots, 4);
  // Repeated entries return 0 without adding a knot, so the loop just moves on until the table is
  // full.
  for (int e = 1; m.NofKnots < OST_MAX_KNOTS; e++)
    ost_insert_knot(&m, e);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ost_insert_knot(&m, 250), -1); // the 129th
  EXPECT_NE(testing::internal::GetCapturedStderr().find("128 knots"), std::string::npos);
  EXPECT_EQ(m.NofKnots, OST_MAX_KNOTS);
}

TEST(OstrelFill, LinearAndCubic)
{
  OstMap m = reset_map();
  ost_fill(&m);
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(m.AlphaMap[i], i) << i; // the straight line after Reset
  ost_insert_knot(&m, 128);
  m.AlphaMap[128] = 255;
  ost_fill(&m);
  // The line runs from 0 at entry 0 to 255 at entry 128: 64 * 255 / 128 = 127.5, and 127 * 255 /
  // 128 = 253.007, both truncated.
  EXPECT_EQ(m.AlphaMap[64], 127); // 64 * 255 / 128, truncated
  EXPECT_EQ(m.AlphaMap[127], 253);
  // Both knots 128 and 255 hold 255, so the stretch between them is flat.
  for (int i = 128; i < 256; i++)
    ASSERT_EQ(m.AlphaMap[i], 255) << i;
  // Cubic through 0, 255, 0 at 0, 128, 255: a hump that overshoots nothing, clamped.
  m.AlphaMap[255] = 0;
  m.GenerateCubicFlag = 1;
  ost_fill(&m);
  for (int i = 0; i < 256; i++) {
    ASSERT_GE(m.AlphaMap[i], 0) << i;
    ASSERT_LE(m.AlphaMap[i], 255) << i;
  }
  EXPECT_EQ(m.AlphaMap[128], 255);
  EXPECT_GT(m.AlphaMap[64], 100);
  EXPECT_LT(m.AlphaMap[64], 200);
  EXPECT_EQ(m.AlphaMap[255], 0);
  // A cubic that overshoots (a step from 0 to 255 between close knots) is clamped.
  OstMap s = reset_map();
  for (int k : {100, 110})
    ost_insert_knot(&s, k);
  s.AlphaMap[100] = 0, s.AlphaMap[110] = 255, s.AlphaMap[255] = 255;
  s.GenerateCubicFlag = 1;
  ost_fill(&s);
  for (int i = 0; i < 256; i++) {
    ASSERT_GE(s.AlphaMap[i], 0) << i;
    ASSERT_LE(s.AlphaMap[i], 255) << i;
  }
  // Entries outside the knots keep their values.
  OstMap o = reset_map();
  // The knots become 10 and 255, so entry 3 lies below the first knot and no fill reaches it.
  ost_delete_knot(&o, 0);
  ost_insert_knot(&o, 10);
  o.AlphaMap[3] = 77;
  ost_fill(&o);
  EXPECT_EQ(o.AlphaMap[3], 77);
}

TEST(OstrelNudge, ArrowKeysClamp)
{
  OstMap m = reset_map();
  m.AlphaMap[5] = 250;
  // 250 + 10 stops at 255, and 255 - 300 stops at 0.
  ost_nudge(&m, 5, 10);
  EXPECT_EQ(m.AlphaMap[5], 255);
  ost_nudge(&m, 5, -300);
  EXPECT_EQ(m.AlphaMap[5], 0);
}

TEST(OstrelFiles, PipeFormatAndFileRoundTrip)
{
  OstMap m = reset_map();
  ost_insert_knot(&m, 40);
  m.AlphaMap[40] = 51;
  ost_fill(&m);
  std::string pipe = sent(m);
  // The pipe format is a count line and then one value per line, entry / 255, which gives 257
  // newlines. Entry 1 is 51 / 40 truncated to 1, so it prints as 1 / 255, a small fraction.
  EXPECT_EQ(pipe.substr(0, 8), "256\n0\n0.");
  EXPECT_EQ(std::count(pipe.begin(), pipe.end(), '\n'), 257);
  EXPECT_NE(pipe.find("\n0.2\n"), std::string::npos); // 51 / 255
  std::string file = sent(m, true);
  // A map file adds the knot entries after the 256 values.
  EXPECT_EQ(file.substr(file.size() - 9), "0\n40\n255\n");
  OstMap back = reset_map();
  std::string why;
  ASSERT_EQ(ost_read_text(file, &back, &why), 1) << why;
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(back.AlphaMap[i], m.AlphaMap[i]) << i;
  EXPECT_EQ(std::vector<int>(back.Knots, back.Knots + back.NofKnots),
            (std::vector<int>{0, 40, 255}));
}

TEST(OstrelFiles, ReadingOddFiles)
{
  const struct {
    const char *name, *text;
    int ok;
    std::vector<int> values; // entries 0, 1, 2 and 255
    std::vector<int> knots;
  } cases[] = {
      {"short: the last value repeats", "256\n0\n1\n0.5\n", 1, {0, 255, 128, 128}, {0}},
      {"a short file takes its knots for values", "256\n0\n1\n7\n-4\n", 1, {0, 255, 255, 0}, {0}},
      {"values clamped", "x\n2\n-1\nnan\n", 1, {255, 0, 0, 0}, {0}},
      {"no values", "256\n", 0, {}, {}},
      {"garbage at once", "256\nzero\n", 0, {}, {}},
      {"empty", "", 0, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OstMap m = reset_map();
    // This marker shows that a failed read leaves the map exactly as it was.
    m.AlphaMap[1] = 9;
    std::string why;
    EXPECT_EQ(ost_read_text(c.text, &m, &why), c.ok);
    if (!c.ok) {
      EXPECT_EQ(m.AlphaMap[1], 9);
      EXPECT_EQ(m.NofKnots, 2);
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ((std::vector<int>{m.AlphaMap[0], m.AlphaMap[1], m.AlphaMap[2], m.AlphaMap[255]}),
              c.values);
    EXPECT_EQ(std::vector<int>(m.Knots, m.Knots + m.NofKnots), c.knots);
  }
  // After 256 values come the knots: those outside the map are skipped.
  std::string full = "256\n";
  for (int i = 0; i < 256; i++)
    full += "0.5\n";
  OstMap m = reset_map();
  std::string why;
  // Entries -4 and 300 fall outside 0..255 and are dropped, while 7 and 12 become knots.
  ASSERT_EQ(ost_read_text(full + "7\n-4\n300\n12\n", &m, &why), 1);
  EXPECT_EQ(std::vector<int>(m.Knots, m.Knots + m.NofKnots), (std::vector<int>{0, 7, 12}));
  OstMap n = reset_map();
  EXPECT_EQ(ost_read_file("/no/such/map", &n, &why), 0);
}

} // namespace
