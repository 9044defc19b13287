// The transform layer and the commands fft, ifft and correlate, against numpy's answers
// (make_filter_refs.py) and the plain definitions.
#include <gtest/gtest.h>

#include <complex>
#include <random>

#include "filter_test_util.h"

namespace {

// The unnormalised DFT of n pairs by its definition, in double.
std::vector<std::complex<double>> dft(const std::vector<float> &pairs, int sign)
{
  size_t n = pairs.size() / 2;
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; k++)
    for (size_t j = 0; j < n; j++)
      out[k] += std::complex<double>(pairs[2 * j], pairs[2 * j + 1]) *
                std::polar(1.0, sign * 2 * M_PI * double(j * k % n) / double(n));
  return out;
}

std::vector<float> random_pairs(size_t n, unsigned seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-2, 2);
  std::vector<float> v(2 * n);
  for (float &x : v)
    x = u(gen);
  return v;
}

} // namespace

TEST(FftLayer, SignsAndScaleOfTheDefinitionOnAnyArray)
{
  // Forward is e^(-2 pi i jk/n), backward e^(+...), neither divided, for any alignment and
  // with separate or shared input and output.
  const int n = 12;
  std::vector<float> x = random_pairs(n, 1);
  std::vector<float> shifted(2 * n + 1); // one float past an aligned start: an unaligned array
  for (int sign : {-1, 1}) {
    SCOPED_TRACE(sign);
    std::vector<std::complex<double>> want = dft(x, sign);
    FftArray aligned(n);
    std::copy(x.begin(), x.end(), aligned.get());
    float *odd = shifted.data() + 1;
    if (sign < 0) {
      cfftf(n, aligned.get(), aligned.get());
      cfftf(n, x.data(), odd);
    } else {
      cfftb(n, aligned.get(), aligned.get());
      cfftb(n, x.data(), odd);
    }
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(aligned.get()[2 * k], want[size_t(k)].real(), 1e-4);
      EXPECT_NEAR(aligned.get()[2 * k + 1], want[size_t(k)].imag(), 1e-4);
      EXPECT_NEAR(odd[2 * k], want[size_t(k)].real(), 1e-4);
      EXPECT_NEAR(odd[2 * k + 1], want[size_t(k)].imag(), 1e-4);
    }
  }
  // Two and three axes: forward then backward multiplies by the point count; an axis of one
  // point is no axis.
  std::vector<float> g = random_pairs(3 * 4 * 5, 2), h = g;
  cfftf3D(3, 4, 5, h.data(), h.data());
  cfftb3D(3, 4, 5, h.data(), h.data());
  for (size_t i = 0; i < g.size(); i++)
    ASSERT_NEAR(h[i], 60 * g[i], 1e-3);
  std::vector<float> flat = random_pairs(20, 3), same = flat;
  cfftf3D(1, 4, 5, flat.data(), flat.data());
  cfftf2D(4, 5, same.data(), same.data());
  EXPECT_EQ(flat, same);
}

TEST(Fft, CentredSpectraMatchNumpyAndTransformBack)
{
  filter_scene();
  for (const char *name : {"fft_3d", "fft_2d", "fft_1d", "fft_even"}) {
    SCOPED_TRACE(name);
    FilterRef ref = load_filter_ref(name);
    Object *obj = grid_from_ref(ref, {"in", "in", "in"});
    std::string err;
    ASSERT_EQ(run_cmd("fft", &err), 1) << err;
    ASSERT_EQ(obj->data.ncomp, 2);
    EXPECT_EQ(obj->data.comp_data[3], nullptr);
    expect_close(values_of(*obj, 1), ref["re"], 2e-6, "real parts");
    expect_close(values_of(*obj, 2), ref["im"], 2e-6, "imaginary parts");
    std::vector<double> modulus;
    for (size_t i = 0; i < ref["re"].size(); i++)
      modulus.push_back(std::hypot(ref["re"][i], ref["im"][i]));
    expect_close(values_of(*obj, 0), modulus, 2e-6, "modulus");
    for (int c = 0; c <= 2; c++)
      EXPECT_TRUE(normalised(*obj, c)) << c;
    EXPECT_EQ(obj->changed, 1);

    ASSERT_EQ(run_cmd("ifft", &err), 1) << err;
    EXPECT_EQ(obj->data.ncomp, 1);
    EXPECT_EQ(obj->data.comp_data[2], nullptr);
    expect_close(values_of(*obj, 1), ref["in"], 2e-6, "transformed back");
    std::vector<double> back = values_of(*obj, 1), mag = values_of(*obj, 0);
    for (size_t i = 0; i < back.size(); i++)
      ASSERT_NEAR(mag[i], std::fabs(back[i]), 1e-5);
  }
}

TEST(Fft, ConstantLineHasOnlyTheZeroFrequencyInTheMiddle)
{
  filter_scene();
  make_grid(&objs[1], 8, 1, 1, 1, {std::vector<float>(8, 3.5f)});
  ASSERT_EQ(run_cmd("fft"), 1);
  std::vector<double> re = values_of(objs[1], 1), im = values_of(objs[1], 2);
  for (int i = 0; i < 8; i++) {
    EXPECT_NEAR(re[size_t(i)], i == 4 ? 3.5 : 0.0, 1e-6) << i;
    EXPECT_NEAR(im[size_t(i)], 0.0, 1e-6) << i;
  }
}

TEST(Fft, CorrelationMatchesNumpyAndPeaksAtTheShift)
{
  filter_scene();
  for (const char *name : {"corr_shift", "corr_3d", "corr_shift3d"}) {
    SCOPED_TRACE(name);
    FilterRef ref = load_filter_ref(name);
    Object *obj = grid_from_ref(ref, {"a", "b"});
    std::vector<double> b_before = values_of(*obj, 2);
    std::string err;
    ASSERT_EQ(run_cmd("correlate 2", &err), 1) << err;
    expect_close(values_of(*obj, 1), ref["out"], 2e-6, "correlation");
    EXPECT_EQ(values_of(*obj, 2), b_before); // the other component stays
    if (!ref.arrays.count("shift"))
      continue;
    // b is a moved up by the shift: the peak is the shift away from zero lag, which lies at
    // n - n/2 (n/2 rounded down) along each axis.
    const int n[3] = {ref.size(0), ref.size(1), ref.size(2)};
    const std::vector<double> &s = ref["shift"]; // z, y, x
    int at[3];
    for (int a = 0; a < 3; a++)
      at[a] = (n[a] - n[a] / 2 + int(s[size_t(2 - a)])) % n[a];
    long points = long(n[0]) * n[1] * n[2];
    std::vector<double> got = values_of(*obj, 1);
    for (int t = 0; t < ref.size(3); t++) {
      auto first = got.begin() + t * points;
      long peak = std::max_element(first, first + points) - first;
      EXPECT_EQ(peak, (long(at[2]) * n[1] + at[1]) * n[0] + at[0]) << "step " << t;
    }
  }
}

TEST(Fft, AutocorrelationOfALargeGridDividesByNSquaredInDoublePrecision)
{
  // 256 x 256 points: N squared is 2^32. A constant 2 correlates to 4 at every lag.
  filter_scene();
  make_grid(&objs[1], 256, 256, 1, 1, {std::vector<float>(65536, 2.0f)});
  std::string err;
  ASSERT_EQ(run_cmd("correlate 1", &err), 1) << err;
  std::vector<double> c = values_of(objs[1], 1);
  EXPECT_NEAR(*std::min_element(c.begin(), c.end()), 4.0, 1e-4);
  EXPECT_NEAR(*std::max_element(c.begin(), c.end()), 4.0, 1e-4);
  // A field correlated with itself peaks at zero lag, the middle of each even axis.
  std::vector<float> bump(64, 0.0f);
  bump[3 * 8 + 2] = 1, bump[3 * 8 + 3] = 2, bump[4 * 8 + 2] = -1;
  make_grid(&objs[1], 8, 8, 1, 1, {bump});
  ASSERT_EQ(run_cmd("correlate 1", &err), 1) << err;
  c = values_of(objs[1], 1);
  EXPECT_EQ(std::max_element(c.begin(), c.end()) - c.begin(), 4 * 8 + 4);
}

TEST(Fft, RefusalsLeaveTheDataAsTheyWere)
{
  filter_scene();
  make_grid(&objs[1], 3, 2, 1, 1, {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}});
  Object &o = objs[1];
  const float *before = o.data.comp_data[1];
  std::string err;
  o.data.is_pfile = 1;
  const struct {
    const char *line, *message;
  } grid_only[] = {
      {"fft", "FFT: this command works only for grid data.\n"},
      {"ifft", "IFFT: this command works only for grid data.\n"},
      {"correlate 1", "Correlation: this command works only for grid data.\n"},
  };
  for (const auto &c : grid_only) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run_cmd(c.line, &err), 0);
    EXPECT_EQ(err, c.message);
  }
  o.data.is_pfile = 0;

  EXPECT_EQ(run_cmd("correlate 3", &err), 0);
  EXPECT_EQ(err, "Correlation: no such channel [3]\n");
  o.data.comp = 4;
  EXPECT_EQ(run_cmd("fft", &err), 0);
  EXPECT_EQ(err, "FFT: no such channel [4].\n");
  o.data.comp = 1;

  make_grid(&objs[2], 3, 1, 1, 1, {{1, 2, 3}});
  anim.cur_objects[0] = 2;
  EXPECT_EQ(run_cmd("ifft", &err), 0);
  EXPECT_EQ(err, "IFFT: object [2] has [1] component(s); a spectrum needs its real and "
                 "imaginary parts in components 1 and 2.\n");
  anim.cur_objects[0] = 1;

  // A grid too large for the memory is refused before anything is taken or changed.
  o.data.nx = o.data.ny = o.data.nz = 1290, o.step_count = 100;
  EXPECT_EQ(run_cmd("fft", &err), 0);
  EXPECT_TRUE(contains(err, "FFT: ") && contains(err, " MB are needed, ")) << err;
  o.data.nx = 3, o.data.ny = 2, o.data.nz = 1, o.step_count = 1;

  // An interrupt between steps leaves the components.
  sig_intr = 1;
  {
    ZelFdCapture cap(2);
    EXPECT_EQ(fft_forward(&o), 0);
    EXPECT_EQ(cap.finish(), "FFT: interrupted, the data are as they were.\n");
  }
  sig_intr = 0;
  EXPECT_EQ(o.data.ncomp, 2);
  EXPECT_EQ(o.data.comp_data[1], before);
  expect_close(values_of(o, 2), {6, 5, 4, 3, 2, 1}, 1e-6, "component 2");
}
