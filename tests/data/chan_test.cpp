// The component layer on small arrays: counts, renormalisation against found, fixed and
// zero-width ranges, non-finite values, the refusals of chan_prepare, and the arithmetic of
// math, clamp, abs and rgbtobw in physical units.
#include <gtest/gtest.h>

#include "chan_test_util.h"
#include "core/utl_chunks.h"

namespace {

const float k_inf = std::numeric_limits<float>::infinity();
const float k_nan = std::numeric_limits<float>::quiet_NaN();

// One component of four values: two points, two steps.
void make_line(Object *obj, std::vector<float> values)
{
  make_grid(obj, 2, 1, 1, 2, {values});
}

} // namespace

TEST(ChanLayer, PointCountsOfGridMeshAndPolygons)
{
  chan_scene();
  Object &o = objs[1];
  make_grid(&o, 3, 2, 2, 5, {std::vector<float>(60, 1.0f)});
  EXPECT_EQ(chan_point_count(&o), 12);
  EXPECT_EQ(chan_value_count(&o), 60);
  EXPECT_EQ(chan_holds_data(&o), 1);
  o.data.is_pfile = 1;
  o.polys.vertex_count = 7;
  EXPECT_EQ(chan_point_count(&o), 7); // polygon data: the main set's vertices
  o.data.element_count = 2;
  o.data.node_count = 9;
  EXPECT_EQ(chan_point_count(&o), 9); // element mesh: its nodes
  o.data.element_count = 0;
  o.polys.vertex_count = 0;
  o.data.node_count = 0;
  o.data.is_pfile = 0;
  EXPECT_EQ(chan_holds_data(&objs[2]), 0); // defaulted, no data
}

TEST(ChanLayer, RenormaliseAgainstFoundFixedAndZeroWidthRanges)
{
  const struct {
    const char *name;
    std::vector<float> physical;
    int auto_range;
    float fixed_min, fixed_max;
    float want_min, want_max;
    std::vector<float> stored;
  } cases[] = {
      {"found", {2, 4, 3, 6}, 1, 0, 0, 2, 6, {0, 0.5f, 0.25f, 1}},
      {"fixed, values outside stay outside", {2, 4, 3, 6}, 0, 2, 4, 2, 4, {0, 1, 0.5f, 2}},
      {"zero width divides by the maximum", {5, 5, 5, 5}, 1, 0, 0, 5, 5, {1, 1, 1, 1}},
      {"zero width at zero stays", {0, 0, 0, 0}, 1, 0, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    chan_scene();
    Object &o = objs[1];
    make_line(&o, {1, 2, 3, 4});
    DataSet &d = o.data;
    std::copy(c.physical.begin(), c.physical.end(), d.comp_data[1]);
    d.fscale_auto[1] = c.auto_range;
    d.comp_min[1] = c.fixed_min, d.comp_max[1] = c.fixed_max;
    ZelFdCapture cap(2);
    EXPECT_EQ(chan_renormalise(&o, 1, "T"), 0);
    std::string err = cap.finish();
    EXPECT_EQ(d.comp_min[1], c.want_min);
    EXPECT_EQ(d.comp_max[1], c.want_max);
    for (int i = 0; i < 4; i++)
      EXPECT_FLOAT_EQ(d.comp_data[1][i], c.stored[size_t(i)]) << i;
    // The range line of utl_minmax is part of every automatic renormalisation.
    EXPECT_EQ(contains(err, "min & max"), c.auto_range == 1) << err;
  }
}

TEST(ChanLayer, NonFiniteValuesStayOutOfTheRangeAndAreCounted)
{
  chan_scene();
  Object &o = objs[1];
  make_line(&o, {1, 2, 3, 4});
  DataSet &d = o.data;
  const float physical[] = {1, k_inf, 3, k_nan};
  std::copy(physical, physical + 4, d.comp_data[1]);
  ZelFdCapture cap(2);
  EXPECT_EQ(chan_renormalise(&o, 1, "MATH"), 2);
  std::string err = cap.finish();
  EXPECT_EQ(err, "min & max 1 3\nMATH: 2 values are not finite, left out of the range.\n");
  EXPECT_EQ(d.comp_min[1], 1.0f);
  EXPECT_EQ(d.comp_max[1], 3.0f);
  EXPECT_EQ(d.comp_data[1][0], 0.0f);
  EXPECT_EQ(d.comp_data[1][1], k_inf);
  EXPECT_EQ(d.comp_data[1][2], 1.0f);
  EXPECT_TRUE(std::isnan(d.comp_data[1][3]));

  // Nothing finite at all: the range stays as it was.
  const float none[] = {k_nan, k_inf, -k_inf, k_nan};
  std::copy(none, none + 4, d.comp_data[1]);
  ZelFdCapture cap2(2);
  EXPECT_EQ(chan_renormalise(&o, 1, "MATH"), 4);
  cap2.finish();
  EXPECT_EQ(d.comp_min[1], 1.0f);
  EXPECT_EQ(d.comp_max[1], 3.0f);
}

TEST(ChanLayer, LargeArraysGiveTheSerialResultOnEveryProcessorCount)
{
  chan_scene();
  const long n = (1L << 20) * 3 + 5; // enough for several slices
  std::vector<float> ramp(static_cast<size_t>(n));
  for (long i = 0; i < n; i++)
    ramp[size_t(i)] = float(i % 1000) - 500.0f;
  for (int op : {MATH_DIV, MATH_SIN}) {
    std::vector<float> want;
    ChanRange want_range{};
    for (int procs : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string(chan_math_names[op]) + " on " + std::to_string(procs));
      anim.nprocs = procs;
      make_grid(&objs[1], int(n), 1, 1, 1, {ramp});
      objs[1].data.comp_data[1][n / 2] = k_inf; // one value that must stay out of the range
      ChanMathArg arg;
      arg.number = 3.0;
      ZelFdCapture cap(2);
      EXPECT_EQ(chan_math(&objs[1], 1, op, arg, -1), 1);
      cap.finish();
      const DataSet &d = objs[1].data;
      std::vector<float> got(d.comp_data[1], d.comp_data[1] + n);
      if (want.empty()) {
        want = got;
        want_range = {d.comp_min[1], d.comp_max[1], 0};
        EXPECT_TRUE(std::isfinite(want_range.min) && std::isfinite(want_range.max));
        continue;
      }
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end(),
                             [](float a, float b) { return a == b || (a != a && b != b); }));
      EXPECT_EQ(d.comp_min[1], want_range.min);
      EXPECT_EQ(d.comp_max[1], want_range.max);
    }
  }
  anim.nprocs = 1;
}

TEST(ChanMath, WholeComponentGivesTheTwoPassResult)
{
  // Results written already normalised, with the range known beforehand (an operator that
  // keeps the order of the values, or a fixed range), must be exactly what computing every
  // result, taking the range of the finite ones and normalising afterwards gives: over several
  // chunks and threads, with stored values that are not finite, reversed order, overflow and
  // zeros at the ends.
  chan_scene();
  const long n = 3 * UTL_CHUNK_VALUES + 5; // 3 * 2^18 + 5 values: four chunks, an odd tail
  const struct {
    const char *name;
    int op;
    double number;
    int comp; // argument component, or -1
    float shift;
    int auto_range;
  } cases[] = {
      {"* 1.5", MATH_MUL, 1.5, -1, 0, 1},
      {"* -2 reverses", MATH_MUL, -2, -1, 0, 1},
      {"/ -4", MATH_DIV, -4, -1, 0, 1},
      {"/ 0: infinities", MATH_DIV, 0, -1, 0, 1},
      {"* 0: zeros", MATH_MUL, 0, -1, 0, 1},
      {"* 1e37 overflows", MATH_MUL, 1e37, -1, 0, 1},
      {"- 3", MATH_SUB, 3, -1, 0, 1},
      {"sqrt of negatives", MATH_SQRT, 0, -1, 0, 1},
      {"sqrt", MATH_SQRT, 0, -1, 500, 1},
      {"int", MATH_INT, 0, -1, 0.5f, 1},
      {"ceil", MATH_CEIL, 0, -1, 0, 1},
      {"max 7, fixed range", MATH_MAX, 7, -1, 0, 0},
      {"/ c2, fixed range", MATH_DIV, 0, 2, 0, 0},
      {"/ c2", MATH_DIV, 0, 2, 0, 1},
  };
  auto reference = [](int op, double x, double y) {
    switch (op) {
    case MATH_MUL:
      return x * y;
    case MATH_DIV:
      return x / y;
    case MATH_SUB:
      return x - y;
    case MATH_SQRT:
      return std::sqrt(x);
    case MATH_INT:
      return std::trunc(x);
    case MATH_CEIL:
      return std::ceil(x);
    default:
      return x > y ? x : y;
    }
  };
  std::vector<float> c1(static_cast<size_t>(n)), c2(static_cast<size_t>(n));
  for (long i = 0; i < n; i++) {
    c1[size_t(i)] = float((i * 37) % 2001 - 1000) * 0.37f;
    c2[size_t(i)] = float(i % 7) - 3.0f; // zeros among the divisors
  }
  for (const auto &c : cases) {
    for (int procs : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(procs));
      anim.nprocs = procs;
      std::vector<float> shifted = c1;
      for (float &x : shifted)
        x += c.shift;
      make_grid(&objs[1], int(n), 1, 1, 1, {shifted, c2});
      DataSet &d = objs[1].data;
      float *v = d.comp_data[1];
      v[3] = k_inf, v[n - 2] = k_nan; // stored values left out of every range
      d.fscale_auto[1] = c.auto_range;
      if (!c.auto_range)
        d.comp_min[1] = -100, d.comp_max[1] = 50; // the stored values now stand for other ones
      // The reference: every result, then the range of the finite ones, then 0..1.
      std::vector<float> want(static_cast<size_t>(n));
      for (long i = 0; i < n; i++) {
        double x = chan_physical(d, 1, v[i]);
        double y = c.comp < 0 ? c.number : chan_physical(d, 2, d.comp_data[2][i]);
        want[size_t(i)] = float(reference(c.op, x, y));
      }
      float lo = d.comp_min[1], hi = d.comp_max[1];
      long want_odd = utl_minmax_sliced(want.data(), n, 1, &lo, &hi);
      if (!c.auto_range || std::isnan(lo))
        lo = d.comp_min[1], hi = d.comp_max[1];
      utl_scaled(want.data(), n, lo, hi, 0.0f, 1.0f);

      ChanMathArg arg;
      arg.number = c.number;
      arg.comp = c.comp;
      ZelFdCapture cap(2);
      EXPECT_EQ(chan_math(&objs[1], 1, c.op, arg, -1), want_odd);
      std::string said = cap.finish();
      EXPECT_EQ(d.comp_min[1], lo);
      EXPECT_EQ(d.comp_max[1], hi);
      EXPECT_EQ(said.find("min & max") != std::string::npos, c.auto_range == 1) << said;
      long wrong = 0, first_wrong = -1;
      for (long i = 0; i < n; i++) {
        float got = d.comp_data[1][i], w = want[size_t(i)];
        if (!(std::memcmp(&got, &w, sizeof got) == 0 || (got != got && w != w)) && !wrong++)
          first_wrong = i;
      }
      EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
    }
  }
  anim.nprocs = 1;
}

TEST(ChanLayer, PrepareReloadsAndRefuses)
{
  chan_scene();
  std::string err;
  // A byte grid's bytes are not floats: every operation refuses it.
  ASSERT_EQ(run_cmd("bfile " + fixture("vol.a.b.4x3x2")), 1);
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(chan_prepare(&objs[1], "MATH", CHAN_READ), 0);
    err = cap.finish();
  }
  EXPECT_EQ(err, "MATH: object [1] holds a byte grid, can't do.\n");

  // must_load set: the object is read again first; a failed read stops the operation.
  ASSERT_EQ(load_named(&objs[1], fixture("grid_scalar.dat")), 1);
  objs[1].must_load = 1;
  objs[1].data.comp_min[1] = 1234;
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(chan_prepare(&objs[1], "ABS", CHAN_CHANGE), 1);
  }
  EXPECT_EQ(objs[1].must_load, 0);
  EXPECT_NE(objs[1].data.comp_min[1], 1234);
  objs[1].must_load = 1;
  object_set_file_name(&objs[1], "gone.dat");
  const float *before = objs[1].data.comp_data[1];
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(chan_prepare(&objs[1], "ABS", CHAN_CHANGE), 0);
    err = cap.finish();
  }
  EXPECT_EQ(err, "Can't open file gone.dat\n");
  EXPECT_EQ(objs[1].data.comp_data[1], before);

  // A defaulted object without a file has nothing to read and is not an error.
  EXPECT_EQ(objs[3].must_load, 1);
  EXPECT_EQ(chan_prepare(&objs[3], "MATH", CHAN_CHANGE), 1);
}

TEST(ChanMath, EveryOperatorInPhysicalUnits)
{
  // x over two points and two steps; y the number 2 or component 2. Both ranges are powers of
  // two wide, so the stored values give the physical ones back exactly.
  const std::vector<float> x = {0.5f, 1.0f, 2.0f, 4.5f};
  const std::vector<float> y = {2.0f, 2.0f, 1.0f, 5.0f};
  const struct {
    int op;
    bool comp_arg;
    std::vector<double> want;
  } cases[] = {
      {MATH_SET, false, {2, 2, 2, 2}},
      {MATH_SET, true, {2, 2, 1, 5}},
      {MATH_ADD, false, {2.5, 3, 4, 6.5}},
      {MATH_ADD, true, {2.5, 3, 3, 9.5}},
      {MATH_SUB, false, {-1.5, -1, 0, 2.5}},
      {MATH_MUL, true, {1, 2, 2, 22.5}},
      {MATH_DIV, false, {0.25, 0.5, 1, 2.25}},
      {MATH_DIV, true, {0.25, 0.5, 2, 0.9}},
      {MATH_POWER, false, {0.25, 1, 4, 20.25}},
      {MATH_POWER_OF, false, {std::sqrt(2.0), 2, 4, std::pow(2.0, 4.5)}},
      {MATH_MIN, false, {0.5, 1, 2, 2}},
      {MATH_MAX, true, {2, 2, 2, 5}},
      {MATH_ABS, false, {0.5, 1, 2, 4.5}},
      {MATH_FLOOR, false, {0, 1, 2, 4}},
      {MATH_CEIL, false, {1, 1, 2, 5}},
      {MATH_SQRT, false, {std::sqrt(0.5), 1, std::sqrt(2.0), std::sqrt(4.5)}},
      {MATH_SIN, false, {std::sin(0.5), std::sin(1.0), std::sin(2.0), std::sin(4.5)}},
      {MATH_COS, false, {std::cos(0.5), std::cos(1.0), std::cos(2.0), std::cos(4.5)}},
      {MATH_TAN, false, {std::tan(0.5), std::tan(1.0), std::tan(2.0), std::tan(4.5)}},
      {MATH_ATAN, false, {std::atan(0.5), M_PI / 4, std::atan(2.0), std::atan(4.5)}},
      {MATH_EXP, false, {std::exp(0.5), std::exp(1.0), std::exp(2.0), std::exp(4.5)}},
      {MATH_LN, false, {-std::log(2.0), 0, std::log(2.0), std::log(4.5)}},
      {MATH_LOG, false, {-std::log10(2.0), 0, std::log10(2.0), std::log10(4.5)}},
      {MATH_INT, false, {0, 1, 2, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(chan_math_names[c.op]) + (c.comp_arg ? " c2" : " 2"));
    chan_scene();
    make_grid(&objs[1], 2, 1, 1, 2, {x, y});
    ChanMathArg arg;
    arg.number = 2.0;
    arg.comp = c.comp_arg ? 2 : -1;
    ZelFdCapture cap(2);
    chan_math(&objs[1], 1, c.op, arg, -1);
    cap.finish();
    std::vector<double> got = values_of(objs[1], 1);
    for (int i = 0; i < 4; i++)
      EXPECT_NEAR(got[size_t(i)], c.want[size_t(i)], 1e-6 * (1 + std::fabs(c.want[size_t(i)])))
          << i;
    EXPECT_EQ(objs[1].changed, 1);
  }
}

TEST(ChanMath, DomainEdgesRandAndOneIndex)
{
  chan_scene();
  Object &o = objs[1];
  // acos and asin outside -1..1 and the logarithm of 0 are not finite: counted and kept out.
  make_line(&o, {-1.0f, 0.0f, 1.0f, 3.0f});
  ChanMathArg none;
  ZelFdCapture cap(2);
  EXPECT_EQ(chan_math(&o, 1, MATH_ACOS, none, -1), 1);
  std::vector<double> got = values_of(o, 1);
  EXPECT_NEAR(got[0], M_PI, 1e-6);
  EXPECT_NEAR(got[2], 0.0, 1e-6);
  make_line(&o, {-1.0f, 0.0f, 1.0f, 3.0f});
  EXPECT_EQ(chan_math(&o, 1, MATH_ASIN, none, -1), 1);
  make_line(&o, {-1.0f, 0.0f, 1.0f, 3.0f});
  EXPECT_EQ(chan_math(&o, 1, MATH_LN, none, -1), 2); // ln(-1) and ln(0)
  EXPECT_EQ(o.data.comp_min[1], 0.0f);
  EXPECT_NEAR(o.data.comp_max[1], std::log(3.0), 1e-6);

  // rand: values in [0, 1), the 48-bit sequence going on from where it was.
  make_line(&o, {5, 6, 7, 8});
  srand48(11);
  chan_math(&o, 1, MATH_RAND, none, -1);
  std::vector<double> first = values_of(o, 1);
  srand48(11);
  for (int i = 0; i < 4; i++)
    EXPECT_NEAR(first[size_t(i)], drand48(), 1e-6);
  chan_math(&o, 1, MATH_RAND, none, -1);
  EXPECT_NE(values_of(o, 1), first); // not reseeded by the command

  // One index, in the second step: the others keep their physical values.
  make_line(&o, {1, 2, 3, 4});
  ChanMathArg ten;
  ten.number = 10;
  chan_math(&o, 1, MATH_MUL, ten, 3);
  cap.finish();
  got = values_of(o, 1);
  const double want[] = {1, 2, 3, 40};
  for (int i = 0; i < 4; i++)
    EXPECT_NEAR(got[size_t(i)], want[i], 1e-5) << i;
  EXPECT_EQ(o.data.comp_max[1], 40.0f);
}

TEST(ChanMath, FixedRangeIsKept)
{
  chan_scene();
  Object &o = objs[1];
  make_line(&o, {1, 2, 3, 4});
  o.data.fscale_auto[1] = 0; // as fscale leaves it: range 1..4 fixed
  ChanMathArg two;
  two.number = 2;
  ZelFdCapture cap(2);
  chan_math(&o, 1, MATH_MUL, two, -1);
  EXPECT_EQ(cap.finish(), "");
  EXPECT_EQ(o.data.comp_min[1], 1.0f);
  EXPECT_EQ(o.data.comp_max[1], 4.0f);
  EXPECT_FLOAT_EQ(o.data.comp_data[1][3], 7.0f / 3.0f); // 8 against 1..4
}

TEST(ChanOps, ClampAbsAndGrey)
{
  chan_scene();
  Object &o = objs[1];
  make_line(&o, {-3, 1, 2, 5});
  ZelFdCapture cap(2);
  chan_clamp(&o, 1, 0, 2);
  std::vector<double> got = values_of(o, 1);
  const double clamped[] = {0, 1, 2, 2};
  for (int i = 0; i < 4; i++)
    EXPECT_NEAR(got[size_t(i)], clamped[i], 1e-6);

  // A range wider than the data only renormalises.
  make_line(&o, {-3, 1, 2, 5});
  chan_clamp(&o, 1, -10, 10);
  EXPECT_EQ(o.data.comp_min[1], -3.0f);
  EXPECT_EQ(o.data.comp_max[1], 5.0f);

  make_line(&o, {-3, 1, 2, 5});
  EXPECT_EQ(FAbs(&o), 1);
  got = values_of(o, 1);
  const double absolute[] = {3, 1, 2, 5};
  for (int i = 0; i < 4; i++)
    EXPECT_NEAR(got[size_t(i)], absolute[i], 1e-6);
  EXPECT_EQ(o.data.comp_min[1], 1.0f);

  // abs on polygon data counts step_count x vertex count values.
  make_grid(&o, 3, 1, 1, 1, {{-1, -2, -3}});
  o.data.is_pfile = 1;
  o.polys.vertex_count = 3;
  o.data.nx = o.data.ny = o.data.nz = 0;
  EXPECT_EQ(FAbs(&o), 1);
  EXPECT_EQ(o.data.comp_min[1], 1.0f);
  EXPECT_EQ(o.data.comp_max[1], 3.0f);
  o.data.is_pfile = 0;
  o.polys.vertex_count = 0;

  // Grey from the stored values of red, green and blue; components 5 and up are freed, the
  // grey one is ranged from its values even when its range was fixed.
  make_grid(&o, 2, 1, 1, 1, {{0, 10}, {0, 10}, {10, 0}, {1, 2}, {3, 4}, {5, 6}});
  o.data.fscale_auto[4] = 0;
  o.data.comp = 6;
  EXPECT_EQ(chan_rgbtobw(&o), 1);
  cap.finish();
  EXPECT_EQ(o.data.ncomp, 4);
  EXPECT_EQ(o.data.comp_data[5], nullptr);
  EXPECT_EQ(o.data.comp_data[6], nullptr);
  EXPECT_EQ(o.data.comp, 4);
  EXPECT_NEAR(o.data.comp_min[4], 0.114, 1e-6);
  EXPECT_NEAR(o.data.comp_max[4], 0.886, 1e-6);
  EXPECT_EQ(o.data.comp_data[4][0], 0.0f);
  EXPECT_EQ(o.data.comp_data[4][1], 1.0f);

  // Fewer than three components, or polygon data: nothing changes, and the reason is given.
  make_grid(&o, 2, 1, 1, 1, {{0, 10}, {0, 10}});
  ZelFdCapture refused(2);
  EXPECT_EQ(chan_rgbtobw(&o), 0);
  make_grid(&o, 2, 1, 1, 1, {{0, 10}, {0, 10}, {1, 2}});
  o.data.is_pfile = 1;
  o.polys.vertex_count = 2;
  EXPECT_EQ(chan_rgbtobw(&o), 0);
  EXPECT_EQ(refused.finish(),
            "RGBTOBW: object [1] holds no red, green and blue components of grid data.\n"
            "RGBTOBW: object [1] holds no red, green and blue components of grid data.\n");
  EXPECT_EQ(o.data.ncomp, 3);
  o.data.is_pfile = 0;
  o.polys.vertex_count = 0;
}
