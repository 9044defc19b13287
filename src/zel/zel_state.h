// zel/zel_state.h -- the interpreter's state record, input-stack frames and lists (internal to
// the zel folder; the rest of the program uses zel/zel.h).
#ifndef ZEL_STATE_H
#define ZEL_STATE_H

#include "zel/zel.h"
#include "zel/zel_math.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Owners of the records the interpreter allocates, so that a frame or structure that ends,
// however it ends, frees exactly what it holds.
struct ZelTokenDeleter {
  void operator()(ZelToken *t) const { zel_token_delete(t, 1); }
};
using ZelTokenList = std::unique_ptr<ZelToken, ZelTokenDeleter>;
struct ZelControl;
struct ZelControlDeleter {
  void operator()(ZelControl *c) const; // zel_language.cpp
};
using ZelControlPtr = std::unique_ptr<ZelControl, ZelControlDeleter>;

// Input-stack frame kinds.
enum {
  ZEL_FRAME_LOCAL = 2,    // a saved variable: text is the name
  ZEL_FRAME_FUNCTION = 4, // a function call
  ZEL_FRAME_FILE = 5,     // an included file: text is the path
  ZEL_FRAME_REDIRECT = 8, // saved redirections
  ZEL_FRAME_CASE = 9,
  ZEL_FRAME_FOR = 10,
  ZEL_FRAME_IF = 11,
  ZEL_FRAME_LOOP = 12,
  ZEL_FRAME_WHILE = 13,
  ZEL_FRAME_IN = 15,
  ZEL_FRAME_TOKENS = 16 // a stored command: its tokens become the rest of the line
};

// Saved redirection state (a copy of the record's fields while a file or call runs).
struct ZelRedirection {
  FILE *in = nullptr, *out = nullptr, *err = nullptr;
  std::string in_name, out_name, err_name;
  int pipe = 0;
  int saved_fd[3] = {-1, -1, -1}; // the descriptors 0, 1, 2 had before the redirection
  int popened[3] = {0, 0, 0};     // the stream is a process (pclose it)
  FILE *saved_stdin = nullptr;    // the standard input stream replaced by the input
};

struct ZelVariable;
// A variable found by name once and kept while no variable is created or removed.
struct ZelVariableRef {
  ZelVariable *variable = nullptr;
  unsigned epoch = 0;
  int internal = 0; // the name is an internal variable: setting it acts (never the quick way)
};

// A stored command of a structure that needs no more than variables put into plain words: the
// command word and, per argument, its pieces (text, or the name of a variable when ref is set).
// The loop runs it from here instead of from a copy of its tokens as long as every value is a
// plain word and the word names a command of the table (no alias, no function).
struct ZelQuickPiece {
  std::string text;
  int ref = 0;     // text names a variable
  int special = 0; // ... that may be a "$" name of a function call ($$, $#, $*, $0 ..)
  ZelVariableRef variable;
  int plain = 0; // text that needs no quoting
};
struct ZelFunction;
struct ZelQuickCommand {
  std::vector<std::vector<ZelQuickPiece>> args; // args[0]: the command word
  const ZelToken *tokens = nullptr;             // the stored tokens, for the ordinary way
  // What the command word stands for, kept while no alias, function or command comes or goes.
  unsigned names_epoch = 0;
  int runnable = 0; // a command of the table or a function, no alias
  ZelFunction *function = nullptr;
  ZelCommand *command = nullptr;
  ZelVariableRef target; // set: the variable named by a constant first argument
  int set_form = 0;      // "set name value" with a constant name, set being the set command
};

// A user function: its body lines exactly as typed.
struct ZelMath;
struct ZelFunction {
  std::string name;
  std::vector<std::string> lines;
  int use = 0; // active calls
  // Body lines that are plain assignments, compiled at the first call: the variable's name and
  // the tree per line (null for the other lines).
  int prepared = 0;
  std::vector<std::string> names;
  std::vector<ZelMathPtr> trees;
  std::vector<ZelVariableRef> targets;
  void forget_compiled();
};

// One frame of the input stack. All kinds share kind, text and next; the other fields are
// used by the kinds named beside them.
struct ZelFrame {
  int kind = 0;
  std::string text;
  ZelFrame *next = nullptr; // the frame below
  // ZEL_FRAME_LOCAL
  std::string saved_value;
  int has_value = 0;
  // ZEL_FRAME_FILE, ZEL_FRAME_FUNCTION
  ZelFrame *locals = nullptr; // saved locals, restored when the frame ends
  ZelTokenList saved_rest;    // rest of the line pending when the frame began
  FILE *stream = nullptr;     // ZEL_FRAME_FILE
  // ZEL_FRAME_FUNCTION
  std::vector<std::string> words; // $0 .. $n from words[first_word] on
  size_t first_word = 0;          // words dropped by shift
  ZelFunction *function = nullptr;
  int body_line = 0; // next body line to read
  // The words read as numbers, by index into words: known[k] 1 when numbers[k] holds what
  // words[k] reads as (filled as they are read, or by the caller that had the numbers); 2
  // when the word is a whole number not written yet (words[k] empty until zel_call_word).
  std::vector<double> numbers;
  std::vector<unsigned char> known;
  // ZEL_FRAME_REDIRECT
  ZelRedirection redirection;
  // ZEL_FRAME_CASE .. ZEL_FRAME_IN
  ZelControlPtr control;
  // ZEL_FRAME_TOKENS
  ZelTokenList tokens;

  // Number of call words left ($0 included).
  size_t word_count() const { return words.size() - first_word; }
};

// Puts the tokens of list (taken over) in front of the rest of the line.
void zel_token_prepend_rest(ZelTokenList &list);

struct ZelAlias {
  std::string name;
  std::vector<std::string> words;
  int used = 0;
};

struct ZelEvent {
  int number = 0;
  std::vector<std::string> words;
};

// x is a whole number below 1e15 in size (not "-0"): "%.15g" writes it as its digits, and
// they read back as x.
inline bool zel_whole_number(double x)
{
  if (!(x > -1e15 && x < 1e15))
    return false;
  long long k = (long long)x;
  return double(k) == x && (k != 0 || !std::signbit(x));
}

struct ZelVariable {
  std::string name;
  // The value read as a number, kept until the value changes (0 not read yet, 1 read).
  int number_state = 0;
  double number = 0.0;
  // A whole number stored by an assignment is written as text only when the text is wanted:
  // a loop counting in a variable then never formats it.
  int text_stale = 0;

  const std::string &value();
  // The text is known to be one word that needs no quoting (1), or not known to be (0).
  int plain = 0;

  void set_value(const char *text)
  {
    text_ = text;
    text_stale = 0;
    number_state = 0;
    plain = 0;
  }
  // Sets the value to that of from (plain: its text has been found plain), number included.
  void copy_value(ZelVariable &from)
  {
    if (&from == this)
      return;
    text_ = from.value();
    text_stale = 0;
    number_state = from.number_state;
    number = from.number;
    plain = 1;
  }
  // Sets the value to text (left with what is convenient: its own or the old value's room);
  // is_plain as for plain.
  void take_value(std::string &text, int is_plain)
  {
    if (text_.capacity() >= text.size())
      text_.assign(text);
    else
      text_.swap(text);
    text_stale = 0;
    number_state = 0;
    plain = is_plain;
  }

private:
  std::string text_;
};

// Finds variables by name without building a string for the key.
struct ZelNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const
  {
    size_t h = 14695981039346656037ull; // FNV-1a: names are short
    for (char c : s)
      h = (h ^ (unsigned char)c) * 1099511628211ull;
    return h;
  }
};

// The interpreter's state record.
struct ZelState {
  int log_on[6] = {1, 1, 1, 1, 1, 0};
  int show_on[6] = {0, 1, 1, 1, 0, 0};
  int brief = 0;
  FILE *log_file = nullptr;
  std::string log_name;
  ZelRedirection redir; // redirections of the current command (in, out, err, names, pipe)
  int line_size = 4096;
  std::string line;                 // the line being assembled, at most line_size characters
  std::string work;                 // scratch for substitutions
  std::string msg_buf;              // a message given to the output hook
  std::vector<std::string> pending; // lines queued by zel_file_input (front first)
  size_t pending_head = 0;
  ZelInputHook user_input = nullptr;
  ZelOutputHook user_output = nullptr;
  ZelExitHook user_exit = nullptr;
  ZelEventHook user_event = nullptr;
  int user_disabled = 0;
  ZelToken *command = nullptr;
  ZelToken *rest = nullptr;
  ZelFrame *stack = nullptr;
  std::vector<ZelEvent> history;
  int history_number = 0;
  int history_size = 52;
  std::vector<ZelAlias> aliases;
  std::vector<std::unique_ptr<ZelVariable>> variables; // stable addresses, creation order
  std::unordered_map<std::string, ZelVariable *, ZelNameHash, std::equal_to<>> variable_index;
  // Counts variables created and removed: a variable found by name stays that name's variable
  // (and a name found missing stays missing) while the count is unchanged.
  unsigned variable_epoch = 1;
  // Counts changes of the names a command word may stand for: aliases, functions, commands.
  unsigned names_epoch = 1;
  std::vector<std::unique_ptr<ZelFunction>> functions; // in definition order
  ZelCommand *commands = nullptr, *commands_tail = nullptr;
  std::string options; // option letters of the last dispatched command
  int stack_size = 1024;
  int argc = 0;
  std::vector<char *> argv; // stack_size + 1 entries
  int raw_read = 0;
  int menu_show = 0, menu_prompt = 0;
  char special[9] = {'.', '#', '$', ';', '\\', '/', '\\', '\0', '@'};
  std::string prompt = "ZEL";
  time_t start_time = 0;

  // Not in the documented record, but state all the same:
  int open = 0;
  int failed = 0;                      // the last pass failed: drop the rest of its line
  int last_ok = 1;                     // the last dispatched handler returned non-zero
  int read_from_stack = 0;             // the last physical line came from the input stack
  int keep_rest = 0;                   // return: the calling line goes on whatever the code
  ZelQuickCommand *quick = nullptr;    // a structure's command to run next (zel_language.cpp)
  std::vector<std::string> quick_args; // its arguments once substituted
  // Per argument of a function called the short way: the number it reads as, when known
  // (known 1, or 2 when its word is left empty to be written when wanted); taken over by the
  // call frame.
  std::vector<double> quick_numbers;
  std::vector<unsigned char> quick_known;
  int call_depth = 0;                  // function calls running
  int reading_structure = 0;           // a structure is being read: lines are its body
  int set_lengths[2] = {0, 0};         // unique lengths of "Set" and "Unset"
  std::deque<std::string> expanded;    // "~" expansions valid for the current command
};

extern ZelState zel_;

// Comment character as first tag character.
inline char zel_comment_char()
{
  return zel_.special[1];
}

// Messages with a choice of destination (bit 1 terminal, bit 2 log).
enum { ZEL_TO_TERMINAL = 1, ZEL_TO_LOG = 2, ZEL_TO_BOTH = 3 };
int zel_out_to(int where, int ret, int level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- input stack (zel_stack.cpp) -----------------------------------------------------------
ZelFrame *zel_frame_new(int kind, const char *text);
void zel_stack_push(ZelFrame *frame);
// Unlinks the top frame without undoing it; null when the stack is empty.
ZelFrame *zel_stack_unlink(void);
void zel_frame_free(ZelFrame *frame);
// Pops the top frame and undoes it (restores locals, closes a file, ...).
int zel_action_break(void);
// Pops frames up to and including the first of the kind (-1: all).
int zel_action_handler(int kind);
// The topmost frame of the kind, or null.
ZelFrame *zel_action_is_there(int kind);
// The innermost function-call or included-file frame, or null.
ZelFrame *zel_stack_owner(void);
// Ends the included file on top: closes it, brings back its rest of the line (unless forced)
// and restores its locals.
void zel_file_end(ZelFrame *frame, int forced);

// Steps of the loop that belong to later work; each answers "nothing to do" (-1) or acts:
// 1 handled, 0 failed.
int zel_language_substitute(void);
int zel_language_step(ZelFrame *frame);
int zel_function_substitute(void);
// The next body line of the call frame on top: 1 with the line in out; 0 when the body is
// over (the frame has been popped and the call returned).
int zel_function_next_line(ZelFrame *frame, std::string &out);
// Undo one unlinked frame of its kind: a call returns, saved redirections come back, a
// control structure is deleted. Each frees the frame.
void zel_function_end(ZelFrame *frame);
void zel_redirection_end(ZelFrame *frame);
void zel_language_end(ZelFrame *frame);
int zel_file_redirect(void);
// Opens one redirection: kind 0 input, 1 output, 2 error, 3 pipe (name is then the command);
// with share_output the error goes where the output goes. Null on success, else the failure.
const char *zel_file_redirect_fd(int kind, const char *name, int compressed, int append,
                                 int share_output);
// Undoes the current command's redirections: 0 when output written to a file was lost (a
// message said so); the command has then failed.
int zel_file_restore(void);
// Moves the current command's redirections into a frame on the stack (nothing when none are
// active), so that they stay in force for an included file or a function call.
void zel_file_redirection_create(void);
void zel_action_c_break(int on);
// The handler of the variable break: raises the interrupt flag and nothing else.
void zel_action_catch(int signal);

// ---- interrupts (zel_interrupt.cpp) --------------------------------------------------------
// A safe point: when an interrupt is pending, clears it, says so, abandons everything on the
// input stack and the line in progress, and returns 1; otherwise 0.
int zel_interrupt_serve(void);
// Abandons the input stack, the command and the rest of its line (break -a, close -a).
void zel_interrupt_unwind(void);
// Keeps the copy of the prompt that the continue signal writes.
void zel_interrupt_prompt(const std::string &prompt);
// Set while the interpreter waits for a line at the top level.
extern volatile std::sig_atomic_t zel_reading_top;
// Deepest nesting of function calls; a call beyond it fails.
enum { ZEL_CALL_DEPTH_MAX = 1000 };

// ---- control structures (zel_language.cpp) ------------------------------------------------
// Reads the structure whose keyword starts the current command and pushes it: 1, or 0 after
// a message (the structure and the line are dropped).
int zel_language_create(int kind, int depth);
// The frame kind of a structure keyword, or 0.
int zel_language_keyword(const char *word);

// ---- functions (zel_function.cpp) ---------------------------------------------------------
ZelFunction *zel_function_find(const char *name);
// Calls f with the current argv (argv[0] its name): 1, or 0 after a message.
int zel_function_call(ZelFunction *f);
// "define name {", the body, "}" and a blank line.
void zel_function_print(const ZelFunction &f);
void zel_function_delete_all(void);
// Ends the innermost call (the frames above it are popped); rc becomes code.
int zel_function_return(int code);

// ---- read-execute loop (zel_loop.cpp) -----------------------------------------------------
// An assignment "name = expression": 1 with the name and a copy of the expression tokens
// (which the caller deletes), 0 when the command is no assignment.
int zel_assignment_split(const ZelToken *command, std::string &name, ZelToken **expression);
// A stored command that may run the quick way (null when it may not); the caller owns it.
ZelQuickCommand *zel_quick_prepare(const ZelToken *tokens);
// Runs a stored "set name value" to its end where it stands, as the loop would run it: 1, or 0
// when it has to go through the loop (zel_quick_run).
int zel_quick_set(ZelQuickCommand *q);
// Runs the pending quick command; 0 when it has to go the ordinary way (its tokens are then the
// command).
int zel_quick_run(void);
// Ends a dispatched command: undoes its redirections; 0 (rc set to 0) when its output was lost.
int zel_command_finished(void);
// Quote removal in place (the rules of zel_load_command).
void zel_unquote(char *text);

// ---- tokens (zel_tokens.cpp) ---------------------------------------------------------------
void zel_token_append(ZelToken **list, ZelToken *tail);
ZelToken *zel_token_last(ZelToken *list);

// ---- lists (zel_lists.cpp) -----------------------------------------------------------------
ZelAlias *zel_alias_find(const char *name);
void zel_alias_set(const char *name, const std::vector<std::string> &words);
void zel_alias_delete(const char *name);
ZelEvent *zel_history_find(int number);
ZelEvent *zel_history_find_prefix(const char *prefix);
void zel_history_add(const std::vector<std::string> &words);
// The five lists, by kind.
enum {
  ZEL_LIST_ALIAS = 0,
  ZEL_LIST_HISTORY = 1,
  ZEL_LIST_VARIABLE = 2,
  ZEL_LIST_FUNCTION = 3,
  ZEL_LIST_COMMAND = ZEL_COMMAND_KIND
};
// Entries of a list.
int zel_list_count(int kind);
// Longest name of a list (history: longest first word).
int zel_list_mlen(int kind);
// One entry (key given: a name; for the history a number n lists the last n events) or the
// whole list, each in the format of its kind. 0 when a named entry does not exist.
int zel_list_print(int kind, const char *key);
// The names only, in fields width wider than the longest name, 80 columns wide.
void zel_list_print_all(int kind, int width);
void zel_list_delete_all(int kind);
// Prints names left-justified in fields two wider than the longest, 80 columns wide.
void zel_list_print_names(const std::vector<std::string> &names, int extra);

// ---- variables (zel_variables.cpp) ---------------------------------------------------------
ZelVariable *zel_variable_find(const char *name);
void zel_variable_clear_all(void);
// Sets rc to n (the result of every command).
void zel_variable_set_rc(int n);
int zel_variable_name_ok(const char *name);
// Finds the variable of ref again by name (variables came or went since it was found).
void zel_variable_relookup(ZelVariableRef &ref, const char *name);
// The variable named by name, through ref (found again only when variables came or went).
inline ZelVariable *zel_variable_lookup(ZelVariableRef &ref, const char *name)
{
  if (ref.epoch != zel_.variable_epoch)
    zel_variable_relookup(ref, name);
  return ref.variable;
}
// text read as a number as "%lf" reads it (0 when it begins with none).
double zel_read_number(const char *text);
// The value of v read as a number ("%lf" of its text), kept until the value changes.
double zel_variable_number(ZelVariable *v);
// $k of the innermost function call read as a number, as zel_variable_get_double reads "$k":
// true with *x, false when it has to be read that way (no call, or a word that may name a
// variable).
bool zel_call_word_number(size_t k, double *x);
// Word k (an index into words) of a call frame, written out when it was passed as a number.
const std::string &zel_call_word(ZelFrame *call, size_t k);
// Sets name to value as zel_variable_set does, the quick way when ref finds an ordinary
// variable.
int zel_variable_set_ref(ZelVariableRef &ref, const char *name, const char *value);
// Sets name to x written with "%.15g", the quick way when ref finds an ordinary variable.
int zel_variable_set_double_ref(ZelVariableRef &ref, const char *name, double x);
void zel_variable_print(const ZelVariable &v);

// ---- command table (zel_exe.cpp, zel_man.cpp) ---------------------------------------------
// Registration table of the interpreter's own commands, in listing order.
struct ZelBuiltin {
  const char *name;
  ZelHandler handler; // null: not built yet
};
extern const ZelBuiltin zel_builtins[];
int zel_exe_find_ex(const char *name, ZelCommand **found); // 1 found, 0 none, -1 ambiguous
int zel_exe_old_help(void);
// Runs the current argv as command c (found already): defaults, options, parameters, checks,
// the handler and rc. Returns 0 (consumed).
int zel_exe_dispatch(ZelCommand *c);

int fun_cmd_set(int argc, char **argv);
int fun_cmd_unset(int argc, char **argv);
int fun_cmd_shift(int argc, char **argv);
int fun_cmd_local(int argc, char **argv);
int fun_cmd_manload(int argc, char **argv);
int fun_cmd_man(int argc, char **argv);
int fun_cmd_echo(int argc, char **argv);
int fun_cmd_exit(int argc, char **argv);
int fun_cmd_alias(int argc, char **argv);
int fun_cmd_unalias(int argc, char **argv);
int fun_cmd_history(int argc, char **argv);
int fun_cmd_args(int argc, char **argv);
int fun_cmd_cat(int argc, char **argv);
int fun_cmd_cd(int argc, char **argv);
int fun_cmd_dates(int argc, char **argv);
int fun_cmd_input(int argc, char **argv);
int fun_cmd_zel(int argc, char **argv);
int fun_cmd_memcheck(int argc, char **argv);
int fun_cmd_sleep(int argc, char **argv);
int fun_cmd_times(int argc, char **argv);
int fun_cmd_close(int argc, char **argv);
int fun_cmd_define(int argc, char **argv);
int fun_cmd_undefine(int argc, char **argv);
int fun_cmd_return(int argc, char **argv);
int fun_cmd_break(int argc, char **argv);

#endif
