// Contour definition files, good and broken, read from memory.
#include "geometry/geometry.h"

#include "fileio/fileio.h"

#include <gtest/gtest.h>

namespace {

// Wraps the string in a memory FILE and returns read_contour_file's result: 1 when the file is
// read, 0 when it is refused with the reason in why. The FILE is closed before returning.
int read_text(const std::string &text, ContourFile *out, std::string *why)
{
  FILE *f = FOpenMemory(text.data(), text.size());
  EXPECT_NE(f, nullptr);
  int ok = read_contour_file(f, out, why);
  FClose(f);
  return ok;
}

TEST(ContourFile, LevelsWithAndWithoutColours)
{
  ContourFile defs;
  std::string why;
  // The first line gives the count and the material flag. Each level line may carry up to three
  // colour words and an opacity.
  ASSERT_EQ(read_text("3 1\n0.25\n0.5 1 0 0 0.5\n0.75 0.2 0.4\n", &defs, &why), 1) << why;
  EXPECT_EQ(defs.count, 3);
  EXPECT_EQ(defs.has_materials, 1);
  EXPECT_EQ(defs.levels, (std::vector<float>{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(defs.has_colour, (std::vector<int>{0, 1, 1}));
  // Four values are kept per level, so 12 for three levels. The 0.25 line has no colour words, and
  // the 0.75 line lacks blue and opacity.
  const std::vector<float> colours = {1, 1, 1, 1, 1, 0, 0, 0.5f, 0.2f, 0.4f, 1, 1};
  EXPECT_EQ(defs.colours, colours); // missing colour words default to 1
  // The same defs is reused, and a count of zero is accepted as a valid, empty file.
  ASSERT_EQ(read_text("0 0\n", &defs, &why), 1) << why;
  EXPECT_EQ(defs.count, 0);
  ASSERT_EQ(read_text("1\r\n1.0\r\n", &defs, &why), 1) << why; // no flag, DOS line ends
  EXPECT_EQ(defs.has_materials, 0);
}

TEST(ContourFile, BrokenFilesAreRefusedWithAReason)
{
  // Each broken file is paired with a piece of the reason expected in why; problems in level lines
  // name their line number.
  const struct {
    const char *name;
    std::string text;
    const char *why;
  } cases[] = {
      {"empty", "", "no level count"},
      {"count not a number", "many 0\n0.5\n", "\"many\" is not a number"},
      {"count not whole", "2.5 0\n", "whole number"},
      {"negative count", "-1 0\n", "whole number"},
      {"too many levels", "65537 0\n", "too many levels (65537, at most 65536)"},
      {"missing level", "3 0\n0.1\n0.2\n", "level 3 of 3 is missing"},
      {"empty level line", "2 0\n0.1\n\n", "line 3: no level"},
      {"level not a number", "2 0\n0.1\nhigh\n", "line 3: \"high\" is not a number"},
      {"level above 1", "1 0\n1.5\n", "outside 0..1"},
      {"level below 0", "1 0\n-0.1\n", "outside 0..1"},
      {"nan level", "1 0\nnan\n", "is not a number"},
      {"colour not a number", "1 1\n0.5 red\n", "\"red\" is not a number"},
      {"too many words", "1 1\n0.5 1 1 1 1 1\n", "more than a level"},
      {"line too long", "1 0\n0.5" + std::string(5000, ' ') + "\n", "too long"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ContourFile defs;
    defs.count = 77; // what a refused file must leave alone
    std::string why;
    // A refused file returns 0 and leaves the output record unchanged.
    EXPECT_EQ(read_text(c.text, &defs, &why), 0);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(defs.count, 77);
  }
}

} // namespace
