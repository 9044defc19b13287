// Interrupts as a user sends them: streams of SIGINT at a running tavix, during loops, a
// runaway recursion, a large load and a recording. After each stream the program must still
// answer, and what the interrupted work had taken (memory, descriptors) must be given back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct TempDir {
  std::string path;
  TempDir()
  {
    char t[] = "/tmp/tavix-int-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
};

// tavix with its standard input on a pipe and its output collected.
struct Program {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string text;

  Program(const std::vector<std::string> &options, const std::string &dir)
  {
    int pin[2], pout[2];
    if (pipe(pin) || pipe(pout))
      return;
    pid = fork();
    if (pid == 0) {
      dup2(pin[0], 0);
      dup2(pout[1], 1);
      dup2(pout[1], 2);
      for (int fd : {pin[0], pin[1], pout[0], pout[1]})
        close(fd);
      if (chdir(dir.c_str()) != 0)
        _exit(126);
      setenv("HOME", dir.c_str(), 1);
      std::string bin = std::string(TAVIX_TEST_BINARY_DIR) + "/bin/tavix";
      std::vector<char *> argv{const_cast<char *>(bin.c_str())};
      for (const std::string &o : options)
        argv.push_back(const_cast<char *>(o.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    in = pin[1];
    out = pout[0];
  }

  ~Program()
  {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  void send(const std::string &line)
  {
    ASSERT_EQ(write(in, line.data(), line.size()), ssize_t(line.size()));
  }

  // Collects output until it holds what, or the time is up.
  bool wait_for(const std::string &what, std::chrono::milliseconds limit = 20s)
  {
    auto end = std::chrono::steady_clock::now() + limit;
    while (text.find(what) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0)
        continue;
      char buf[8192];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0)
        return text.find(what) != std::string::npos;
      text.append(buf, size_t(n));
    }
    return true;
  }

  // Interrupts every gap until the output holds what.
  bool interrupt_until(const std::string &what, std::chrono::milliseconds gap)
  {
    for (int i = 0; i < 2000; i++) {
      if (wait_for(what, gap))
        return true;
      kill(pid, SIGINT);
    }
    return false;
  }

  // The exit status once the input has ended, or -1 after a crash.
  int finish()
  {
    close(in);
    in = -1;
    wait_for("\x01", 20s);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  long resident_kb() const
  {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    long kb = -1;
    while (status >> word)
      if (word == "VmRSS:")
        status >> kb;
    return kb;
  }

  int descriptors() const
  {
    int n = 0;
    if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
      while (readdir(d))
        n++;
      closedir(d);
    }
    return n;
  }
};

// Each round starts the work, lets it run a moment, interrupts it until the mark comes back.
void interrupt_rounds(Program &p, const std::string &work, int rounds)
{
  for (int i = 0; i < rounds; i++) {
    SCOPED_TRACE(i);
    static int marks = 0;
    std::string mark = "mark " + std::to_string(++marks) + "\n";
    p.send(work + "\necho " + mark);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * i));
    ASSERT_TRUE(p.interrupt_until(mark, 15ms))
        << p.text.substr(p.text.size() > 2000 ? p.text.size() - 2000 : 0);
  }
}

} // namespace

TEST(TavixInterrupt, LoopsStopUnderEitherSetting)
{
  // The stored commands and assignments of a structure, a function body, and a loop that
  // never hands a command to the loop: interrupted many times over, with and without break.
  const char *const loops[] = {
      "while (1) do x = x + 1; set y $x; echo $y > /dev/null; endwhile",
      "while (1) do x = x + 1; endwhile",
      "for i 1 2 step 0 do g $i; endfor",
  };
  for (const char *setting : {"set break 1", "set break 0"}) {
    SCOPED_TRACE(setting);
    TempDir dir;
    Program p({"-n"}, dir.path);
    p.send(std::string(setting) + "\nx = 0\ndefine g {\nlocal t\nset t $1\n}\necho ready\n");
    ASSERT_TRUE(p.wait_for("ready\n")); // the handlers are in place
    for (const char *loop : loops)
      interrupt_rounds(p, loop, 8);
    p.send("echo alive\n");
    EXPECT_TRUE(p.wait_for("alive\n"))
        << p.text.substr(p.text.size() > 1500 ? p.text.size() - 1500 : 0);
    EXPECT_EQ(p.finish(), 0) << p.text.substr(p.text.size() > 2000 ? p.text.size() - 2000 : 0);
  }
}

TEST(TavixInterrupt, RunawayRecursionStops)
{
  TempDir dir;
  Program p({"-n"}, dir.path);
  // Two calls per level: the depth limit alone would take forever to end it.
  p.send("set break 1\ndefine f {\nlocal a\nf\nf\n}\necho ready\n");
  ASSERT_TRUE(p.wait_for("ready\n"));
  interrupt_rounds(p, "f", 6);
  p.send("set break 0\n");
  interrupt_rounds(p, "f", 6);
  p.send("define r { r }\nr\necho after the limit\n");
  EXPECT_TRUE(p.wait_for("after the limit\n"));
  EXPECT_NE(p.text.find("Too deep (1000 calls running)"), std::string::npos);
  EXPECT_EQ(p.finish(), 0);
}

TEST(TavixInterrupt, InterruptedLoadsGiveBackWhatTheyTook)
{
  TempDir dir;
  {
    // One component of 160^3 big-endian floats: long enough to be interrupted in.
    std::ofstream f(dir.path + "/big.dat", std::ios::binary);
    const int n = 160;
    f << "'big\n" << n << ' ' << n << ' ' << n << " 1 1 0\nstep 0\n";
    std::vector<unsigned char> block(size_t(n) * n * n * 4);
    for (size_t i = 0; i < block.size(); i += 4)
      block[i] = 0x3f, block[i + 1] = (unsigned char)(i >> 10), block[i + 2] = 0, block[i + 3] = 0;
    f.write(reinterpret_cast<const char *>(block.data()), std::streamsize(block.size()));
  }
  Program p({"-n"}, dir.path);
  p.send("set break 1\ndfile big.dat\necho loaded $GridXdim\n");
  ASSERT_TRUE(p.wait_for("loaded 160\n", 60s)) << p.text;
  [[maybe_unused]] long rss = p.resident_kb();
  int fds = p.descriptors();
  interrupt_rounds(p, "dfile big.dat", 6);
  p.send("echo settled\n");
  ASSERT_TRUE(p.wait_for("settled\n"));
  EXPECT_EQ(p.descriptors(), fds);
  // The allocator may keep some of what was freed; six loads left behind would be 6 x 32 MB.
  // The address sanitizer holds freed blocks back in its quarantine (up to 256 MB), so there
  // the leak checks at exit stand in for this one.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(p.resident_kb(), rss + 96 * 1024) << "from " << rss << " kB";
#endif
  // A load that is left alone still works.
  p.send("dfile big.dat\necho again $GridXdim $rc\n");
  EXPECT_TRUE(p.wait_for("again 160 1\n", 60s)) << p.text;
  EXPECT_EQ(p.finish(), 0);
}

TEST(TavixInterrupt, InterruptedRecordingLeavesTheRendererWorking)
{
  TempDir dir;
  Program p({"-b"}, dir.path);
  p.send("set break 1\n$ printf 'ABCDEFGH' > vol.4x2x1\nbfile vol.4x2x1\nbox on\n"
         "frame 401\nrotate -o 1 0 180 0\nframe 0 401\nintp -d 3\nvideo 4 0 1\necho ready\n");
  ASSERT_TRUE(p.wait_for("ready\n", 60s)) << p.text;
  interrupt_rounds(p, "play", 4);
  // The next pictures are drawn: nothing was left half done inside the renderer.
  p.send("video 0\nframe 0 1\nplay\necho drawn\n");
  EXPECT_TRUE(p.wait_for("drawn\n", 60s))
      << p.text.substr(p.text.size() > 2000 ? p.text.size() - 2000 : 0);
  EXPECT_EQ(p.finish(), 0);
}
