// Checks and memory accounting shared by the transform and filter operations.
#include "data/filter_util.h"

#include <algorithm>
#include <cstdio>

#include "data/read_util.h"

// Allocates n floats (n * 4 bytes). On failure p_ stays null, so callers must test get(), and the
// page advice is given only to a successful allocation.
OpArray::OpArray(long n) : p_(static_cast<float *>(mem_malloc(n * long(sizeof(float)))))
{
  if (p_)
    read_advise_huge(p_, n * long(sizeof(float)));
}

int op_grid_only(const Object *obj, const char *who)
{
  // Any nonzero is_pfile counts as non-grid data.
  if (!obj->data.is_pfile)
    return 1;
  std::fprintf(stderr, "%s: this command works only for grid data.\n", who);
  return 0;
}

int op_has_component(const Object *obj, int c, const char *who)
{
  const DataSet &d = obj->data;
  // c is bounded by ncomp inclusively and by MAX_SLOTS before comp_data[c] is read. A held array
  // with no values still fails.
  if (c >= 0 && c <= d.ncomp && c < MAX_SLOTS && d.comp_data[c] && chan_value_count(obj) > 0)
    return 1;
  std::fprintf(stderr, "%s: no such channel [%d].\n", who, c);
  return 0;
}

int op_current(const Object *obj, const char *who, bool grid_only)
{
  return (!grid_only || op_grid_only(obj, who)) && op_has_component(obj, obj->data.comp, who);
}

double data_memory_free()
{
  // The MemAvailable line is in kB, so 2048 becomes 2,097,152 bytes. A missing file or line falls
  // back to read_memory_limit.
  if (FILE *f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    long kb;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1) {
        std::fclose(f);
        return double(kb) * 1024.0;
      }
    std::fclose(f);
  }
  return double(read_memory_limit());
}

int data_memory_check(double bytes, const char *who)
{
  double free_bytes = data_memory_free();
  if (bytes <= free_bytes)
    return 1;
  std::fprintf(stderr, "%s: %.0f MB are needed, %.0f MB are free, can't do.\n", who,
               bytes / 1048576.0, free_bytes / 1048576.0);
  return 0;
}

int op_thread_count(long units, double per_thread, double fixed, const char *who)
{
  double free_bytes = data_memory_free();
  // The count starts at min(nprocs, units) clamped to 1..32 and drops until everything fits. For
  // example, with fixed 1e9, per_thread 5e8 and 2.2e9 free, 4 threads need 3e9, so the count falls
  // to 2 (2e9).
  long threads = std::clamp<long>(std::min<long>(anim.nprocs, units), 1, 32);
  while (threads > 1 && fixed + double(threads) * per_thread > free_bytes)
    threads--;
  if (!data_memory_check(fixed + double(threads) * per_thread, who))
    return 0;
  return int(threads);
}

int op_finish(Object *obj, const int *comps, int count, const char *who)
{
  // Results of chan_renormalise are ignored; op_finish always returns 1.
  for (int i = 0; i < count; i++)
    chan_renormalise(obj, comps[i], who);
  chan_done(obj);
  return 1;
}

int op_interrupted(const char *who)
{
  std::fprintf(stderr, "%s: interrupted, the data are as they were.\n", who);
  return 0;
}
