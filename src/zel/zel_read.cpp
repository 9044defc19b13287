// Reading logical lines: the pending queue, the input stack, the input hook and standard input;
// continuation lines, comments and prompts; included files, "~" expansion and the log file.
#include "zel/zel_scan.h"
#include "zel/zel_state.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds one logical line in zel_.line for the interpreter. zel_file_read asks read_physical for
// physical lines, which drains the input stack first (files, function bodies, redirections, pushed
// tokens), then the pending queue, then the input hook or standard input. A line ending in an odd
// number of backslashes is joined with the next one, and scan_comment cuts a '#' comment while
// carrying an open quote across the joined lines. Included files are pushed as file frames that
// save the caller's waiting tokens, and "~" names are expanded into zel_.expanded until
// zel_file_purge clears it.
enum ReadResult { READ_END = 0, READ_LINE = 1, READ_TOKENS = 2, READ_TOO_LONG = 3 };

// Reads one line of at most room characters from f into out, without its newline. A longer
// line is consumed to its end and reported as READ_TOO_LONG.
ReadResult read_stream_line(FILE *f, std::string &out, size_t room)
{
  // On READ_TOO_LONG, out still holds the first room characters, which the caller throws away.
  out.clear();
  int c;
  bool any = false;
  while ((c = getc(f)) != EOF) {
    any = true;
    if (c == '\n')
      return READ_LINE;
    // The check comes before the append, so a line of exactly room characters is accepted. With
    // room 3, "abcd\n" reaches 'd' at size 3, drops the rest and gives READ_TOO_LONG.
    if (out.size() >= room) {
      while ((c = getc(f)) != EOF && c != '\n') {
      }
      return READ_TOO_LONG;
    }
    out += char(c);
  }
  // A last line without a newline still counts as a line; only an end of file with nothing read is
  // READ_END.
  return any ? READ_LINE : READ_END;
}

bool is_structure(int kind)
{
  // Relies on the structure kinds lying contiguously from ZEL_FRAME_CASE to ZEL_FRAME_IN.
  return kind >= ZEL_FRAME_CASE && kind <= ZEL_FRAME_IN;
}

// Marks a wait for a line at the top level, where the continue signal writes the prompt again.
struct ReadingTop {
  ReadingTop() { zel_reading_top = 1; }
  ~ReadingTop() { zel_reading_top = 0; }
};

// One physical line from the top of the input stack, or from the top-level sources.
ReadResult read_physical(int depth, std::string &out, size_t room)
{
  while (zel_.stack) {
    ZelFrame *f = zel_.stack;
    if (f->kind == ZEL_FRAME_LOCAL) {
      zel_action_break();
    } else if (f->kind == ZEL_FRAME_FILE) {
      ReadResult r = read_stream_line(f->stream, out, room);
      if (r != READ_END) {
        zel_.read_from_stack = 1;
        return r;
      }
      // Once a file frame has ended, tokens waiting in zel_.rest are run before any further line
      // is read.
      zel_file_end(zel_stack_unlink(), 0);
      if (zel_.rest)
        return READ_TOKENS;
    } else if (f->kind == ZEL_FRAME_FUNCTION) {
      if (zel_function_next_line(f, out)) {
        zel_.read_from_stack = 1;
        // Function lines are not read with a limit, so their length is checked here to report them
        // the same way as stream lines.
        return out.size() > room ? READ_TOO_LONG : READ_LINE;
      }
      if (zel_.rest)
        return READ_TOKENS;
    } else if (f->kind == ZEL_FRAME_REDIRECT) {
      zel_redirection_end(zel_stack_unlink());
    } else if (f->kind == ZEL_FRAME_TOKENS) {
      ZelFrame *top = zel_stack_unlink();
      zel_token_prepend_rest(top->tokens);
      zel_frame_free(top);
      if (zel_.rest)
        return READ_TOKENS;
    } else if (is_structure(f->kind)) {
      return READ_TOKENS; // the loop runs the structure
    } else {
      zel_out(0, 1, "ZEL-FILE-READ:Internal trap, sorry");
      zel_frame_free(zel_stack_unlink());
    }
  }
  zel_.read_from_stack = 0;
  // Queued lines come before the hook and standard input, and the prompt is written only when a
  // real wait for the user follows.
  bool queued = zel_.pending_head < zel_.pending.size();
  if (!queued && !zel_.user_input)
    zel_file_prompt(depth);
  fflush(stdout);
  if (queued) {
    out = std::move(zel_.pending[zel_.pending_head++]);
    // Consumption advances a head index rather than erasing from the front, and the vector is
    // emptied once it has been drained.
    if (zel_.pending_head == zel_.pending.size()) {
      zel_.pending.clear();
      zel_.pending_head = 0;
    }
    zel_out(1, 5, "ZEL-FILE-READ:User input :%s", out.c_str());
    if (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out.size() > room ? READ_TOO_LONG : READ_LINE;
  }
  if (zel_.user_input) {
    std::string buffer(room + 2, '\0');
    ReadingTop reading;
    if (!zel_.user_input(buffer.data(), int(room + 2), depth, depth)) {
      zel_out(0, 3, ":EOF in user input routine!");
      return READ_END;
    }
    buffer[room + 1] = '\0';
    out.assign(buffer.c_str());
    if (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out.size() > room ? READ_TOO_LONG : READ_LINE;
  }
  ReadingTop reading;
  ReadResult r = read_stream_line(stdin, out, room);
  if (r == READ_END)
    zel_out(0, 3, ":EOF in stdin!");
  return r;
}

// Cuts a comment from line[from..]; returns the quote still open at the end (0 for none).
char scan_comment(std::string &line, size_t from, char quote)
{
  // The scan starts with the quote carried over from the previous physical line, so a '#' inside a
  // quote opened earlier survives.
  ZelScan scan(ZEL_SCAN_BACK_QUOTES, quote);
  for (size_t i = from, n; i < line.size(); i += n) {
    bool outside = !scan.quote;
    if (scan.step(line.c_str(), i, &n) == ZEL_SCAN_CHAR && outside && line[i] == '#' &&
        (i == 0 || line[i - 1] != '$')) {
      line.resize(i);
      break;
    }
  }
  return scan.quote;
}

bool ends_in_continuation(const std::string &s)
{
  // With two trailing backslashes the count is even: an escaped backslash, no continuation. With
  // three it is odd, so the line continues.
  size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == '\\')
    n++;
  return n % 2 == 1;
}

} // namespace

void zel_file_input(const char *line)
{
  if (!line)
    line = "";
  try {
    // If allocation fails, the line is dropped with a message instead of the exception
    // propagating.
    zel_.pending.emplace_back(line);
  } catch (const std::bad_alloc &) {
    zel_out(0, 1, "ZEL-FILE-INPUT:No mem.");
  }
}

void zel_file_prompt(int depth)
{
  // Depth 2 prompts with ">> ". At the top level the prompt text is followed by "> ", and nothing
  // is written when it is empty.
  if (depth > 0) {
    fprintf(stderr, "%s ", std::string(size_t(depth), '>').c_str());
  } else if (!zel_.prompt.empty()) {
    fprintf(stderr, "%s> ", zel_.prompt.c_str());
  }
  fflush(stdout);
  fflush(stderr);
}

int zel_file_read(int depth, int, int)
{
  zel_.line.clear();
  char quote = 0;
  std::string phys;
  for (;;) {
    // room shrinks as parts are joined, so the logical line never exceeds line_size. Continuation
    // lines prompt at depth 1.
    size_t room = size_t(zel_.line_size) - zel_.line.size();
    ReadResult r = read_physical(zel_.line.empty() ? depth : 1, phys, room);
    if (r == READ_END)
      return 0;
    if (r == READ_TOKENS) {
      zel_.line.clear();
      return 1;
    }
    // The parts joined so far are dropped too, and the open quote is forgotten.
    if (r == READ_TOO_LONG) {
      // A cut line would run its tail as a command of its own: drop the whole line.
      zel_out(0, 1, "ZEL-FILE-READ:Line too long (more than %d characters), dropped.",
              zel_.line_size);
      zel_.line.clear();
      quote = 0;
      continue;
    }
    if (zel_.read_from_stack)
      zel_out(1, 5, "ZEL-FILE-READ:%s", phys.c_str());
    else
      zel_out_to(ZEL_TO_LOG, 1, 0, "%s", phys.c_str());
    // Raw reading returns the physical line untouched, without joining or comment cutting.
    if (zel_.raw_read) {
      zel_.line = phys;
      return 1;
    }
    size_t from = zel_.line.size();
    bool more = ends_in_continuation(phys);
    if (more)
      phys.pop_back();
    zel_.line += phys;
    quote = scan_comment(zel_.line, from, quote);
    // A line left empty after its comment is cut is skipped, so blank and comment-only lines never
    // reach the caller.
    if (more || zel_.line.empty())
      continue;
    zel_out_to(ZEL_TO_TERMINAL, 1, 0, "%s", zel_.line.c_str());
    return 1;
  }
}

// ---- included files ------------------------------------------------------------------------

int zel_file_include(const char *name)
{
  if (!name || !*name)
    return zel_out(0, 1, "ZEL-FILE-INCLUDE:Supply a name");
  const char *path = zel_file_substitute(name);
  if (!path)
    return 0;
  struct stat st;
  FILE *f = nullptr;
  // Directories are refused before fopen is tried.
  if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode))
    f = fopen(path, "r");
  if (!f)
    return zel_out(0, 1, "ZEL-FILE-INCLUDE:Cann't read %s", path);
  ZelFrame *frame = zel_frame_new(ZEL_FRAME_FILE, path);
  if (!frame) {
    fclose(f);
    return zel_out(0, 1, "ZEL-FILE-INCLUDE:No mem. (1)%s", path);
  }
  zel_file_redirection_create();
  frame->stream = f;
  // The caller's waiting tokens are kept in the frame and cleared, so the file's lines run first.
  frame->saved_rest.reset(zel_.rest);
  zel_.rest = nullptr;
  zel_stack_push(frame);
  return 1;
}

int zel_file_escape(int forced)
{
  if (!zel_.stack)
    return zel_out(0, 2, "ZEL-FILE-ESCAPE:Stack is empty, ignored");
  if (zel_.stack->kind != ZEL_FRAME_FILE)
    return zel_out(0, 2, "ZEL-FILE-ESCAPE:Top of the stack != file.");
  zel_file_end(zel_stack_unlink(), forced);
  return 1;
}

int zel_try_name(const char *name)
{
  if (!name || !*name)
    return 0;
  // Search order: the file named by the environment variable, then the lowercased name with a
  // leading dot in the current directory, then the same in HOME ("ZELRC" gives ".zelrc"). An
  // unreadable environment path is reported and the search goes on.
  if (const char *path = getenv(name)) {
    if (access(path, R_OK) == 0 && zel_file_include(path))
      return 1;
    zel_out(0, 1, "ZEL-OPEN:Cann't access %s (env %s)", path, name);
  }
  std::string dot = ".";
  for (const char *p = name; *p; p++)
    dot += char(tolower((unsigned char)*p));
  if (access(dot.c_str(), R_OK) == 0 && zel_file_include(dot.c_str()))
    return 1;
  if (const char *home = getenv("HOME")) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", home, dot.c_str());
    if (access(path, R_OK) == 0 && zel_file_include(path))
      return 1;
  }
  return 0;
}

const char *zel_file_substitute(const char *name)
{
  if (!name)
    return nullptr;
  if (name[0] != '~')
    return name;
  const char *p = name + 1;
  std::string user;
  while (isalnum((unsigned char)*p) || *p == '_')
    user += *p++;
  // The name after "~" must be followed by the end or '/'; "~a.b" is returned unchanged.
  if (*p && *p != '/')
    return name; // not a "~user" form: left as written
  std::string home;
  if (user.empty()) {
    const char *h = getenv("HOME");
    if (!h) {
      struct passwd *pw = getpwuid(getuid());
      h = pw ? pw->pw_dir : nullptr;
    }
    if (!h)
      return zel_out(0, 2, "ZEL-FILE-TILDE:[%s] no match.", name), nullptr;
    home = h;
  } else {
    struct passwd *pw = getpwnam(user.c_str());
    if (!pw) {
      zel_out(0, 2, "ZEL-FILE-TILDE:[%s] no match.", user.c_str());
      return nullptr;
    }
    home = pw->pw_dir;
  }
  // With HOME "/h", "~/x" becomes "/h/x".
  zel_.expanded.push_back(home + p);
  return zel_.expanded.back().c_str();
}

void zel_file_purge(void)
{
  if (!zel_.expanded.empty())
    zel_.expanded.clear();
}

int zel_file_log(const char *name, int append)
{
  // Any open log is closed first, so an empty name only stops logging.
  if (zel_.log_file) {
    zel_out(1, 3, "ZEL-FILE-LOG:Closing logfile %s.", zel_.log_name.c_str());
    fclose(zel_.log_file);
    zel_.log_file = nullptr;
    zel_.log_name.clear();
  }
  if (!name || !*name)
    return 1;
  const char *path = zel_file_substitute(name);
  if (!path)
    return 0;
  FILE *f = fopen(path, append ? "a" : "w");
  if (!f)
    return zel_out(0, 1, "ZEL-FILE-LOG:Open failed for %s.", path);
  zel_.log_file = f;
  zel_.log_name = path;
  if (append)
    zel_.log_name += " (append)";
  return 1;
}
