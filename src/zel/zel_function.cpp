// User functions (define, undefine, calls and return) and unwinding the input stack (break,
// close).
#include "zel/zel_math.h"
#include "zel/zel_state.h"

#include <cstring>
#include <new>

// Drops the compiled assignment trees with their names and targets, so the next
// zel_function_next_line builds them again from the current lines.
void ZelFunction::forget_compiled()
{
  trees.clear();
  names.clear();
  targets.clear();
  prepared = 0;
}

// A one-line body prints inline, as "define f { echo hi }"; a longer body prints one output line
// per body line, with the closing brace on its own line.
void zel_function_print(const ZelFunction &f)
{
  printf("define %s {", f.name.c_str());
  if (f.lines.size() == 1) {
    printf(" %s ", f.lines[0].c_str());
  } else {
    printf("\n");
    for (const std::string &line : f.lines)
      printf("%s\n", line.c_str());
  }
  printf("}\n\n");
}

namespace {

// Control-structure frame kinds form one contiguous range from ZEL_FRAME_CASE to ZEL_FRAME_IN.
bool is_structure(int kind)
{
  return kind >= ZEL_FRAME_CASE && kind <= ZEL_FRAME_IN;
}

// Reads body lines up to a line whose first non-blank character is "}"; false at the end of
// input.
bool read_body(std::vector<std::string> &lines)
{
  // raw_read makes zel_function_next_line return lines as written, so a definition inside a
  // running body copies its lines instead of running them.
  zel_.raw_read = 1;
  bool ok = false;
  for (;;) {
    if (zel_.stack && is_structure(zel_.stack->kind))
      break; // a structure's commands are not lines to read
    if (!zel_file_read(1))
      break;
    if (zel_.line.empty() && zel_.rest)
      break; // an included file ended inside the definition
    size_t k = zel_.line.find_first_not_of(" \t");
    // The closing line is not stored, and anything after its brace is dropped.
    if (k != std::string::npos && zel_.line[k] == '}') {
      ok = true;
      break;
    }
    lines.push_back(zel_.line);
  }
  zel_.raw_read = 0;
  return ok;
}

// Builds or replaces the named function, either from a multi-line body read from input or from a
// one-line body given as the remaining words.
int define_function(const char *name, const char *brace, int argc, char **argv)
{
  if (!*name)
    return zel_out(0, 1, "ZEL-FUNCTION-CREATE:Null function name");
  ZelFunction *old = zel_function_find(name);
  // A function with running calls cannot be replaced, since its frames read its lines by index.
  if (old && old->use > 0)
    return zel_out(0, 1, "ZEL-FUNCTION-CREATE:Function in use");
  if (strcmp(brace, "{"))
    return zel_out(0, 1, "ZEL-FUNCTION-CREATE:Syntax error '{'");
  std::vector<std::string> lines;
  try {
    // The handler's argv holds the command name followed by the words after the brace, so argc 1
    // means nothing followed the brace.
    if (argc <= 1) {
      if (!read_body(lines))
        return zel_out(0, 1, "ZEL-FUNCTION-CREATE:End of input before '}'");
    } else {
      if (strcmp(argv[argc - 1], "}"))
        return zel_out(0, 1, "ZEL-FUNCTION-CREATE:Small def, expecting '}'");
      // For "define f { echo hi }" the leftovers are echo, hi and }, which give the body "echo
      // hi".
      std::string body;
      for (int i = 1; i < argc - 1; i++) {
        if (i > 1)
          body += ' ';
        body += argv[i];
      }
      if (body.size() > size_t(zel_.line_size))
        return zel_out(0, 1, "ZEL-FUNCTION-CREATE:Small def line too long.");
      lines.push_back(body);
    }
    // Redefining keeps the same object and name, so the set of names is unchanged and names_epoch
    // is not bumped.
    if (old) {
      old->lines = std::move(lines);
      old->forget_compiled();
      return 1;
    }
    auto f = std::make_unique<ZelFunction>();
    f->name = name;
    f->lines = std::move(lines);
    zel_.functions.push_back(std::move(f));
    zel_.names_epoch++;
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-FUNCTION-CREATE-1:No mem.");
  }
  return 1;
}

} // namespace

ZelFunction *zel_function_find(const char *name)
{
  for (auto &f : zel_.functions)
    if (f->name == name)
      return f.get();
  return nullptr;
}

void zel_function_delete_all(void)
{
  zel_.functions.clear();
  zel_.names_epoch++;
}

int zel_function_substitute(void)
{
  // Returns -1 when there is no first word or it names no function; otherwise it returns the
  // result of the call.
  if (zel_.argc < 1 || zel_.functions.empty())
    return -1;
  ZelFunction *f = zel_function_find(zel_.argv[0]);
  if (!f)
    return -1;
  return zel_function_call(f);
}

// Starts a call. A new function frame gets the current words as $0..$n, takes over the rest of the
// calling line and is pushed; the body then runs as zel_function_next_line hands out its lines.
// Returns 1 once the frame is pushed.
int zel_function_call(ZelFunction *f)
{
  if (zel_interrupt_serve())
    return 1; // the call is abandoned with everything else
  if (zel_.call_depth >= ZEL_CALL_DEPTH_MAX) {
    // A recursion without end: every call of it is abandoned, as an interrupt would.
    zel_out(0, 1, "ZEL-FUNCTION-CALL:Too deep (%d calls running), %s not called", zel_.call_depth,
            f->name.c_str());
    zel_interrupt_unwind();
    return 0;
  }
  ZelFrame *frame = zel_frame_new(ZEL_FRAME_FUNCTION, f->name.c_str());
  if (!frame)
    return zel_out(0, 1, "ZEL-FUNCTION-CALL:No mem.");
  try {
    frame->words.assign(zel_.argv.data(), zel_.argv.data() + zel_.argc);
  } catch (const std::bad_alloc &) {
    zel_frame_free(frame);
    return zel_out(0, 1, "ZEL-FUNCTION-CALL:No mem.");
  }
  // The precomputed per-word data is taken over only when its size matches the word count.
  if (zel_.quick_known.size() == frame->words.size()) {
    frame->known.swap(zel_.quick_known);
    frame->numbers.swap(zel_.quick_numbers);
  }
  zel_file_redirection_create();
  frame->function = f;
  // The remainder of the calling line is set aside until zel_function_end puts it back in front of
  // the input.
  frame->saved_rest.reset(zel_.rest);
  zel_.rest = nullptr;
  // use counts the running calls, and while it is positive the function can be neither redefined
  // nor undefined.
  f->use++;
  zel_.call_depth++;
  zel_stack_push(frame);
  zel_token_delete_command();
  return 1;
}

namespace {

// A body line that the reader would give back as it is and that holds one assignment: no
// comment, continuation, quote or second command.
void compile_line(ZelFunction &f, size_t k)
{
  // Lines with a comment, backslash, quote, backtick or semicolon stay as text.
  const std::string &line = f.lines[k];
  if (line.find_first_of("#\\\"'`;") != std::string::npos)
    return;
  ZelToken *tokens = zel_token_parse(line.c_str());
  ZelToken *expr = nullptr;
  std::string name;
  // A tree is stored only when the line splits into a name and an expression and the math tree
  // builds; every other line keeps a null tree and is handed out as text.
  if (tokens && zel_assignment_split(tokens, name, &expr)) {
    ZelMath *tree = nullptr;
    if (zel_math_build(expr, &tree) && tree) {
      f.trees[k].reset(tree);
      f.names[k] = name;
    }
  }
  zel_token_delete(expr, 1);
  zel_token_delete(tokens, 1);
}

void prepare(ZelFunction &f)
{
  // Sizes the trees, names and targets to the line count, so index k always refers to body line k.
  f.trees.clear();
  f.trees.resize(f.lines.size());
  f.names.assign(f.lines.size(), std::string());
  f.targets.assign(f.lines.size(), ZelVariableRef());
  for (size_t k = 0; k < f.lines.size(); k++)
    compile_line(f, k);
  f.prepared = 1;
}

} // namespace

// Hands out the next body line of the frame and returns 1, running compiled assignment lines in
// place instead of returning them. At the end of the body it unlinks the frame if it is on top,
// ends the call and returns 0.
int zel_function_next_line(ZelFrame *frame, std::string &out)
{
  ZelFunction *f = frame->function;
  if (f && !f->prepared)
    prepare(*f);
  while (f && size_t(frame->body_line) < f->lines.size()) {
    size_t k = size_t(frame->body_line++);
    // While reading raw or collecting a structure, compiled lines are also returned as text, so
    // they are stored rather than run.
    if (zel_.raw_read || zel_.reading_structure || !f->trees[k]) { // a line to keep, not run
      out = f->lines[k];
      return 1;
    }
    // An assignment line runs here as the loop would run it: read, shown, evaluated, stored.
    if (zel_.show_on[ZEL_DEBUG] || (zel_.log_file && zel_.log_on[ZEL_DEBUG]))
      zel_out(1, 5, "ZEL-FILE-READ:%s", f->lines[k].c_str());
    if (zel_.show_on[ZEL_ECHO])
      zel_out_to(ZEL_TO_TERMINAL, 1, 0, "%s", f->lines[k].c_str());
    zel_file_restore();
    double value;
    // An expression that fails its check leaves the variable unchanged.
    if (zel_math_checked(f->trees[k].get(), &value))
      zel_variable_set_double_ref(f->targets[k], f->names[k].c_str(), value);
  }
  if (zel_.stack == frame)
    zel_stack_unlink();
  zel_function_end(frame);
  return 0;
}

// Undoes zel_function_call: the use and depth counts drop, and the saved rest of the calling line
// goes back in front of the input.
void zel_function_end(ZelFrame *frame)
{
  if (ZelFunction *f = frame->function) {
    f->use--;
    zel_.call_depth--;
  }
  zel_token_prepend_rest(frame->saved_rest);
  zel_frame_free(frame); // restores its locals
  // The redirections of the calling command end with the call.
  if (zel_.stack && zel_.stack->kind == ZEL_FRAME_REDIRECT)
    zel_redirection_end(zel_stack_unlink());
}

int zel_function_return(int code)
{
  // Valid only inside a function. The rest of the current body line is discarded,
  // zel_action_handler is called for the function frame kind, and rc gets the code.
  if (!zel_action_is_there(ZEL_FRAME_FUNCTION))
    return zel_out(1, 2, "ZEL-FUNCTION-RETURN:Not executing a function");
  zel_file_restore();
  zel_.rest = zel_token_delete(zel_.rest, 1); // the rest of the body line
  zel_action_handler(ZEL_FRAME_FUNCTION);
  zel_variable_set_int("rc", code);
  zel_.keep_rest = 1; // the calling line goes on whatever the code
  return code;
}

// ---- commands -----------------------------------------------------------------------------

int fun_cmd_define(int argc, char **argv)
{
  // Static storage: the first call only registers the command, and every later call is a dispatch
  // with the parsed values already in all, name and brace.
  static int called = 0, all = 0;
  static char *name = nullptr, *brace = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"print every function", nullptr};
    static const char *const help_name[] = {"name of the function", nullptr};
    static const char *const help_brace[] = {"an opening brace; the body follows", nullptr};
    static const char *const help[] = {
        "define or list functions",
        "\"define name {\" reads the body lines up to a line beginning with \"}\";",
        "\"define name { words }\" makes a one-line body. In the body $0 is the name,",
        "$1 .. $n the arguments, $# their number and $* all of them.",
        "Without a name the function names are listed; with a name only it is printed.",
        nullptr};
    ZelParam *opts = zel_exe_param("-aall", ZEL_BOOLEAN, help_a, nullptr, 1, &all);
    ZelParam *pars =
        zel_exe_link_param(zel_exe_param("name", ZEL_STRING, help_name, nullptr, 1, &name),
                           zel_exe_param("{", ZEL_STRING, help_brace, nullptr, 1, &brace), nullptr);
    return zel_exe_add("define:zel", fun_cmd_define, opts, pars, help);
  }
  // Without a name, -a prints every definition; otherwise only the names are listed.
  if (!name) {
    if (all) {
      for (auto &f : zel_.functions)
        zel_function_print(*f);
      return 1;
    }
    std::vector<std::string> names;
    for (auto &f : zel_.functions)
      names.push_back(f->name);
    zel_list_print_names(names, 2);
    return 1;
  }
  if (!brace) {
    if (ZelFunction *f = zel_function_find(name)) // a name not defined prints nothing
      zel_function_print(*f);
    return 1;
  }
  return define_function(name, brace, argc, argv);
}

int fun_cmd_undefine(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"functions to remove", nullptr};
    static const char *const help[] = {"remove functions", nullptr};
    ZelParam *pars = zel_exe_param("functionname(s)", ZEL_STRING, help_name, nullptr, -1, &name);
    return zel_exe_add("undefine:zel", fun_cmd_undefine, nullptr, pars, help);
  }
  int ok = 1;
  for (int i = 0; i < argc; i++) {
    // The compulsory parameter took the first name, and argv[1..] hold the rest, so "undefine f g"
    // removes f and then g.
    const char *n = i == 0 ? name : argv[i];
    auto &v = zel_.functions;
    for (size_t k = 0; k < v.size(); k++) {
      if (v[k]->name != n)
        continue;
      if (v[k]->use > 0) {
        // A running body must stay while its call frames read it.
        ok = zel_out(0, 1, "ZEL-FUNCTION-DELETE:Function in use %s", n);
        break;
      }
      v.erase(v.begin() + long(k));
      zel_.names_epoch++;
      break;
    }
  }
  return ok;
}

int fun_cmd_return(int, char **)
{
  // Declared with min 0, no max and default 1: a bare "return" gives rc 1, and the range check
  // refuses a negative code before this handler runs.
  static int called = 0, code[1], code_min = 0, code_def = 1;
  if (!called) {
    called = 1;
    static const char *const help_code[] = {"the result of the call (rc)", nullptr};
    static const char *const help[] = {"end the function being executed", nullptr};
    ZelParam *pars = zel_exe_param("code", ZEL_INTEGER, help_code, nullptr, 1, code, &code_min,
                                   nullptr, &code_def);
    return zel_exe_add("return:zel", fun_cmd_return, nullptr, pars, help);
  }
  return zel_function_return(code[0]);
}

int fun_cmd_break(int, char **)
{
  static int called = 0, all = 0;
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"unwind everything", nullptr};
    static const char *const help[] = {
        "leave what is running",
        "With -a every included file, function call and control structure is abandoned.", nullptr};
    ZelParam *opts = zel_exe_param("-aall", ZEL_BOOLEAN, help_a, nullptr, 1, &all);
    return zel_exe_add("break:zel", fun_cmd_break, opts, nullptr, help);
  }
  // Only the -a form does anything; a plain break prints a message.
  if (!all)
    return zel_out(1, 2, "ZEL-LANGUAGE-BREAK:Break is NA");
  zel_interrupt_unwind();
  return 1;
}

int fun_cmd_close(int, char **)
{
  static int called = 0, all = 0;
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"unwind everything", nullptr};
    static const char *const help[] = {
        "stop reading the included file",
        "The innermost included file and everything started from it are closed; with -a",
        "every included file, function call and control structure.", nullptr};
    ZelParam *opts = zel_exe_param("-aall", ZEL_BOOLEAN, help_a, nullptr, 1, &all);
    return zel_exe_add("close:zel", fun_cmd_close, opts, nullptr, help);
  }
  if (all) {
    zel_interrupt_unwind();
    return 1;
  }
  // A plain close needs an included file to be running. The rest of the current line is dropped,
  // and zel_action_handler is called for the file frame kind.
  if (!zel_action_is_there(ZEL_FRAME_FILE))
    return zel_out(0, 2, "ZEL-FILE-CLOSE:Not including files");
  zel_file_restore();
  zel_.rest = zel_token_delete(zel_.rest, 1);
  zel_action_handler(ZEL_FRAME_FILE);
  return 1;
}
