// Fuzz target: arbitrary bytes as a particle file. What the reader keeps is whole particles
// only (three numbers each, no more than declared); loaded into an object, the particles are
// then advanced through a small field, which must end with every finite particle finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/tavix.h"
#include "fileio/fileio.h"
#include "geometry/vectors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Checked in every build: the replay under ctest runs without assert.
static void check(bool ok)
{
  if (!ok)
    std::abort();
}

// A 4 x 4 x 4 rotation about the z axis, three components normalised over their ranges.
static Object *field()
{
  Object *o = &objs[1];
  default_object(o, 1);
  DataSet &d = o->data;
  d.nx = d.ny = d.nz = 4, d.ncomp = 3;
  d.x_max = d.y_max = d.z_max = 3;
  for (int c = 0; c <= 3; c++) {
    d.comp_data[c] = static_cast<float *>(mem_malloc(64 * long(sizeof(float))));
    d.comp_min[c] = -1.5f, d.comp_max[c] = 1.5f;
  }
  for (int p = 0; p < 64; p++) {
    float x = float(p % 4), y = float(p / 4 % 4);
    d.comp_data[1][p] = (-(y - 1.5f) + 1.5f) / 3;
    d.comp_data[2][p] = ((x - 1.5f) + 1.5f) / 3;
    d.comp_data[3][p] = d.comp_data[0][p] = 0.5f;
  }
  o->step_count = 1;
  o->cur_data = d;
  return o;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    ready = true;
    default_scene();
  }
  FILE *f = FOpenMemory(data, size);
  if (!f)
    return 0;
  std::vector<float> xyz;
  int declared = -7;
  std::string why;
  int complete = read_particle_file(f, &xyz, &declared, &why);
  FClose(f);
  check(xyz.size() % 3 == 0);
  check(complete ? long(xyz.size()) == 3L * declared : !why.empty());
  check(declared < 0 || long(xyz.size()) <= 3L * declared);
  if (xyz.size() > 3 * 256) // the advance is cheap enough for the fuzzer's pace
    return 0;
  Object *o = field();
  ParticleParams &p = o->particles;
  for (size_t k = 0; k < xyz.size(); k += 3) {
    p.x.push_back(xyz[k]), p.y.push_back(xyz[k + 1]), p.z.push_back(xyz[k + 2]);
    p.prev_x.push_back(xyz[k]), p.prev_y.push_back(xyz[k + 1]), p.prev_z.push_back(xyz[k + 2]);
    p.value.push_back(0), p.prev_value.push_back(0), p.cell.push_back(-1);
  }
  p.count = int(xyz.size() / 3);
  p.integrate = 1;
  gen_particles_advance(o, 0);
  for (size_t k = 0; k < p.x.size(); k++)
    if (std::isfinite(xyz[3 * k]) && std::isfinite(xyz[3 * k + 1]) && std::isfinite(xyz[3 * k + 2]))
      check(std::isfinite(p.x[k]) && std::isfinite(p.y[k]) && std::isfinite(p.z[k]));
  default_object(o, 1);
  return 0;
}
