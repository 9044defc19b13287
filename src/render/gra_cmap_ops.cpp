// render/gra_cmap_ops.cpp -- the work of the map commands: selecting and loading colour maps,
// alpha maps, the colour range and the normalisation range of a component.
#include "render/gra_cmap.h"
#include "render/gra_cmap_io.h"
#include "render/gra_maps.h"

#include "core/tavix.h"
#include "data/read_scale.h"
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void (*gra_cmap_refresh_hook)() = nullptr;

namespace {

// Below this many values a second thread costs more than it saves.
constexpr long THREAD_MIN_VALUES = 1L << 18;

DisplayParams *current_record(Object *obj)
{
  return obj->dtype_params[std::clamp(obj->dtype, 0, DTYPE_COUNT - 1)];
}

// Runs part(first, count) over n values in anim.nprocs slices, in threads for large arrays.
template <class F> void in_slices(long n, F part)
{
  int slices = std::clamp(anim.nprocs, 1, 32);
  if (slices < 2 || n / slices < THREAD_MIN_VALUES) {
    part(0, 0, n);
    return;
  }
  auto bound = [&](int i) { return long(static_cast<long long>(i) * n / slices); };
  std::vector<std::thread> workers;
  for (int i = 1; i < slices; i++) {
    try {
      workers.emplace_back([&, i] { part(i, bound(i), bound(i + 1) - bound(i)); });
    } catch (const std::system_error &) { // no thread to be had: this one does the slice
      part(i, bound(i), bound(i + 1) - bound(i));
    }
  }
  part(0, 0, bound(1));
  for (auto &w : workers)
    w.join();
}

// Opens path through the file layer and reads one map file from it with reader. Returns 1,
// or 0 with the reason (naming the file) in why.
int read_map_path(const char *path, int (*reader)(FILE *, MapData *, std::string *), MapData *map,
                  std::string *why)
{
  FILE *stream = FOpen(path, "r");
  if (!stream) {
    *why = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return 0;
  }
  int ok = reader(stream, map, why);
  FClose(stream);
  if (!ok)
    *why = std::string(path) + ": " + *why;
  return ok;
}

} // namespace

// ---- colour maps ---------------------------------------------------------------------------

int gra_cmap_current_index()
{
  int first = anim.cur_objects[0];
  if (first < 0 || first >= MAX_OBJECTS)
    return -2;
  const DisplayParams *dp = current_record(&objs[first]);
  return dp ? dp->material.cmap_slot - 1 : -2;
}

int gra_cmap_load_file(int slot, const char *path, std::string *why)
{
  if (slot < 0 || slot >= CMAP_NUMBERED) {
    *why = "no such map";
    return 0;
  }
  MapData map;
  if (!read_map_path(path, gra_cmap_read, &map, why))
    return 0;
  Cmap[slot].rgb.swap(map.values);
  Cmap[slot].count = map.count;
  return 1;
}

int gra_cmap_give_slot(int slot)
{
  if (slot < 0 || slot >= CMAP_SLOTS || Cmap[slot].count < 1)
    return 0;
  for (Object *obj : current_objects()) {
    if (DisplayParams *dp = current_record(obj))
      dp->material.cmap_slot = slot;
    if (obj->dtype == DTYPE_IMAGE)
      obj->changed = 1;
  }
  GlobalRedrawFlag = 1;
  return 1;
}

void gra_cmap_reset()
{
  gra_lcmap();
  GlobalRedrawFlag = 1;
}

// ---- alpha maps ----------------------------------------------------------------------------

int gra_amap_load_file(const char *path, std::vector<float> *values, std::string *why)
{
  MapData map;
  if (!read_map_path(path, gra_amap_read, &map, why))
    return 0;
  values->swap(map.values);
  return 1;
}

void gra_amap_set(Object *obj, const float *values, int count)
{
  count = std::clamp(count, 1, ALPHA_MAP_MAX);
  if (obj->alpha_map.size() < ALPHA_MAP_MAX) {
    MemArray<float> grown(ALPHA_MAP_MAX);
    if (grown.size() < ALPHA_MAP_MAX)
      return; // the allocator has said why
    for (int i = 0; i < obj->alpha_map.size(); i++)
      grown[i] = obj->alpha_map[i];
    obj->alpha_map = std::move(grown);
  }
  std::copy_n(values, count, &obj->alpha_map[0]);
  obj->alpha_map_size = count;
  if (obj->dtype == DTYPE_VOLUME)
    obj->changed = 1;
  GlobalRedrawFlag = 1;
}

// ---- ranges --------------------------------------------------------------------------------

int gra_cscale(Object *obj, float min, float max)
{
  DataSet &d = obj->data;
  if (d.cscale_min == min && d.cscale_max == max)
    return 0;
  d.cscale_min = min;
  d.cscale_max = max;
  d.cscale_auto = min == max;
  obj->changed = 1;
  return 1;
}

namespace {

// One slice of fscale: each value goes back to data units (float(lo + span v)); with
// `range` its minimum and maximum are gathered (NaN passed over), with `rescale` the result
// is then mapped as utl_scaled maps onto 0..1 (float(t f + g)). Four values at a time where
// the machine can, with exactly the arithmetic of the plain loop.
void fscale_slice(float *v, long n, double lo, double span, bool rescale, double f, double g,
                  ReadRange *range)
{
  long i = 0;
#ifdef __SSE2__
  const __m128d vlo = _mm_set1_pd(lo), vspan = _mm_set1_pd(span);
  const __m128d vf = _mm_set1_pd(f), vg = _mm_set1_pd(g);
  __m128 vmin = _mm_set1_ps(range ? range->min : 0.0f);
  __m128 vmax = _mm_set1_ps(range ? range->max : 0.0f);
  auto affine = [](__m128 x, __m128d a, __m128d b) { // float(a + b x) for four floats
    __m128d l = _mm_add_pd(a, _mm_mul_pd(b, _mm_cvtps_pd(x)));
    __m128d h = _mm_add_pd(a, _mm_mul_pd(b, _mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(_mm_cvtpd_ps(l), _mm_cvtpd_ps(h));
  };
  for (; i + 4 <= n; i += 4) {
    __m128 t = affine(_mm_loadu_ps(v + i), vlo, vspan);
    if (range) { // minps and maxps give the second operand when the first is NaN
      vmin = _mm_min_ps(t, vmin);
      vmax = _mm_max_ps(t, vmax);
    }
    if (rescale)
      t = affine(t, vg, vf);
    _mm_storeu_ps(v + i, t);
  }
  if (range) {
    float lo4[4], hi4[4];
    _mm_storeu_ps(lo4, vmin);
    _mm_storeu_ps(hi4, vmax);
    for (int k = 0; k < 4; k++)
      if (lo4[k] <= hi4[k]) { // a lane that saw only NaN keeps its empty range
        range->add(&lo4[k], 1);
        range->add(&hi4[k], 1);
      }
  }
#endif
  for (; i < n; i++) {
    float t = float(lo + span * double(v[i]));
    if (range)
      range->add(&t, 1);
    v[i] = rescale ? float(g + f * double(t)) : t;
  }
}

} // namespace

void gra_fscale_values(float *values, long n, float lo_c, float hi_c, int automatic, float *min,
                       float *max)
{
  const double lo = lo_c, span = double(hi_c) - double(lo_c);
  if (automatic) {
    // Back to data units gathering the range, then normalised over it: two passes.
    int slices = std::clamp(anim.nprocs, 1, 32);
    std::vector<ReadRange> ranges(size_t(slices) + 1);
    in_slices(n, [&](int s, long first, long count) {
      fscale_slice(values + first, count, lo, span, false, 1, 0, &ranges[size_t(s)]);
    });
    ReadRange all;
    for (const ReadRange &r : ranges) {
      if (r.min <= r.max) {
        all.min = std::min(all.min, r.min);
        all.max = std::max(all.max, r.max);
      }
    }
    all.report(min, max);
    read_scale_values(values, n, *min, *max);
    return;
  }
  // One pass: back to data units, then the same mapping utl_scaled makes onto 0..1.
  double f, g;
  if (*min == *max) {
    f = *max != 0.0f ? 1.0 / double(*max) : 1.0;
    g = 0.0;
  } else {
    f = 1.0 / (double(*max) - double(*min));
    g = 0.0 - double(*min) * f;
  }
  in_slices(n, [&](int, long first, long count) {
    fscale_slice(values + first, count, lo, span, true, f, g, nullptr);
  });
}

namespace {

// Values of one component array: every point of every stored step.
long component_values(const Object *obj)
{
  const DataSet &d = obj->data;
  long points = d.is_pfile ? long(d.node_count) : long(d.nx) * d.ny * std::max(d.nz, 1);
  return points * std::max(obj->step_count, 1);
}

// Every object and slot whose data use the array.
void share_range(const float *array, float min, float max, int automatic)
{
  auto take = [&](Object &o) {
    for (int s = 0; s < MAX_SLOTS; s++)
      if (o.data.comp_data[s] == array) {
        o.data.comp_min[s] = min;
        o.data.comp_max[s] = max;
        o.data.fscale_auto[s] = automatic;
        o.changed = 1;
      }
  };
  for (Object &o : objs)
    take(o);
  take(SObject);
}

} // namespace

int gra_fscale(const std::vector<Object *> &objects, int channel, float min, float max,
               std::string *why)
{
  if (channel < 0 || channel >= MAX_SLOTS) {
    *why = "no such channel";
    return -1;
  }
  int automatic = min == max, converted = 0;
  std::set<const float *> done;
  for (Object *obj : objects) {
    DataSet &d = obj->data;
    d.fscale_auto[channel] = automatic;
    obj->changed = 1;
    float *array = d.comp_data[channel];
    if (channel > d.ncomp || !array)
      continue;
    if (d.file_kind == 1 && channel == 1) {
      // A byte grid keeps its bytes in component 1; they are not floats to rescale.
      std::fprintf(stderr, "fscale: object %d holds bytes in channel 1: left as it is\n",
                   int(obj - objs));
      continue;
    }
    if (!done.insert(array).second)
      continue; // shared through link and converted already
    long n = component_values(obj);
    if (n < 1)
      continue;
    float lo = min, hi = max;
    gra_fscale_values(array, n, d.comp_min[channel], d.comp_max[channel], automatic, &lo, &hi);
    share_range(array, lo, hi, automatic);
    converted++;
  }
  if (converted)
    GlobalRedrawFlag = 1;
  return converted;
}
