// fileio/server_test.cpp -- the test file server under hostile use: bad ports, more clients
// than it serves at once, and no descriptors left to accept with.
#include "fileio/fileio.h"
#include "fileio/peer_helpers.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Runs the server with the given options and returns its exit status; it must end by itself.
int run_refused(const std::vector<std::string> &options, std::string *err)
{
  TempDir log;
  std::string err_path = log / "err";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char *> argv = {const_cast<char *>(TAVIX_FILESERVER)};
    for (const std::string &o : options)
      argv.push_back(const_cast<char *>(o.c_str()));
    argv.push_back(const_cast<char *>("/"));
    argv.push_back(nullptr);
    if (!freopen(err_path.c_str(), "w", stderr))
      _exit(126);
    alarm(10); // a server that took the port would listen for ever
    execv(TAVIX_FILESERVER, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *err = log.read("err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A raw client on 127.0.0.1:port; -1 when the connection fails.
int connect_to(int port)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends FTELL for identifier 0 (no file: the server answers -1) and waits up to ms for the
// reply word. Returns whether it came.
bool answered(int fd, int ms)
{
  std::string req;
  append_word(&req, FCODE_FTELL);
  if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size()))
    return false;
  pollfd p{fd, POLLIN, 0};
  char reply[4];
  return poll(&p, 1, ms) == 1 && recv(fd, reply, 4, MSG_WAITALL) == 4;
}

// Processor time the process has used so far, in clock ticks.
long cpu_ticks(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.rfind(')');
  if (at == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(at + 2));
  std::string skip;
  for (int i = 0; i < 11; i++) // state .. cmajflt: fields 3 to 13
    fields >> skip;
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

} // namespace

TEST(FileServer, PortsOutsideTheRangeAreRefused)
{
  for (const char *port : {"99999", "65536", "-1", "12ab", ""}) {
    SCOPED_TRACE(port);
    std::string err;
    EXPECT_EQ(run_refused({"-p", port}, &err), 2);
    EXPECT_NE(err.find("the port must be a number 1..65535"), std::string::npos) << err;
  }
  std::string err;
  EXPECT_EQ(run_refused({"-c", "0"}, &err), 2);
  EXPECT_NE(err.find("clients must be 1..1000"), std::string::npos) << err;
}

TEST(FileServer, ClientsBeyondTheCapWaitTheirTurn)
{
  TempDir tree;
  ServerProcess server;
  int port = server.start(tree.path(), "127.0.0.1", 0, false, {"-c", "2"});
  ASSERT_GT(port, 0);
  int a = connect_to(port), b = connect_to(port);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(answered(a, 5000));
  EXPECT_TRUE(answered(b, 5000));
  int c = connect_to(port); // queued by the kernel, not served
  ASSERT_GE(c, 0);
  EXPECT_FALSE(answered(c, 300));
  close(a);
  pollfd p{c, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 5000), 1) << "the third client is served once the first has left";
  close(b);
  close(c);
}

TEST(FileServer, NoDescriptorsLeftDoesNotSpin)
{
  TempDir tree;
  ServerProcess server;
  // Standard streams, the root, the listener and two clients: the third accept finds none.
  int port = server.start(tree.path(), "127.0.0.1", 0, false, {}, 7);
  ASSERT_GT(port, 0);
  std::vector<int> clients;
  for (int i = 0; i < 4; i++) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long before = cpu_ticks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long used = cpu_ticks(server.pid()) - before;
  ASSERT_GE(before, 0);
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "ticks used in one second while out of descriptors";
  // Once clients leave, the ones waiting are served (how many fit at once depends on what
  // else the server's process holds open, a sanitizer's runtime for one).
  for (size_t i = 0; i + 1 < clients.size(); i++)
    close(clients[i]);
  EXPECT_TRUE(answered(clients.back(), 5000));
  close(clients.back());
}
