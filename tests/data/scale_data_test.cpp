// Resampling planes for a requested size: what is printed, planes reproduced, numpy's answers
// (make_filter_refs.py), single rows and columns, and rsize through a whole load.
#include <gtest/gtest.h>

#include "filter_test_util.h"

namespace {

// Resamples with the stderr text captured.
std::vector<float> resample(const std::vector<float> &plane, int nx, int ny, int new_nx, int new_ny,
                            std::string *err)
{
  std::vector<float> out(size_t(new_nx) * size_t(new_ny), -1.0f);
  ZelFdCapture cap(2);
  EXPECT_EQ(scale_data(nullptr, plane.data(), nx, ny, out.data(), new_nx, new_ny), 1);
  *err = cap.finish();
  return out;
}

// A grid file of nx x ny points, one component and the given steps of values (x fastest).
std::string plane_file(int nx, int ny, int zdim, const std::vector<std::vector<float>> &steps)
{
  std::string s = "planes\n" + std::to_string(nx) + " " + std::to_string(ny) + " " +
                  std::to_string(zdim) + " 1 " + std::to_string(steps.size()) + " 0\n";
  for (const auto &values : steps) {
    s += "step\n";
    for (float v : values)
      append_be_float(&s, v);
  }
  return s;
}

} // namespace

TEST(Resample, PaddedLengthIsThePowerOfTwoAboveNPlusFour)
{
  const long cases[][2] = {{1, 8},     {4, 16},      {12, 32},    {50, 64},
                           {100, 128}, {1000, 1024}, {1020, 2048}};
  for (const auto &c : cases)
    EXPECT_EQ(scale_padded(c[0]), c[1]) << c[0];
}

TEST(Resample, LinearPlaneIsReproducedAndItsFactsPrinted)
{
  // 50 rows of 100 points: padded to 64 rows of 128, cut-offs 0.390625 on both axes.
  const int nx = 100, ny = 50, new_nx = 37, new_ny = 23;
  std::vector<float> plane(size_t(nx * ny));
  for (int r = 0; r < ny; r++)
    for (int c = 0; c < nx; c++)
      plane[size_t(r * nx + c)] = float(2 * r + 3 * c + 5);
  filter_params(1.0f, 0.0f);
  std::string err;
  std::vector<float> out = resample(plane, nx, ny, new_nx, new_ny, &err);
  EXPECT_EQ(err.substr(0, err.find("forward fft...")),
            "array size: 64 128\nAllocating memory... done.\n"
            "Realsampling and removing linear trends...\nplane equation: 2*y+3*x+5\n"
            "cutoff freqs: 0.390625 0.390625\n");
  for (const char *part : {"DC level ", "filter function...", "backward fft..."})
    EXPECT_TRUE(contains(err, part)) << part << " in " << err;
  size_t timings = 0;
  for (size_t at = 0; (at = err.find(" seconds\n", at)) != std::string::npos; at++)
    timings++;
  EXPECT_EQ(timings, 3u) << err;
  for (int v = 0; v < new_ny; v++)
    for (int j = 0; j < new_nx; j++) {
      double y = double(v) * (ny - 1) / (new_ny - 1), x = double(j) * (nx - 1) / (new_nx - 1);
      ASSERT_NEAR(out[size_t(v * new_nx + j)], 2 * y + 3 * x + 5, 1e-3) << v << " " << j;
    }
}

TEST(Resample, MatchesNumpy)
{
  for (const char *name : {"scale_sharp", "scale_blur"}) {
    SCOPED_TRACE(name);
    FilterRef ref = load_filter_ref(name);
    filter_params(float(ref["params"][0]), float(ref["params"][1]));
    std::string err;
    std::vector<float> out =
        resample(ref.floats("plane"), ref.size(0), ref.size(1), ref.size(2), ref.size(3), &err);
    expect_close(std::vector<double>(out.begin(), out.end()), ref["out"], 2e-5, "resampled");
  }
  filter_params(1.0f, 0.0f);
}

TEST(Resample, WithoutFilteringTheSameSizeGivesThePlaneBack)
{
  std::vector<float> plane(7 * 5);
  for (size_t i = 0; i < plane.size(); i++)
    plane[i] = float((i * 37) % 11) - 4.5f;
  filter_params(0.0f, 0.0f);
  std::string err;
  std::vector<float> out = resample(plane, 7, 5, 7, 5, &err);
  filter_params(1.0f, 0.0f);
  EXPECT_FALSE(contains(err, "fft")) << err;
  for (size_t i = 0; i < plane.size(); i++)
    ASSERT_NEAR(out[i], plane[i], 1e-5) << i;
}

TEST(Resample, SingleRowOrColumnFitsOnlyWhatIsDetermined)
{
  const struct {
    int nx, ny;
    std::vector<float> values;
    double want[3];
  } cases[] = {
      {5, 1, {2, 5, 8, 11, 14}, {0, 3, 2}}, // a row: no row slope
      {1, 4, {1, 0, -1, -2}, {-1, 0, 1}},   // a column: no column slope
      {1, 1, {7}, {0, 0, 7}},               // one point: its value
      {3, 2, {1, 2, 3, 11, 12, 13}, {10, 1, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nx * 10 + c.ny);
    double k[3];
    ZelFdCapture cap(2);
    lsqfit(c.values.data(), c.ny, c.nx, k);
    EXPECT_EQ(cap.finish(), ""); // no singular matrix reported
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(k[i], c.want[i], 1e-9) << i;
  }
  // A single row resampled to three: every new row is the row, read between its points.
  filter_params(1.0f, 0.0f);
  std::string err;
  std::vector<float> out = resample({2, 5, 8, 11, 14}, 5, 1, 9, 3, &err);
  for (int v = 0; v < 3; v++)
    for (int j = 0; j < 9; j++)
      ASSERT_NEAR(out[size_t(v * 9 + j)], 2 + 3 * (j * 0.5), 1e-4) << v << " " << j;
}

TEST(Resample, RequestedSizeAtLoad)
{
  fresh_scene();
  Object &o = objs[1];
  // Two steps of planes over 5 x 4 points.
  std::vector<std::vector<float>> steps(2, std::vector<float>(20));
  for (int p = 0; p < 20; p++) {
    steps[0][size_t(p)] = float(p % 5 + 10 * (p / 5));
    steps[1][size_t(p)] = float(-2 * (p % 5) + 1);
  }
  std::string path = testing::TempDir() + "planes.dat";
  {
    std::ofstream(path, std::ios::binary) << plane_file(5, 4, 1, steps);
  }
  o.data.rsize_x = 9, o.data.rsize_y = 7;
  o.steps_last = 1;
  std::string err;
  ASSERT_EQ(load_named(&o, path, &err), 1) << err;
  EXPECT_TRUE(contains(err, "array size: 16 16\n")) << err;
  EXPECT_TRUE(contains(err, "9 7 1 1 2 done\n")) << err;
  EXPECT_EQ(o.data.nx, 9);
  EXPECT_EQ(o.data.ny, 7);
  EXPECT_EQ(zel_variable_get_int("GridXdim"), 9);
  EXPECT_EQ(zel_variable_get_int("GridYdim"), 7);
  for (int t = 0; t < 2; t++)
    for (int p = 0; p < 63; p++) {
      double x = (p % 9) * 0.5, y = (p / 9) * 0.5;
      double want = t == 0 ? x + 10 * y : -2 * x + 1;
      ASSERT_NEAR(physical(o, 1, t * 63 + p), want, 1e-4) << t << " " << p;
    }
  // The new points lie over -1..1 in x and y, in the plane z = 0.
  ASSERT_NE(o.data.coord_x, nullptr);
  ASSERT_NE(o.data.coord_z, nullptr);
  EXPECT_EQ(o.data.coord_x[0], -1.0f);
  EXPECT_EQ(o.data.coord_x[8], 1.0f);
  EXPECT_EQ(o.data.coord_x[4], 0.0f);
  EXPECT_EQ(o.data.coord_y[62], 1.0f);
  EXPECT_EQ(o.data.coord_y[9 * 3], 0.0f);
  for (int p = 0; p < 63; p++)
    ASSERT_EQ(o.data.coord_z[p], 0.0f);

  // Sizes below 2, and a grid of several planes, are read at the file's size.
  o.data.rsize_x = 1;
  ASSERT_EQ(load_named(&o, path, &err), 1) << err;
  EXPECT_TRUE(contains(err, "read_data: a requested size needs x and y of at least 2 (x 1, y 7); "
                            "read at the file's size\n"))
      << err;
  EXPECT_EQ(o.data.nx, 5);
  EXPECT_EQ(o.data.coord_x, nullptr);
  {
    std::ofstream(path, std::ios::binary) << plane_file(5, 2, 2, {steps[0]});
  }
  o.data.rsize_x = 9;
  ASSERT_EQ(load_named(&o, path, &err), 1) << err;
  EXPECT_TRUE(contains(err, "read_data: only two-dimensional regular grids are resampled; read "
                            "at the file's size\n"))
      << err;
  EXPECT_EQ(o.data.nx, 5);
  o.data.rsize_x = o.data.rsize_y = 0;
}
