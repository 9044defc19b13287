// The display channel family and component as typed: which record is set, when an object is
// marked changed, and how a value above the component count is reported.
#include <gtest/gtest.h>

#include "chan_test_util.h"

namespace {

int refreshes = 0;
void count_refresh()
{
  refreshes++;
}

} // namespace

TEST(ChanCommands, DisplayChannelsSetTheRecordOfTheTypeAndReportBadValues)
{
  chan_scene();
  make_grid(&objs[1], 2, 1, 1, 1, {{1, 2}, {3, 4}, {5, 6}});
  make_grid(&objs[2], 2, 1, 1, 1, {{1, 2}});
  anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
  objs[1].dtype = DTYPE_CONTOURS;
  chan_panel_refresh_hook = count_refresh;
  refreshes = 0;
  std::string err;

  // The current display type's record unless -d names another; every field its own command.
  objs[1].changed = objs[2].changed = 0;
  EXPECT_EQ(run_cmd("dchannel 1\ncchannel -d volume 0\nochannel -o 1 -d image 1", &err), 1) << err;
  EXPECT_EQ(objs[1].contlin.dchannel, 1);
  EXPECT_EQ(objs[1].surface.dchannel, 1);
  EXPECT_EQ(objs[2].surface.dchannel, 1);
  EXPECT_EQ(objs[1].volume.cchannel, 0);
  EXPECT_EQ(objs[2].volume.cchannel, 0);
  EXPECT_EQ(objs[1].image.ochannel, 1);
  EXPECT_EQ(objs[2].image.ochannel, 1); // default, not set by -o 1
  EXPECT_EQ(refreshes, 3);
  // Values equal to the defaults change nothing, so nothing is marked changed; the volume
  // record's colour channel went from 1 to 0 and the image ochannel was already 1.
  EXPECT_EQ(objs[1].changed, 1);
  EXPECT_EQ(objs[2].changed, 1);
  objs[1].changed = objs[2].changed = 0;
  EXPECT_EQ(run_cmd("dchannel 1\ncchannel -d volume 0", &err), 1);
  EXPECT_EQ(objs[1].changed, 0);
  EXPECT_EQ(objs[2].changed, 0);

  // Object 2 has one component: it is reported and object 1 is still set.
  EXPECT_EQ(run_cmd("cchannel 3", &err), 0);
  EXPECT_EQ(err, "Bad value [3] for CCHANNEL, object [2] has [1] components.\n");
  EXPECT_EQ(objs[1].contlin.cchannel, 3);
  EXPECT_EQ(objs[2].surface.cchannel, 1);

  // With -o the report ends the command; an object never used gets its defaults first.
  Object &unused = objs[41];
  free_object(&unused);
  unused.frame_count = 0; // as never selected
  unused.surface.dchannel = 77;
  EXPECT_EQ(run_cmd("dchannel -o 41 2", &err), 0);
  EXPECT_EQ(err, "Bad value [2] for DCHANNEL, object [41] has [0] components.\n");
  EXPECT_EQ(unused.frame_count, anim.frame_count);
  EXPECT_EQ(unused.surface.dchannel, 1);
  EXPECT_EQ(run_cmd("ochannel -o 41 -1", &err), 1) << err;
  chan_panel_refresh_hook = nullptr;
  anim.cur_objects[1] = -1;
}

TEST(ChanCommands, ComponentChoosesTheCurrentComponent)
{
  chan_scene();
  make_grid(&objs[1], 2, 1, 1, 1, {{1, 2}, {3, 4}});
  std::string err;
  EXPECT_EQ(run_cmd("component 0", &err), 1);
  EXPECT_EQ(objs[1].data.comp, 0);
  objs[1].changed = 0;
  EXPECT_EQ(run_cmd("component 2", &err), 1);
  EXPECT_EQ(objs[1].data.comp, 2);
  EXPECT_EQ(objs[1].changed, 0); // nothing to draw anew
  for (const char *line : {"component 3", "component -1", "component -o 3 1"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(run_cmd(line, &err), 0);
    EXPECT_TRUE(contains(err, "COMP: bad channel value for object [")) << err;
  }
  EXPECT_EQ(objs[1].data.comp, 2);
}

TEST(ChanCommands, MathDoesNothingWhileAnInterruptIsPending)
{
  chan_scene();
  make_grid(&objs[1], 2, 1, 1, 1, {{1, 2}});
  const float before = objs[1].data.comp_data[1][0];
  sig_intr = 1;
  std::string err, out;
  run_cmd("math - = 5\necho ran $rc", &err, &out);
  sig_intr = 0;
  EXPECT_EQ(out, "ran 0\n"); // the command ran and did nothing
  EXPECT_EQ(err, "");
  EXPECT_EQ(objs[1].data.comp_data[1][0], before);
  EXPECT_EQ(objs[1].data.comp_max[1], 2.0f);
}
