// geometry/vectors_cmd.cpp -- the vectors and particles commands: arrow settings, particle
// files, the integration interval and tolerance, integrate requests, drawing modes and trace
// resets of the current objects. Arrows come at regeneration, particle steps at drawing.
#include "geometry/geometry.h"
#include "geometry/vectors.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The chosen index is stored directly as arrow_heads: 0 off, 1 on.
const char *const OFF_ON[] = {"off", "on", nullptr};
const char *const PARTICLE_MODES[] = {"trace", "line", "ball", nullptr};
int zero_int = 0;

// The current objects, each brought into being when it was never used.
std::vector<Object *> targets()
{
  // These commands take no -o option; they always act on the current objects.
  std::vector<Object *> list = current_objects();
  for (Object *obj : list)
    if (obj->frame_count == 0 || !obj->dtype_params[0])
      object_use(obj, anim.frame_count);
  return list;
}

// Scene scripts write "vectors scale floor ceiling heads": up to four numbers after the
// options. Returns how many were read, -1 when a word is not a number.
int free_numbers(int argc, char **argv, double *values, int room)
{
  int n = 0;
  // Every word after the command word must be a finite number. "vectors 2 0 1 1" gives 4, "vectors
  // 2 x" gives -1, and a fifth number gives -1 because n has reached room.
  for (int k = 1; k < argc; k++) {
    char *end = nullptr;
    double v = std::strtod(argv[k], &end);
    if (end == argv[k] || *end != '\0' || !std::isfinite(v) || n == room)
      return -1;
    values[n++] = v;
  }
  return n;
}

} // namespace

int fun_cmd_vectors(int argc, char **argv)
{
  static int called = 0, heads = 0, list = 0;
  static double scale[1], floor_[1], ceiling[1];
  // lo and hi bound floor and ceiling to -0.01..2.0, while the scale gets no bounds.
  static double scale_def = 1.0, floor_def = 0.0, ceiling_def = 1.0, lo = -0.01, hi = 2.0;
  if (!called) {
    called = 1;
    static const char *const help_s[] = {"arrow length scale: arrows are 0.1 * scale long",
                                         nullptr};
    static const char *const help_f[] = {
        "floor: points whose magnitude measure lies below it get no arrow", nullptr};
    static const char *const help_c[] = {
        "ceiling: points whose magnitude measure lies above it get no arrow", nullptr};
    static const char *const help_a[] = {"draw arrow heads", nullptr};
    static const char *const help_l[] = {"list the settings of the last current object", nullptr};
    static const char *const help[] = {
        "arrows of two- or three-component data",
        "vectors [-s scale] [-f floor] [-c ceiling] [-a off|on] [-l] [scale floor ceiling heads]",
        "Components 1, 2 and 3 are drawn as arrows at the grid points chosen by the axis",
        "selections (at the vertices of polygon and element data). The magnitude measure is",
        "the displacement channel's value when one is set, else the vector's length within",
        "the range of component 0; arrows are then 0.1 * scale (times the measure) long.",
        "Numbers after the options set scale, floor, ceiling and heads, as scene scripts",
        "write them. SEE ALSO: dtype, dchannel, cchannel, axis.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-sScale", ZEL_DOUBLE, help_s, nullptr, 1, scale, nullptr, nullptr,
                      &scale_def),
        zel_exe_param("-fFloor", ZEL_DOUBLE, help_f, nullptr, 1, floor_, &lo, &hi, &floor_def),
        zel_exe_param("-cCeiling", ZEL_DOUBLE, help_c, nullptr, 1, ceiling, &lo, &hi, &ceiling_def),
        zel_exe_param("-aArrowHeads", ZEL_ENUM, help_a, nullptr, 1, &heads, OFF_ON, &zero_int),
        zel_exe_param("-lList", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("vectors:visual", fun_cmd_vectors, opts, nullptr, help);
  }
  double words[4];
  int nwords = free_numbers(argc, argv, words, 4);
  // A bad free word refuses the whole command before any object changes.
  if (nwords < 0)
    return zel_out(0, 1, "vectors: give at most four numbers: scale floor ceiling heads");
  // Only the scale needs this test, because floor and ceiling are given lo and hi as bounds.
  if (zel_exe_given('s') && !std::isfinite(scale[0]))
    return zel_out(0, 1, "vectors: the scale must be a number");
  std::vector<Object *> objects = targets();
  for (Object *obj : objects) {
    VectorParams &v = obj->vectors;
    if (zel_exe_given('s'))
      v.length_scale = float(scale[0]);
    if (zel_exe_given('f'))
      v.floor = float(floor_[0]);
    if (zel_exe_given('c'))
      v.ceiling = float(ceiling[0]);
    if (zel_exe_given('a'))
      v.arrow_heads = heads;
    float *fields[3] = {&v.length_scale, &v.floor, &v.ceiling};
    // Free numbers are applied after the options, so "vectors -s 3 2" ends with a length scale of
    // 2. The fourth number turns heads on when it is not zero.
    for (int k = 0; k < nwords && k < 3; k++)
      *fields[k] = float(words[k]);
    if (nwords == 4)
      v.arrow_heads = words[3] != 0;
    // Every target is marked changed, even when nothing was given.
    obj->changed = 1;
  }
  if (list && !objects.empty()) {
    // The last target is listed; the surface command lists the first.
    const VectorParams &v = objects.back()->vectors;
    std::printf("\nVECTOR DISPLAY PARAMETER SETTINGS: \n\n");
    std::printf("\tLength scale: %g\n", double(v.length_scale));
    std::printf("\tFloor, Ceiling: %g %g\n", double(v.floor), double(v.ceiling));
    std::printf("\tDraw arrow heads: %s\n\n", v.arrow_heads ? "TRUE" : "FALSE");
    std::fflush(stdout);
  }
  if (gen_vect_refresh_hook)
    gen_vect_refresh_hook();
  return 1;
}

int fun_cmd_particles(int, char **)
{
  static int called = 0, integrate = 0, mode = 0, append = 0, reset = 0, list = 0;
  static double step[1], tolerance[1], step_def = 1.0, tolerance_def = 0.0001;
  static char *file = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_t[] = {"the integration interval of one request", nullptr};
    static const char *const help_T[] = {"the tolerance of the step doubling", nullptr};
    static const char *const help_i[] = {"advance the particles by one interval at the next draw",
                                         nullptr};
    static const char *const help_d[] = {
        "trace: growing traces; line: the last interval's segments; ball: spheres", nullptr};
    static const char *const help_f[] = {
        "particle file: a count, then one line \"x y z\" per particle, in the data's",
        "coordinates (grid indices 0..n-1 of regular grids)", nullptr};
    static const char *const help_a[] = {"add the particles of the file to those present", nullptr};
    static const char *const help_r[] = {"restart the traces", nullptr};
    static const char *const help_l[] = {"list the settings", nullptr};
    static const char *const help[] = {
        "particles advected through two- or three-component data",
        "Particles come from a file (-f, -a); each -i advances every particle by one interval",
        "(-t) of data time with a fourth-order Runge-Kutta scheme whose steps are halved until",
        "two half steps agree with one whole step within the tolerance (-T). Particles outside",
        "the data are left where they are and not drawn. SEE ALSO: dtype, balls, cchannel.",
        nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-tTimeStep", ZEL_DOUBLE, help_t, nullptr, 1, step, nullptr, nullptr,
                      &step_def),
        zel_exe_param("-Tolerance", ZEL_DOUBLE, help_T, nullptr, 1, tolerance, nullptr, nullptr,
                      &tolerance_def),
        zel_exe_param("-iIntegrate", ZEL_BOOLEAN, help_i, nullptr, 1, &integrate),
        zel_exe_param("-dDispType", ZEL_ENUM, help_d, nullptr, 1, &mode, PARTICLE_MODES, &zero_int),
        zel_exe_param("-fFileName", ZEL_STRING, help_f, nullptr, 1, &file),
        zel_exe_param("-aAppend", ZEL_BOOLEAN, help_a, nullptr, 1, &append),
        zel_exe_param("-rReset", ZEL_BOOLEAN, help_r, nullptr, 1, &reset),
        zel_exe_param("-lList", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("particles:visual", fun_cmd_particles, opts, nullptr, help);
  }
  if ((zel_exe_given('t') && !std::isfinite(step[0])) ||
      (zel_exe_given('T') && !std::isfinite(tolerance[0])))
    return zel_out(0, 1, "particles: the time step and the tolerance must be numbers");
  // Turns 0 when any object's file load fails. The loop still applies the other settings and goes
  // on to the remaining objects.
  int rc = 1;
  for (Object *obj : targets()) {
    ParticleParams &p = obj->particles;
    // The file is opened and read once per target object. Without -a, or when an object holds no
    // particles, its particles are replaced; otherwise they are appended.
    if (zel_exe_given('f') && file && !load_particle_file(obj, file, append))
      rc = 0;
    if (zel_exe_given('t'))
      p.dt = float(step[0]);
    if (zel_exe_given('T'))
      p.tolerance = float(tolerance[0]);
    if (zel_exe_given('d') && p.mode != mode + 1) {
      p.mode = mode + 1;
      obj->changed = 1; // traces are kept only in trace mode
    }
    // This only raises the request; nothing here lowers it.
    if (integrate)
      p.integrate = 1;
    // Dropping the line count discards the traced segments, and only for objects shown as
    // particles.
    if (reset && obj->dtype == DTYPE_PARTICLES)
      obj->lines.count = 0;
    // Listed once per target object, inside the loop.
    if (list) {
      std::printf("\nPARTICLE ADVECTION PARAMETER SETTINGS: \n\n");
      std::printf("\t Timestep: %g\n", double(p.dt));
      std::printf("\t Number of particles: %d\n\n", p.count);
      std::fflush(stdout);
    }
  }
  GlobalRedrawFlag = 1; // particles move and draw while the scene is drawn
  return rc;
}
