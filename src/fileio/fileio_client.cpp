// fileio/fileio_client.cpp -- the remote file client: connection and handle tables, requests.
#include "fileio/fileio_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace fileio {

ClientConnection _client_[MAX_CONNECTIONS + 1];
ClientUser _client_user_[MAX_CONNECTIONS + 1][MAX_FILE_IDS + 1];
int _num_connection_used = 0;
int _max_connection_used = 0;

namespace {

struct ClientSettings {
  int port = 0; // 0: TAVIX_FILE_PORT or the protocol's port
  int timeout_seconds = 60;
  const volatile std::sig_atomic_t *interrupt = nullptr; // raised: give up waiting at once
};
ClientSettings settings;

// The largest byte count one FREAD or FWRIT request carries; bigger transfers are split so the
// count always fits the signed word of the wire.
constexpr size_t MAX_REQUEST_BYTES = size_t(1) << 30;

void put_word(unsigned char *at, int32_t value)
{
  uint32_t v = uint32_t(value);
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

int32_t get_word(const unsigned char *at)
{
  return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
}

bool interrupted()
{
  return settings.interrupt && *settings.interrupt;
}

// Waits until fd is ready for `events`, at most the timeout, looking at the interrupt flag
// every few hundredths of a second (a signal ends the wait at once). Returns false with errno
// EINTR after an interrupt, ETIMEDOUT when the server stayed silent.
bool wait_ready(int fd, short events)
{
  constexpr int SLICE_MS = 50;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (interrupted()) {
      errno = EINTR;
      return false;
    }
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, SLICE_MS);
    if (n > 0)
      return true;
    if (n < 0 && errno != EINTR)
      return false;
    if (settings.timeout_seconds > 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      double waited = double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
      if (waited >= settings.timeout_seconds) {
        errno = ETIMEDOUT;
        return false;
      }
    }
  }
}

bool send_all(int fd, const void *data, size_t n)
{
  auto p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t sent = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!wait_ready(fd, POLLOUT))
        return false;
      continue;
    }
    if (sent <= 0)
      return false;
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

bool recv_all(int fd, void *data, size_t n)
{
  auto p = static_cast<char *>(data);
  while (n > 0) {
    ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!wait_ready(fd, POLLIN))
        return false;
      continue;
    }
    if (got <= 0)
      return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

// The connection is unusable from here on: its socket goes, the slot stays until the files
// still open on it are closed.
void drop(ClientConnection *c)
{
  if (c->socket >= 0)
    close(c->socket);
  c->socket = -1;
}

bool live(const ClientConnection *c)
{
  return c->socket >= 0;
}

// Sends the request word, nwords argument words and then n raw bytes; small requests go out
// in one write.
bool send_request(ClientConnection *c, int code, int file_id, const int32_t *words, int nwords,
                  const void *data, size_t n)
{
  if (!live(c)) {
    errno = EPIPE;
    return false;
  }
  unsigned char head[12 + 500];
  put_word(head, int32_t(uint32_t(file_id) << 16 | uint32_t(code)));
  for (int i = 0; i < nwords; i++)
    put_word(head + 4 + 4 * i, words[i]);
  size_t head_size = 4 + 4 * size_t(nwords);
  bool ok;
  if (n <= sizeof head - head_size) {
    if (n)
      std::memcpy(head + head_size, data, n);
    ok = send_all(c->socket, head, head_size + n);
  } else {
    ok = send_all(c->socket, head, head_size) && send_all(c->socket, data, n);
  }
  if (!ok) {
    drop(c);
    errno = EPIPE;
  }
  return ok;
}

// A reply that did not arrive: the connection goes. An interrupt or a timeout says so in
// errno; anything else is EIO.
bool lost_reply(ClientConnection *c)
{
  int why = errno;
  drop(c);
  errno = why == EINTR || why == ETIMEDOUT ? why : EIO;
  return false;
}

bool read_word(ClientConnection *c, int32_t *value)
{
  unsigned char w[4];
  if (!live(c)) {
    errno = EIO;
    return false;
  }
  if (!recv_all(c->socket, w, 4))
    return lost_reply(c);
  *value = get_word(w);
  return true;
}

bool read_bytes(ClientConnection *c, void *buffer, size_t n)
{
  return recv_all(c->socket, buffer, n) || lost_reply(c);
}

// A reply that breaks the protocol: the stream can no longer be trusted to be in step.
bool protocol_fault(ClientConnection *c)
{
  drop(c);
  errno = EPROTO;
  return false;
}

// A request with word arguments only, answered by one word.
bool word_request(ClientUser *u, int code, const int32_t *args, int nargs, int32_t *reply)
{
  return send_request(u->connection, code, u->file_id, args, nargs, nullptr, 0) &&
         read_word(u->connection, reply);
}

int effective_port()
{
  if (settings.port > 0)
    return settings.port;
  if (const char *env = std::getenv("TAVIX_FILE_PORT")) {
    char *end = nullptr;
    long p = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && p > 0 && p <= 65535)
      return int(p);
  }
  return FILE_SERVER_PORT;
}

// Waits are the client's own (wait_ready), so the socket stays non-blocking.
void set_options(int fd)
{
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A large receive window lets big reads stream instead of stalling on the default window.
  int room = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
}

// Connects to one address, waiting at most the timeout. Returns the socket or -1.
int connect_address(const addrinfo *a)
{
  int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0)
    return -1;
  int rc = connect(fd, a->ai_addr, a->ai_addrlen);
  if (rc < 0 && errno == EINPROGRESS && wait_ready(fd, POLLOUT)) {
    int err = ETIMEDOUT;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    rc = err ? -1 : 0;
  }
  if (rc < 0) {
    close(fd);
    return -1;
  }
  set_options(fd);
  return fd;
}

// Opens a new connection to host in the first free slot. Returns its record, or null when all
// slots are taken, the name does not resolve or no address accepts the connection.
ClientConnection *connect_host(const char *host)
{
  if (std::strlen(host) >= sizeof _client_[0].host) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  int slot = 0;
  for (int n = 1; n <= MAX_CONNECTIONS && !slot; n++)
    if (_client_[n].number == 0)
      slot = n;
  if (!slot) {
    errno = EMFILE;
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  char port[16];
  std::snprintf(port, sizeof port, "%d", effective_port());
  addrinfo *list = nullptr;
  if (getaddrinfo(host, port, &hints, &list) != 0 || !list) {
    errno = EHOSTUNREACH;
    return nullptr;
  }
  int fd = -1;
  for (const addrinfo *a = list; a && fd < 0; a = a->ai_next)
    fd = connect_address(a);
  freeaddrinfo(list);
  if (fd < 0)
    return nullptr;
  ClientConnection *c = &_client_[slot];
  std::snprintf(c->host, sizeof c->host, "%s", host);
  c->number = slot;
  c->socket = fd;
  c->last_file_id = 0;
  c->open_files = 0;
  _num_connection_used++;
  if (slot > _max_connection_used)
    _max_connection_used = slot;
  return c;
}

// Says goodbye to the server (when it is still there) and frees the slot.
void release_connection(ClientConnection *c)
{
  if (live(c)) {
    int32_t ignored;
    if (send_request(c, FCODE_CCLOS, 0, nullptr, 0, nullptr, 0))
      read_word(c, &ignored);
    drop(c);
  }
  std::memset(c->host, 0, sizeof c->host);
  c->number = 0;
  c->last_file_id = 0;
  c->open_files = 0;
  _num_connection_used--;
  _max_connection_used = 0;
  for (int n = MAX_CONNECTIONS; n >= 1 && !_max_connection_used; n--)
    if (_client_[n].number)
      _max_connection_used = n;
}

// The highest identifier drops past identifiers no longer in use.
void lower_last_file_id(ClientConnection *c)
{
  while (c->last_file_id > 0 && _client_user_[c->number][c->last_file_id].magic == 0)
    c->last_file_id--;
}

} // namespace

StreamKind stream_kind(FILE *stream)
{
  auto p = reinterpret_cast<uintptr_t>(stream);
  auto base = reinterpret_cast<uintptr_t>(&_client_user_[0][0]);
  if (p < base || p >= base + sizeof _client_user_)
    return StreamKind::local;
  if ((p - base) % sizeof(ClientUser))
    return StreamKind::stale;
  auto *u = reinterpret_cast<ClientUser *>(stream);
  return u->magic == REMOTE_MAGIC && u->connection ? StreamKind::remote : StreamKind::stale;
}

FILE *remote_open(const char *host, const char *path, const char *mode)
{
  ClientConnection *c = nullptr;
  if (int n = server_name_to_server_id(host))
    c = &_client_[n];
  else if (!(c = connect_host(host)))
    return nullptr;
  if (c->last_file_id >= MAX_FILE_IDS) {
    if (c->open_files == 0)
      release_connection(c);
    errno = EMFILE;
    return nullptr;
  }
  int id = ++c->last_file_id;
  std::string names(path);
  names.push_back('\0');
  names.append(mode);
  names.push_back('\0');
  int32_t reply = 0;
  bool sent = send_request(c, FCODE_FOPEN, id, nullptr, 0, names.data(), names.size()) &&
              read_word(c, &reply);
  if (!sent || reply == 0) {
    c->last_file_id = id - 1;
    lower_last_file_id(c);
    if (c->open_files == 0)
      release_connection(c);
    if (sent)
      errno = ENOENT;
    return nullptr;
  }
  ClientUser *u = &_client_user_[c->number][id];
  u->magic = REMOTE_MAGIC;
  u->connection = c;
  u->file_id = id;
  c->open_files++;
  return reinterpret_cast<FILE *>(u);
}

int remote_close(ClientUser *u)
{
  ClientConnection *c = u->connection;
  int32_t status = EOF;
  if (!word_request(u, FCODE_FCLOS, nullptr, 0, &status))
    status = EOF;
  u->magic = 0;
  u->connection = nullptr;
  u->file_id = 0;
  if (--c->open_files == 0)
    release_connection(c);
  else
    lower_last_file_id(c);
  return status;
}

size_t remote_read(ClientUser *u, void *buffer, size_t bytes)
{
  ClientConnection *c = u->connection;
  auto out = static_cast<char *>(buffer);
  size_t got = 0;
  while (got < bytes) {
    size_t ask = std::min(bytes - got, MAX_REQUEST_BYTES);
    int32_t arg = int32_t(ask), n;
    if (!word_request(u, FCODE_FREAD, &arg, 1, &n))
      break;
    if (n > int32_t(ask)) {
      protocol_fault(c);
      break;
    }
    if (n <= 0 || !read_bytes(c, out + got, size_t(n)))
      break;
    got += size_t(n);
    if (n < int32_t(ask))
      break;
  }
  return got;
}

size_t remote_write(ClientUser *u, const void *buffer, size_t bytes)
{
  ClientConnection *c = u->connection;
  auto in = static_cast<const char *>(buffer);
  size_t done = 0;
  while (done < bytes) {
    size_t give = std::min(bytes - done, MAX_REQUEST_BYTES);
    int32_t arg = int32_t(give), n;
    if (!send_request(c, FCODE_FWRIT, u->file_id, &arg, 1, in + done, give) || !read_word(c, &n))
      break;
    if (n > int32_t(give)) {
      protocol_fault(c);
      break;
    }
    if (n <= 0)
      break;
    done += size_t(n);
    if (n < int32_t(give))
      break;
  }
  return done;
}

int remote_seek(ClientUser *u, long offset, int whence)
{
  if (offset < INT32_MIN || offset > INT32_MAX || whence < 0 || whence > 2) {
    errno = EINVAL; // the wire carries 32-bit offsets only
    return -1;
  }
  int32_t args[2] = {int32_t(offset), whence}, result;
  return word_request(u, FCODE_FSEEK, args, 2, &result) ? result : -1;
}

long remote_tell(ClientUser *u)
{
  int32_t result;
  return word_request(u, FCODE_FTELL, nullptr, 0, &result) ? result : -1;
}

int remote_eof(ClientUser *u)
{
  int32_t result;
  // A connection that is gone has nothing more to read.
  return word_request(u, FCODE_FEOF, nullptr, 0, &result) ? result : 1;
}

char *remote_gets(ClientUser *u, char *buffer, int size)
{
  if (size < 1) {
    errno = EINVAL;
    return nullptr;
  }
  int32_t arg = size, n;
  if (!word_request(u, FCODE_FGETS, &arg, 1, &n) || n < 1)
    return nullptr;
  if (n > size) {
    protocol_fault(u->connection);
    return nullptr;
  }
  if (!read_bytes(u->connection, buffer, size_t(n)))
    return nullptr;
  buffer[n - 1] = '\0';
  return buffer;
}

int remote_getc(ClientUser *u)
{
  int32_t c;
  if (!word_request(u, FCODE_FGETC, nullptr, 0, &c))
    return EOF;
  if (c < -1 || c > 255) {
    protocol_fault(u->connection);
    return EOF;
  }
  return c;
}

int remote_puts(ClientUser *u, const char *text)
{
  size_t len = std::strlen(text) + 1;
  if (len > size_t(INT32_MAX)) {
    errno = EOVERFLOW;
    return EOF;
  }
  int32_t arg = int32_t(len), result;
  if (!send_request(u->connection, FCODE_FPUTS, u->file_id, &arg, 1, text, len) ||
      !read_word(u->connection, &result))
    return EOF;
  return result;
}

int remote_vscanf(ClientUser *u, const char *format, va_list args)
{
  size_t len = std::strlen(format) + 1;
  if (len > size_t(INT32_MAX)) {
    errno = EOVERFLOW;
    return EOF;
  }
  int32_t arg = int32_t(len), n;
  ClientConnection *c = u->connection;
  if (!send_request(c, FCODE_FSCAN, u->file_id, &arg, 1, format, len) || !read_word(c, &n))
    return EOF;
  if (n > FSCAN_TEXT_MAX) {
    protocol_fault(c);
    return EOF;
  }
  char text[FSCAN_TEXT_MAX + 1];
  if (n > 0 && !read_bytes(c, text, size_t(n)))
    return EOF;
  text[n > 0 ? n : 0] = '\0';
  return std::vsscanf(text, format, args);
}

} // namespace fileio

using fileio::_client_;

int server_name_to_server_id(const char *host)
{
  for (int n = 1; n <= MAX_CONNECTIONS; n++)
    if (_client_[n].number && _client_[n].socket >= 0 && std::strcmp(_client_[n].host, host) == 0)
      return n;
  return 0;
}

fileio::ClientConnection *check_client_fileid(FILE *stream)
{
  if (fileio::stream_kind(stream) != fileio::StreamKind::remote)
    return nullptr;
  return reinterpret_cast<fileio::ClientUser *>(stream)->connection;
}

void FSetPort(int port)
{
  fileio::settings.port = port > 0 && port <= 65535 ? port : 0;
}

int FGetPort()
{
  return fileio::effective_port();
}

void FSetTimeout(int seconds)
{
  fileio::settings.timeout_seconds = seconds > 0 ? seconds : 0;
}

void FSetInterruptFlag(const volatile std::sig_atomic_t *flag)
{
  fileio::settings.interrupt = flag;
}
