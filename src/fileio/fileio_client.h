// fileio/fileio_client.h -- the remote half of the F* layer: handles, connections, requests.
// Used by the F* calls in fileio_stream.cpp; other folders call the F* functions instead.
#ifndef FILEIO_FILEIO_CLIENT_H
#define FILEIO_FILEIO_CLIENT_H

#include "fileio/fileio.h"

#include <cstdarg>
#include <cstddef>

namespace fileio {

enum class StreamKind { local, remote, stale };

// Tells a local stream from a remote handle. A pointer into the handle table whose magic word
// is gone (a closed remote handle) is stale: it must not be handed to the standard streams.
StreamKind stream_kind(FILE *stream);

// The remote calls, each one request and its reply. They fail as their F* counterparts do;
// a reply that breaks the protocol drops the connection (later requests on it fail at once).
FILE *remote_open(const char *host, const char *path, const char *mode);
int remote_close(ClientUser *user);
size_t remote_read(ClientUser *user, void *buffer, size_t bytes);
size_t remote_write(ClientUser *user, const void *buffer, size_t bytes);
int remote_seek(ClientUser *user, long offset, int whence);
long remote_tell(ClientUser *user);
int remote_eof(ClientUser *user);
char *remote_gets(ClientUser *user, char *buffer, int size);
int remote_getc(ClientUser *user);
int remote_puts(ClientUser *user, const char *text);
int remote_vscanf(ClientUser *user, const char *format, va_list args)
    __attribute__((format(scanf, 2, 0)));

} // namespace fileio

#endif
