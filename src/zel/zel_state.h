// zel/zel_state.h -- the interpreter's state record, input-stack frames and lists (internal to
// the zel folder; the rest of the program uses zel/zel.h).
#ifndef ZEL_STATE_H
#define ZEL_STATE_H

#include "zel/zel.h"

#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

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
  ZelFrame *locals = nullptr;     // saved locals, restored when the frame ends
  ZelToken *saved_rest = nullptr; // rest of the line pending when the frame began
  FILE *stream = nullptr;         // ZEL_FRAME_FILE
  // ZEL_FRAME_FUNCTION
  ZelToken *words = nullptr; // $0 .. $n
  void *function = nullptr;  // the function record
  int body_line = 0;         // next body line to read
  // ZEL_FRAME_REDIRECT
  ZelRedirection redirection;
  // ZEL_FRAME_CASE .. ZEL_FRAME_IN
  void *control = nullptr; // the control record
  // ZEL_FRAME_TOKENS
  ZelToken *tokens = nullptr;
};

struct ZelAlias {
  std::string name;
  std::vector<std::string> words;
  int used = 0;
};

struct ZelEvent {
  int number = 0;
  std::vector<std::string> words;
};

struct ZelVariable {
  std::string name, value;
};

// The interpreter's state record.
struct ZelState {
  int log_on[6] = {1, 1, 1, 1, 1, 0};
  int show_on[6] = {0, 1, 1, 1, 0, 0};
  int brief = 0;
  FILE *log_file = nullptr;
  std::string log_name;
  FILE *redir_in = nullptr, *redir_out = nullptr, *redir_err = nullptr;
  std::string redir_in_name, redir_out_name, redir_err_name;
  int redir_pipe = 0;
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
  std::vector<std::unique_ptr<ZelVariable>> variables; // stable addresses
  std::vector<void *> functions;                       // function records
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
  sigjmp_buf jump;

  // Not in the documented record, but state all the same:
  int open = 0;
  int failed = 0;                   // the last pass failed: drop the rest of its line
  int last_ok = 1;                  // the last dispatched handler returned non-zero
  int read_from_stack = 0;          // the last physical line came from the input stack
  int set_lengths[2] = {0, 0};      // unique lengths of "Set" and "Unset"
  std::deque<std::string> expanded; // "~" expansions valid for the current command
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
void zel_file_restore(void);
void zel_action_c_break(int on);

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
// Prints names left-justified in fields two wider than the longest, 80 columns wide.
void zel_list_print_names(const std::vector<std::string> &names, int extra);

// ---- variables (zel_variables.cpp) ---------------------------------------------------------
ZelVariable *zel_variable_find(const char *name);
int zel_variable_name_ok(const char *name);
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

#endif
