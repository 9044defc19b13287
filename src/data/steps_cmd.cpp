// The timesteps command (which stored steps an object holds) and dtype (its display type).
#include <cstdio>
#include <cstring>

#include "core/tavix.h"
#include "data/data.h"
#include "zel/zel.h"

namespace {

const char *const help_obj[] = {"only this object (else the current objects)", nullptr};

// -o given: only that object; else the current set.
std::vector<Object *> chosen_objects(int given)
{
  return current_objects(std::strchr(zel_exe_options(nullptr), 'o') ? given : -1);
}

} // namespace

int (*dtype_available)(int type) = nullptr;

int fun_cmd_timesteps(int, char **)
{
  static int called = 0;
  static int obj_nr[1], obj_min = 1, obj_max = 63, obj_def = 1;
  static int inc[1], inc_min = 1, inc_max = 10000, inc_def = 1;
  static int start[1], end[1], step_min = 0, step_max = 10000, step_def = 0;
  static int increment[1], inc_zero = 0;
  static const char *const help_i[] = {"store every inc-th step", nullptr};
  static const char *const help_start[] = {"first step stored", nullptr};
  static const char *const help_end[] = {"last step stored (default: the first)", nullptr};
  static const char *const help_increment[] = {"as -i, when -i is not given (0: 1)", nullptr};
  static const char *const help[] = {
      "choose the stored time steps and reload",
      "Stores the time steps start, start+inc, ... up to end of the data file and reads it",
      "again at once. Steps are counted from 0; a single number selects one step.",
      "timesteps start end increment (as scene scripts write it) takes the increment when",
      "-i is not given.",
      nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_link_param(zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1,
                                                      obj_nr, &obj_min, &obj_max, &obj_def),
                                        zel_exe_param("-iincrement", ZEL_INTEGER, help_i, nullptr,
                                                      1, inc, &inc_min, &inc_max, &inc_def),
                                        nullptr);
    ZelParam *pars = zel_exe_link_param(zel_exe_param("start", ZEL_INTEGER, help_start, nullptr, 1,
                                                      start, &step_min, &step_max, &step_def),
                                        zel_exe_param("end", ZEL_INTEGER, help_end, nullptr, 1, end,
                                                      &step_min, &step_max, &step_def),
                                        zel_exe_param("increment", ZEL_INTEGER, help_increment,
                                                      nullptr, 1, increment, &inc_zero, &inc_max,
                                                      &inc_zero),
                                        nullptr);
    return zel_exe_add("timesteps:data", fun_cmd_timesteps, opts, pars, help);
  }
  int last = end[0] < start[0] ? start[0] : end[0];
  const int step_inc = zel_exe_given('i') ? inc[0] : increment[0] > 0 ? increment[0] : inc_def;
  int all = 1;
  for (Object *obj : chosen_objects(obj_nr[0])) {
    // What a refused selection must give back: the reader leaves the data as they were.
    const int saved[6] = {obj->steps_first, obj->steps_inc, obj->steps_last,
                          obj->step_count,  obj->must_load, obj->changed};
    obj->steps_first = start[0];
    obj->steps_inc = step_inc;
    obj->steps_last = last;
    obj->step_count = (last - start[0]) / step_inc + 1;
    obj->must_load = 1;
    obj->changed = 1;
    // The reload starts the data afresh; the shown component and the plane and axis
    // selections are kept while the grid keeps its size (a scene script sets them before it
    // names the steps).
    const DataSet before = obj->data;
    // An object without a file has nothing to read yet; it loads with its first file.
    if (obj->file_name[0] && load_object_files(obj)) {
      const DataSet &d = obj->data;
      if (d.nx == before.nx && d.ny == before.ny && d.nz == before.nz && !d.is_pfile &&
          !before.is_pfile) {
        for (DataSet *set : {&obj->data, &obj->cur_data}) {
          if (before.comp >= 0 && before.comp <= set->ncomp)
            set->comp = before.comp;
          for (int k = 0; k < 3; k++) {
            set->plane_xy[k] = before.plane_xy[k], set->plane_xz[k] = before.plane_xz[k];
            set->plane_yz[k] = before.plane_yz[k];
            set->axis_x[k] = before.axis_x[k], set->axis_y[k] = before.axis_y[k];
            set->axis_z[k] = before.axis_z[k];
          }
        }
      }
    } else if (obj->file_name[0]) {
      all = 0;
      if (sig_intr) // the read was cut short: the data are gone and the load stays pending
        break;
      obj->steps_first = saved[0], obj->steps_inc = saved[1], obj->steps_last = saved[2];
      obj->step_count = saved[3], obj->must_load = saved[4], obj->changed = saved[5];
    }
    if (sig_intr)
      break;
  }
  return all;
}

int fun_cmd_dtype(int, char **)
{
  static int called = 0;
  static int obj_nr[1], obj_min = 1, obj_max = 63, obj_def = 1;
  static int type = 0, type_def = 0;
  static const char *const help_type[] = {"the display type", nullptr};
  static const char *const help[] = {
      "set the display type",
      "Chooses how the objects are shown: surface, contours, isosurface, vectors, particles,",
      "volume, balls or image.", nullptr};
  if (!called) {
    called = 1;
    ZelParam *opts = zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, obj_nr, &obj_min,
                                   &obj_max, &obj_def);
    ZelParam *pars = zel_exe_param("display_type", ZEL_ENUM, help_type, nullptr, -1, &type,
                                   dtype_names, &type_def);
    return zel_exe_add("dtype:visual", fun_cmd_dtype, opts, pars, help);
  }
  for (Object *obj : chosen_objects(obj_nr[0])) {
    if (obj->dtype != type) {
      obj->dtype = type;
      obj->changed = 1;
    }
  }
  // The choice is kept (a saved scene keeps it), but nothing would be drawn: say so.
  if (dtype_available && !dtype_available(type)) {
    std::fprintf(stderr, "dtype: the %s display type is not available in this version\n",
                 dtype_names[type]);
    return 0;
  }
  return 1;
}
