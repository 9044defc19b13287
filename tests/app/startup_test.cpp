// The programs as a user runs them: interrupts, overlong lines, start-up order, quit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The path of a built program under the test build directory.
std::string bin(const char *name) { return std::string(TAVIX_TEST_BINARY_DIR) + "/bin/" + name; }

// A program started with pipes on its three standard streams.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  std::string out_text, err_text;

  // If a pipe cannot be made, pid and the three descriptors stay -1.
  Child(const std::vector<std::string> &args, const std::string &dir)
  {
    int pin[2], pout[2], perr[2];
    if (pipe(pin) || pipe(pout) || pipe(perr))
      return;
    pid = fork();
    if (pid == 0) {
      dup2(pin[0], 0);
      dup2(pout[1], 1);
      dup2(perr[1], 2);
      // The child closes all six originals, so closing the parent's write end later is the child's
      // end of input.
      for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
        close(fd);
      if (chdir(dir.c_str()) != 0)
        _exit(126);
      // HOME points at the temporary directory, so start-up files in the home directory are read
      // from there.
      setenv("HOME", dir.c_str(), 1);
      std::vector<char *> argv;
      for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      // execv does not search PATH, so args[0] must be a path. 127 tells a failed exec from the
      // program's own status.
      execv(argv[0], argv.data());
      _exit(127);
    }
    // The parent keeps only its own ends; once the child exits, reads on out see end of file.
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    in = pin[1];
    out = pout[0];
    err = perr[0];
  }

  // A failed ASSERT here returns only from send, not from the test.
  void send(const std::string &text) { ASSERT_EQ(write(in, text.data(), text.size()), ssize_t(text.size())); }
  void close_input()
  {
    close(in);
    in = -1;
  }

  // Reads both outputs until stdout holds text or the time runs out.
  bool wait_for(const std::string &text, int ms = 10000)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_text.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      // Reading stderr as well keeps a child with a lot of error output from blocking on a full
      // pipe.
      pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
      // Short polls let the deadline be checked at least every 50 ms.
      if (poll(fds, 2, 50) <= 0)
        continue;
      char buf[4096];
      if (fds[0].revents) {
        ssize_t n = read(out, buf, sizeof buf);
        // End of file or an error on stdout ends the wait; the result says whether the text
        // arrived first.
        if (n <= 0)
          return out_text.find(text) != std::string::npos;
        out_text.append(buf, size_t(n));
      }
      if (fds[1].revents) {
        ssize_t n = read(err, buf, sizeof buf);
        if (n > 0)
          err_text.append(buf, size_t(n));
      }
    }
    return true;
  }

  int finish()
  {
    if (in >= 0)
      close_input();
    wait_for("\x01", 10000);  // drain to end of output
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    close(err);
    // -1 when the child did not exit normally, for instance when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

struct TempDir {
  std::string path;
  TempDir()
  {
    char t[] = "/tmp/tavix-app-XXXXXX";
    // mkdtemp replaces the X's in place and creates the directory.
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
  void write(const std::string &name, const std::string &text) const
  {
    std::ofstream(path + "/" + name) << text;
  }
};

}  // namespace

TEST(Tavix, InterruptWhileReadingAScriptGivesAnEmptyLineAndGoesOn)
{
  TempDir dir;
  Child c({bin("tavix"), "-n"}, dir.path);
  c.send("echo one\n");
  ASSERT_TRUE(c.wait_for("one\n"));
  // The interrupt arrives while the program waits for input; it must print "^C" and go on reading.
  kill(c.pid, SIGINT);
  ASSERT_TRUE(c.wait_for("^C\n"));
  c.send("echo two\n");
  ASSERT_TRUE(c.wait_for("two\n"));
  EXPECT_EQ(c.finish(), 0);
}

TEST(Tavix, OverlongLineIsDroppedWholeWithAMessage)
{
  TempDir dir;
  // A 5005-character line followed by a short one; only the short one may reach stdout.
  dir.write("long.zel", "echo " + std::string(5000, 'x') + "\necho after\n");
  Child c({bin("tavix"), "-n", "long.zel"}, dir.path);
  EXPECT_EQ(c.finish(), 0);
  EXPECT_NE(c.err_text.find("line longer than"), std::string::npos) << c.err_text;
  EXPECT_EQ(c.out_text.find("xxx"), std::string::npos);
  EXPECT_NE(c.out_text.find("after\n"), std::string::npos) << c.out_text;
}

TEST(Tavix, StartupFilesRunInOrderBeforeTheNamedScriptsAndStandardInput)
{
  TempDir dir;
  dir.write(".tavixrc", "echo rc\n");
  dir.write("a.zel", "echo a\n");
  dir.write("b.zel", "echo b\n");
  // HOME and the current directory are the same here, so .tavixrc runs twice.
  Child c({bin("tavix"), "-s", "300,200", "-o", "10,10", "-n", "a.zel", "b.zel"}, dir.path);
  c.send("echo stdin\n");
  EXPECT_EQ(c.finish(), 0);
  // The second "rc\n" is searched for after the first, because .tavixrc runs once from HOME and
  // once from the current directory.
  size_t rc1 = c.out_text.find("rc\n"), rc2 = c.out_text.find("rc\n", rc1 + 1);
  size_t a = c.out_text.find("a\n"), b = c.out_text.find("b\n"), in = c.out_text.find("stdin\n");
  ASSERT_NE(rc2, std::string::npos) << c.out_text;
  EXPECT_LT(rc2, a);
  EXPECT_LT(a, b);
  ASSERT_NE(in, std::string::npos);
  EXPECT_LT(b, in);
}

TEST(Tavix, BadWindowOptionsAreReportedAndIgnored)
{
  const struct {
    const char *option, *value, *message;
  } cases[] = {
      {"-s", "300", "-s wants x,y with whole numbers 1..32767, not [300]"},
      {"-s", "99999999999,20", "-s wants x,y"}, // would wrap when read as an int
      {"-o", "10,4294967306", "-o wants x,y"},
      {"-a", "nan", "-a wants an aspect ratio"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    TempDir dir;
    // Each bad option runs in a fresh program; the program must report it and still run the input.
    Child p({bin("tavix"), c.option, c.value, "-n"}, dir.path);
    p.send("echo going\n");
    EXPECT_EQ(p.finish(), 0);
    EXPECT_NE(p.err_text.find(c.message), std::string::npos) << p.err_text;
    EXPECT_NE(p.out_text.find("going"), std::string::npos);
  }
}

TEST(Tavix, MissingScriptIsReportedAndTheRestStillRuns)
{
  TempDir dir;
  dir.write("b.zel", "echo b\n");
  Child c({bin("tavix"), "-n", "nosuch.zel", "b.zel"}, dir.path);
  EXPECT_EQ(c.finish(), 0);
  EXPECT_NE(c.err_text.find("cannot open nosuch.zel"), std::string::npos) << c.err_text;
  EXPECT_NE(c.out_text.find("b\n"), std::string::npos);
}

TEST(Tavix, QuitEndsOnlyTheProgramNotItsProcessGroup)
{
  TempDir dir;
  // A shell script runs tavix in its own process group (no job control) and goes on afterwards;
  // this test program shares that group too, so a group-wide kill would end it as well.
  dir.write("job.sh", "\"$1\" -n </dev/null job.zel; echo shell-goes-on\n");
  dir.write("job.zel", "quit\n");
  Child c({"/bin/sh", "job.sh", bin("tavix")}, dir.path);
  EXPECT_EQ(c.finish(), 0);
  EXPECT_NE(c.out_text.find("shell-goes-on"), std::string::npos) << c.out_text;
}

TEST(Quillet, RunsOneLineAndExitsWithItsStatus)
{
  TempDir dir;
  // The one argument is the line to run; its exit code is the program's, and an unknown command
  // still gives 0.
  Child ok({bin("Quillet"), "echo hi"}, dir.path);
  EXPECT_EQ(ok.finish(), 0);
  EXPECT_NE(ok.out_text.find("hi\n"), std::string::npos);
  Child status({bin("Quillet"), "exit 3"}, dir.path);
  EXPECT_EQ(status.finish(), 3);
  Child unknown({bin("Quillet"), "nosuchcommand"}, dir.path);
  EXPECT_EQ(unknown.finish(), 0);
}
