// fileio/fileio.h -- the F* file access layer: one set of stream calls for local and remote files.
//
// Every file the program reads or writes goes through these calls. A name of the form
// host:path opens the file on the remote file server of that host (TCP port 5575, or the port
// set with FSetPort or TAVIX_FILE_PORT); any other name, or one whose colon comes first, is a
// local file. Callers hold one handle type, FILE *, for both: a remote handle points into the
// layer's own handle table and carries its magic word, so it is never mistaken for a local
// stream (and the standard streams stdin, stdout and stderr can be passed as they are).
// FOpenMemory opens a read-only stream over bytes in memory, so readers, tests and fuzzers
// share one entry point. The layer prints nothing: a failure is returned as null, a short
// count, EOF or -1, as the standard stream calls do. Single-threaded.
#ifndef FILEIO_FILEIO_H
#define FILEIO_FILEIO_H

#include <csignal>
#include <cstddef>
#include <cstdio>

// Request codes of the remote file protocol (the low 16 bits of the request word; the high 16
// bits carry the file identifier). All words on the wire are 32-bit big-endian integers.
enum FileCode {
  FCODE_FOPEN = 0,
  FCODE_FCLOS = 1,
  FCODE_FREAD = 2,
  FCODE_FWRIT = 3,
  FCODE_FSEEK = 4,
  FCODE_FGETS = 5,
  FCODE_FGETC = 6,
  FCODE_FPUTS = 7,
  FCODE_FSCAN = 8,
  FCODE_FEOF = 9,
  FCODE_FTELL = 10,
  FCODE_CCLOS = 11,
};

constexpr int FILE_SERVER_PORT = 5575;
constexpr int MAX_CONNECTIONS = 19;  // connections are numbered 1..19
constexpr int MAX_FILE_IDS = 127;    // file identifiers 1..127 per connection
constexpr int FSCAN_TEXT_MAX = 4096; // longest text a server may return for FCODE_FSCAN
constexpr int FPRINTF_BUFFER = 4096; // FPrintf formats into a buffer of this size first

namespace fileio {

// One connection to a file server; slot n of _client_ holds connection n (slot 0 unused).
struct ClientConnection {
  char host[128];   // host name as given before the colon
  int number;       // connection number, 0 when the slot is free
  int socket;       // connected TCP socket, -1 once the connection has been dropped
  int last_file_id; // highest file identifier handed out
  int open_files;   // files open on this connection
};

// One remote file. `magic` holds REMOTE_MAGIC while the handle is open, 0 otherwise.
struct ClientUser {
  int magic;
  ClientConnection *connection;
  int file_id;
};

constexpr int REMOTE_MAGIC = 0x7A5F11E0;

extern ClientConnection _client_[MAX_CONNECTIONS + 1];
extern ClientUser _client_user_[MAX_CONNECTIONS + 1][MAX_FILE_IDS + 1];
extern int _num_connection_used; // connections open
extern int _max_connection_used; // highest connection number in use, 0 when none

} // namespace fileio

FILE *FOpen(const char *name, const char *mode);
int FClose(FILE *stream);
size_t FRead(void *buffer, size_t size, size_t count, FILE *stream);
size_t FWrite(const void *buffer, size_t size, size_t count, FILE *stream);
int FSeek(FILE *stream, long offset, int whence);
long FTell(FILE *stream);
int FEof(FILE *stream);
char *FGets(char *buffer, int size, FILE *stream);
int FGetc(FILE *stream);
int FPuts(const char *text, FILE *stream);
int FScanf(FILE *stream, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int FPrintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void FFsetbuf(FILE *stream, char *buffer);

// Opens a read-only, seekable stream over size bytes at data, closed with FClose. The bytes
// are not copied: they must outlive the stream. Returns null only when out of memory.
FILE *FOpenMemory(const void *data, size_t size);

// The number of the live connection whose host name equals host, 0 when there is none.
int server_name_to_server_id(const char *host);
// The connection record of a remote handle; null for a local stream or anything else.
fileio::ClientConnection *check_client_fileid(FILE *stream);

// The TCP port new connections go to: the value set here when above 0, else TAVIX_FILE_PORT
// from the environment when it holds a valid port, else FILE_SERVER_PORT.
void FSetPort(int port);
int FGetPort();
// Seconds a connection waits for a server's bytes (and to connect) before it is dropped as
// dead; 0 waits forever. Default 60.
void FSetTimeout(int seconds);
// The interrupt flag that every wait for a server looks at: once it is raised the waiting
// request fails at once (errno EINTR) and its connection is dropped, since the reply can no
// longer be told from what follows it. Null: waits end only by reply or timeout.
void FSetInterruptFlag(const volatile std::sig_atomic_t *flag);

#endif
