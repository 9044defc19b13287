// geometry/gen_displace.cpp -- vertices of polygon-file geometry moved by data: a scalar channel
// along one axis or components 1..3 as a vector, from the original positions kept in the
// coordinate arrays; and the displace command that sets it up.
#include "geometry/geometry.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <algorithm>
#include <cmath>

namespace {

// Limits handed to the -o parameter, so an object number must lie between 1 and MAX_OBJECTS - 1.
int obj_min1 = 1, obj_max = MAX_OBJECTS - 1;
double zero = 0;
const char *const help_obj[] = {"object to change instead of the current objects", nullptr};

// What one unit of a normalised value of slot c moves a vertex by, and the offset of the
// value 0, in normalised coordinates: shift = scale * v + offset.
struct Scaling {
  float scale, offset;
};

Scaling scaling_of(const Object *obj, const DataSet &d, int c)
{
  float lo = d.comp_min[c], hi = d.comp_max[c], factor = obj->displace_factor;
  float range = hi - lo;
  if (obj->displace_relative) {
    // factor * real value / range; an empty range divides by the maximum (1 when that is 0).
    float divisor = range != 0 ? range : (hi != 0 ? hi : 1.0f);
    return Scaling{factor * range / divisor, factor * lo / divisor};
  }
  // real value * 2 * factor / size, size the largest extent of the coordinate box.
  float size = std::max({d.x_max - d.x_min, d.y_max - d.y_min, d.z_max - d.z_min});
  // A degenerate or non-finite box would divide by zero or give NaN shifts, so its size falls back
  // to 1.
  if (!(size > 0) || !std::isfinite(size))
    size = 1.0f;
  float k = 2.0f * factor / size;
  return Scaling{k * range, k * lo};
}

bool has_slot(const DataSet &d, int c)
{
  // Slot c is usable only within both the data set's component count and the array size, and only
  // when its data is present.
  return c >= 0 && c <= d.ncomp && c < MAX_SLOTS && d.comp_data[c];
}

} // namespace

// Only the first min(count, node_count) vertices are written. Every path returns 1.
int displace_vertices(Object *obj, int count, Vertex *vertices)
{
  const DataSet &d = obj->cur_data;
  if (!vertices || !d.coord_x || !d.coord_y || !d.coord_z)
    return 1;
  const int n = std::min(count, d.node_count);
  // Restoring the stored positions first means the stop path below leaves the original geometry,
  // which is how a factor of 0 undoes an earlier displacement.
  if (obj->vertices_displaced)
    for (int i = 0; i < n; i++) {
      vertices[i].x = d.coord_x[i];
      vertices[i].y = d.coord_y[i];
      vertices[i].z = d.coord_z[i];
    }
  const int axis = obj->displace_axis;
  // Vector mode needs at least three components with slots 1 to 3 present, and axis mode needs the
  // dchannel slot. A zero or non-finite factor also stops.
  const bool stop =
      obj->displace_factor == 0 || !std::isfinite(obj->displace_factor) ||
      (axis == 0 && (d.ncomp < 3 || !has_slot(d, 1) || !has_slot(d, 2) || !has_slot(d, 3))) ||
      (axis != 0 && !has_slot(d, obj->dchannel));
  if (stop) {
    obj->vertices_displaced = 0;
    return 1;
  }
  if (axis >= 1 && axis <= 3) {
    Scaling s = scaling_of(obj, d, obj->dchannel);
    const float *v = d.comp_data[obj->dchannel];
    for (int i = 0; i < n; i++) {
      float shift = s.scale * v[i] + s.offset;
      // The reference picks the one coordinate to overwrite, and the other two keep what the
      // restore step gave them.
      float &c = axis == 1 ? vertices[i].x : axis == 2 ? vertices[i].y : vertices[i].z;
      const float *orig = axis == 1 ? d.coord_x : axis == 2 ? d.coord_y : d.coord_z;
      c = orig[i] + shift;
    }
  } else {
    // Each component is scaled by its own range, so x, y and z can stretch by different amounts.
    Scaling s[3] = {scaling_of(obj, d, 1), scaling_of(obj, d, 2), scaling_of(obj, d, 3)};
    for (int i = 0; i < n; i++) {
      vertices[i].x = d.coord_x[i] + s[0].scale * d.comp_data[1][i] + s[0].offset;
      vertices[i].y = d.coord_y[i] + s[1].scale * d.comp_data[2][i] + s[1].offset;
      vertices[i].z = d.coord_z[i] + s[2].scale * d.comp_data[3][i] + s[2].offset;
    }
  }
  // The flag makes the next call restore the original positions before anything else.
  obj->vertices_displaced = 1;
  return 1;
}

int displace_object(Object *obj)
{
  return displace_vertices(obj, obj->polys.vertex_count, obj->polys.vertices);
}

// The first call only registers the command and returns. Later calls apply the options the parser
// wrote into the statics.
int fun_cmd_displace(int, char **)
{
  static int called = 0, object[1], relative = 0, ax = 0, ay = 0, az = 0;
  static double factor[1];
  if (!called) {
    called = 1;
    static const char *const help_r[] = {
        "relative: a value moves by factor * value / (the channel's range)", nullptr};
    static const char *const help_x[] = {"along x by the displacement channel", nullptr};
    static const char *const help_y[] = {"along y by the displacement channel", nullptr};
    static const char *const help_z[] = {"along z by the displacement channel", nullptr};
    static const char *const help_f[] = {"displacement factor; 0 restores the original geometry",
                                         nullptr};
    static const char *const help[] = {
        "vertices of polygon data moved by data",
        "displace [-o object] [-r] [-x|-y|-z] factor",
        "With -x, -y or -z each vertex moves along that axis by its value of the displacement",
        "channel, else by components 1, 2 and 3 as a vector. Without -r a value moves the",
        "vertex by value * 2 * factor / size, size the largest extent of the data's box, so",
        "factor 1 moves by the value in the data's own units; with -r by factor * value /",
        "(max - min) of the channel. Displacements are in the object's normalised units, in",
        "which the longest axis of the data spans 2. The shown time step's values are used.",
        "SEE ALSO: dchannel, smoothshade.",
        nullptr};
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-oobject", ZEL_INTEGER, help_obj, nullptr, 1, object,
                                         &obj_min1, &obj_max, &obj_min1),
                           zel_exe_param("-rrelative", ZEL_BOOLEAN, help_r, nullptr, 1, &relative),
                           zel_exe_param("-x", ZEL_BOOLEAN, help_x, nullptr, 1, &ax),
                           zel_exe_param("-y", ZEL_BOOLEAN, help_y, nullptr, 1, &ay),
                           zel_exe_param("-z", ZEL_BOOLEAN, help_z, nullptr, 1, &az), nullptr);
    ZelParam *pars =
        zel_exe_param("factor", ZEL_DOUBLE, help_f, nullptr, 1, factor, nullptr, nullptr, &zero);
    return zel_exe_add("displace:visual", fun_cmd_displace, opts, pars, help);
  }
  // A double outside float range is finite but becomes infinite as a float, so both forms are
  // checked.
  if (!std::isfinite(factor[0]) || !std::isfinite(float(factor[0])))
    return zel_out(0, 1, "displace: the factor must be a number");
  // -1 selects the current objects when -o is absent.
  for (Object *obj : current_objects(zel_exe_given('o') ? object[0] : -1)) {
    // When several axis flags are given, -x wins over -y, and -y over -z.
    obj->displace_axis = ax ? 1 : ay ? 2 : az ? 3 : 0;
    obj->displace_relative = relative;
    obj->displace_factor = float(factor[0]);
    // The object is marked changed so that it is rebuilt with the new settings.
    obj->changed = 1;
  }
  return 1;
}
