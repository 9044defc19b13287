// Shared pieces of the data readers: lines, big-endian floats, skipping and size limits.
#include "data/read_util.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "core/mem.h"
#include "fileio/fileio.h"

int read_text_line(FILE *file, char *buffer, int size)
{
  if (!FGets(buffer, size, file))
    return 0;
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') {
    buffer[--n] = '\0';
  } else {
    // A line longer than the buffer: the rest belongs to this line, not to the next read.
    int c;
    while ((c = FGetc(file)) != EOF && c != '\n')
      ;
  }
  if (n > 0 && buffer[n - 1] == '\r')
    buffer[--n] = '\0';
  return 1;
}

long read_be_floats(FILE *file, float *values, long n)
{
  // Chunks small enough to stay in the cache while their byte order is turned.
  constexpr long CHUNK = 16384;
  long done = 0;
  while (done < n) {
    long want = n - done < CHUNK ? n - done : CHUNK;
    size_t got = FRead(values + done, 4, size_t(want), file);
    if constexpr (std::endian::native == std::endian::little) {
      auto *w = reinterpret_cast<uint32_t *>(values + done);
      for (size_t i = 0; i < got; i++)
        w[i] = __builtin_bswap32(w[i]);
    }
    done += long(got);
    if (long(got) < want)
      break;
  }
  return done;
}

int read_skip(FILE *file, long bytes)
{
  if (bytes <= 0)
    return 1;
  if (file != stdin && FSeek(file, bytes, SEEK_CUR) == 0)
    return 1;
  char scratch[65536];
  while (bytes > 0) {
    size_t want = bytes < long(sizeof scratch) ? size_t(bytes) : sizeof scratch;
    size_t got = FRead(scratch, 1, want, file);
    if (got < want)
      return 0;
    bytes -= long(got);
  }
  return 1;
}

long read_bytes_left(FILE *file)
{
  if (file == stdin)
    return -1;
  long here = FTell(file);
  if (here < 0 || FSeek(file, 0, SEEK_END) != 0)
    return -1;
  long end = FTell(file);
  if (FSeek(file, here, SEEK_SET) != 0 || end < here)
    return -1;
  return end - here;
}

long read_memory_limit()
{
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0 || pages > (0x7fffffffffffffffL / page))
    return 0x7fffffffffffffffL;
  return pages * page;
}

int ReadArrays::alloc(int i, long n)
{
  if (p_[i])
    mem_free(p_[i]);
  p_[i] = static_cast<float *>(mem_calloc(n, long(sizeof(float))));
  if (!p_[i])
    return 0;
  read_advise_huge(p_[i], n * long(sizeof(float)));
  return 1;
}

void read_advise_huge(void *block, long bytes)
{
  // Only the whole 2 MB pages inside the block are advised; advice that is not taken changes
  // nothing.
  constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
  uintptr_t begin = reinterpret_cast<uintptr_t>(block);
  uintptr_t end = begin + uintptr_t(bytes);
  uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1), last = end & ~(HUGE_PAGE - 1);
  if (last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

void ReadArrays::clear()
{
  for (float *&p : p_) {
    if (p)
      mem_free(p);
    p = nullptr;
  }
}
