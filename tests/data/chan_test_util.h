// Shared by the channel tests: objects built in code with given physical values, reading them
// back, and running channel commands with the error stream captured.
#ifndef TESTS_DATA_CHAN_TEST_UTIL_H
#define TESTS_DATA_CHAN_TEST_UTIL_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/chan.h"
#include "data_test_util.h"

// A fresh scene with the channel commands registered and links following reloads.
inline void chan_scene()
{
  fresh_scene();
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (ZelHandler h :
         {fun_cmd_dchannel, fun_cmd_cchannel, fun_cmd_ochannel, fun_cmd_component, fun_cmd_ccopy,
          fun_cmd_link, fun_cmd_math, fun_cmd_clamp, fun_cmd_abs, fun_cmd_rgbtobw, fun_cmd_matrix})
      h(0, nullptr);
  }
  read_relink = fun_cmd_link_doit;
  for (int i = 4; i < 8; i++)
    default_object(&objs[i], 1);
}

// Makes obj an nx x ny x nz grid of `steps` time steps holding the given components, each a
// list of physical values (point count x steps), stored normalised against their own range
// as a load leaves them; component 0 is their magnitude. The object is shown and loaded.
inline void make_grid(Object *obj, int nx, int ny, int nz, int steps,
                      const std::vector<std::vector<float>> &comps)
{
  free_object(obj);
  DataSet &d = obj->data;
  d.nx = nx, d.ny = ny, d.nz = nz;
  d.is_pfile = 0;
  d.file_kind = 0;
  obj->step_count = steps;
  long n = long(nx) * ny * nz * steps;
  d.ncomp = int(comps.size());
  for (int c = 0; c <= d.ncomp; c++)
    d.comp_data[c] = static_cast<float *>(mem_calloc(n, sizeof(float)));
  for (int c = 1; c <= d.ncomp; c++) {
    const std::vector<float> &v = comps[size_t(c - 1)];
    std::copy(v.begin(), v.begin() + n, d.comp_data[c]);
    auto mm = std::minmax_element(v.begin(), v.begin() + n);
    d.comp_min[c] = *mm.first, d.comp_max[c] = *mm.second;
    utl_scaled(d.comp_data[c], n, d.comp_min[c], d.comp_max[c], 0.0f, 1.0f);
  }
  obj->file_name[0] = '\0';
  obj->must_load = 0;
  obj->display_on = 1;
  obj->cur_data = obj->data;
  ZelFdCapture quiet(2);
  chan_make_magnitude(obj, "TEST");
}

// Physical values of component c, all steps.
inline std::vector<double> values_of(const Object &obj, int c)
{
  std::vector<double> out;
  long n = chan_value_count(&obj);
  for (long i = 0; i < n; i++)
    out.push_back(chan_physical(obj.data, c, obj.data.comp_data[c][i]));
  return out;
}

// Runs command lines, returning rc; the error stream's text goes to *err.
inline int run_cmd(const std::string &lines, std::string *err = nullptr, std::string *out = nullptr)
{
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run(lines);
  std::string text = cap.finish();
  if (err)
    *err = text + r.text;
  if (out)
    *out = r.out;
  return r.rc;
}

inline bool contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

#endif
