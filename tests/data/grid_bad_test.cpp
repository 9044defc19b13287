// Bad grid files: every one is refused with a message and leaves the object as it was.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "data_test_util.h"

namespace {

// A grid file of the given size line whose data are the given big-endian floats.
std::string grid(const std::string &size_line, const std::vector<float> &values,
                 const char *step_line = "s\n")
{
  std::string s = "title\n" + size_line + "\n" + step_line;
  for (float v : values)
    append_be_float(&s, v);
  return s;
}

// The same with `floats` values 1, 2, 3, ...
std::string grid(const std::string &size_line, long floats, const char *step_line = "s\n")
{
  std::vector<float> v(static_cast<size_t>(floats));
  for (long n = 0; n < floats; n++)
    v[size_t(n)] = float(n + 1);
  return grid(size_line, v, step_line);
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
      {"size that wraps", grid("4294967298 1 1 1 1 0", 2),
       "a number of the size line is too large"},
      {"endless title", std::string(3 << 20, '\0'), "the title line runs on for more than"},
      {"endless step line", "t\n1 1 1 1 1 0\n" + std::string(2 << 20, 's'),
       "the header line of time step 0 runs on"},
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

TEST(GridBad, NonFiniteValuesStayOutOfTheRangeAndAreCounted)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fresh_scene();
  Object &o = objs[1];
  std::string err;
  ASSERT_EQ(read_bytes(&o, grid("5 1 1 1 1 0", {1.0f, inf, 3.0f, nan, -inf}), &err), 1) << err;
  const DataSet &d = o.data;
  EXPECT_EQ(d.comp_min[1], 1.0f);
  EXPECT_EQ(d.comp_max[1], 3.0f);
  EXPECT_EQ(d.comp_min[0], 1.0f); // the magnitude's range too
  EXPECT_EQ(d.comp_max[0], 3.0f);
  // The finite values still spread over 0..1; the others stay what they were.
  EXPECT_EQ(d.comp_data[1][0], 0.0f);
  EXPECT_EQ(d.comp_data[1][2], 1.0f);
  EXPECT_EQ(d.comp_data[1][1], inf);
  EXPECT_TRUE(std::isnan(d.comp_data[1][3]));
  EXPECT_EQ(d.comp_data[1][4], -inf);
  EXPECT_EQ(d.comp_data[0][4], inf);
  EXPECT_NE(err.find("3 values are not finite numbers"), std::string::npos) << err;

  // A file without any such value says nothing about it.
  ASSERT_EQ(read_bytes(&o, grid("2 1 1 1 1 0", {1.0f, 2.0f}), &err), 1) << err;
  EXPECT_EQ(err.find("not finite"), std::string::npos) << err;
}

TEST(GridBad, EndlessDeviceIsRefusedQuickly)
{
  // /dev/zero never ends a line: the reader gives up after a bounded stretch.
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
  std::string err;
  EXPECT_EQ(load_named(&o, "/dev/zero", &err), 0);
  EXPECT_NE(err.find("/dev/zero: the title line runs on for more than 1048576 bytes"),
            std::string::npos)
      << err;
  EXPECT_EQ(o.data.nx, 4);

  // An interrupt while a long line goes by ends the read at once, with the object untouched.
  sig_intr = 1;
  EXPECT_EQ(read_bytes(&o, std::string(300000, 'T') + "\n1 1 1 1 1 0\ns\n", &err), 0);
  sig_intr = 0;
  EXPECT_EQ(o.data.nx, 4);
}

TEST(GridBad, NulInTheTitleEndsItWithoutSwallowingTheSizeLine)
{
  fresh_scene();
  Object &o = objs[1];
  std::string bytes = grid("1 1 1 1 1 0", 1);
  bytes.replace(0, 5, std::string("ti\0le", 5));
  std::string err;
  ASSERT_EQ(read_bytes(&o, bytes, &err), 1) << err;
  EXPECT_STREQ(HEADER, "ti");
  EXPECT_EQ(o.data.comp_max[1], 1.0f);
}
