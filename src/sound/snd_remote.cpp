// sound/snd_remote.cpp -- the remote sample and MIDI players on the sound host: one kept TCP
// connection per kind, each request written field by field in big-endian order and answered
// by four bytes.
//
// TAVIX_SOUND_HOST names the host (host or host:port; default localhost:5576).
// TAVIX_RPLAY_START and TAVIX_RMIDI_START are shell commands that start the players; when one
// is set it runs at the first request of its kind, which then waits 15 s for the player.
#include "sound/snd_out.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int START_WAIT_S = 15;
constexpr int REPLY_WAIT_MS = 5000;

struct Remote {
  int fd = -1;
  bool first = true;
};
Remote remotes[2]; // sample player, MIDI player

void put32(unsigned char *p, uint32_t v)
{
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

uint32_t float_bits(float f)
{
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

int connect_host()
{
  const char *env = std::getenv("TAVIX_SOUND_HOST");
  std::string host = env && *env ? env : "localhost", port = std::to_string(SND_REMOTE_PORT);
  size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(':') == colon) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    std::fprintf(stderr, "can't connect server\n");
    return -1;
  }
  int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  if (fd < 0) {
    freeaddrinfo(res);
    std::fprintf(stderr, "can't open socket\n");
    return -1;
  }
  if (connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
    freeaddrinfo(res);
    close(fd);
    std::fprintf(stderr, "can't connect server\n");
    return -1;
  }
  freeaddrinfo(res);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Replies left over from requests that timed out belong to no one: drop them before the next
// request, so that its reply is the one read.
void drop_stale(int fd)
{
  unsigned char junk[256];
  while (recv(fd, junk, sizeof junk, MSG_DONTWAIT) > 0) {
  }
}

} // namespace

int snd_remote_encode(const SoundTables &t, int kind, float seconds, int count, unsigned char *out)
{
  unsigned char *p = out;
  for (int s = 0; s < SND_SLOTS; s++, p += 4)
    put32(p, uint32_t(snd_voice_sounds(t, s)));
  for (int s = 0; s < SND_SLOTS; s++, p += 4)
    put32(p, uint32_t(t.soundtype[s]));
  for (int s = 0; s < SND_SLOTS; s++, p += 4)
    put32(p, uint32_t(t.herz[s]));
  for (int s = 0; s < SND_SLOTS; s++, p += 4)
    put32(p, float_bits(t.vol[s]));
  put32(p, float_bits(t.mvollev)), p += 4;
  put32(p, float_bits(seconds)), p += 4;
  if (kind == 4)
    put32(p, uint32_t(count)), p += 4;
  return int(p - out);
}

int snd_remote_read_reply(int fd, int timeout_ms)
{
  unsigned char reply[4];
  size_t got = 0;
  while (got < sizeof reply) {
    pollfd pfd = {fd, POLLIN, 0};
    int r = poll(&pfd, 1, timeout_ms);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return 0;
    ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
    if (n <= 0)
      return 0;
    got += size_t(n);
  }
  return 1;
}

void snd_remote_play(const SoundTables &t, int kind, float seconds, int count)
{
  Remote &r = remotes[kind == 4 ? 1 : 0];
  if (r.first) {
    r.first = false;
    const char *start = std::getenv(kind == 4 ? "TAVIX_RMIDI_START" : "TAVIX_RPLAY_START");
    if (start && *start) {
      std::string cmd = std::string(start) + " &";
      if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "rplay: the start command failed: %s\n", start);
      sleep(START_WAIT_S);
    }
    r.fd = connect_host();
    std::fprintf(stderr, "socketfd : %d\n", r.fd);
  }
  if (r.fd < 0)
    return;
  unsigned char req[SND_SLOTS * 16 + 12];
  int len = snd_remote_encode(t, kind, seconds, count, req);
  drop_stale(r.fd);
  // Field by field: four tables of 96 bytes, then 4-byte fields.
  const int offsets[] = {0, 96, 192, 288, 384, 388, 392};
  const int fields = int(sizeof offsets / sizeof offsets[0]);
  for (int i = 0; i < fields && offsets[i] < len; i++) {
    int end = i + 1 < fields ? offsets[i + 1] : len;
    if (end > len)
      end = len;
    ssize_t w = send(r.fd, req + offsets[i], size_t(end - offsets[i]), MSG_NOSIGNAL);
    if (w != end - offsets[i])
      std::fputs("wnope\n", stderr);
  }
  if (!snd_remote_read_reply(r.fd, REPLY_WAIT_MS))
    std::fputs("rnope\n", stderr);
}

void snd_remote_close()
{
  for (Remote &r : remotes) {
    if (r.fd >= 0)
      close(r.fd);
    r = Remote{};
  }
}
