// fuzz/sound_reply.cpp -- the remote players' reply reader on a socket pair: the peer writes
// the input (maybe less than a reply, maybe more) and closes; the reader must come back at
// once with a whole reply or without one, never wait for more than it was given.
#include "sound/snd_out.h"

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
    return 0;
  size_t len = size < 4096 ? size : 4096;
  if (len > 0 && write(sv[1], data, len) != ssize_t(len))
    std::abort();
  close(sv[1]);
  int got = snd_remote_read_reply(sv[0], 1000);
  if (got != (len >= 4))
    std::abort();
  close(sv[0]);
  return 0;
}
