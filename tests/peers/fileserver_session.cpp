// peers/fileserver_session.cpp -- answers the remote file requests of one client.
#include "fileserver_session.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The request codes, as the client numbers them.
enum { FOPEN = 0, FCLOS, FREAD, FWRIT, FSEEK, FGETS, FGETC, FPUTS, FSCAN, FEOF, FTELL, CCLOS };

constexpr int MAX_IDS = 128; // identifiers 0..127
constexpr size_t MAX_PATH_BYTES = 4096;
constexpr size_t MAX_MODE_BYTES = 16;
constexpr size_t MAX_FORMAT_BYTES = 4096;
constexpr size_t MAX_GETS_BYTES = 1 << 16; // longer requests get the line in pieces
constexpr size_t SCAN_TEXT_MAX = 4096;
constexpr size_t CHUNK = 1 << 16;

struct OpenFile {
  FILE *f = nullptr;
  bool readable = false;
  bool writable = false;
};

class Session {
public:
  Session(int in_fd, int out_fd, const FileServerConfig &config)
      : in_(in_fd), out_(out_fd), config_(config), chunk_(CHUNK)
  {
  }
  ~Session()
  {
    for (OpenFile &o : files_)
      if (o.f)
        std::fclose(o.f);
  }
  int run();

private:
  bool fill();
  bool read_raw(void *to, size_t n);
  bool read_word(int32_t *w);
  bool read_string(size_t max, std::string *s);
  bool write_raw(const void *from, size_t n, bool more = false);
  bool reply(int32_t w, bool more = false);
  bool handle(int code, OpenFile &file);
  bool do_open(OpenFile &file);
  bool do_read(OpenFile &file);
  bool do_write(OpenFile &file);
  bool do_gets(OpenFile &file);
  bool do_puts(OpenFile &file);
  bool do_scan(OpenFile &file);

  int in_, out_;
  const FileServerConfig &config_;
  OpenFile files_[MAX_IDS];
  unsigned char buf_[CHUNK];
  size_t pos_ = 0, end_ = 0;
  std::vector<char> chunk_;
};

bool Session::fill()
{
  for (;;) {
    ssize_t n = read(in_, buf_, sizeof buf_);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    pos_ = 0;
    end_ = size_t(n);
    return true;
  }
}

bool Session::read_raw(void *to, size_t n)
{
  auto p = static_cast<unsigned char *>(to);
  while (n > 0) {
    if (pos_ == end_ && !fill())
      return false;
    size_t k = std::min(n, end_ - pos_);
    std::memcpy(p, buf_ + pos_, k);
    pos_ += k;
    p += k;
    n -= k;
  }
  return true;
}

bool Session::read_word(int32_t *w)
{
  unsigned char b[4];
  if (!read_raw(b, 4))
    return false;
  *w = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
  return true;
}

// A NUL-terminated string of at most max bytes, the NUL included.
bool Session::read_string(size_t max, std::string *s)
{
  s->clear();
  for (;;) {
    char c;
    if (!read_raw(&c, 1))
      return false;
    if (c == '\0')
      return true;
    if (s->size() + 1 >= max)
      return false;
    s->push_back(c);
  }
}

// With more, bytes that follow at once are on their way: the kernel may hold this back to send
// both in one segment.
bool Session::write_raw(const void *from, size_t n, bool more)
{
  auto p = static_cast<const char *>(from);
  while (n > 0) {
    ssize_t k = send(out_, p, n, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    if (k < 0 && errno == ENOTSOCK)
      k = write(out_, p, n);
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

bool Session::reply(int32_t w, bool more)
{
  uint32_t v = uint32_t(w);
  unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  return write_raw(b, 4, more);
}

// Turns an fopen mode into open(2) flags; false for anything that is not a mode.
bool parse_mode(const std::string &mode, int *flags, bool *readable, bool *writable)
{
  if (mode.empty())
    return false;
  bool plus = false;
  for (size_t i = 1; i < mode.size(); i++) {
    if (mode[i] == '+')
      plus = true;
    else if (mode[i] != 'b')
      return false;
  }
  switch (mode[0]) {
  case 'r':
    *flags = plus ? O_RDWR : O_RDONLY;
    break;
  case 'w':
    *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    break;
  case 'a':
    *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    break;
  default:
    return false;
  }
  *readable = mode[0] == 'r' || plus;
  *writable = mode[0] != 'r' || plus;
  return true;
}

bool Session::do_open(OpenFile &file)
{
  std::string path, mode;
  if (!read_string(MAX_PATH_BYTES, &path) || !read_string(MAX_MODE_BYTES, &mode))
    return false;
  if (file.f) { // the client reuses an identifier it believes free
    std::fclose(file.f);
    file = OpenFile();
  }
  int flags;
  bool readable, writable;
  if (!parse_mode(mode, &flags, &readable, &writable) || (writable && !config_.writable))
    return reply(0);
  int fd = fileserver_open_beneath(config_.root_fd, path.c_str(), flags);
  if (fd < 0)
    return reply(0);
  FILE *f = fdopen(fd, mode.c_str());
  if (!f) {
    close(fd);
    return reply(0);
  }
  file.f = f;
  file.readable = readable;
  file.writable = writable;
  return reply(1);
}

// A read that came short has met the end of the file: the stream's end-of-file flag must say so,
// as it would after fread.
void touch_end(FILE *f)
{
  int c = std::fgetc(f);
  if (c != EOF)
    std::ungetc(c, f);
}

// Announces what is left of the file (at most what was asked) and sends it straight from the
// file; bytes that vanished meanwhile (a truncated file) are sent as zeros to keep the count.
bool Session::do_read(OpenFile &file)
{
  int32_t want;
  if (!read_word(&want))
    return false;
  struct stat st;
  if (file.f && file.writable)
    std::fflush(file.f);
  long at = file.f && file.readable ? std::ftell(file.f) : -1;
  if (want <= 0 || at < 0 || fstat(fileno(file.f), &st) < 0)
    return reply(0);
  size_t n = st.st_size > at ? size_t(std::min<int64_t>(want, st.st_size - at)) : 0;
  if (n == 0)
    touch_end(file.f);
  if (!reply(int32_t(n), n > 0) || n == 0)
    return n == 0;
  off_t off = at;
  size_t sent = 0;
  while (sent < n) {
    ssize_t k = sendfile(out_, fileno(file.f), &off, n - sent);
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      break;
    sent += size_t(k);
  }
  while (sent < n) { // sendfile could not serve: copy through the chunk buffer
    ssize_t k =
        pread(fileno(file.f), chunk_.data(), std::min(n - sent, CHUNK), off_t(at) + off_t(sent));
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0) {
      std::fill(chunk_.begin(), chunk_.end(), 0);
      k = ssize_t(std::min(n - sent, CHUNK));
    }
    if (!write_raw(chunk_.data(), size_t(k)))
      return false;
    sent += size_t(k);
  }
  std::fseek(file.f, at + long(n), SEEK_SET);
  if (n < size_t(want))
    touch_end(file.f);
  return true;
}

bool Session::do_write(OpenFile &file)
{
  int32_t n;
  if (!read_word(&n) || n < 0)
    return false;
  size_t left = size_t(n), written = 0;
  bool ok = file.f && file.writable;
  while (left > 0) {
    size_t k = std::min(left, CHUNK);
    if (!read_raw(chunk_.data(), k))
      return false;
    if (ok) {
      size_t w = std::fwrite(chunk_.data(), 1, k, file.f);
      written += w;
      ok = w == k;
    }
    left -= k;
  }
  if (file.f)
    std::fflush(file.f);
  return reply(int32_t(written));
}

bool Session::do_gets(OpenFile &file)
{
  int32_t size;
  if (!read_word(&size))
    return false;
  if (size < 1 || !file.f || !file.readable)
    return reply(0);
  size_t cap = std::min(size_t(size), MAX_GETS_BYTES);
  // The text may hold NUL bytes: the buffer is filled with non-zero bytes first, so the last
  // NUL is the one fgets put after the text, and the reply carries every byte taken from the
  // file.
  std::memset(chunk_.data(), 1, cap);
  if (!std::fgets(chunk_.data(), int(cap), file.f))
    return reply(0);
  const void *end = memrchr(chunk_.data(), '\0', cap);
  size_t n = size_t(static_cast<const char *>(end) - chunk_.data()) + 1;
  return reply(int32_t(n), true) && write_raw(chunk_.data(), n);
}

// The text goes to the file up to its first NUL; it is read in pieces, so its length is free.
bool Session::do_puts(OpenFile &file)
{
  int32_t n;
  if (!read_word(&n) || n < 1)
    return false;
  size_t left = size_t(n);
  bool ok = file.f && file.writable, ended = false;
  while (left > 0) {
    size_t k = std::min(left, CHUNK);
    if (!read_raw(chunk_.data(), k))
      return false;
    if (ok && !ended) {
      auto nul = static_cast<char *>(std::memchr(chunk_.data(), '\0', k));
      size_t text = nul ? size_t(nul - chunk_.data()) : k;
      ok = std::fwrite(chunk_.data(), 1, text, file.f) == text;
      ended = nul != nullptr;
    }
    left -= k;
  }
  if (ok)
    ok = std::fflush(file.f) == 0;
  return reply(ok ? 1 : EOF);
}

// The format, with its conversions suppressed, is run on the file to learn how much text the
// client's own scan will consume; that text is sent back and the file left just after it.
bool Session::do_scan(OpenFile &file)
{
  int32_t len;
  if (!read_word(&len) || len < 1 || size_t(len) > MAX_FORMAT_BYTES)
    return false;
  std::vector<char> format(size_t(len) + 1, '\0');
  if (!read_raw(format.data(), size_t(len)))
    return false;
  std::string suppressed;
  long start = file.f && file.readable ? std::ftell(file.f) : -1;
  if (start < 0 || !fileserver_scan_format(format.data(), &suppressed))
    return reply(0);
// The format is the client's, checked above to store nothing: it cannot be a literal here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::fscanf(file.f, suppressed.c_str());
#pragma GCC diagnostic pop
  long stop = std::ftell(file.f);
  size_t n = stop > start ? std::min(size_t(stop - start), SCAN_TEXT_MAX) : 0;
  std::fseek(file.f, start, SEEK_SET);
  n = std::fread(chunk_.data(), 1, n, file.f);
  std::fseek(file.f, start + long(n), SEEK_SET);
  return reply(int32_t(n), n > 0) && write_raw(chunk_.data(), n);
}

bool Session::handle(int code, OpenFile &file)
{
  int32_t a, b;
  switch (code) {
  case FOPEN:
    return do_open(file);
  case FCLOS: {
    int rc = file.f ? std::fclose(file.f) : EOF;
    file = OpenFile();
    return reply(rc);
  }
  case FREAD:
    return do_read(file);
  case FWRIT:
    return do_write(file);
  case FSEEK:
    if (!read_word(&a) || !read_word(&b))
      return false;
    return reply(file.f && b >= 0 && b <= 2 ? std::fseek(file.f, a, b) : -1);
  case FGETS:
    return do_gets(file);
  case FGETC:
    return reply(file.f && file.readable ? std::fgetc(file.f) : EOF);
  case FPUTS:
    return do_puts(file);
  case FSCAN:
    return do_scan(file);
  case FEOF:
    return reply(file.f ? std::feof(file.f) != 0 : 1);
  case FTELL: {
    long at = file.f ? std::ftell(file.f) : -1;
    return reply(at <= INT32_MAX ? int32_t(at) : -1);
  }
  default:
    return false;
  }
}

int Session::run()
{
  for (;;) {
    int32_t w;
    if (!read_word(&w))
      return 0; // the client went away between requests
    int code = int(uint32_t(w) & 0xffff), id = int(uint32_t(w) >> 16);
    if (config_.log_fd >= 0) {
      char line[16];
      int len = std::snprintf(line, sizeof line, "%d\n", code);
      // One write per line, so lines of several clients never interleave; a lost line only
      // spoils the count.
      if (write(config_.log_fd, line, size_t(len)) != len)
        std::fprintf(stderr, "tavix_fileserver: request log: %s\n", std::strerror(errno));
    }
    if (code == CCLOS)
      return reply(0) ? 0 : -1;
    if (id >= MAX_IDS || !handle(code, files_[id]))
      return -1;
  }
}

// Opens path below root one component at a time, refusing every symbolic link; used where the
// kernel cannot resolve beneath a directory itself.
int open_components(int root_fd, const char *path, int flags)
{
  int dir = dup(root_fd);
  const char *p = path;
  while (dir >= 0) {
    const char *slash = std::strchr(p, '/');
    if (!slash) {
      int fd = openat(dir, p, flags | O_NOFOLLOW, 0644);
      close(dir);
      return fd;
    }
    std::string part(p, size_t(slash - p));
    int next =
        part.empty() ? dup(dir) : openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    close(dir);
    dir = next;
    p = slash + 1;
  }
  return -1;
}

} // namespace

int fileserver_open_beneath(int root_fd, const char *path, int flags)
{
  while (*path == '/')
    path++;
  std::string p(path);
  for (size_t at = 0; at <= p.size();) {
    size_t slash = std::min(p.find('/', at), p.size());
    if (p.compare(at, slash - at, "..") == 0 && slash - at == 2) {
      errno = EACCES;
      return -1;
    }
    at = slash + 1;
  }
  if (p.empty()) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK keeps a FIFO in the tree from stalling the server; it is cleared once the file
  // is known to be regular.
  flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  open_how how{};
  how.flags = uint64_t(flags);
  how.mode = (flags & O_CREAT) ? 0644 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = int(syscall(SYS_openat2, root_fd, p.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM))
    fd = open_components(root_fd, p.c_str(), flags);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool fileserver_scan_format(const char *format, std::string *out)
{
  out->clear();
  for (const char *p = format; *p; p++) {
    if (*p != '%') {
      out->push_back(*p);
      continue;
    }
    if (p[1] == '%') {
      out->append("%%");
      p++;
      continue;
    }
    p++;
    if (*p == '*')
      p++;
    std::string width;
    while (*p >= '0' && *p <= '9')
      width.push_back(*p++);
    if (*p == '$' || *p == 'm')
      return false;
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p))
      length.push_back(*p++);
    if (!*p)
      return false;
    std::string conv(1, *p);
    if (*p == '[') {
      const char *q = p + 1;
      if (*q == '^')
        q++;
      if (*q == ']')
        q++;
      while (*q && *q != ']')
        q++;
      if (!*q)
        return false;
      conv.assign(p, size_t(q - p + 1));
      p = q;
    } else if (*p == 'n') {
      continue; // stores the count only: nothing to consume
    } else if (!std::strchr("diouxXaAeEfFgGsScCp", *p)) {
      return false;
    }
    *out += "%*" + width + length + conv;
  }
  return true;
}

int fileserver_session(int in_fd, int out_fd, const FileServerConfig &config)
{
  auto session = std::make_unique<Session>(in_fd, out_fd, config);
  return session->run();
}
