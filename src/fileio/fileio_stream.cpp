// fileio/fileio_stream.cpp -- the F* calls: local streams go to stdio, remote handles to the
// client.
#include "fileio/fileio.h"
#include "fileio/fileio_client.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <sys/types.h>

using fileio::ClientUser;
using fileio::StreamKind;

namespace {

ClientUser *remote(FILE *stream)
{
  // Only valid once stream_kind has reported the pointer as remote, since a remote FILE * is
  // really an entry in the client's handle table.
  return reinterpret_cast<ClientUser *>(stream);
}

// Sorts a stream argument; a null or stale handle fails with EBADF like a closed stream.
StreamKind kind_of(FILE *stream)
{
  // A null stream is sorted as stale, so every F* call falls into its failure branch with errno
  // set to EBADF.
  if (!stream) {
    errno = EBADF;
    return StreamKind::stale;
  }
  StreamKind k = fileio::stream_kind(stream);
  if (k == StreamKind::stale)
    errno = EBADF;
  return k;
}

// A read-only view of caller-owned bytes for fopencookie.
struct MemoryView {
  const char *data;
  size_t size;
  size_t pos;
};

ssize_t memory_read(void *cookie, char *buffer, size_t size)
{
  auto *m = static_cast<MemoryView *>(cookie);
  // A position past the end, which a seek may leave, counts as no bytes left instead of wrapping
  // round. For example, size 10, pos 8 and a request of 5 copy 2 bytes.
  size_t left = m->pos < m->size ? m->size - m->pos : 0;
  size_t n = size < left ? size : left;
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  // Returning 0 is how fopencookie learns the stream has reached end of file.
  return ssize_t(n);
}

int memory_seek(void *cookie, off64_t *offset, int whence)
{
  auto *m = static_cast<MemoryView *>(cookie);
  // Any whence other than the three is rejected just below, so the base chosen for it here is
  // never used.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  // The first test keeps base + offset from overflowing int64_t, and the second refuses positions
  // before the start. Positions past the end are allowed and only make later reads return 0.
  if ((*offset > 0 && base > INT64_MAX - *offset) || base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  m->pos = size_t(base + *offset);
  *offset = off64_t(m->pos);
  return 0;
}

int memory_close(void *cookie)
{
  // Only the view is freed; the bytes it points at stay owned by the caller.
  delete static_cast<MemoryView *>(cookie);
  return 0;
}

} // namespace

FILE *FOpen(const char *name, const char *mode)
{
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // Only the first colon splits the name, so "srv:/data/a:b" goes to host "srv" with path
  // "/data/a:b". A name with no colon, or one starting with a colon, opens a local file.
  const char *colon = std::strchr(name, ':');
  if (!colon || colon == name)
    return std::fopen(name, mode);
  std::string host(name, size_t(colon - name));
  return fileio::remote_open(host.c_str(), colon + 1, mode);
}

FILE *FOpenMemory(const void *data, size_t size)
{
  auto *view = new (std::nothrow) MemoryView{static_cast<const char *>(data), size, 0};
  if (!view)
    return nullptr;
  // With no write function the stream is read-only, matching the "r" mode.
  cookie_io_functions_t io{memory_read, nullptr, memory_seek, memory_close};
  FILE *f = fopencookie(view, "r", io);
  // memory_close runs only on streams that were created, so a failed fopencookie must free the
  // view here.
  if (!f)
    delete view;
  return f;
}

int FClose(FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fclose(stream);
  case StreamKind::remote:
    return fileio::remote_close(remote(stream));
  default:
    return EOF;
  }
}

// Whether size * count bytes make a request: neither is 0 and the product fits (EOVERFLOW
// otherwise).
static bool request_bytes(size_t size, size_t count)
{
  // A zero size or count makes no request; this also keeps the division by size in FRead and
  // FWrite from dividing by 0.
  if (size == 0 || count == 0)
    return false;
  // For example, size 8 and count SIZE_MAX / 4 would wrap round, so the call fails instead of
  // sending a short request.
  if (count > SIZE_MAX / size) {
    errno = EOVERFLOW;
    return false;
  }
  return true;
}

size_t FRead(void *buffer, size_t size, size_t count, FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fread(buffer, size, count, stream);
  case StreamKind::remote:
    if (!request_bytes(size, count))
      return 0;
    // The byte count is turned into whole elements, so a trailing partial element is not counted.
    return fileio::remote_read(remote(stream), buffer, size * count) / size;
  default:
    return 0;
  }
}

size_t FWrite(const void *buffer, size_t size, size_t count, FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fwrite(buffer, size, count, stream);
  case StreamKind::remote:
    if (!request_bytes(size, count))
      return 0;
    return fileio::remote_write(remote(stream), buffer, size * count) / size;
  default:
    return 0;
  }
}

int FSeek(FILE *stream, long offset, int whence)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fseek(stream, offset, whence);
  case StreamKind::remote:
    return fileio::remote_seek(remote(stream), offset, whence);
  default:
    return -1;
  }
}

long FTell(FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::ftell(stream);
  case StreamKind::remote:
    return fileio::remote_tell(remote(stream));
  default:
    return -1;
  }
}

int FEof(FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::feof(stream);
  case StreamKind::remote:
    return fileio::remote_eof(remote(stream));
  default:
    // A null or stale handle reports end of file, so read loops stop on it.
    return 1;
  }
}

char *FGets(char *buffer, int size, FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fgets(buffer, size, stream);
  case StreamKind::remote:
    return fileio::remote_gets(remote(stream), buffer, size);
  default:
    return nullptr;
  }
}

int FGetc(FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fgetc(stream);
  case StreamKind::remote:
    return fileio::remote_getc(remote(stream));
  default:
    return EOF;
  }
}

int FPuts(const char *text, FILE *stream)
{
  switch (kind_of(stream)) {
  case StreamKind::local:
    return std::fputs(text, stream);
  case StreamKind::remote:
    return fileio::remote_puts(remote(stream), text);
  default:
    return EOF;
  }
}

int FScanf(FILE *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  // Stays EOF when the handle is stale, since no scan runs.
  int n = EOF;
  switch (kind_of(stream)) {
  case StreamKind::local:
    n = std::vfscanf(stream, format, args);
    break;
  case StreamKind::remote:
    n = fileio::remote_vscanf(remote(stream), format, args);
    break;
  default:
    break;
  }
  va_end(args);
  return n;
}

// Remote text goes out as one FCODE_FPUTS request. Text longer than the layer's buffer is
// formatted again into a buffer of its own size rather than cut short.
int FPrintf(FILE *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int n = -1;
  StreamKind k = kind_of(stream);
  if (k == StreamKind::local) {
    n = std::vfprintf(stream, format, args);
  } else if (k == StreamKind::remote) {
    char text[FPRINTF_BUFFER];
    va_list again;
    // The first vsnprintf uses up args, so the copy is kept for a second pass if the text does not
    // fit.
    va_copy(again, args);
    n = std::vsnprintf(text, sizeof text, format, args);
    // vsnprintf returns the full length it needed, so a value of at least sizeof text means the
    // text was cut short.
    if (n >= 0 && size_t(n) < sizeof text) {
      if (fileio::remote_puts(remote(stream), text) < 0)
        n = -1;
    } else if (n >= 0) {
      // One more byte than the length leaves room for vsnprintf's terminating null.
      std::string long_text(size_t(n) + 1, '\0');
      std::vsnprintf(long_text.data(), long_text.size(), format, again);
      if (fileio::remote_puts(remote(stream), long_text.c_str()) < 0)
        n = -1;
    }
    va_end(again);
  }
  va_end(args);
  return n;
}

void FFsetbuf(FILE *stream, char *buffer)
{
  // Remote handles have no stdio buffer, so this call does nothing for them.
  if (kind_of(stream) == StreamKind::local)
    std::setbuf(stream, buffer);
}
