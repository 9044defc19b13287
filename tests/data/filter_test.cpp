// The windows, the median filter, convolution with kernel files and the moving average over
// time: numpy's answers (make_filter_refs.py) for median and convolution, the documented
// cases for the rest, and every refusal.
#include <gtest/gtest.h>

#include "fileio/peer_helpers.h"
#include "filter_test_util.h"

TEST(FilterWindow, KeepsAndWeighsByPosition)
{
  filter_scene();
  std::string err;
  // A box of half-width 0.5 on 8 points keeps indices 2..6 (positions -0.5..0.5).
  make_grid(&objs[1], 8, 1, 1, 1, {std::vector<float>(8, 2.0f)});
  ASSERT_EQ(run_cmd("filter -s 0.5 box", &err), 1) << err;
  EXPECT_EQ(values_of(objs[1], 1), (std::vector<double>{0, 0, 2, 2, 2, 2, 2, 0}));

  // The same box in three dimensions: -0.5 and 0.5 are exact positions on an axis of 4.
  make_grid(&objs[1], 4, 4, 4, 2, {std::vector<float>(128, 1.0f)});
  ASSERT_EQ(run_cmd("filter -s 0.5 box", &err), 1) << err;
  std::vector<double> v = values_of(objs[1], 1);
  for (int t = 0; t < 2; t++)
    for (int p = 0; p < 64; p++) {
      int i = p % 4, j = p / 4 % 4, k = p / 16;
      bool inside = i >= 1 && i <= 3 && j >= 1 && j <= 3 && k >= 1 && k <= 3;
      ASSERT_EQ(v[size_t(t * 64 + p)], inside ? 1.0 : 0.0) << p;
    }

  // A circle of radius 1 with a hole of 0.2 on 8 x 8: the middle (4, 4) goes, a ring stays,
  // the corners (distance above 1) go; (0, 4) stands at exactly 1 and stays.
  std::vector<float> ramp(64);
  for (int p = 0; p < 64; p++)
    ramp[size_t(p)] = float(p + 1);
  make_grid(&objs[1], 8, 8, 1, 1, {ramp});
  ASSERT_EQ(run_cmd("filter -s 1 -r 0.2 circle", &err), 1) << err;
  v = values_of(objs[1], 1);
  EXPECT_EQ(v[4 * 8 + 4], 0.0);
  EXPECT_NEAR(v[4 * 8 + 5], 4 * 8 + 5 + 1.0, 1e-5);
  EXPECT_NEAR(v[4 * 8 + 0], 4 * 8 + 0 + 1.0, 1e-5);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1 * 8 + 1], 0.0);

  // gauss prints its line first and weighs by e^(-s r^2).
  make_grid(&objs[1], 4, 2, 1, 3, {std::vector<float>(24, 1.0f)});
  ASSERT_EQ(run_cmd("filter -s 2 gauss", &err), 1) << err;
  EXPECT_EQ(err.substr(0, 9), "3 1 2 4\nm") << err;
  v = values_of(objs[1], 1);
  for (int t = 0; t < 3; t++)
    for (int p = 0; p < 8; p++) {
      double x = (2.0 * (p % 4) - 4) / 4, y = (2.0 * (p / 4) - 2) / 2;
      ASSERT_NEAR(v[size_t(t * 8 + p)], std::exp(-2 * (x * x + y * y)), 1e-6);
    }
}

TEST(Median, MatchesABruteForceClampedWindow)
{
  filter_scene();
  for (const char *name : {"median_aniso", "median_even", "median_wide", "median_wide2d",
                           "median_slide", "median_slide_x"}) {
    SCOPED_TRACE(name);
    FilterRef ref = load_filter_ref(name);
    Object *obj = grid_from_ref(ref, {"in"});
    std::string err;
    ASSERT_EQ(run_cmd(ref.text.at("line"), &err), 1) << err;
    expect_close(values_of(*obj, 1), ref["out"], 1e-6, "medians");
    EXPECT_TRUE(normalised(*obj, 1));
  }
}

TEST(Median, WeightedSelectionFindsEveryRank)
{
  // Keys 5 x2, 1 x3, 9 x1, 5 x1 (a repeated key in two entries): 1 1 1 5 5 5 9.
  const int want[] = {1, 1, 1, 5, 5, 5, 9};
  for (long rank = 0; rank < 7; rank++) {
    int keys[] = {5, 1, 9, 5}, weights[] = {2, 3, 1, 1};
    EXPECT_EQ(med_select_weighted(keys, weights, 4, rank), want[rank]) << rank;
  }
  // The keys keep the order of the values, NaN above everything.
  const float order[] = {-INFINITY, -2.5f, -0.0f, 0.0f, 1e-30f, 3.0f, INFINITY, NAN};
  for (int i = 0; i + 1 < 8; i++)
    EXPECT_LT(med_key(order[i]), med_key(order[i + 1])) << i;
  EXPECT_EQ(med_value(med_key(-2.5f)), -2.5f);
}

TEST(Convolve, MatchesNumpyWithTheKernelsSumPrinted)
{
  filter_scene();
  const struct {
    const char *name, *sum;
  } cases[] = {
      {"conv_x", "8\n"},    // asymmetric along x: orientation, divided by 8
      {"conv_z", "4\n"},    // asymmetric along z
      {"conv_zero", "0\n"}, // sums to 0: used as it stands
      {"conv_four", "4\n"}, // two axes, divided by 4
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FilterRef ref = load_filter_ref(c.name);
    Object *obj = grid_from_ref(ref, {"in"});
    std::string err;
    ASSERT_EQ(
        run_cmd("convolve " + filter_ref_path("kernels/" + std::string(c.name) + ".kernel"), &err),
        1)
        << err;
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.sum);
    expect_close(values_of(*obj, 1), ref["out"], 2e-6, "convolution");
  }
}

TEST(Convolve, KernelFileFromAFileServer)
{
  TempDir tree;
  tree.write("k/smooth.kernel", "3 1 1\n1 2 1\n");
  ServerProcess server;
  int port = server.start(tree.path());
  ASSERT_GT(port, 0);
  FSetPort(port);
  filter_scene();
  make_grid(&objs[1], 4, 1, 1, 1, {{0, 4, 8, 4}});
  std::string err;
  EXPECT_EQ(run_cmd("convolve 127.0.0.1:k/smooth.kernel", &err), 1) << err;
  EXPECT_EQ(err.substr(0, 2), "4\n");
  expect_close(values_of(objs[1], 1), {1, 4, 6, 5}, 1e-6, "smoothed");
  FSetPort(0);
}

TEST(Convolve, BadKernelFilesAreRefusedWithTheirPlace)
{
  const struct {
    const char *text, *message;
  } cases[] = {
      {"", "the first line must hold the three kernel sizes (x y z)"},
      {"3 1\n1 2 3\n", "the first line must hold the three kernel sizes (x y z)"},
      {"2 1 1\n1 2\n", "kernel sizes 2 1 1: each must be odd and at least 1"},
      {"3 0 1\n", "kernel sizes 3 0 1: each must be odd"},
      {"3 -1 1\n1 2 3\n", "kernel sizes 3 -1 1: each must be odd"},
      {"99999999999 1 1\n1\n", "kernel sizes 99999999999 1 1 need more values than the file"},
      {"1001 1001 1001\n1 2 3\n", "kernel sizes 1001 1001 1001 need more values than the file"},
      {"3 1 1\n1 2\n", "value 3 of 3 (x 2, y 0, z 0) is missing"},
      {"3 3 1\n1 2 3\n4 x 6 7 8 9\n", "value 5 of 9 (x 1, y 1, z 0) is not a number"},
      {"3 1 1\n1 inf 2\n", "value 2 of 3 (x 1, y 0, z 0) is not finite"},
      {"1 1 3\n1\n2\nnan\n", "value 3 of 3 (x 0, y 0, z 2) is not finite"},
      {"3 1 1\n1e308 1e308 1e308\n", "the values add up to more than a number can hold"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    FILE *f = FOpenMemory(c.text, std::strlen(c.text));
    ConvKernel k;
    ZelFdCapture cap(2);
    EXPECT_EQ(read_kernel(f, "k.txt", &k), 0);
    std::string err = cap.finish();
    FClose(f);
    EXPECT_EQ(err.rfind("Kernel file k.txt: ", 0), 0u) << err;
    EXPECT_TRUE(contains(err, c.message)) << err;
  }
  // Free format: values may share lines or spread over several; what follows is not read.
  const char *good = "3 1 3\n1 2\n3 4 5 6 7\n  8\t9 trailing words\n";
  FILE *f = FOpenMemory(good, std::strlen(good));
  ConvKernel k;
  ASSERT_EQ(read_kernel(f, "k.txt", &k), 1);
  FClose(f);
  EXPECT_EQ(k.values, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(k.sum, 45.0);
}

TEST(TimeAverage, WindowShrinksAtTheLastSteps)
{
  filter_scene();
  // Two points over five steps: 1..5 and 10, 0, 10, 0, 10.
  make_grid(&objs[1], 2, 1, 1, 5, {{1, 10, 2, 0, 3, 10, 4, 0, 5, 10}});
  std::string err;
  ASSERT_EQ(run_cmd("timeav 3", &err), 1) << err;
  std::vector<double> v = values_of(objs[1], 1),
                      want = {2, 20.0 / 3, 3, 10.0 / 3, 4, 20.0 / 3, 4.5, 5, 5, 10};
  for (size_t i = 0; i < v.size(); i++)
    EXPECT_NEAR(v[i], want[i], 1e-5) << i;
  // A width of 1 changes nothing; more steps than the object holds is refused.
  ASSERT_EQ(run_cmd("timeav 1", &err), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(run_cmd("timeav 6", &err), 0);
  EXPECT_EQ(err, "TIMEAV: object [1] holds 5 time step(s), the width is 6; can't do.\n");
}

TEST(Filters, RefusalsLeaveTheDataAsTheyWere)
{
  filter_scene();
  make_grid(&objs[1], 3, 1, 1, 1, {{1, 2, 3}});
  Object &o = objs[1];
  std::string err;
  std::string bad_kernel = testing::TempDir() + "even.kernel";
  {
    std::ofstream(bad_kernel) << "2 1 1\n1 1\n";
  }
  const struct {
    bool polygons;
    std::string line, message;
  } cases[] = {
      {true, "filter box", "FILTER: this command works only for grid data.\n"},
      {true, "median 3", "MEDIAN: this command works only for grid data.\n"},
      {true, "convolve " + bad_kernel, "CONVOLVE: this command works only for grid data.\n"},
      {false, "convolve no/such.kernel", "Can't open filter file no/such.kernel\n"},
      {false, "convolve " + bad_kernel,
       "Kernel file " + bad_kernel +
           ": kernel sizes 2 1 1: each must be odd and at least 1, so that the kernel has a "
           "middle\n"},
      {false, "filter -s nan box", "FILTER: the scales must be numbers.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    o.data.is_pfile = c.polygons;
    EXPECT_EQ(run_cmd(c.line, &err), 0);
    EXPECT_EQ(err, c.message);
    o.data.is_pfile = 0;
    expect_close(values_of(o, 1), {1, 2, 3}, 1e-6, "component 1");
  }
  // An interrupt before the last row leaves the component as it was.
  sig_intr = 1;
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(med_median_filter(&o, 3, 1, 1), 0);
    EXPECT_EQ(cap.finish(), "MEDIAN: interrupted, the data are as they were.\n");
  }
  sig_intr = 0;
  expect_close(values_of(o, 1), {1, 2, 3}, 1e-6, "component 1");
  // A grid larger than memory allows is refused before anything is taken.
  o.data.nx = o.data.ny = o.data.nz = 1290, o.step_count = 100;
  EXPECT_EQ(run_cmd("median 3", &err), 0);
  EXPECT_TRUE(contains(err, "MEDIAN: ") && contains(err, " MB are needed, ")) << err;
  o.data.nx = 3, o.data.ny = o.data.nz = 1, o.step_count = 1;
  expect_close(values_of(o, 1), {1, 2, 3}, 1e-6, "component 1");
}
