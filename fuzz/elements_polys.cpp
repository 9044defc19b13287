// Fuzz target: arbitrary bytes as a polygon, element or atom file. The first byte chooses the
// stored steps (first, increment, last); the rest is the file, read from memory into an object
// that holds the previous input's contents. A refused file must leave them as they were; a
// read one must hold consistent pools, element node lists inside the nodes and values in 0..1.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "core/tavix.h"
#include "elements/elements.h"
#include "fileio/fileio.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void quiet(int, const char *) {}

// Checked in every build: the replay under ctest runs without assert.
static void check(bool ok)
{
  if (!ok)
    std::abort();
}

static void check_object(const Object &o)
{
  const DataSet &d = o.data;
  const Polygons &p = o.polys;
  check(d.is_pfile == 1 && d.node_count == o.vertex_count && p.vertex_count == o.vertex_count);
  for (int f = 0; f < p.facet_count; f++) {
    const Facet &fa = p.facets[f];
    check(fa.material >= 0 && fa.material < MAX_MATERIALS);
    int k = 0;
    for (; p.index[fa.vertex_list + k] >= 0; k++) {
      check(p.index[fa.vertex_list + k] < p.vertex_count);
      check(p.index[fa.normal_list + k] >= 0 && p.index[fa.normal_list + k] < p.normal_count);
    }
    check(k >= 1 && k <= 128);
  }
  for (int e = 0; e < d.element_count; e++) {
    const Element &el = d.elements[e];
    check(el.type >= 0 && el.type < ELEMENT_TYPES);
    const ElementDef &def = ElementDefs[el.type];
    for (int i = 0; i < def.nodes + def.added; i++)
      check(el.node_list[i] >= 0 && el.node_list[i] < d.node_count);
  }
  long n = long(d.node_count) * o.step_count;
  for (int c = 0; c <= d.ncomp && d.comp_data[c]; c++) {
    double width = double(d.comp_max[c]) - double(d.comp_min[c]);
    if (!(std::fabs(width) > 0 && std::fabs(width) < 1e30))
      continue; // constant, infinite or NaN ranges are not mapped onto 0..1
    for (long i = 0; i < n; i++) {
      float v = d.comp_data[c][i];
      check(std::isnan(v) || (v > -1e-3f && v < 1.001f));
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    zel_open(0, nullptr, "");
    zel_user_output(quiet);
    default_scene();
    elm_initialize();
  }
  Object *obj = &objs[1];
  unsigned choice = size > 0 ? data[0] : 0;
  obj->steps_first = int(choice & 3);
  obj->steps_inc = int((choice >> 2) & 3) + 1;
  obj->steps_last = obj->steps_first + int(choice >> 4);
  FILE *f = FOpenMemory(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  if (!f)
    return 0;
  const float *before = obj->data.comp_data[1];
  int facets = obj->polys.facet_count, nodes = obj->data.node_count;
  // The reader's progress lines and warnings go nowhere; the fuzzer's own reports still show.
  std::fflush(stderr);
  int saved = dup(2), null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  int ok = read_polys(obj, f);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(null);
  FClose(f);
  if (!ok) {
    check(obj->data.comp_data[1] == before && obj->polys.facet_count == facets &&
          obj->data.node_count == nodes);
    return 0;
  }
  check_object(*obj);
  return 0;
}
