// zel/zel.h -- the zel command interpreter: read-execute loop, messages, tokens, variables,
// the command table with typed options and parameters, and the manual pages.
//
// Everything the rest of the program needs from the interpreter is declared here. The
// interpreter keeps one process-wide state record (zel/zel_state.h, internal). It reads lines
// from its pending queue, its input stack (included files, ...) and finally the input hook,
// substitutes history, aliases, variables and back quotes, and dispatches each command to a
// handler registered with zel_exe_add. Messages go through zel_out.
#ifndef ZEL_H
#define ZEL_H

#include <csignal>
#include <cstddef>

// A token of a command line: an owned, malloc'ed text and the link to the next token.
struct ZelToken {
  char *text;
  ZelToken *next;
};

// Parameter and option types of the command table.
enum {
  ZEL_BOOLEAN = 19,   // int 0/1
  ZEL_INTEGER = 20,   // int[count]
  ZEL_DOUBLE = 21,    // double[count]
  ZEL_CHARACTER = 22, // char[count]: at most count - 1 characters and the NUL
  ZEL_STRING = 23,    // char *, points into the command's arguments
  ZEL_ENUM = 24,      // int index into the enum names (-24: whole words only)
  ZEL_FILE = 25       // char *, "~" expanded
};

// Kind of the command list (ZelCommand::kind).
enum { ZEL_COMMAND_KIND = 17 };

// Message levels of zel_out.
enum {
  ZEL_ECHO = 0,
  ZEL_ERROR = 1,
  ZEL_WARNING = 2,
  ZEL_MESSAGE = 3,
  ZEL_LOGGING = 4,
  ZEL_DEBUG = 5
};

// A command handler. The first call, made at registration with argc 0 and argv null,
// declares the command with zel_exe_add. Later calls run it: argv[0] is the command name and
// argv[1] .. argv[argc - 1] are the arguments left after options and parameters (argv is
// null-terminated). The result is stored in the variable rc; 0 means the command failed.
typedef int (*ZelHandler)(int argc, char **argv);

// One option or positional parameter of a command.
struct ZelParam {
  int type;   // ZEL_BOOLEAN .. ZEL_FILE
  char *name; // option: its letter; parameter: its name (owned)
  ZelParam *next;
  char *long_name;     // option: descriptive name after the letter, or null (owned)
  void *value;         // where the parsed value goes (the handler's own variable)
  void *default_value; // default value(s) or null (integer, double, enum)
  void *min, *max;     // bounds or null (integer, double)
  int count;           // values (integer, double); buffer size minus one (character)
  int compulsory;      // a positional parameter that must be given
  int enum_count;
  const char *const *enum_names;
  int *enum_lengths; // unique prefix lengths, null: whole words (owned)
  int help_count;
  const char *const *help; // description lines, null-terminated (not copied)
  char *default_variable;  // variable whose value overrides the default (owned)
};

// One entry of the command table, in registration order.
struct ZelCommand {
  int kind;   // always ZEL_COMMAND_KIND
  char *name; // owned
  ZelCommand *next;
  char *section;      // owned, or null
  ZelHandler handler; // null: an entry holding only a manual page
  ZelParam *options;
  ZelParam *parameters;
  const char *const *help; // line 0 the summary, lines 1.. the description
  int help_count;
  int help_owned; // the help lines belong to the entry (manual pages)
};

// Hooks of the embedding program.
typedef int (*ZelInputHook)(char *buffer, int room, int depth, int prompt_depth);
typedef void (*ZelOutputHook)(int level, const char *text);
typedef void (*ZelExitHook)(int status);
typedef int (*ZelEventHook)(void);

struct ZelFrame; // an input-stack frame (zel/zel_state.h)

// ---- interpreter core ----------------------------------------------------------------------

// Opens the interpreter. rc_name null searches the start-up file "ZELRC" (zel_try_name), a
// non-empty name searches that name, an empty one reads none. Ends the process with status 1
// when its buffers cannot be allocated. Returns 1.
int zel_open(int ignored1, char **ignored2, const char *rc_name);
int zel_try_name(const char *name);
void zel_close(void);
// Largest line and argument stack accepted: a line costs its size in every buffer and scan.
enum { ZEL_LINE_SIZE_MAX = 1 << 20, ZEL_STACK_SIZE_MAX = 1 << 16 };
int zel_set_stack_size(int n);
int zel_set_line_size(int n);

// The message channel. Prints at level 0 (echo) .. 5 (debug) and returns ret, so that a
// failing function can end with: return zel_out(0, 1, "ZEL-FILE-INCLUDE:Cann't read %s", p);
// Levels outside 0..5 print nothing and return -1.
int zel_out(int ret, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The read-execute loop: runs command lines until one is not consumed by the interpreter
// (returns 1, the command is in argc/argv) or the input ends (returns 0).
int zel_cmd(int menu_mode, int ignored = 0);
int zel_user_cmd(int *argc, char ***argv);

// Program menus: runs the loop until a command of the program's own menu of count names is
// given; returns its index, count for a single backslash, -1 at end of input. lengths may be
// null (whole names), min_args may be null.
int zel_user_menu(const char *menu_name, int *argc, char ***argv, const char *const *names,
                  const char *const *helps, const int *lengths, const int *min_args, int count);
void zel_user_menu_display(const char *const *names, const char *const *helps, const int *lengths,
                           const int *min_args, int count);
int zel_user_cmdf(const char *word, const char *const *names, const int *lengths, int count);
void zel_user_fmcl(const char *const *names, int *lengths, int count);

// Hooks; each returns the previous one.
ZelInputHook zel_user_input(ZelInputHook hook);
ZelOutputHook zel_user_output(ZelOutputHook hook);
ZelExitHook zel_user_exit(ZelExitHook hook);
ZelEventHook zel_user_event(ZelEventHook hook);
void zel_user_enable(void);
// The interrupt flag the interpreter serves at its safe points: before each command, at each
// step of a control structure, at each function call. Serving it clears it, abandons the whole
// input stack and drops the line in progress. The program passes its own flag (the one its
// long operations poll), so that an interrupt ends a running script under any setting, and the
// interpreter's handler (variable break) sets that flag too. Null: a flag of the interpreter.
void zel_user_interrupt(volatile std::sig_atomic_t *flag);
// Non-zero while an interrupt waits to be served.
int zel_interrupt_pending(void);

void zel_user_prompt_load(const char *text);
void zel_user_prompt_add(const char *text);
void zel_user_prompt_delete(void);

// Queues a copy of line; queued lines are read before any other input.
void zel_file_input(const char *line);
void zel_file_prompt(int depth);
// Assembles one logical line into the line buffer; 0 at end of input.
int zel_file_read(int depth, int ignored1 = 0, int ignored2 = 0);
// Includes a command file: its lines are read next. 0 after a message.
int zel_file_include(const char *name);
// Ends the top included file (forced: its pending rest of line is dropped).
int zel_file_escape(int forced);
// "~" expansion of a file name; null after a message. Valid until the next command.
const char *zel_file_substitute(const char *name);
void zel_file_purge(void);
// Closes the log file and, with a name, opens a new one (append or truncate). 0 on failure.
int zel_file_log(const char *name, int append);

int zel_check_internal(void);
int zel_internal(int menu_mode);
void zel_internal_help(void);
int zel_internal_menu(int index);
int zel_load_command(void);

// ---- tokens and substitutions --------------------------------------------------------------

ZelToken *zel_token_create(const char *text);
ZelToken *zel_token_delete(ZelToken *token, int all);
int zel_token_count(const ZelToken *list);
int zel_token_number(const ZelToken *token, int *value);
int zel_token_join(ZelToken *token, const char *text);
ZelToken *zel_token_copy(const ZelToken *list);
ZelToken *zel_token_build(int count, const char *const *words);
void zel_token_push(ZelToken *token);
ZelToken *zel_token_pop(int consume, int fetch, int depth);
// Replaces length characters of (*token)->text at offset *cursor with new_tokens (taken over):
// the first new token is appended to the text before the cursor; with splice the others follow
// as tokens of their own, otherwise they are appended each after one blank; the text after the
// replaced part goes after the last one. On return *token holds the end of the inserted text
// and *cursor is its offset there.
int zel_token_replace(ZelToken **token, size_t *cursor, size_t length, ZelToken *new_tokens,
                      int splice);
// The tokeniser; null for an empty text or after a message.
ZelToken *zel_token_parse(const char *text, int ignored = 0);
int zel_token_stack(int depth, int ignored1 = 0, int ignored2 = 0);
void zel_token_rethink(void);
void zel_token_skip_command(void);
void zel_token_remove_empty(void);
void zel_token_delete_command(void);

int zel_history_substitute(void);
int zel_history_create(void);
void zel_history_set(int n);
int zel_alias_substitute(void);
int zel_variable_substitute(void);
int zel_shell_substitute(void);
// Runs command through the shell; its output (newlines made blanks) is stored in *output.
// 0 after a message.
int zel_shell_get(const char *command, char **output);
// The "$" (shell_kind 0) and "%" (1) escapes.
int zel_shell_system(int shell_kind, int argc, char **argv);

// ---- variables -----------------------------------------------------------------------------

int zel_variable_set(const char *name, const char *value);
int zel_variable_set_int(const char *name, int n);
int zel_variable_set_double(const char *name, double x);
// The value, or null. Valid until the variable changes.
const char *zel_variable_get(const char *name);
double zel_variable_get_double(const char *text);
int zel_variable_get_int(const char *text);
void zel_variable_unset(const char *name);
int zel_variable_flag(const char *word);
const char *zel_variable_specials(const char *name);
int zel_variable_push(const char *name);
void zel_variable_pop(ZelFrame *frames);
void zel_variable_init(void);
void zel_variable_help(void);

// ---- command table and manual pages --------------------------------------------------------

// A new null-terminated array of the given strings (not copied); ends with a null argument.
const char **zel_exe_argv(const char *line0, ...);
// Declares an option ("-tTimeStep": option t named TimeStep) or a positional parameter
// (negative count: compulsory). After value come, by type: integer and double: min, max and
// default pointers; enum: the null-terminated names and a default int pointer; nothing for the
// other types.
ZelParam *zel_exe_param(const char *name, int type, const char *const *help,
                        const char *default_variable, int count, void *value, ...);
// Chains the records in argument order (ends with a null argument); returns the first.
ZelParam *zel_exe_link_param(ZelParam *first, ...);
// Registers "name" or "name:section"; non-zero on success.
int zel_exe_add(const char *name_and_section, ZelHandler handler, ZelParam *options,
                ZelParam *parameters, const char *const *help);
// Unlinks an entry from the table and frees what it owns.
void zel_exe_delete(ZelCommand *command);
// Dispatches the current argv: 0 when consumed (run, or refused with a message), 1 when the
// command word names no command.
int zel_exe_substitute(void *ignored1 = nullptr, int ignored2 = 0, void *ignored3 = nullptr);
// The option letters given to the last dispatched command (copied into buffer when given).
const char *zel_exe_options(char *buffer);
// Whether option letter was given to the last dispatched command.
int zel_exe_given(int letter);
// Finds a command by exact name or unique prefix; null when absent or ambiguous.
ZelCommand *zel_exe_find(const char *name);
int zel_exe_list(const char *name, int form, const char *section);
void zel_exe_param_list(const ZelParam *params);
char *zel_man_title(char *buffer, int width, const ZelCommand *command);
int zel_man_read(const char *path);
int zel_man_add(const char *header, const char *const *lines);

#endif
