// peers/fileserver_session.h -- one client session of the test file server.
//
// The server answers the remote file requests of the F* layer on files below one root
// directory: paths are taken relative to the root (a leading "/" included), ".." is refused and
// no symbolic link may lead outside. Files are opened for reading only unless writing is on.
#ifndef PEERS_FILESERVER_SESSION_H
#define PEERS_FILESERVER_SESSION_H

#include <string>

struct FileServerConfig {
  int root_fd = -1;      // the served directory
  bool writable = false; // allow modes that write, create or truncate
  int log_fd = -1;       // when set, one line per request: its code (tests count round trips)
};

// Serves one client: reads requests from in_fd and writes replies to out_fd (the same socket
// for a real client) until the client says goodbye or goes away. Returns 0 after a clean end,
// -1 when the client broke the protocol or the connection failed; the files it opened are
// closed either way.
int fileserver_session(int in_fd, int out_fd, const FileServerConfig &config);

// Opens path below root_fd with the open(2) flags given; -1 with errno set when the path
// leaves the root, names anything but a regular file, or cannot be opened.
int fileserver_open_beneath(int root_fd, const char *path, int flags);

// Rewrites a scan format so that every conversion is suppressed (nothing is stored, so the
// server can run it on its file with no result pointers); %n directives are left out. Returns
// false for formats it will not run: positional or allocating conversions, unknown or
// unterminated directives.
bool fileserver_scan_format(const char *format, std::string *suppressed);

#endif
