// Gradient, curl, divergence and the cross product on grids: numpy's answers for linear and
// random fields on regular, non-uniform and skewed grids, short axes and equal coordinates;
// the commands and the menu word; refusals and failed allocations that leave the data alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/deriv.h"
#include "filter_test_util.h"

namespace {

// Reads one reference case, named without its extension, from the ".txt" files under the
// TAVIX_VECTOR_REFS directory.
FilterRef vector_ref(const std::string &name)
{
  return load_ref_file(std::string(TAVIX_VECTOR_REFS "/") + name + ".txt");
}

// The keys prefix1, prefix2, ... that the case holds.
std::vector<std::string> keys_of(const FilterRef &ref, const std::string &prefix)
{
  std::vector<std::string> keys;
  // Counting stops at the first missing number, so a gap ends the list, and a case without prefix1
  // gives an empty list.
  for (int i = 1; ref.arrays.count(prefix + std::to_string(i)); i++)
    keys.push_back(prefix + std::to_string(i));
  return keys;
}

// Object `index` as the grid of a case: components from the keys, coordinates when it has them.
Object *case_object(const FilterRef &ref, const std::string &prefix, int index = 1)
{
  std::vector<std::vector<float>> comps;
  for (const std::string &k : keys_of(ref, prefix))
    comps.push_back(ref.floats(k));
  // Each call rebuilds the same slot of objs, so a later call for the same index replaces what an
  // earlier one built there.
  Object *obj = &objs[index];
  // The case's four sizes go to make_grid in the order derivate also receives them below.
  make_grid(obj, ref.size(0), ref.size(1), ref.size(2), ref.size(3), comps);
  // These are pointers to the object's coordinate pointers, so one loop can fill whichever axes
  // the case lists; an axis the case lacks keeps what make_grid gave it.
  float **coords[3] = {&obj->data.coord_x, &obj->data.coord_y, &obj->data.coord_z};
  const char *axes[3] = {"x", "y", "z"};
  for (int a = 0; a < 3; a++)
    if (ref.arrays.count(axes[a])) {
      std::vector<float> v = ref.floats(axes[a]);
      *coords[a] = static_cast<float *>(mem_malloc(long(v.size() * sizeof(float))));
      std::copy(v.begin(), v.end(), *coords[a]);
    }
  // Component 1 becomes the current channel, which gradient differentiates.
  obj->data.comp = 1;
  // Copied last, so cur_data carries the coordinates and channel set just above.
  obj->cur_data = obj->data;
  return obj;
}

// Components 0..last of obj match prefix0..prefixN of the case, and are normalised again.
void expect_answers(const Object &obj, const FilterRef &ref, const std::string &prefix, int last)
{
  // The loop includes component 0, so the magnitude is checked as well as each numbered answer.
  for (int c = 0; c <= last; c++) {
    std::string key = prefix + std::to_string(c);
    SCOPED_TRACE(key);
    expect_close(values_of(obj, c), ref[key], 2e-5, key.c_str());
    // Ranged from the data: the stored values fill 0..1 exactly.
    const float *v = obj.data.comp_data[c];
    // Only the stored, normalised array is scanned here; the physical values were checked just
    // above.
    auto mm = std::minmax_element(v, v + chan_value_count(&obj));
    auto want = std::minmax_element(ref[key].begin(), ref[key].end());
    // The 0..1 check applies only when the reference has a real spread: more than 1e-3 of its
    // largest value, or of 1 if that is smaller. For example, an answer of 99.95..100 spreads 0.05
    // against a bound of 0.1 and is skipped, and a constant field is always skipped.
    if (*want.second - *want.first > 1e-3 * std::max(1.0, std::fabs(*want.second))) {
      EXPECT_EQ(*mm.first, 0.0f);
      EXPECT_EQ(*mm.second, 1.0f);
    }
  }
}

class VectorCalculus : public testing::Test {
protected:
  void SetUp() override
  {
    // Every test starts from a fresh scene, so objects left by an earlier test do not leak in.
    filter_scene();
    // The static flag limits the handler calls to once per process. Each handler gets zero
    // arguments and a null list before any command is run by name.
    static bool registered = false;
    if (!registered) {
      registered = true;
      for (ZelHandler h : {fun_cmd_gradient, fun_cmd_curl, fun_cmd_divergence})
        h(0, nullptr);
    }
  }
};

TEST_F(VectorCalculus, NumpyCases)
{
  const char *cases[] = {"reg2d_linear",
                         "reg3d_linear",
                         "reg3d_random",
                         "reg2d_random",
                         "curv2d_random",
                         "curv3d_random",
                         "curv_nonuniform_linear",
                         "curv_skewed_linear",
                         "short_reg",
                         "short_curv",
                         "one_point",
                         "equal_coords",
                         "curl_rotation",
                         "two_components",
                         "cross_random",
                         "cross_other_two",
                         "cross_object_two"};
  for (const char *name : cases) {
    SCOPED_TRACE(name);
    const FilterRef ref = vector_ref(name);
    // A case with two or more planes in z is three-dimensional. For example, sizes 5 4 1 give dims
    // 2, and gradient then yields two components.
    const int ncomp = int(keys_of(ref, "c").size()), dims = ref.size(2) >= 2 ? 3 : 2;
    // Standard error is captured for the whole case, which keeps the operations' messages out of
    // the output.
    ZelFdCapture quiet(2);

    Object *obj = case_object(ref, "c");
    // derivate itself, on the physical values of component 1.
    const std::vector<float> f = ref.floats("c1");
    // derivate is checked on its own, with the coordinate array for axis a, against grad1..grad3,
    // before the whole operation runs.
    for (int a = 0; a < dims; a++) {
      std::vector<float> out(f.size());
      derivate(obj, f.data(), out.data(),
               a == 0   ? obj->data.coord_x
               : a == 1 ? obj->data.coord_y
                        : obj->data.coord_z,
               ref.size(0), ref.size(1), ref.size(2), ref.size(3), a);
      const std::string key = "grad" + std::to_string(a + 1);
      expect_close(std::vector<double>(out.begin(), out.end()), ref[key], 1e-5, key.c_str());
    }
    // gradient replaces the field with its derivatives: there are dims components afterwards, and
    // the object is marked changed.
    ASSERT_EQ(gradient(obj), 1);
    EXPECT_EQ(obj->data.ncomp, dims);
    EXPECT_TRUE(obj->changed);
    expect_answers(*obj, ref, "grad", dims);

    // Curl and divergence are checked only for cases that give a curl answer.
    if (ref.arrays.count("curl0")) {
      // A fresh object is built for every operation, because each one rewrites the object's
      // components.
      obj = case_object(ref, "c");
      ASSERT_EQ(curl(obj), 1);
      // Curl leaves at least three components, and keeps the count when the field already had
      // more.
      EXPECT_EQ(obj->data.ncomp, std::max(ncomp, 3));
      expect_answers(*obj, ref, "curl", 3);

      obj = case_object(ref, "c");
      std::vector<std::vector<double>> before;
      // Every component from 0 through ncomp is saved, so divergence can be shown to touch none of
      // them.
      for (int c = 0; c <= ncomp; c++)
        before.push_back(values_of(*obj, c));
      ASSERT_EQ(divergence(obj), 1);
      // Divergence adds exactly one component after the existing ones, instead of replacing them.
      ASSERT_EQ(obj->data.ncomp, ncomp + 1);
      expect_close(values_of(*obj, ncomp + 1), ref["div"], 2e-5, "div");
      for (int c = 0; c <= ncomp; c++)
        EXPECT_EQ(values_of(*obj, c), before[size_t(c)]) << "component " << c << " changed";
    }

    if (ref.arrays.count("cross0")) {
      obj = case_object(ref, "c");
      // The second operand comes from the b keys and goes into objs[2], so both objects exist at
      // the same time.
      Object *other = case_object(ref, "b", 2);
      ASSERT_EQ(cross(obj, other), 1);
      EXPECT_EQ(obj->data.ncomp, 3);
      expect_answers(*obj, ref, "cross", 3);
    }
  }
}

// The spec's own small examples, in physical units before normalisation.
TEST_F(VectorCalculus, KnownConstants)
{
  // On the 5 x 5 grid, i runs fastest. ramp is i, and (rot1, rot2, zero) is the rotation (-j, i,
  // 0).
  std::vector<float> ramp, rot1, rot2, zero;
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 5; i++)
      ramp.push_back(float(i)), rot1.push_back(float(-j)), rot2.push_back(float(i)),
          zero.push_back(0);
  ZelFdCapture quiet(2);
  Object *obj = &objs[1];
  make_grid(obj, 5, 5, 1, 1, {ramp});
  ASSERT_EQ(gradient(obj), 1);
  EXPECT_EQ(obj->data.ncomp, 2);
  // Component 1, d/dx of the ramp, is the same at every point. Component 2, d/dy, is zero because
  // the ramp does not change with j.
  for (double v : values_of(*obj, 1))
    EXPECT_NEAR(v, 2.0, 1e-6);
  for (double v : values_of(*obj, 2))
    EXPECT_NEAR(v, 0.0, 1e-6);
  // With d/dy zero, the magnitude equals the x derivative, point for point.
  EXPECT_EQ(values_of(*obj, 0), values_of(*obj, 1));

  make_grid(obj, 5, 5, 1, 1, {rot1, rot2, zero});
  ASSERT_EQ(curl(obj), 1);
  // The rotation lies in the xy plane, so only the z part of the curl is non-zero, and it is
  // constant.
  for (double v : values_of(*obj, 3))
    EXPECT_NEAR(v, 16.0, 1e-5); // 4 (n - 1)
  for (int c : {1, 2})
    for (double v : values_of(*obj, c))
      EXPECT_NEAR(v, 0.0, 1e-6);
}

TEST_F(VectorCalculus, GradientKeepsOrResetsTheCurrentComponent)
{
  std::vector<float> a(12), b(12);
  for (int i = 0; i < 12; i++)
    a[size_t(i)] = float(i), b[size_t(i)] = float(i * i);
  const struct {
    // comp is the channel before the command and ncomp the number of components built. nz is the
    // depth of the grid, and after is the channel expected once the command has run.
    int comp, ncomp, nz, after;
  } cases[] = {
      {2, 5, 1, 2}, // within the two new components: kept
      {5, 5, 1, 1}, // above them: the first
      {3, 4, 2, 3}, // a deep grid has three
      {0, 3, 1, 0}, // the magnitude may be differentiated too
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("comp " + std::to_string(c.comp));
    // Every component holds a, except the current one (or component 1 when the current channel is
    // 0), which holds b.
    std::vector<std::vector<float>> comps(size_t(c.ncomp), a);
    comps[size_t(std::max(c.comp, 1) - 1)] = b;
    // Both shapes keep 12 points: nz 1 gives 3 x 4 x 1, and nz 2 gives 3 x 2 x 2.
    make_grid(&objs[1], 3, 4 / c.nz, c.nz, 1, comps);
    objs[1].data.comp = c.comp;
    std::string err;
    ASSERT_EQ(run_cmd("gradient", &err), 1) << err;
    EXPECT_EQ(objs[1].data.ncomp, c.nz >= 2 ? 3 : 2);
    EXPECT_EQ(objs[1].data.comp, c.after);
    EXPECT_TRUE(objs[1].changed);
  }
}

TEST_F(VectorCalculus, CrossOfAnObjectWithItselfAndWithLinks)
{
  std::vector<float> a{1, 2, 3, 4}, b{0, 1, 0, 2}, c{5, 1, 1, 0};
  ZelFdCapture quiet(2);
  make_grid(&objs[1], 2, 2, 1, 1, {a, b, c});
  // A vector crossed with itself is zero at every point, in the magnitude as well as in the three
  // parts.
  ASSERT_EQ(cross(&objs[1], &objs[1]), 1);
  for (int k = 0; k <= 3; k++)
    for (double v : values_of(objs[1], k))
      EXPECT_EQ(v, 0.0) << "component " << k;

  // The other object reads the current one's arrays: every index is read before it is
  // written, and the linked object follows the new arrays.
  make_grid(&objs[1], 2, 2, 1, 1, {a, b, c});
  make_grid(&objs[2], 2, 2, 1, 1, {c, a, b});
  // Links object 3 to the data of object 2, so cross below reads operand and result from the same
  // arrays.
  ASSERT_EQ(fun_cmd_link_doit(3, 2), 1);
  ASSERT_EQ(cross(&objs[2], &objs[3]), 1); // (c, a, b) x (c, a, b) = 0
  // After the cross product, the linked object points at object 2's new component array, not at a
  // freed one.
  EXPECT_EQ(objs[3].data.comp_data[1], objs[2].data.comp_data[1]);
  for (double v : values_of(objs[3], 3))
    EXPECT_EQ(v, 0.0);

  // An object of one component gets components 2 and 3.
  make_grid(&objs[1], 2, 2, 1, 1, {a});
  make_grid(&objs[2], 2, 2, 1, 1, {b, c, a});
  ASSERT_EQ(cross(&objs[1], &objs[2]), 1);
  EXPECT_EQ(objs[1].data.ncomp, 3);
  std::vector<double> r1 = values_of(objs[1], 1), r2 = values_of(objs[1], 2),
                      r3 = values_of(objs[1], 3);
  // Worked value at i = 1: a = 2 and c = 1 give components 2 and 3 of -4 and 2.
  for (size_t i = 0; i < 4; i++) { // (a, 0, 0) x (b, c, a) = (0, -a a, a c)
    EXPECT_NEAR(r1[i], 0.0, 1e-6);
    EXPECT_NEAR(r2[i], -a[i] * a[i], 1e-5);
    EXPECT_NEAR(r3[i], a[i] * c[i], 1e-5);
  }
}

// The command reads a file that must be loaded first; rsize leaves a curvilinear grid over
// -1..1, whose derivatives are those of the file's field against that coordinate.
TEST_F(VectorCalculus, CommandReloadsAndResampledGridsAreCurvilinear)
{
  std::string bytes = "planes\n5 4 1 1 2 0\n";
  for (int t = 0; t < 2; t++) {
    bytes += "step\n";
    // Step 0 holds i + 10 j on the 5 x 4 points, and step 1 holds -2 i + 1, with i = p % 5 and j =
    // p / 5.
    for (int p = 0; p < 20; p++)
      append_be_float(&bytes, t == 0 ? float(p % 5 + 10 * (p / 5)) : float(-2 * (p % 5) + 1));
  }
  std::string path = testing::TempDir() + "vector_planes.dat";
  std::ofstream(path, std::ios::binary) << bytes;
  Object &o = objs[1];
  object_set_file_name(&o, path.c_str());
  // The object is resampled to 9 x 7 when loaded, which is why nx is expected to be 9 after the
  // command.
  o.data.rsize_x = 9, o.data.rsize_y = 7;
  o.steps_last = 1;
  // The load is only requested here; run_cmd performs it before it differentiates.
  o.must_load = 1;
  std::string err;
  ASSERT_EQ(run_cmd("gradient", &err), 1) << err;
  ASSERT_EQ(o.data.nx, 9);
  ASSERT_NE(o.data.coord_x, nullptr);
  // x runs over 4 index steps and y over 3 between -1 and 1.
  const double want[2][2] = {{2.0, 15.0}, {-4.0, 0.0}};
  for (int a = 0; a < 2; a++) {
    std::vector<double> got = values_of(o, a + 1);
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_NEAR(got[i], want[i / 63][a], 2e-3) << "component " << a + 1 << " at " << i;
  }
}

// Everything the operations refuse: a message, rc 0, and the data as they were.
TEST_F(VectorCalculus, RefusalsLeaveTheObjectAlone)
{
  std::vector<float> v{1, 2, 3, 4, 5, 6};
  const struct {
    const char *line, *said;
    std::function<void()> setup;
  } cases[] = {
      {"gradient", "gradient: no such channel [4].", [] { objs[1].data.comp = 4; }},
      {"curl", "curl: object [1] has [1] components",
       [&] { make_grid(&objs[1], 3, 2, 1, 1, {v}); }},
      {"divergence", "divergence: object [1] has [1] components",
       [&] { make_grid(&objs[1], 3, 2, 1, 1, {v}); }},
      {"divergence", "divergence: object [1] has [49] components, no slot is left",
       [&] { make_grid(&objs[1], 3, 2, 1, 1, std::vector<std::vector<float>>(49, v)); }},
      {"curl", "curl: object [1] holds a byte grid, can't do.", [] { objs[1].data.file_kind = 1; }},
      {"divergence", "divergence: object [1] shares the data of object [2], can't change them.",
       [&] {
         make_grid(&objs[2], 3, 2, 1, 1, {v, v, v});
         fun_cmd_link_doit(1, 2);
       }},
      {"gradient", "gradient: interrupted, the data are as they were.", [] { sig_intr = 1; }},
      {"gradient", "gradient: element meshes are not available in this version",
       [] { objs[1].data.is_pfile = 1; }},
      {"curl", "curl: element meshes are not available in this version",
       [] { objs[1].data.is_pfile = 1; }},
      {"divergence", "divergence: element meshes are not available in this version",
       [] { objs[1].data.is_pfile = 1; }},
      {"gradient", "gradient: no such channel [1].", [] { free_object(&objs[1]); }},
      {"curl", "curl: object [1] has [0] components", [] { free_object(&objs[1]); }},
  };
  // Each case begins with the same 3-component 3 x 2 grid, and its setup then breaks that grid in
  // one way.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line + std::string(": ") + c.said);
    make_grid(&objs[1], 3, 2, 1, 1, {v, v, v});
    c.setup();
    // The flag is cleared after the setup, so the check below sees only what the command did.
    objs[1].changed = 0;
    const int ncomp = objs[1].data.ncomp;
    // A component with no array is recorded as empty, so the free_object cases can still be
    // compared before and after.
    auto snapshot = [] {
      std::vector<std::vector<double>> held;
      for (int k = 0; k <= objs[1].data.ncomp; k++)
        held.push_back(objs[1].data.comp_data[k] ? values_of(objs[1], k) : std::vector<double>());
      return held;
    };
    const auto before = snapshot();
    std::string err;
    EXPECT_EQ(run_cmd(c.line, &err), 0);
    // The interrupt flag is cleared right after the command, so it cannot affect the checks or the
    // next case.
    sig_intr = 0;
    EXPECT_TRUE(contains(err, c.said)) << err;
    EXPECT_EQ(objs[1].data.ncomp, ncomp);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(objs[1].changed);
    // These two flags are set only by some setups, and are reset here so the next case starts
    // without them.
    objs[1].data.is_pfile = 0;
    objs[1].data.file_kind = 0;
  }
}

TEST_F(VectorCalculus, CrossRefusalsNameBothObjects)
{
  std::vector<float> v{1, 2, 3, 4, 5, 6};
  const struct {
    int other;
    const char *said;
    std::function<void()> setup;
  } cases[] = {
      {64, "cross: no object [64]; objects are numbered 0 to 63.", [] {}},
      {-1, "cross: no object [-1]; objects are numbered 0 to 63.", [] {}},
      {2, "cross: object [2] has [1] components, too few for a cross product of [1] and [2].",
       [&] { make_grid(&objs[2], 3, 2, 1, 1, {v}); }},
      {2, "cross: objects [1] and [2] differ in size ([6] and [4] points, [1] and [1] time",
       [&] {
         make_grid(&objs[2], 2, 2, 1, 1, {v, v});
       }},
      {2, "cross: objects [1] and [2] differ in size ([6] and [6] points, [1] and [2] time",
       [&] {
         std::vector<float> w(v);
         w.insert(w.end(), v.begin(), v.end());
         make_grid(&objs[2], 3, 2, 1, 2, {w, w});
       }},
      {5, "cross: object [5] holds no data, no cross product of [1] and [5].", [] {}},
      {2, "cross: object [2] holds a byte grid, can't do.",
       [&] {
         make_grid(&objs[2], 3, 2, 1, 1, {v, v});
         objs[2].data.file_kind = 1;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.said);
    // The current object has two components in every case, which is what the final check expects
    // to remain.
    make_grid(&objs[1], 3, 2, 1, 1, {v, v});
    c.setup();
    objs[1].changed = 0;
    std::string err;
    {
      // cross_menu reports refusals on standard error, which is captured here and compared after
      // the scope closes.
      ZelFdCapture cap(2);
      EXPECT_EQ(cross_menu(c.other), 0);
      err = cap.finish();
    }
    EXPECT_TRUE(contains(err, c.said)) << err;
    EXPECT_EQ(objs[1].data.ncomp, 2);
    EXPECT_FALSE(objs[1].changed);
  }
}

// Every allocation an operation makes may fail: then it returns 0 with the data as they were.
TEST_F(VectorCalculus, FailedAllocationsLeaveTheDataAsTheyWere)
{
  std::vector<float> a, b, c;
  for (int i = 0; i < 24; i++)
    a.push_back(float(i % 5)), b.push_back(float(i * i % 7)), c.push_back(float(i % 3));
  const struct {
    const char *name;
    int ncomp;
    std::function<int()> run;
  } ops[] = {
      {"gradient", 3, [] { return gradient(&objs[1]); }},
      {"curl", 2, [] { return curl(&objs[1]); }},
      {"divergence", 3, [] { return divergence(&objs[1]); }},
      {"cross", 1, [] { return cross(&objs[1], &objs[2]); }},
  };
  for (const auto &op : ops) {
    SCOPED_TRACE(op.name);
    std::vector<std::vector<float>> comps{a, b, c};
    // The list is cut to the number of components the operation is given.
    comps.resize(size_t(op.ncomp));
    auto setup = [&] {
      ZelFdCapture quiet(2);
      make_grid(&objs[1], 4, 3, 2, 1, comps);
      make_grid(&objs[2], 4, 3, 2, 1, {c, a, b});
      mem_free(objs[1].data.comp_data[0]); // the magnitude is made anew where it is missing
      objs[1].data.comp_data[0] = nullptr;
    };
    setup();
    // The call with 0 before the run starts the count, and the same call after the run reads it
    // back as the number of allocations the run made.
    mem_fail_allocation(0);
    {
      ZelFdCapture quiet(2);
      ASSERT_EQ(op.run(), 1);
    }
    long needed = mem_fail_allocation(0);
    ASSERT_GT(needed, 0);
    // Each of those allocations is made to fail in turn, from the first to the last.
    for (long n = 1; n <= needed; n++) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      setup();
      std::vector<std::vector<double>> before;
      for (int k = 1; k <= op.ncomp; k++)
        before.push_back(values_of(objs[1], k));
      ZelFdCapture dialogue(2);
      mem_fail_allocation(n);
      int ok = op.run();
      mem_fail_allocation(0);
      std::string said = dialogue.finish();
      EXPECT_TRUE(contains(said, "Unable to allocate")) << said;
      if (ok)
        continue; // a failure past the point of no return is the range scan's, not ours
      EXPECT_EQ(objs[1].data.ncomp, op.ncomp);
      // The magnitude was removed in setup, so a run that fails and returns 0 must not have
      // created it.
      EXPECT_EQ(objs[1].data.comp_data[0], nullptr);
      for (int k = 1; k <= op.ncomp; k++)
        EXPECT_EQ(values_of(objs[1], k), before[size_t(k - 1)]) << "component " << k;
    }
  }
}

} // namespace
