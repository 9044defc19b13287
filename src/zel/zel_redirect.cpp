// Redirection of a command's standard input, output and error to files, compressed files,
// pipes and here-documents; saving them for an included file or a function call.
#include "zel/zel_state.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

enum Operator {
  OP_NONE,
  OP_IN,             // <
  OP_IN_COMPRESSED,  // <=
  OP_HERE,           // <<
  OP_HERE_STRIP,     // <<=
  OP_OUT,            // >
  OP_OUT_COMPRESSED, // >=
  OP_APPEND,         // >>
  OP_BOTH,           // >&
  OP_BOTH_APPEND,    // >>& (acts as >&)
  OP_PIPE            // |
};

Operator operator_of(const char *t)
{
  static const struct {
    const char *text;
    Operator op;
  } table[] = {{"<", OP_IN},
               {"<=", OP_IN_COMPRESSED},
               {"<<", OP_HERE},
               {"<<=", OP_HERE_STRIP},
               {">", OP_OUT},
               {">=", OP_OUT_COMPRESSED},
               {">>", OP_APPEND},
               {">&", OP_BOTH},
               {">>&", OP_BOTH_APPEND},
               {"|", OP_PIPE}};
  if (t[0] != '<' && t[0] != '>' && t[0] != '|')
    return OP_NONE;
  for (const auto &e : table)
    if (!strcmp(t, e.text))
      return e.op;
  return OP_NONE;
}

const int pipe_signals[5] = {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTERM};
struct sigaction pipe_saved[5];

// The file name as one word for the shell: in single quotes, each quote written as '\''.
std::string shell_word(const char *name)
{
  std::string s = "'";
  for (const char *p = name; *p; p++) {
    if (*p == '\'')
      s += "'\\''";
    else
      s += *p;
  }
  return s + "'";
}

int close_stream(FILE *f, int popened)
{
  if (!f)
    return 0;
  if (popened)
    return pclose(f) == -1 ? -1 : 0;
  return fclose(f);
}

// Undoes the redirections. Returns false when what the command wrote to a file did not all
// reach it (a message says so); a pipe whose reader stopped early is no failure.
bool restore(ZelRedirection &r)
{
  const char *lost = nullptr; // the name of the file that lost output
  int error = 0;
  bool to_file[3] = {false, r.saved_fd[1] >= 0 && !r.popened[1] && !r.pipe,
                     r.saved_fd[2] >= 0 && !r.popened[2] && !r.pipe};
  FILE *streams[3] = {nullptr, stdout, stderr};
  for (int fd = 1; fd <= 2; fd++) {
    errno = 0;
    bool failed = fflush(streams[fd]) != 0 || ferror(streams[fd]);
    if (failed && to_file[fd] && !lost) {
      lost = fd == 1 ? r.out_name.c_str() : r.err_name.c_str();
      error = errno;
    }
    if (failed && r.saved_fd[fd] >= 0) {
      __fpurge(streams[fd]); // what could not be written must not reach the terminal later
      clearerr(streams[fd]);
    }
  }
  for (int fd = 2; fd >= 0; fd--) {
    if (r.saved_fd[fd] >= 0) {
      dup2(r.saved_fd[fd], fd);
      close(r.saved_fd[fd]);
      r.saved_fd[fd] = -1;
    }
  }
  if (r.saved_stdin) {
    stdin = r.saved_stdin;
    r.saved_stdin = nullptr;
  }
  close_stream(r.in, r.popened[0]);
  // The last descriptor of an output file goes here: a late write error shows in its close.
  errno = 0;
  if (close_stream(r.out, r.popened[1]) != 0 && to_file[1] && !lost) {
    lost = r.out_name.c_str();
    error = errno;
  }
  close_stream(r.err, r.popened[2]);
  if (r.pipe)
    for (int i = 0; i < 5; i++)
      sigaction(pipe_signals[i], &pipe_saved[i], nullptr);
  if (lost && error)
    zel_out(0, 1, "ZEL-FILE-REDIRECT:Write error on %s: %s", lost, strerror(error));
  else if (lost) // the write that failed was made earlier, by the command itself
    zel_out(0, 1, "ZEL-FILE-REDIRECT:Write error on %s", lost);
  r = ZelRedirection();
  return lost == nullptr;
}

bool active(int fd)
{
  return zel_.redir.saved_fd[fd] >= 0;
}

// A here-document: lines up to one beginning with the end word, in a file that is already
// removed from its directory. Null after a message; the lines are consumed all the same, so
// that a document that cannot be kept is never read as commands.
FILE *here_document(const char *word, int strip)
{
  const char *dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zel-hereXXXXXX";
  int fd = mkstemp(path.data());
  FILE *f = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (fd >= 0) {
    if (!f)
      close(fd);
    unlink(path.c_str());
  }
  size_t n = strlen(word);
  int saved_raw = zel_.raw_read;
  zel_.raw_read = 1;
  for (;;) {
    if (zel_.stack && zel_.stack->kind >= ZEL_FRAME_CASE && zel_.stack->kind <= ZEL_FRAME_IN)
      break;
    if (!zel_file_read(1))
      break;
    if (zel_.line.empty() && zel_.rest)
      break; // the included file ended
    const char *line = zel_.line.c_str();
    if (strip)
      line += strspn(line, " \t");
    if (!strncmp(line, word, n))
      break;
    if (f)
      fprintf(f, "%s\n", line);
  }
  zel_.raw_read = saved_raw;
  if (!f) {
    zel_out(0, 1, "ZEL-FILE-HERE-DOCUMENT:open failed");
    return nullptr;
  }
  if (fflush(f) != 0) {
    fclose(f);
    zel_out(0, 1, "ZEL-FILE-HERE-DOCUMENT:write failed");
    return nullptr;
  }
  rewind(f);
  return f;
}

// Puts f in place of the descriptor fd (0, 1, 2) for the rest of the command.
const char *attach(int fd, FILE *f, int popened, const char *name)
{
  ZelRedirection &r = zel_.redir;
  fflush(stdout);
  fflush(stderr);
  int saved = dup(fd);
  if (saved < 0 || dup2(fileno(f), fd) < 0) {
    if (saved >= 0)
      close(saved);
    close_stream(f, popened);
    return "Dup problem.";
  }
  r.saved_fd[fd] = saved;
  if (fd > 0)
    clearerr(fd == 1 ? stdout : stderr); // errors from now on are this command's
  if (fd == 0) {
    r.in = f;
    r.in_name = name;
    r.popened[0] = popened;
    // Reads through the standard input stream see the new file; the old stream keeps what
    // it had buffered for later.
    r.saved_stdin = stdin;
    stdin = f;
  } else if (fd == 1) {
    r.out = f;
    r.out_name = name;
    r.popened[1] = popened;
  } else {
    r.err = f;
    r.err_name = name;
    r.popened[2] = popened;
  }
  return nullptr;
}

} // namespace

// Opens one redirection: kind 0 input, 1 output, 2 error, 3 pipe (name is the command). With
// share_output the error goes where the output goes. Null on success, else the failure text.
const char *zel_file_redirect_fd(int kind, const char *name, int compressed, int append,
                                 int share_output)
{
  FILE *f = nullptr;
  int popened = 0;
  fflush(stdout);
  fflush(stderr);
  if (kind == 3) {
    f = popen(name, "w");
    if (!f)
      return "Pipe open error.";
    popened = 1;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int i = 0; i < 5; i++)
      sigaction(pipe_signals[i], &ignore, &pipe_saved[i]);
    zel_.redir.pipe = 1;
  } else if (compressed) {
    std::string command = std::string(kind == 0 ? "un" : "") + "compress -c " +
                          (kind == 0 ? "< " : "> ") + shell_word(name);
    f = popen(command.c_str(), kind == 0 ? "r" : "w");
    if (!f)
      return "Pipe open error.";
    popened = 1;
  } else {
    f = fopen(name, kind == 0 ? "r" : append ? "a" : "w");
    if (!f)
      return "Couldn't open file for redirection.";
  }
  const char *failure = attach(kind == 3 ? 1 : kind, f, popened, name);
  if (failure)
    return failure;
  if (share_output) {
    int saved = dup(2);
    if (saved < 0 || dup2(1, 2) < 0) {
      if (saved >= 0)
        close(saved);
      return "Dup problem.";
    }
    zel_.redir.saved_fd[2] = saved;
    zel_.redir.err_name = name;
  }
  return nullptr;
}

int zel_file_redirect(void)
{
  if (!zel_.command)
    return 1;
  ZelToken *prev = zel_.command;
  const char *failure = nullptr;
  while (prev->next && strcmp(prev->next->text, ";")) {
    ZelToken *t = prev->next;
    Operator op = operator_of(t->text);
    if (op == OP_NONE) {
      prev = t;
      continue;
    }
    ZelToken *target = t->next;
    if (!target || !strcmp(target->text, ";")) {
      failure = "Null io-request.";
      break;
    }
    if (zel_.redir.pipe) {
      failure = "illegal redirect request.";
      break;
    }
    if (op == OP_PIPE) {
      // The pipe's command is everything that follows, for the shell to read.
      std::string command;
      for (ZelToken *w = target; w; w = w->next) {
        if (!command.empty())
          command += ' ';
        command += w->text;
      }
      prev->next = zel_token_delete(t, 1);
      if (command.size() > size_t(zel_.line_size)) {
        failure = "Too big pipe command.";
        break;
      }
      if (active(1)) {
        failure = "illegal redirect request.";
        break;
      }
      failure = zel_file_redirect_fd(3, command.c_str(), 0, 0, 0);
      break;
    }
    if (operator_of(target->text) != OP_NONE) {
      failure = "Extra characters in io-directive?";
      break;
    }
    std::string name = target->text;
    zel_unquote(name.data());
    name.resize(strlen(name.c_str()));
    prev->next = zel_token_delete(zel_token_delete(t, 0), 0);
    bool input = op == OP_IN || op == OP_IN_COMPRESSED || op == OP_HERE || op == OP_HERE_STRIP;
    bool both = op == OP_BOTH || op == OP_BOTH_APPEND;
    if ((input && active(0)) || (!input && active(1)) || (both && active(2))) {
      failure = "illegal redirect request.";
      break;
    }
    if (op == OP_HERE || op == OP_HERE_STRIP) {
      FILE *f = here_document(name.c_str(), op == OP_HERE_STRIP);
      if (!f) {
        failure = "Here document open.";
        break;
      }
      failure = attach(0, f, 0, name.c_str());
      if (failure)
        break;
      continue;
    }
    const char *path = zel_file_substitute(name.c_str());
    if (!path) {
      failure = "substitution failed";
      break;
    }
    failure =
        zel_file_redirect_fd(input ? 0 : 1, path, op == OP_IN_COMPRESSED || op == OP_OUT_COMPRESSED,
                             op == OP_APPEND, both);
    if (failure)
      break;
  }
  if (!failure)
    return 1;
  zel_file_restore();
  return zel_out(0, 1, "ZEL-FILE-REDIRECT:%s", failure);
}

int zel_file_restore(void)
{
  if (zel_.redir.saved_fd[0] >= 0 || zel_.redir.saved_fd[1] >= 0 || zel_.redir.saved_fd[2] >= 0 ||
      zel_.redir.pipe)
    return restore(zel_.redir);
  return 1;
}

void zel_file_redirection_create(void)
{
  ZelRedirection &r = zel_.redir;
  if (r.saved_fd[0] < 0 && r.saved_fd[1] < 0 && r.saved_fd[2] < 0 && !r.pipe)
    return;
  ZelFrame *frame = zel_frame_new(ZEL_FRAME_REDIRECT, "redirection");
  if (!frame) {
    zel_out(0, 1, "ZEL-FILE-REDIRECTION-CREATE:No mem.");
    return; // the redirections then end with the command
  }
  frame->redirection = r;
  r = ZelRedirection();
  zel_stack_push(frame);
}

void zel_redirection_end(ZelFrame *frame)
{
  // A command's own redirections were made after the saved ones: they go first.
  zel_file_restore();
  if (!restore(frame->redirection))
    zel_variable_set_rc(0); // the call or file that wrote there has failed
  zel_frame_free(frame);
}
