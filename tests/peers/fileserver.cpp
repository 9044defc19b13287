// peers/fileserver.cpp -- tavix_fileserver: a small remote file server for one directory tree.
//
//   tavix_fileserver [-a address] [-p port] [-c clients] [-l log] [-w] root
//
// Listens on 127.0.0.1 (or the address given) at port 5575 (or the port given, 1..65535; 0
// picks a free one), serves the files below root read-only unless -w is given, one thread per
// client and at most 32 clients (or the number given) at once: further clients wait in the
// listen queue until one leaves. With -l every request's code is appended to the log file,
// one line each. The first line on standard output says where it listens, for scripts and
// tests to read.
#include "fileserver_session.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

static int usage()
{
  std::fprintf(stderr,
               "usage: tavix_fileserver [-a address] [-p port] [-c clients] [-l log] [-w] root\n");
  return 2;
}

// A whole number within lo..hi, or -1.
static long number_in(const char *text, long lo, long hi)
{
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi)
    return -1;
  return v;
}

// Clients being served; the accept loop waits while the cap is reached.
struct ClientSlots {
  std::mutex lock;
  std::condition_variable freed;
  int busy = 0;
};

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
  long max_clients = 32;
  FileServerConfig config;
  int opt;
  while ((opt = getopt(argc, argv, "a:p:c:l:w")) != -1) {
    switch (opt) {
    case 'a':
      address = optarg;
      break;
    case 'p':
      if (number_in(optarg, 0, 65535) < 0) {
        std::fprintf(stderr,
                     "tavix_fileserver: the port must be a number 1..65535 (0: any "
                     "free port), not %s\n",
                     optarg);
        return 2;
      }
      port = optarg;
      break;
    case 'c':
      max_clients = number_in(optarg, 1, 1000);
      if (max_clients < 0) {
        std::fprintf(stderr, "tavix_fileserver: clients must be 1..1000, not %s\n", optarg);
        return 2;
      }
      break;
    case 'l':
      config.log_fd = open(optarg, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (config.log_fd < 0) {
        std::fprintf(stderr, "tavix_fileserver: cannot log to %s: %s\n", optarg,
                     std::strerror(errno));
        return 1;
      }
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
  static ClientSlots slots;
  bool starved = false; // accept is failing for want of descriptors or memory
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(slots.lock);
      slots.freed.wait(hold, [&] { return slots.busy < max_clients; });
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: the waiting client stays queued; trying again at once
        // would only spin.
        if (!starved)
          std::fprintf(stderr, "tavix_fileserver: accept: %s; waiting\n", std::strerror(errno));
        starved = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      std::fprintf(stderr, "tavix_fileserver: accept: %s\n", std::strerror(errno));
      return 1;
    }
    starved = false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> hold(slots.lock);
      slots.busy++;
    }
    auto serve = [fd, &config] {
      fileserver_session(fd, fd, config);
      close(fd);
      std::lock_guard<std::mutex> hold(slots.lock);
      slots.busy--;
      slots.freed.notify_one();
    };
    try {
      std::thread(serve).detach();
    } catch (const std::system_error &) { // no thread to be had: this client is turned away
      close(fd);
      {
        std::lock_guard<std::mutex> hold(slots.lock);
        slots.busy--;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}
