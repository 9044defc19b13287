// Test helper: runs command lines through the real interpreter loop and returns what came out.
//
//   ZelRun r = zel_test_run("set a 1\necho $a");
//   EXPECT_EQ(r.rc, 1);            // the variable rc after the run (-1 when no command set it)
//   EXPECT_EQ(r.out, "1\n");       // what the commands wrote to standard output
//   EXPECT_EQ(r.text, "");         // the messages, one per line, as the output hook got them
//
// The interpreter is opened once per test binary (no start-up file). Each line of the text is
// queued with zel_file_input; zel_cmd runs until the input hook, which always answers end of
// input, is reached. Commands the interpreter does not consume are collected in r.returned
// (their words joined by blanks). The closing ":EOF in user input routine!" message is left
// out of r.text. Lines queued by the commands themselves run in the same call.
#ifndef ZEL_TEST_UTIL_H
#define ZEL_TEST_UTIL_H

#include "zel/zel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

struct ZelRun {
  int rc = -1;
  std::string text;                  // messages through the output hook
  std::string out;                   // standard output
  std::vector<std::string> returned; // commands handed back to the caller
};

// Captures everything written to one file descriptor (1 or 2) while it lives.
class ZelFdCapture {
public:
  explicit ZelFdCapture(int fd) : fd_(fd)
  {
    fflush(nullptr);
    file_ = tmpfile();
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~ZelFdCapture() { finish(); }
  std::string finish()
  {
    if (!file_)
      return text_;
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    rewind(file_);
    int c;
    while ((c = getc(file_)) != EOF)
      text_ += char(c);
    fclose(file_);
    file_ = nullptr;
    return text_;
  }

private:
  int fd_, saved_ = -1;
  FILE *file_ = nullptr;
  std::string text_;
};

inline std::string &zel_test_messages()
{
  static std::string text;
  return text;
}

inline void zel_test_output_hook(int, const char *text)
{
  zel_test_messages() += text;
  zel_test_messages() += '\n';
}

inline int zel_test_input_hook(char *, int, int, int)
{
  return 0;
}

// Opens the interpreter once with the test hooks installed.
inline void zel_test_open()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  zel_open(0, nullptr, "");
  zel_user_input(zel_test_input_hook);
  zel_user_output(zel_test_output_hook);
}

inline ZelRun zel_test_run(const std::string &lines)
{
  zel_test_open();
  ZelRun r;
  zel_variable_unset("rc");
  zel_test_messages().clear();
  size_t start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos)
      end = lines.size();
    zel_file_input(lines.substr(start, end - start).c_str());
    start = end + 1;
  }
  {
    ZelFdCapture capture(1);
    int argc;
    char **argv;
    while (zel_user_cmd(&argc, &argv)) {
      std::string words;
      for (int i = 0; i < argc; i++)
        words += (i ? " " : "") + std::string(argv[i]);
      r.returned.push_back(words);
    }
    r.out = capture.finish();
  }
  r.text = zel_test_messages();
  // The closing end-of-input message, tagged or (in brief mode) bare.
  for (const std::string eof :
       {"# MSG::EOF in user input routine!\n", "EOF in user input routine!\n"}) {
    size_t n = eof.size();
    if (r.text.size() >= n && r.text.compare(r.text.size() - n, n, eof) == 0) {
      r.text.erase(r.text.size() - n);
      break;
    }
  }
  const char *rc = zel_variable_get("rc");
  r.rc = rc ? atoi(rc) : -1;
  return r;
}

#endif
