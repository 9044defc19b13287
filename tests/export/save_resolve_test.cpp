// The save command's options checked against the object: channels, steps, formats, object.
#include "core/tavix.h"
#include "export/save.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Object 2, current, with three channels and five stored steps.
void setup()
{
  default_scene();
  default_object(&objs[2], 1);
  objs[2].data.ncomp = 3;
  objs[2].step_count = 5;
  // Object 2 heads the current-object list, whose next entry -1 ends it, and every accepted case
  // expects r.object 2 while the options give no object of their own.
  anim.cur_objects[0] = 2;
  anim.cur_objects[1] = -1;
}

TEST(SaveResolve, OptionsBecomeTheWritersRequest)
{
  // The fields after ok have defaults, so a refused case lists only name through ok, and its
  // expectations are never checked.
  const struct {
    const char *name;
    int kind, format;
    const char *channels, *first, *last, *inc;
    int ok;
    int want_format = 0;
    std::vector<int> want_channels = {};
    // A step of -1 stands for the last stored step. In the clamped case, first -1, last 99 and inc
    // 0 resolve to 4, 4, 1, while -2 is refused as a negative step.
    int want_first = 0, want_last = 0, want_inc = 0;
  } cases[] = {
      {"defaults: every channel, every step", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "0",
       "-1", "1", 1, SAVE_FORMAT_NATIVE, {1, 2, 3}, 0, 4, 1},
      {"a channel list", SAVE_KIND_DATA, SAVE_FORMAT_ASCII, "1,3", "1", "3", "2", 1,
       SAVE_FORMAT_ASCII, {1, 3}, 1, 3, 2},
      {"steps clamped, inc 0 is 1", SAVE_KIND_DATA, SAVE_FORMAT_BYTE, "2", "-1", "99", "0", 1,
       SAVE_FORMAT_BYTE, {2}, 4, 4, 1},
      {"pictures default to jpeg", SAVE_KIND_IMAGE, SAVE_FORMAT_DEFAULT, "all", "0", "-1", "1",
       1, SAVE_FORMAT_JPEG, {1, 2, 3}, 0, 4, 1},
      {"window as png", SAVE_KIND_WINDOW, SAVE_FORMAT_PNG, "all", "0", "0", "1", 1,
       SAVE_FORMAT_PNG, {1, 2, 3}, 0, 0, 1},
      {"vtk takes the default form", SAVE_KIND_VTKGRID, SAVE_FORMAT_DEFAULT, "all", "0", "-1",
       "1", 1, SAVE_FORMAT_NATIVE, {1, 2, 3}, 0, 4, 1},
      {"channel beyond ncomp", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "4", "0", "-1", "1", 0},
      {"channel 0", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "0", "0", "-1", "1", 0},
      {"channels descending", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "3,1", "0", "-1", "1", 0},
      {"channel twice", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "1,1", "0", "-1", "1", 0},
      {"empty list entry", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "1,,2", "0", "-1", "1", 0},
      {"channel word", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "x", "0", "-1", "1", 0},
      {"first after last", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "3", "1", "1", 0},
      {"negative step", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "-2", "3", "1", 0},
      {"negative increment", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "0", "3", "-1", 0},
      {"step not a number", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "0", "two", "1", 0},
      {"trailing junk", SAVE_KIND_DATA, SAVE_FORMAT_DEFAULT, "all", "1x", "2", "1", 0},
      {"data as a picture format", SAVE_KIND_DATA, SAVE_FORMAT_PNG, "all", "0", "-1", "1", 0},
      {"image as a data format", SAVE_KIND_IMAGE, SAVE_FORMAT_ASCII, "all", "0", "-1", "1", 0},
      {"vtk with a format", SAVE_KIND_VTKPOLY, SAVE_FORMAT_ASCII, "all", "0", "-1", "1", 0},
  };
  // Each case gets a fresh setup(), so no case sees the scene another case left behind.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    setup();
    SaveOptions o;
    o.kind = c.kind, o.format = c.format, o.channels = c.channels;
    o.first = c.first, o.last = c.last, o.inc = c.inc, o.filename = "out";
    SaveRequest r;
    // ASSERT ends the loop at the first wrong accept or refuse, because the request fields after
    // it are only meaningful when resolve accepts.
    ASSERT_EQ(save_resolve(o, &r), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(r.object, 2);
    EXPECT_EQ(r.format, c.want_format);
    EXPECT_EQ(r.channels, c.want_channels);
    EXPECT_EQ(r.first, c.want_first);
    EXPECT_EQ(r.last, c.want_last);
    EXPECT_EQ(r.inc, c.want_inc);
    EXPECT_EQ(r.filename, "out");
  }
}

TEST(SaveResolve, ObjectChoice)
{
  setup();
  SaveOptions o;
  o.kind = SAVE_KIND_DATA;
  SaveRequest r;
  // Resolve accepts an object with no data. The request then holds no channels and a 0 to 0 step
  // range, leaving the writer to report the missing data.
  o.object = 5; // no data: the writer's business
  ASSERT_EQ(save_resolve(o, &r), 1);
  EXPECT_EQ(r.object, 5);
  EXPECT_TRUE(r.channels.empty());
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 0);
  // An object of -1 means the first current object. With the list emptied there is none, so
  // resolve refuses.
  o.object = -1;
  anim.cur_objects[0] = -1;
  EXPECT_EQ(save_resolve(o, &r), 0); // no current object
}

} // namespace
