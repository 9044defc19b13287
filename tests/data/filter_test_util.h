// Shared by the transform and filter tests: the cases numpy answered (make_filter_refs.py),
// and a scene with the transform and filter commands registered.
#ifndef TESTS_DATA_FILTER_TEST_UTIL_H
#define TESTS_DATA_FILTER_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chan_test_util.h"
#include "data/fft.h"
#include "data/filter.h"

// One case: arrays by key, and the text of keys that hold words.
struct FilterRef {
  std::map<std::string, std::vector<double>> arrays;
  std::map<std::string, std::string> text;
  const std::vector<double> &operator[](const std::string &key) const { return arrays.at(key); }
  int size(int i) const { return int(arrays.at("size")[size_t(i)]); }
  // Values of a key as floats for make_grid.
  std::vector<float> floats(const std::string &key) const
  {
    const std::vector<double> &v = arrays.at(key);
    return std::vector<float>(v.begin(), v.end());
  }
};

inline std::string filter_ref_path(const std::string &file)
{
  return std::string(TAVIX_FILTER_REFS "/") + file;
}

// A case file of lines "key value value ...", found by its path.
inline FilterRef load_ref_file(const std::string &path)
{
  FilterRef ref;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "line") {
      ref.text[key] = line.substr(5);
      continue;
    }
    std::vector<double> &v = ref.arrays[key];
    double x;
    while (words >> x)
      v.push_back(x);
  }
  EXPECT_FALSE(ref.arrays.empty()) << "no case " << path;
  return ref;
}

inline FilterRef load_filter_ref(const std::string &name)
{
  return load_ref_file(filter_ref_path(name + ".txt"));
}

// Every value within tol times the largest expected magnitude (at least 1).
inline void expect_close(const std::vector<double> &got, const std::vector<double> &want,
                         double tol, const char *what)
{
  ASSERT_EQ(got.size(), want.size()) << what;
  double scale = 1.0;
  for (double w : want)
    scale = std::max(scale, std::fabs(w));
  for (size_t i = 0; i < got.size(); i++)
    ASSERT_NEAR(got[i], want[i], tol * scale) << what << " at index " << i;
}

// The channel scene with the transform and filter commands registered too.
inline void filter_scene()
{
  chan_scene();
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (ZelHandler h : {fun_cmd_fft, fun_cmd_ifft, fun_cmd_correlate, fun_cmd_filter,
                         fun_cmd_median, fun_cmd_convolve, fun_cmd_timeav})
      h(0, nullptr);
  }
}

// Object 1 as a grid of a case: size from its "size" line, components from keys.
inline Object *grid_from_ref(const FilterRef &ref, const std::vector<std::string> &keys)
{
  std::vector<std::vector<float>> comps;
  for (const std::string &k : keys)
    comps.push_back(ref.floats(k));
  make_grid(&objs[1], ref.size(0), ref.size(1), ref.size(2), ref.size(3), comps);
  objs[1].data.comp = 1;
  return &objs[1];
}

// Stored values all within 0..1: the component was normalised again.
inline bool normalised(const Object &obj, int c)
{
  long n = chan_value_count(&obj);
  for (long i = 0; i < n; i++) {
    float v = obj.data.comp_data[c][i];
    if (!(v >= -1e-6f && v <= 1.000001f))
      return false;
  }
  return true;
}

#endif
