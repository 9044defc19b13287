// fuzz/fileio_client.cpp -- the remote file client against a peer that answers with the input.
//
// Input: one byte n, then n operation bytes, then the bytes the peer sends back, all at once,
// before it closes its side. The client opens one file, runs the operations and closes what is
// open; whatever the replies, it must neither crash nor wait, and its tables must end empty.
#include "fileio/fileio.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int listener = -1;

bool start_listener()
{
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ||
      listen(listener, 4) < 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &len) < 0)
    return false;
  FSetPort(ntohs(sa.sin_port));
  FSetTimeout(5);
  return true;
}

// Accepts the client, sends the replies, closes the sending side and swallows the requests.
void play_peer(const uint8_t *replies, size_t size)
{
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1)
    return;
  int fd = accept(listener, nullptr, nullptr);
  if (fd < 0)
    return;
  if (size)
    send(fd, replies, size, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  char sink[4096];
  pollfd q{fd, POLLIN, 0};
  while (poll(&q, 1, 5000) == 1 && recv(fd, sink, sizeof sink, 0) > 0) {
  }
  close(fd);
}

void run_op(uint8_t op, FILE *&f, FILE *&g)
{
  FILE *s = (op & 0x80) && g ? g : f ? f : g;
  char buf[80];
  int i;
  // New files only join the live connection: the peer answers one connection per input.
  bool live = server_name_to_server_id("127.0.0.1") != 0;
  if (!s)
    return;
  switch (op & 0x0f) {
  case 0:
    FRead(buf, 1, 64, s);
    break;
  case 1:
    FRead(buf, 4, 16, s);
    break;
  case 2:
    FGets(buf, 32, s);
    break;
  case 3:
    FGets(buf, 1, s);
    break;
  case 4:
    FGetc(s);
    break;
  case 5:
    FScanf(s, "%d %15s", &i, buf);
    break;
  case 6:
    FPrintf(s, "%d %s\n", 5, "five");
    break;
  case 7:
    FSeek(s, 8, SEEK_SET);
    break;
  case 8:
    FTell(s);
    break;
  case 9:
    FEof(s);
    break;
  case 10:
    FWrite("0123456789abcdef", 1, 16, s);
    break;
  case 11:
    FPuts("x", s);
    break;
  case 12:
    if (!g && live)
      g = FOpen("127.0.0.1:g", "r");
    break;
  case 13:
    if (g)
      FClose(g);
    g = nullptr;
    break;
  case 14:
    if (f)
      FClose(f);
    f = g && server_name_to_server_id("127.0.0.1") ? FOpen("127.0.0.1:f", "r") : nullptr;
    break;
  default:
    FScanf(s, "%c%c", buf, buf + 1);
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (listener < 0 && !start_listener())
    std::abort();
  size_t nops = size ? data[0] % 16 : 0;
  if (size < 1 + nops)
    return 0;
  const uint8_t *ops = data + 1;
  std::thread peer(play_peer, data + 1 + nops, size - 1 - nops);
  FILE *f = FOpen("127.0.0.1:f", "r"), *g = nullptr;
  for (size_t k = 0; k < nops; k++)
    run_op(ops[k], f, g);
  if (g)
    FClose(g);
  if (f)
    FClose(f);
  peer.join();
  if (fileio::_num_connection_used != 0)
    std::abort(); // a connection outlived its files
  return 0;
}
