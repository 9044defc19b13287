// ccopy and link: the slot rules, the checks made before anything changes, and links that
// always name the owner of the arrays and follow it through reloads and operations.
#include <gtest/gtest.h>

#include "chan_test_util.h"

namespace {

// Three components over 2 x 2 points and 2 steps: component c holds 10c + index.
std::vector<std::vector<float>> three_components()
{
  std::vector<std::vector<float>> comps(3);
  for (int c = 1; c <= 3; c++)
    for (int i = 0; i < 8; i++)
      comps[size_t(c - 1)].push_back(float(10 * c + i));
  return comps;
}

std::vector<double> expected(int c)
{
  std::vector<double> v;
  for (int i = 0; i < 8; i++)
    v.push_back(10 * c + i);
  return v;
}

void expect_values(const Object &o, int c, const std::vector<double> &want)
{
  std::vector<double> got = values_of(o, c);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_NEAR(got[i], want[i], 1e-4) << "component " << c << " index " << i;
}

} // namespace

TEST(ChanCopy, SlotRules)
{
  chan_scene();
  Object &a = objs[1], &b = objs[2];
  make_grid(&a, 2, 2, 1, 2, three_components());
  make_grid(&b, 2, 2, 1, 2, three_components());
  std::string err;

  // A slot past the next free one becomes the next free one.
  EXPECT_EQ(run_cmd("ccopy -f 1 -t 2 2 9", &err), 1) << err;
  EXPECT_EQ(b.data.ncomp, 4);
  expect_values(b, 4, expected(2));
  EXPECT_NE(b.data.comp_data[4], a.data.comp_data[2]);
  EXPECT_EQ(b.data.comp_max[4], a.data.comp_max[2]);
  EXPECT_EQ(b.must_load, 0);

  // Overlapping runs within one object copy the values as they were before the copy.
  EXPECT_EQ(run_cmd("ccopy -n 3 1 2", &err), 1) << err; // the current object, 1
  EXPECT_EQ(a.data.ncomp, 4);
  for (int c = 2; c <= 4; c++)
    expect_values(a, c, expected(c - 1));
  expect_values(a, 1, expected(1));

  // -n runs past the source's last component stop there.
  EXPECT_EQ(run_cmd("ccopy -f 2 -t 2 -n 40 3 1", &err), 1) << err;
  expect_values(b, 1, expected(3));
  expect_values(b, 2, expected(2)); // slot 2 got component 4, a copy of component 2
  EXPECT_EQ(b.data.ncomp, 4);

  // An object without components takes the geometry and fills from slot 1, chan_to 0
  // included; its magnitude is made as a load makes it.
  Object &e = objs[3];
  EXPECT_EQ(run_cmd("ccopy -t 3 -n 2 2 0", &err), 1) << err;
  EXPECT_EQ(e.data.ncomp, 2);
  EXPECT_EQ(e.data.nx * e.data.ny, 4);
  EXPECT_EQ(e.step_count, 2);
  EXPECT_EQ(e.display_on, 1);
  EXPECT_EQ(e.frame_count, anim.frame_count);
  expect_values(e, 1, expected(1)); // components 2 and 3 of object 1 now hold 1 and 2
  expect_values(e, 2, expected(2));
  std::vector<double> mag;
  for (int i = 0; i < 8; i++)
    mag.push_back(std::hypot(10.0 + i, 20.0 + i));
  expect_values(e, 0, mag);

  // Slot 49 is the last: a run that would go on stops there and says so.
  std::vector<std::vector<float>> many(48, std::vector<float>(8, 1.0f));
  make_grid(&b, 2, 2, 1, 2, many);
  EXPECT_EQ(run_cmd("ccopy -f 1 -t 2 -n 3 1 49", &err), 1);
  EXPECT_TRUE(contains(err, "CCOPY: no slot past 49, 1 component copied.")) << err;
  EXPECT_EQ(b.data.ncomp, 49);
  expect_values(b, 49, expected(1));
}

TEST(ChanCopy, RefusalsComeBeforeAnyChange)
{
  const struct {
    const char *line;
    int dst_points, dst_steps;
    bool link_dst;
    const char *message;
  } cases[] = {
      {"ccopy -f 1 -t 2 4 1", 4, 2, false, "CCOPY: no such channel [4]\n"},
      {"ccopy -f 1 -t 2 1 1", 6, 2, false, "CCOPY: geometries differ, can't do.\n"},
      {"ccopy -f 1 -t 2 1 2", 4, 3, false, "CCOPY: time steps differ, can't do.\n"},
      {"ccopy -f 1 -t 2 1 1", 4, 2, true,
       "CCOPY: object [2] shares the data of object [4], can't change them.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    chan_scene();
    make_grid(&objs[1], 2, 2, 1, 2, three_components());
    Object &dst = objs[2];
    make_grid(&dst, c.dst_points, 1, 1, c.dst_steps,
              {std::vector<float>(size_t(c.dst_points * c.dst_steps), 5.0f)});
    if (c.link_dst) {
      make_grid(&objs[4], 2, 2, 1, 2, three_components());
      ASSERT_EQ(fun_cmd_link_doit(2, 4), 1);
    }
    const float *before = dst.data.comp_data[1];
    int ncomp = dst.data.ncomp, steps = dst.step_count;
    std::string err;
    EXPECT_EQ(run_cmd(c.line, &err), 0);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(dst.data.comp_data[1], before);
    EXPECT_EQ(dst.data.ncomp, ncomp);
    EXPECT_EQ(dst.step_count, steps);
  }
}

TEST(ChanLink, SharesFollowsReloadsAndNamesTheOwner)
{
  chan_scene();
  Object &owner = objs[1], &a = objs[2], &b = objs[3];
  ASSERT_EQ(load_named(&owner, fixture("grid_vec3d.dat")), 1);
  std::string err;
  EXPECT_EQ(run_cmd("link -o 2 1", &err), 1) << err;
  EXPECT_EQ(a.data.linked, 1);
  EXPECT_EQ(a.data.comp_data[2], owner.data.comp_data[2]);
  EXPECT_EQ(a.display_on, 1);
  EXPECT_EQ(a.must_load, 0);

  // A link to a linked object is a link to its owner; a link back to the owner is refused.
  EXPECT_EQ(run_cmd("link -o 3 2", &err), 1) << err;
  EXPECT_EQ(b.data.linked, 1);
  EXPECT_EQ(run_cmd("link -o 1 3", &err), 0);
  EXPECT_EQ(err, "LINK: can't link object [1] to itself.\n");
  EXPECT_EQ(owner.data.linked, 0);
  EXPECT_EQ(run_cmd("link -o 2 2", &err), 0);
  EXPECT_EQ(err, "LINK: can't link object [2] to itself.\n");
  EXPECT_EQ(a.data.linked, 1);

  // Reloading the owner (with other steps) hands the new arrays to every linked object.
  owner.steps_last = 2;
  ASSERT_EQ(load_named(&owner, fixture("grid_vec3d.dat")), 1);
  for (Object *o : {&a, &b}) {
    EXPECT_EQ(o->data.comp_data[1], owner.data.comp_data[1]);
    EXPECT_EQ(o->step_count, 3);
  }

  // Values of a linked object can't change: the owner's range would not fit them.
  const char *changes[] = {"math -c 1 * 2", "clamp 0 1", "abs", "rgbtobw"};
  anim.cur_objects[0] = 2;
  for (const char *line : changes) {
    SCOPED_TRACE(line);
    const float before = a.data.comp_data[1][0];
    EXPECT_EQ(run_cmd(line, &err), 0);
    EXPECT_TRUE(contains(err, "object [2] shares the data of object [1], can't change them.\n"))
        << err;
    EXPECT_EQ(a.data.comp_data[1][0], before);
  }
  anim.cur_objects[0] = 1;

  // An operation on the owner that replaces or adds arrays reaches the linked objects.
  EXPECT_EQ(run_cmd("rgbtobw", &err), 1) << err;
  EXPECT_EQ(a.data.ncomp, 4);
  EXPECT_EQ(a.data.comp_data[4], owner.data.comp_data[4]);
  EXPECT_EQ(run_cmd("math -c 1 * 3", &err), 1) << err;
  EXPECT_EQ(b.data.comp_max[1], owner.data.comp_max[1]);

  // Link to an object holding nothing is refused; link to object 0 drops the link.
  EXPECT_EQ(run_cmd("link -o 2 5", &err), 0);
  EXPECT_EQ(err, "LINK: object [5] holds no data.\n");
  EXPECT_EQ(a.data.linked, 1);
  EXPECT_EQ(run_cmd("link -o 2 0", &err), 1) << err;
  EXPECT_EQ(a.data.linked, 0);
  EXPECT_EQ(a.data.comp_data[1], nullptr);
  EXPECT_EQ(owner.data.comp_data[1] != nullptr, true);
}

TEST(ChanLink, OwnersReplacedOrEmptiedTakeTheirSharersAlong)
{
  chan_scene();
  Object &owner = objs[1], &a = objs[2], &other = objs[4];
  make_grid(&owner, 2, 2, 1, 2, three_components());
  make_grid(&other, 3, 1, 1, 1, {{1, 2, 3}});
  ASSERT_EQ(fun_cmd_link_doit(2, 1), 1);

  // The owner itself becomes linked elsewhere: its own arrays go, and its sharers follow it.
  ASSERT_EQ(fun_cmd_link_doit(1, 4), 1);
  EXPECT_EQ(owner.data.linked, 4);
  EXPECT_EQ(a.data.linked, 4);
  EXPECT_EQ(a.data.comp_data[1], other.data.comp_data[1]);

  // The owner's arrays replaced by a copy into it: sharers take the new array.
  make_grid(&objs[5], 3, 1, 1, 1, {{7, 8, 9}});
  std::string err;
  EXPECT_EQ(run_cmd("ccopy -f 5 -t 4 1 1", &err), 1) << err;
  EXPECT_EQ(a.data.comp_data[1], other.data.comp_data[1]);
  EXPECT_EQ(owner.data.comp_max[1], 9.0f);

  // An interrupted reload leaves the owner without data: the links are dropped, and no object
  // keeps pointers into the freed arrays.
  ASSERT_EQ(load_named(&other, fixture("grid_scalar.dat")), 1);
  EXPECT_EQ(a.data.comp_data[1], other.data.comp_data[1]);
  sig_intr = 1;
  EXPECT_EQ(load_named(&other, fixture("grid_vec3d.dat")), 0);
  sig_intr = 0;
  for (Object *o : {&owner, &a}) {
    EXPECT_EQ(o->data.linked, 0);
    EXPECT_EQ(o->data.comp_data[1], nullptr);
    EXPECT_EQ(o->cur_data.comp_data[1], nullptr);
  }
}
