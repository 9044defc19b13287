// Shared pieces of the data readers: lines, big-endian floats, skipping and size limits.
#include "data/read_util.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "core/mem.h"
#include "core/state.h"
#include "fileio/fileio.h"

namespace {

// FGets that also tells how many bytes it took, NUL bytes included: the buffer is filled with
// non-zero bytes first, so the last NUL in it is the one the read put after the text. Returns
// 0 at the end of the stream.
long gets_counted(FILE *file, char *buffer, int size)
{
  std::memset(buffer, 1, size_t(size));
  if (!FGets(buffer, size, file))
    return 0;
  const void *end = memrchr(buffer, '\0', size_t(size));
  return end ? static_cast<const char *>(end) - buffer : 0;
}

} // namespace

int read_text_line(FILE *file, char *buffer, int size)
{
  long got = gets_counted(file, buffer, size);
  if (got == 0)
    return LINE_END;
  bool ended = buffer[got - 1] == '\n';
  size_t n = std::strlen(buffer); // the text stops at a NUL within the line
  if (n > 0 && buffer[n - 1] == '\n')
    buffer[--n] = '\0';
  if (n > 0 && buffer[n - 1] == '\r')
    buffer[--n] = '\0';
  // The rest of a longer line belongs to this line, not to the next read: it is passed over in
  // blocks (one request each on a remote file), never past its line end.
  char scratch[1 << 16];
  for (long passed = got; !ended;) {
    if (sig_intr)
      return LINE_INTERRUPTED;
    long more = gets_counted(file, scratch, sizeof scratch);
    if (more == 0)
      break;
    ended = scratch[more - 1] == '\n';
    passed += more;
    if (!ended && passed >= MAX_LINE_BYTES)
      return LINE_TOO_LONG;
  }
  return LINE_OK;
}

int read_int(const char **text, int *value)
{
  const char *at = *text;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(at, &end, 10);
  if (end == at)
    return 0;
  *text = end;
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return -1;
  *value = int(v);
  return 1;
}

long read_piece_values(FILE *file)
{
  // A local stream reads in chunks small enough to stay in the cache while their byte order is
  // turned; a remote one in few large requests, each costing a round trip.
  return check_client_fileid(file) ? 16L << 20 : 16384;
}

long read_be_floats(FILE *file, float *values, long n)
{
  const long piece = read_piece_values(file);
  long done = 0;
  while (done < n) {
    long want = n - done < piece ? n - done : piece;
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
