// The read-execute loop: assignments and calculations, the substitution chain, dispatch, the
// one-character interpreter commands, quote removal and the program menus.
#include "zel/zel_math.h"
#include "zel/zel_scan.h"
#include "zel/zel_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool is_name_char(char c)
{
  return isalnum((unsigned char)c) || c == '_';
}

// The expression of an assignment as a key of the kept trees: the tokens' texts, each followed
// by '\x01' (the text after "=" in its token first). Empty when the command is no assignment.
bool assignment_key(std::string &name, std::string &key)
{
  // Reads the current command from zel_.command. k counts the leading name characters, so a first
  // token that starts with anything else is no assignment.
  const ZelToken *first = zel_.command;
  const char *text = first->text;
  size_t k = 0;
  while (is_name_char(text[k]))
    k++;
  if (k == 0)
    return false;
  const char *head;
  const ZelToken *rest;
  // Two spellings are accepted: the name and "=" in one token ("a=1"), or a bare name followed by
  // a token that starts with "=" ("a =1", "a = 1").
  if (text[k] == '=') {
    head = text + k + 1;
    rest = first->next;
  } else if (!text[k] && first->next && first->next->text[0] == '=') {
    head = first->next->text + 1;
    rest = first->next->next;
  } else {
    return false;
  }
  name.assign(text, k);
  key.clear();
  // Empty text after "=" adds nothing, so "a=3", "a =3" and "a = 3" all give the key "3\x01" and
  // share one kept tree.
  if (*head) {
    key += head;
    key += '\x01';
  }
  for (; rest; rest = rest->next) {
    key += rest->text;
    key += '\x01';
  }
  return true;
}

// An assignment line: evaluated and stored; at top level the variable is printed. A value that
// cannot be computed fails the command, so the rest of the line is cancelled.
bool assignment(void)
{
  // Static so their storage is reused from command to command; assignment_key rewrites both on
  // each call.
  static std::string name, key;
  if (!assignment_key(name, key))
    return false;
  const ZelMath *tree = zel_math_cache_find(key.data(), key.size());
  if (!tree) {
    // The name was already taken by assignment_key, so only the expression tokens are wanted here.
    std::string ignored;
    ZelToken *expr = nullptr;
    zel_assignment_split(zel_.command, ignored, &expr);
    ZelMath *built = nullptr;
    // zel_math_build splits and joins the texts of its tokens in place, which is why it gets
    // copies and not the command's own tokens.
    int ok = zel_math_build(expr, &built);
    zel_token_delete(expr, 1);
    if (!ok) {
      zel_.failed = 1;
      // Returning true tells zel_cmd that the command was recognised, so no other dispatch is
      // tried; failed then drops the rest of the line.
      return true;
    }
    // Only trees that were built without error are kept, so a bad expression is rebuilt and
    // reported again each time.
    zel_math_cache_store(key.data(), key.size(), built);
    tree = built;
  }
  double value;
  // zel_math_checked reports faults such as a remainder by zero, so such a value is never stored.
  if (zel_math_checked(tree, &value) && zel_variable_set_double(name.c_str(), value)) {
    if (!zel_.stack)
      if (ZelVariable *v = zel_variable_find(name.c_str()))
        zel_variable_print(*v);
  } else {
    zel_.failed = 1;
  }
  return true;
}

// A calculation: a first token beginning with "@", "(", a digit, "-" or ".".
bool calculation(void)
{
  const char *text = zel_.command->text;
  char c = text[0];
  if (!(c == '@' || c == '(' || c == '-' || c == '.' || isdigit((unsigned char)c)))
    return false;
  // A copy for the same reason as in assignment: the tree builder rewrites token texts.
  ZelToken *expr = zel_token_copy(zel_.command);
  // A lone "@" token is dropped, and "@x" loses its first character. Moving strlen bytes from
  // text+1 also carries the terminator, e.g. "@x" (length 2) moves "x\0".
  if (expr && c == '@') {
    if (!expr->text[1])
      expr = zel_token_delete(expr, 0);
    else
      memmove(expr->text, expr->text + 1, strlen(expr->text));
  }
  double value;
  // Fifteen significant digits, so 0.1+0.2 prints as 0.3.
  if (zel_math_value(expr, &value))
    printf("%.15g\n", value);
  else
    zel_.failed = 1;
  zel_token_delete(expr, 1);
  return true;
}

} // namespace

// Does the same split as assignment_key, but builds a new token chain owned by the caller. On
// failure *expression stays null and name is untouched.
int zel_assignment_split(const ZelToken *first, std::string &name, ZelToken **expression)
{
  *expression = nullptr;
  if (!first)
    return 0;
  const char *text = first->text;
  size_t k = 0;
  while (is_name_char(text[k]))
    k++;
  if (k == 0)
    return 0;
  const char *head = nullptr; // text after the "=" in the same token
  ZelToken *expr = nullptr;
  if (text[k] == '=') {
    head = text + k + 1;
    expr = zel_token_copy(first->next);
  } else if (!text[k] && first->next && first->next->text[0] == '=') {
    head = first->next->text + 1;
    expr = zel_token_copy(first->next->next);
  } else {
    return 0;
  }
  // Text after "=" in the same token becomes the first token, e.g. "a=1+2" followed by "*" gives
  // "1+2", "*".
  if (*head) {
    ZelToken *t = zel_token_create(head);
    if (t) {
      t->next = expr;
      expr = t;
    }
  }
  name.assign(text, k);
  *expression = expr;
  return 1;
}

// Rewrites s in place: out never moves ahead of i, so each kept byte is written at or before where
// it was read.
void zel_unquote(char *s)
{
  char *out = s;
  ZelScan scan(ZEL_SCAN_LITERAL_IN_SINGLE);
  for (size_t i = 0, n; s[i]; i += n) {
    // The quote state is read before step changes it, so each character is judged by the quoting
    // it was found in.
    char quote = scan.quote;
    switch (scan.step(s, i, &n)) {
    case ZEL_SCAN_ESCAPED:
      if (n == 2 && quote != '\'')
        *out++ = s[i + 1]; // outside quotes and inside double ones: the protected character
      else if (n == 1 && quote)
        *out++ = s[i]; // a backslash ending an open quoted part stays
      break;
    // The quote marks themselves are never copied.
    case ZEL_SCAN_OPEN:
    case ZEL_SCAN_CLOSE:
      break;
    case ZEL_SCAN_CHAR:
      *out++ = s[i];
      break;
    }
  }
  *out = '\0';
}

int zel_load_command(void)
{
  // Empty tokens are removed first, so they never become empty argv words.
  zel_token_remove_empty();
  int n = zel_token_count(zel_.command);
  // The count is checked before anything is unquoted, so a refused command keeps its texts.
  if (n > zel_.stack_size)
    return zel_out(0, 1, "ZEL-LOAD-COMMAND:Too many arguments %d", n);
  int i = 0;
  for (ZelToken *t = zel_.command; t; t = t->next) {
    // argv points into the token texts. The words stay valid only until zel_cmd deletes the
    // command at the start of its next pass.
    zel_unquote(t->text);
    zel_.argv[size_t(i++)] = t->text;
  }
  zel_.argv[size_t(n)] = nullptr;
  zel_.argc = n;
  return 1;
}

// The result stands for the command's success in zel_cmd. When zel_file_restore gives 0, rc is set
// to 0 and the command counts as failed.
int zel_command_finished(void)
{
  if (zel_file_restore())
    return 1;
  zel_variable_set_rc(0);
  return 0;
}

int zel_cmd(int menu_mode, int)
{
  for (;;) {
    // Redirections left by the previous command are undone before the next one is read.
    zel_file_restore();
    zel_token_delete_command();
    if (zel_.failed) {
      // A failing command cancels the commands after it on the same line.
      zel_.rest = zel_token_delete(zel_.rest, 1);
      zel_.failed = 0;
    }
    if (zel_interrupt_serve())
      zel_.failed = 0; // the line it dropped was not a failure of its own
    // A zero from zel_token_stack ends input, and the loop returns 0 to the caller.
    if (!zel_token_stack(0))
      return 0;
    zel_.failed = 0;
    if (zel_.quick && zel_quick_run())
      continue;
    if (assignment() || calculation())
      continue;
    // Preset to failure, so any substitution step below that returns 0 (and so reaches continue)
    // leaves the command failed.
    zel_.failed = 1;
    // Negative means the step did not apply. Otherwise the result is the command's success, and
    // the command is finished.
    int r = zel_language_substitute();
    if (r >= 0) {
      zel_.failed = !r;
      continue;
    }
    // The order matters: aliases, then variables, shell output, redirection, and finally unquoting
    // into argv.
    if (!zel_alias_substitute() || !zel_variable_substitute() || !zel_shell_substitute() ||
        !zel_file_redirect() || !zel_load_command())
      continue;
    if (zel_.argc == 0) {
      zel_.failed = 0;
      continue;
    }
    r = zel_function_substitute();
    if (r >= 0) {
      zel_.failed = !r;
      continue;
    }
    // Both flags are reset before a registered command runs, because handlers set them
    // (zel_exe_old_help sets last_ok).
    zel_.last_ok = 1;
    zel_.keep_rest = 0;
    if (zel_exe_substitute() == 0) {
      zel_.failed = !zel_command_finished() || (!zel_.last_ok && !zel_.keep_rest);
      continue;
    }
    // In menu mode a "?" command is not handled here but returned, so zel_user_menu can show its
    // own list.
    if (zel_check_internal() && !(menu_mode && zel_.argv[0][0] == '?')) {
      zel_.failed = !zel_internal(menu_mode);
      zel_.failed |= !zel_command_finished();
      continue;
    }
    zel_.failed = 0;
    return 1;
  }
}

int zel_user_cmd(int *argc, char ***argv)
{
  int r = zel_cmd(0);
  // On end of input the caller gets 0 words and a null argv.
  if (argc)
    *argc = r ? zel_.argc : 0;
  if (argv)
    *argv = r ? zel_.argv.data() : nullptr;
  return r;
}

int zel_check_internal(void)
{
  // The check for a non-empty word is needed because strchr also finds the terminator, so an empty
  // word would match.
  return zel_.argc > 0 && zel_.argv[0][0] && strchr("$%<>?", zel_.argv[0][0]) != nullptr;
}

int zel_internal(int menu_mode)
{
  char **argv = zel_.argv.data();
  int argc = zel_.argc;
  switch (argv[0][0]) {
  // Only the first character is looked at, so "<<" is handled like "<".
  case '<': {
    if (!zel_file_include(argc > 1 ? argv[1] : nullptr))
      return 0;
    if (argc > 2)
      zel_out(1, 2, "ZEL-FILE-INCLUDE:Extra parameters discarded");
    return 1;
  }
  case '>': {
    int append = argv[0][1] == '>';
    const char *name = argc > 1 ? argv[1] : nullptr;
    return zel_file_log(name, append);
  }
  case '$':
    return zel_shell_system(0, argc, argv);
  case '%':
    return zel_shell_system(1, argc, argv);
  // From zel_cmd a "?" in menu mode never reaches this point. The test still keeps callers in menu
  // mode from printing this help.
  case '?':
    if (!menu_mode)
      zel_internal_help();
    return 1;
  default:
    return 0;
  }
}

void zel_internal_help(void)
{
  printf("Or one of the following\n\n");
  printf("< filename     to include an external file (<< is the same)\n");
  printf("> logname      to start (a new) logfile (use >> to append)\n");
  printf("$ cmd [arg(s)] to execute operating system command\n");
  printf("$              to escape into shell (env SHELL, def /bin/sh)\n");
  // "%%" prints a single "%".
  printf("%% cmd [arg(s)] to execute operating system command in csh\n");
  printf("%%              to escape into C-shell\n");
  printf("\n");
}

int zel_internal_menu(int index)
{
  if (index == 0) {
    // Words after the second value are ignored.
    if (zel_.argc >= 3)
      return zel_variable_set(zel_.argv[1], zel_.argv[2]);
    if (zel_.argc == 2) {
      if (!strcmp(zel_.argv[1], "?")) {
        zel_variable_help();
        return 1;
      }
      ZelVariable *v = zel_variable_find(zel_.argv[1]);
      if (v)
        zel_variable_print(*v);
      // Unknown variables make the command fail.
      return v != nullptr;
    }
    for (auto &v : zel_.variables)
      zel_variable_print(*v);
    return 1;
  }
  // Any other index, or index 1 without a name, returns 0.
  if (index == 1 && zel_.argc >= 2) {
    zel_variable_unset(zel_.argv[1]);
    return 1;
  }
  return 0;
}

// ---- program menus -------------------------------------------------------------------------

void zel_user_fmcl(const char *const *names, int *lengths, int count)
{
  // Each name gets one more character than its longest case-insensitive common prefix with any
  // other name, capped at its own length. For "list", "load" and "line" that gives 3, 2 and 3; for
  // "set" next to "setup", "set" needs all 3 and "setup" needs 4.
  for (int i = 0; i < count; i++) {
    size_t len = strlen(names[i]), longest = 0;
    for (int j = 0; j < count; j++) {
      if (j == i)
        continue;
      size_t k = 0;
      while (names[i][k] && names[j][k] &&
             tolower((unsigned char)names[i][k]) == tolower((unsigned char)names[j][k]))
        k++;
      longest = std::max(longest, k);
    }
    lengths[i] = int(std::min(longest + 1, len));
  }
}

int zel_user_cmdf(const char *word, const char *const *names, const int *lengths, int count)
{
  if (!word)
    return -1;
  // A single backslash returns count, a value past every name.
  if (!strcmp(word, "\\"))
    return count;
  size_t n = strlen(word);
  for (int i = 0; i < count; i++) {
    size_t len = strlen(names[i]);
    // Without lengths, only the whole name matches.
    size_t need = lengths ? size_t(lengths[i]) : len;
    // The word must be a prefix of the name, at least need and at most len characters long, and
    // not empty; the first name in table order wins. With length 3 for "list", "lis" matches but
    // "li" and "lists" do not.
    if (n >= need && n <= len && !strncmp(word, names[i], n) && n > 0)
      return i;
  }
  return -1;
}

void zel_user_menu_display(const char *const *names, const char *const *helps, const int *,
                           const int *, int count)
{
  // Names are padded to the longest name plus one space; a missing help prints the name alone.
  size_t width = 0;
  for (int i = 0; i < count; i++)
    width = std::max(width, strlen(names[i]));
  for (int i = 0; i < count; i++)
    printf("%-*s%s\n", int(width + 1), names[i], helps && helps[i] ? helps[i] : "");
}

int zel_user_menu(const char *menu_name, int *argc, char ***argv, const char *const *names,
                  const char *const *helps, const int *lengths, const int *min_args, int count)
{
  for (;;) {
    // Leftover command tokens are removed before the menu is shown.
    zel_token_delete_command();
    if (zel_.menu_show && !zel_.stack)
      zel_user_menu_display(names, helps, lengths, min_args, count);
    if (zel_.menu_prompt)
      zel_user_prompt_add(menu_name);
    int r = zel_cmd(1);
    if (zel_.menu_prompt)
      zel_user_prompt_delete();
    // End of input leaves the menu with -1.
    if (!r)
      return -1;
    const char *word = zel_.argv[0];
    if (word[0] == '?') {
      zel_internal_help();
      printf("\nOr one of the following\n\n");
      zel_user_menu_display(names, helps, lengths, min_args, count);
      continue;
    }
    int k = zel_user_cmdf(word, names, lengths, count);
    if (k < 0) {
      zel_out(0, 1, "ZEL-USER-MENU:Illegal command:%s", word);
      continue;
    }
    // k < count skips the backslash result, for which min_args has no entry.
    if (k < count && min_args && zel_.argc - 1 < min_args[k]) {
      zel_out(0, 1, "ZEL-USER-MENU:%d parameters needed for command %s", min_args[k], names[k]);
      continue;
    }
    // The words point into the command tokens and stay valid only until the next zel_cmd.
    if (argc)
      *argc = zel_.argc;
    if (argv)
      *argv = zel_.argv.data();
    return k;
  }
}
