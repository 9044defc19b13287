// render/gra_cmap_ops.cpp -- the work of the map commands: selecting and loading colour maps,
// alpha maps, the colour range and the normalisation range of a component.
#include "render/gra_cmap.h"
#include "render/gra_cmap_io.h"
#include "render/gra_maps.h"

#include "core/tavix.h"
#include "core/utl_chunks.h"
#include "data/read_scale.h"
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

void (*gra_cmap_refresh_hook)() = nullptr;

namespace {

DisplayParams *current_record(Object *obj)
{
  return obj->dtype_params[std::clamp(obj->dtype, 0, DTYPE_COUNT - 1)];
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

// One chunk of fscale: each value goes back to data units (float(lo + span v)); with
// `rescale` the result is then mapped as utl_scaled maps onto 0..1 (float(t f + g)). Four
// values at a time where the machine can, with exactly the arithmetic of the plain loop.
void fscale_chunk(float *v, long n, double lo, double span, bool rescale, double f, double g)
{
  long i = 0;
#ifdef __SSE2__
  const __m128d vlo = _mm_set1_pd(lo), vspan = _mm_set1_pd(span);
  const __m128d vf = _mm_set1_pd(f), vg = _mm_set1_pd(g);
  auto affine = [](__m128 x, __m128d a, __m128d b) { // float(a + b x) for four floats
    __m128d l = _mm_add_pd(a, _mm_mul_pd(b, _mm_cvtps_pd(x)));
    __m128d h = _mm_add_pd(a, _mm_mul_pd(b, _mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(_mm_cvtpd_ps(l), _mm_cvtpd_ps(h));
  };
  for (; i + 4 <= n; i += 4) {
    __m128 t = affine(_mm_loadu_ps(v + i), vlo, vspan);
    if (rescale)
      t = affine(t, vg, vf);
    _mm_storeu_ps(v + i, t);
  }
#endif
  for (; i < n; i++) {
    float t = float(lo + span * double(v[i]));
    v[i] = rescale ? float(g + f * double(t)) : t;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TAVIX_FSCALE_AVX2 1
// fscale_chunk eight values at a time, for processors with AVX2. The same operations, each
// rounded as in the plain loop (no fused multiply-add), so the values are the same.
__attribute__((target("avx2"))) void fscale_chunk_avx2(float *v, long n, double lo, double span,
                                                       bool rescale, double f, double g)
{
  const __m256d vlo = _mm256_set1_pd(lo), vspan = _mm256_set1_pd(span);
  const __m256d vf = _mm256_set1_pd(f), vg = _mm256_set1_pd(g);
  long i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(v + i));
    __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(v + i + 4));
    __m128 ta = _mm256_cvtpd_ps(_mm256_add_pd(vlo, _mm256_mul_pd(vspan, a)));
    __m128 tb = _mm256_cvtpd_ps(_mm256_add_pd(vlo, _mm256_mul_pd(vspan, b)));
    if (rescale) {
      ta = _mm256_cvtpd_ps(_mm256_add_pd(vg, _mm256_mul_pd(vf, _mm256_cvtps_pd(ta))));
      tb = _mm256_cvtpd_ps(_mm256_add_pd(vg, _mm256_mul_pd(vf, _mm256_cvtps_pd(tb))));
    }
    _mm_storeu_ps(v + i, ta);
    _mm_storeu_ps(v + i + 4, tb);
  }
  _mm256_zeroupper(); // the plain code that follows must not pay for the upper halves
  fscale_chunk(v + i, n - i, lo, span, rescale, f, g);
}
#endif

// One chunk of fscale on the widest arithmetic the processor has.
void fscale_any(float *v, long n, double lo, double span, bool rescale, double f, double g)
{
#ifdef TAVIX_FSCALE_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    fscale_chunk_avx2(v, n, lo, span, rescale, f, g);
    return;
  }
#endif
  fscale_chunk(v, n, lo, span, rescale, f, g);
}

} // namespace

void gra_fscale_values(float *values, long n, float lo_c, float hi_c, int automatic, float *min,
                       float *max)
{
  const double lo = lo_c, span = double(hi_c) - double(lo_c);
  if (automatic) {
    // Each rounding of float(lo + span v) keeps the order of the values (reverses it when span
    // is negative), and a stored value that is not finite stays so. When the stored extremes
    // convert to finite values, they are the extremes of the finite results and every finite
    // value converts to a finite one: the range is had from one read of the stored values and
    // a single pass converts and normalises, as for a fixed range.
    float vlo, vhi;
    utl_minmax_silent(values, n, &vlo, &vhi);
    float a = float(lo + span * double(vlo)), b = float(lo + span * double(vhi));
    if (std::isfinite(a) && std::isfinite(b)) {
      *min = std::min(a, b);
      *max = std::max(a, b);
      std::fprintf(stderr, "min & max %g %g\n", double(*min), double(*max)); // as utl_minmax
    } else {
      // No finite value, or a conversion overflows: convert, then range and normalise.
      utl_run_chunks(n, [&](long first, long last, long) {
        fscale_any(values + first, last - first, lo, span, false, 1, 0);
      });
      utl_minmax(values, n, min, max);
      read_scale_values(values, n, *min, *max);
      return;
    }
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
  utl_run_chunks(n, [&](long first, long last, long) {
    fscale_any(values + first, last - first, lo, span, true, f, g);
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
