// Substitutions: history references on the raw line, aliases on the command word, variables
// and back-quoted shell commands on the arguments; and the shell escapes.
#include "zel/zel_scan.h"
#include "zel/zel_state.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool is_history_name_char(char c)
{
  return isalnum((unsigned char)c) || c == '-' || c == '.' || c == '/' || c == '_';
}

std::string join_words(const std::vector<std::string> &words)
{
  std::string s;
  for (const std::string &w : words) {
    if (!s.empty())
      s += ' ';
    s += w;
  }
  return s;
}

// Parses the variable reference whose "$" is at text[at]; returns its length (0 after a
// message) and the name.
size_t variable_reference(const char *text, size_t at, std::string &name)
{
  size_t j = at + 1;
  bool braces = text[j] == '{';
  if (braces)
    j++;
  size_t start = j;
  if (text[j] && strchr("#$*", text[j])) {
    j++;
  } else {
    while (isalnum((unsigned char)text[j]) || text[j] == '_')
      j++;
  }
  name.assign(text + start, j - start);
  if (braces) {
    if (text[j] != '}')
      name.clear();
    else
      j++;
  }
  if (name.empty())
    return zel_out(0, 1, "ZEL-VARIABELE-SUBSTITUTE:Variable syntax");
  return j - at;
}

// A value that the tokeniser would give back as one token of the same text.
bool plain_word(const char *s)
{
  if (!*s)
    return false;
  for (; *s; s++)
    if (strchr(" \t\n\"'`\\()|;<>", *s))
      return false;
  return true;
}

bool has_text(const char *s)
{
  for (; *s; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n')
      return true;
  return false;
}

// Tokenises a substituted text; ok is false when the text could not be tokenised.
ZelToken *tokenise_value(const char *value, bool &ok)
{
  ok = true;
  if (!has_text(value))
    return nullptr;
  ZelToken *t = zel_token_parse(value);
  ok = t != nullptr;
  return t;
}

// Puts a backslash before every back quote of the tokens that the back-quote pass would take
// for the start of a command. 0 when memory runs out.
int protect_back_quotes(ZelToken *tokens)
{
  for (ZelToken *t = tokens; t; t = t->next) {
    if (!strchr(t->text, '`'))
      continue;
    std::string text;
    ZelScan scan; // the reading of the back-quote pass
    for (size_t i = 0, n; t->text[i]; i += n) {
      bool outside = !scan.quote;
      if (scan.step(t->text, i, &n) == ZEL_SCAN_CHAR && outside && t->text[i] == '`')
        text += '\\';
      text.append(t->text + i, n);
    }
    char *p = strdup(text.c_str());
    if (!p)
      return 0;
    free(t->text);
    t->text = p;
  }
  return 1;
}

} // namespace

// ---- history -------------------------------------------------------------------------------

int zel_history_substitute(void)
{
  if (zel_.history_size <= 0)
    return 1;
  const std::string &line = zel_.line;
  std::string out;
  bool substituted = false;
  size_t n = line.size();
  for (size_t i = 0; i < n; i++) {
    char c = line[i];
    if (c == '\\' && i + 1 < n) {
      out += c;
      out += line[++i];
      continue;
    }
    if (c != '!') {
      out += c;
      continue;
    }
    char next = i + 1 < n ? line[i + 1] : '\0';
    if (!next || strchr("\n \t(;=", next)) {
      out += c;
      continue;
    }
    ZelEvent *ev = nullptr;
    size_t j = i + 1;
    if (next == '!') {
      j++;
      ev = zel_history_find(zel_.history_number);
      if (!ev)
        return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTION:%d: Event not found.", zel_.history_number);
    } else if (isdigit((unsigned char)next) ||
               (next == '-' && j + 1 < n && isdigit((unsigned char)line[j + 1]))) {
      bool back = next == '-';
      if (back)
        j++;
      long k = 0;
      while (j < n && isdigit((unsigned char)line[j]) && k < 100000000)
        k = k * 10 + (line[j++] - '0');
      while (j < n && isdigit((unsigned char)line[j]))
        j++;
      long number = back ? zel_.history_number - k : k;
      ev = zel_history_find(int(number));
      if (!ev)
        return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTION:%ld: Event not found.", number);
    } else if (next == '?') {
      return zel_out(0, 2, "ZEL-HISTORY-SUBSTITUTION:? Not implemented yet! Sorry.");
    } else {
      std::string name;
      if (strchr("$<>@", next))
        name += line[j++];
      while (j < n && is_history_name_char(line[j]))
        name += line[j++];
      if (name.empty())
        return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTE:Bad name.");
      ev = zel_history_find_prefix(name.c_str());
      if (!ev)
        return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTION:%s: Event not found.", name.c_str());
    }
    out += join_words(ev->words);
    substituted = true;
    i = j - 1;
    if (out.size() >= size_t(zel_.line_size))
      return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTE:Result too long.");
  }
  if (substituted) {
    if (out.size() >= size_t(zel_.line_size))
      return zel_out(0, 1, "ZEL-HISTORY-SUBSTITUTE:Result too long.");
    zel_.line = out;
    zel_out(1, 3, "%s", zel_.line.c_str());
  }
  return 1;
}

int zel_history_create(void)
{
  if (zel_.history_size <= 0 || !zel_.rest)
    return 1;
  std::vector<std::string> words;
  try {
    for (ZelToken *t = zel_.rest; t; t = t->next)
      words.emplace_back(t->text);
    zel_history_add(words);
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-HISTORY-ADD-1:No mem\n");
  }
  return 1;
}

// ---- aliases -------------------------------------------------------------------------------

int zel_alias_substitute(void)
{
  int ok = 1;
  while (zel_.command) {
    ZelAlias *a = zel_alias_find(zel_.command->text);
    if (!a || a->used)
      break;
    a->used = 1;
    std::vector<const char *> words;
    for (const std::string &w : a->words)
      words.push_back(w.c_str());
    ZelToken *list = zel_token_build(int(words.size()), words.data());
    if (!list && !words.empty()) {
      ok = 0;
      break;
    }
    ZelToken *rest = zel_token_delete(zel_.command, 0);
    zel_token_append(&list, rest);
    zel_.command = list;
  }
  for (ZelAlias &a : zel_.aliases)
    a.used = 0;
  if (ok)
    zel_token_rethink();
  return ok;
}

// ---- variables -----------------------------------------------------------------------------

int zel_variable_substitute(void)
{
  if (!zel_.command)
    return 1;
  bool pipe_seen = false;
  for (ZelToken *t = zel_.command->next; t; t = t->next) {
    if (!strcmp(t->text, "|"))
      pipe_seen = true;
    if (!strcmp(t->text, ";") && !pipe_seen)
      break;
    ZelScan scan(ZEL_SCAN_BACK_QUOTES);
    for (size_t i = 0, n; t->text[i]; i += n) {
      if (t->text[i] != '$' || scan.quote == '\'') {
        scan.step(t->text, i, &n);
        continue;
      }
      std::string name;
      size_t len = variable_reference(t->text, i, name);
      if (!len)
        return 0;
      const char *value = zel_variable_specials(name.c_str());
      if (!value)
        value = zel_variable_get(name.c_str());
      if (!value)
        return zel_out(0, 1, "ZEL-VARIABELE-SUBSTITUTE:Undefined variable %s", name.c_str());
      // The substituted word has to fit the line, as any line does.
      if (strlen(t->text) - len + strlen(value) > size_t(zel_.line_size))
        return zel_out(0, 1, "ZEL-VARIABELE-SUBSTITUTE:Result too long.");
      n = 0; // scanning goes on after the value: it is not substituted again
      if (plain_word(value)) {
        // One plain word tokenises to itself: put it in place directly.
        std::string text(t->text, i);
        text += value;
        size_t end = text.size();
        text += t->text + i + len;
        ZelToken *word = zel_token_create(text.c_str());
        if (!word)
          return zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
        free(t->text);
        t->text = word->text;
        word->text = nullptr;
        zel_token_delete(word, 0);
        i = end;
        continue;
      }
      zel_.work = value;
      bool ok;
      ZelToken *tokens = tokenise_value(zel_.work.c_str(), ok);
      if (!ok)
        return 0;
      // Back quotes in a value are text, never a command: the back-quote pass passes over
      // them and quote removal gives them back as they were. Inside double quotes they are
      // not run anyway; inside back quotes they are part of the command the user wrote.
      if (!scan.quote && !protect_back_quotes(tokens))
        return zel_token_delete(tokens, 1), zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
      if (!zel_token_replace(&t, &i, len, tokens, scan.quote == 0))
        return 0;
    }
  }
  return 1;
}

// ---- back quotes ---------------------------------------------------------------------------

namespace {

// Ends a back-quoted command whose output is no longer read: the pipe is closed first (a
// writer in a pipeline then ends on its own), then the shell itself is stopped.
void end_child(pid_t pid, int fd)
{
  close(fd);
  kill(pid, SIGTERM);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

int zel_shell_get(const char *command, char **output)
{
  *output = nullptr;
  zel_out(1, 4, "ZEL-SHELL-GET:[%s]", command);
  fflush(stdout);
  fflush(stderr);
  int fds[2];
  if (pipe(fds) != 0)
    return zel_out(0, 1, "ZEL-SHELL-GET:Process open error:%s", command);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return zel_out(0, 1, "ZEL-SHELL-GET:Process open error:%s", command);
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char piece[1024];
  for (;;) {
    ssize_t n = read(fds[0], piece, sizeof piece);
    if (n < 0 && errno == EINTR && !zel_interrupt_pending())
      continue;
    if (n < 0) { // interrupted: the safe point after this command serves it
      end_child(pid, fds[0]);
      return 0;
    }
    if (n == 0)
      break;
    for (ssize_t i = 0; i < n; i++)
      if (piece[i] == '\n')
        piece[i] = ' ';
    std::string part(piece, size_t(n));
    zel_out(1, 5, "ZEL-SHELL-GET:%s", part.c_str());
    text += part;
    if (text.size() > size_t(zel_.line_size)) {
      // Output that can never fit is not read to its end: it may have none.
      end_child(pid, fds[0]);
      return zel_out(0, 1, "ZEL-SHELL-GET:Output longer than %d characters:%s", zel_.line_size,
                     command);
    }
  }
  close(fds[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *output = strdup(text.c_str());
  if (!*output)
    return zel_out(0, 1, "ZEL-SHELL-GET:No mem.");
  return 1;
}

int zel_shell_substitute(void)
{
  if (!zel_.command)
    return 1;
  for (ZelToken *t = zel_.command->next; t; t = t->next) {
    ZelScan scan; // back quotes are what this pass looks for
    for (size_t i = 0, n; t->text[i]; i += n) {
      bool outside = !scan.quote;
      if (scan.step(t->text, i, &n) != ZEL_SCAN_CHAR || !outside || t->text[i] != '`')
        continue;
      size_t end = zel_scan_close(t->text, i);
      if (!t->text[end]) {
        n = end - i; // the tokeniser keeps quotes balanced; nothing to run
        continue;
      }
      std::string command(t->text + i + 1, end - i - 1);
      char *output = nullptr;
      if (!zel_shell_get(command.c_str(), &output))
        return 0;
      bool ok;
      ZelToken *tokens = tokenise_value(output, ok);
      free(output);
      if (!ok)
        return 0;
      if (!zel_token_replace(&t, &i, end + 1 - i, tokens, 1))
        return 0;
      n = 0; // the output is not run again
    }
  }
  return 1;
}

// ---- shell escapes -------------------------------------------------------------------------

int zel_shell_system(int shell_kind, int argc, char **argv)
{
  std::string command = argc > 0 && argv[0][0] ? argv[0] + 1 : "";
  for (int i = 1; i < argc; i++) {
    if (!command.empty())
      command += ' ';
    command += argv[i];
  }
  if (command.size() > size_t(zel_.line_size))
    return zel_out(0, 1, "ZEL_SYSTEM:Cmd too long.");
  zel_out(1, 4, "ZEL-SHELL-SYSTEM:[%s]", command.c_str());
  const char *path, *arg0;
  std::string run = command;
  if (!command.empty()) {
    path = shell_kind ? "/bin/csh" : "/bin/sh";
    arg0 = shell_kind ? "csh" : "sh";
  } else if (const char *shell = getenv("SHELL")) {
    path = "/bin/sh";
    arg0 = "sh";
    run = shell;
  } else {
    path = "/bin/csh";
    arg0 = "csh";
    run = "csh";
  }
  fflush(stdout);
  fflush(stderr);
  struct sigaction ignore = {}, old_int, old_quit, dfl = {}, old_chld;
  ignore.sa_handler = SIG_IGN;
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigaction(SIGCHLD, &dfl, &old_chld);
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    execl(path, arg0, "-c", run.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGCHLD, &old_chld, nullptr);
  if (pid < 0)
    return zel_out(0, 1, "ZEL-SHELL-SYSTEM:Fork failed.");
  return 1;
}
