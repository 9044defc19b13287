// peers/fileserver.cpp -- tavix_fileserver: a small remote file server for one directory tree.
//
//   tavix_fileserver [-a address] [-p port] [-w] root
//
// Listens on 127.0.0.1 (or the address given) at port 5575 (or the port given; 0 picks a free
// one), serves the files below root read-only unless -w is given, one thread per client.
// The first line on standard output says where it listens, for scripts and tests to read.
#include "fileserver_session.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

static int usage()
{
  std::fprintf(stderr, "usage: tavix_fileserver [-a address] [-p port] [-w] root\n");
  return 2;
}

// Binds and listens on address:port (numeric IPv4 or IPv6 address). Returns the socket or -1.
static int listen_on(const char *address, const char *port)
{
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo *list = nullptr;
  int rc = getaddrinfo(address, port, &hints, &list);
  if (rc != 0) {
    std::fprintf(stderr, "tavix_fileserver: bad address %s port %s: %s\n", address, port,
                 gai_strerror(rc));
    return -1;
  }
  int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
  int one = 1;
  if (fd >= 0)
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, list->ai_addr, list->ai_addrlen) < 0 || listen(fd, 16) < 0) {
    std::fprintf(stderr, "tavix_fileserver: cannot listen on %s port %s: %s\n", address, port,
                 std::strerror(errno));
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
  freeaddrinfo(list);
  return fd;
}

static int bound_port(int fd)
{
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  if (sa.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in *>(&sa)->sin_port);
}

int main(int argc, char **argv)
{
  const char *address = "127.0.0.1", *port = "5575";
  FileServerConfig config;
  int opt;
  while ((opt = getopt(argc, argv, "a:p:w")) != -1) {
    switch (opt) {
    case 'a':
      address = optarg;
      break;
    case 'p':
      port = optarg;
      break;
    case 'w':
      config.writable = true;
      break;
    default:
      return usage();
    }
  }
  if (optind != argc - 1)
    return usage();
  const char *root = argv[optind];
  config.root_fd = open(root, O_DIRECTORY | O_PATH | O_CLOEXEC);
  if (config.root_fd < 0) {
    std::fprintf(stderr, "tavix_fileserver: cannot serve %s: %s\n", root, std::strerror(errno));
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  int listener = listen_on(address, port);
  if (listener < 0)
    return 1;
  std::printf("tavix_fileserver: serving %s on %s port %d%s\n", root, address, bound_port(listener),
              config.writable ? " (writable)" : "");
  std::fflush(stdout);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
        continue;
      std::fprintf(stderr, "tavix_fileserver: accept: %s\n", std::strerror(errno));
      return 1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([fd, &config] {
      fileserver_session(fd, fd, config);
      close(fd);
    }).detach();
  }
}
