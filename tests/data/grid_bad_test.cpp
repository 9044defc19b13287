// Bad grid files: every one is refused with a message and leaves the object as it was.
#include <gtest/gtest.h>

#include "data_test_util.h"

namespace {

// A grid file of the given size line whose data are `floats` big-endian floats 1, 2, 3, ...
std::string grid(const std::string &size_line, long floats, const char *step_line = "s\n")
{
  std::string s = "title\n" + size_line + "\n" + step_line;
  for (long n = 0; n < floats; n++)
    append_be_float(&s, float(n + 1));
  return s;
}

} // namespace

TEST(GridBad, RefusedFilesLeaveTheObjectAsItWas)
{
  const struct {
    const char *what;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"no size line", "title only\n", "six numbers"},
      {"five numbers", grid("2 2 1 1 1", 4), "six numbers"},
      {"zero size", grid("0 2 1 1 1 0", 0), "at least 1"},
      {"negative steps", grid("2 2 1 1 -1 0", 4), "at least 1"},
      {"fifty components", grid("1 1 1 50 1 0", 50), "at most 49"},
      {"truncated data", grid("2 2 1 1 1 0", 3), "size line needs 16"},
      {"overflowing product", grid("2000000000 2000000000 2000000000 1 1 0", 1), "too large"},
      {"more than memory", grid("1000 1000 1000 40 1 0", 1), "more than the machine has"},
      {"missing coordinates", grid("2 2 1 1 1 1", 4), "size line needs"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_scene();
    Object &o = objs[1];
    ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
    o.changed = 0;
    const float *before = o.data.comp_data[1];
    float first = before[0];
    std::string err;
    EXPECT_EQ(read_bytes(&o, c.bytes, &err), 0);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(o.data.comp_data[1], before);
    EXPECT_EQ(o.data.comp_data[1][0], first);
    EXPECT_EQ(o.data.ncomp, 1);
    EXPECT_EQ(o.data.nx, 4);
    EXPECT_EQ(o.changed, 0);
  }
}

TEST(GridBad, StepSelectionOutsideTheLimits)
{
  fresh_scene();
  Object &o = objs[1];
  std::string err;
  o.steps_first = 3, o.steps_last = 3;
  EXPECT_EQ(read_bytes(&o, grid("1 1 1 1 2 0", 1), &err), 0);
  EXPECT_NE(err.find("no time step selected: the file has 2, the first wanted is 3"),
            std::string::npos)
      << err;

  // 601 stored steps do not fit the step header table.
  o.steps_first = 0, o.steps_last = 600;
  EXPECT_EQ(read_bytes(&o, grid("1 1 1 1 700 0", 1), &err), 0);
  EXPECT_NE(err.find("601 time steps selected, at most 600"), std::string::npos) << err;
  EXPECT_EQ(o.data.ncomp, 0);
}

TEST(GridBad, ShortStandardInputIsFoundWhileReading)
{
  // The standard input cannot tell its size first: the short read is found while reading and
  // the arrays read so far are dropped.
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
  o.steps_last = 1;
  std::string err;
  EXPECT_EQ(load_from_stdin(&o, grid("2 1 1 1 2 0", 2) + "s\n" + std::string(5, '\0'), &err), 0);
  EXPECT_NE(err.find("the file ends in time step 1, component 1"), std::string::npos) << err;
  EXPECT_EQ(o.data.ncomp, 1);
  EXPECT_EQ(o.data.nx, 4);
}

TEST(GridBad, LongTitleAndLinesDoNotSpillIntoTheSizeLine)
{
  fresh_scene();
  Object &o = objs[1];
  std::string bytes = std::string(300, 'T') + "\n" + "1 1 1 1 1 0 " + std::string(2000, ' ') +
                      "\n" + std::string(1500, 'h') + "\n";
  bytes += std::string("\x40\x00\x00\x00", 4); // 2.0f
  std::string err;
  ASSERT_EQ(read_bytes(&o, bytes, &err), 1) << err;
  EXPECT_EQ(std::strlen(HEADER), 127u);
  EXPECT_EQ(std::strlen(TEXTS[0]), 79u);
  EXPECT_EQ(o.data.comp_max[1], 2.0f);
}
