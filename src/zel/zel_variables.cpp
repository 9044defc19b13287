// Variables: the store, the internal variables that steer the interpreter, special names,
// local variables, and the commands set, unset, shift and local.
#include "zel/zel_state.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// FLAG rows mirror a switch in zel_ and are stored as "1" or "0"; NUMBER and STRING rows go
// through their own setter; RESERVED rows have no initial text, are skipped by zel_variable_init
// and are refused with a read-only message by set_internal.
enum InternalKind { FLAG, NUMBER, STRING, RESERVED };

// One row of the table. The initial text is passed through set_internal by zel_variable_init, so
// the interpreter's state and the stored text start out equal.
struct Internal {
  const char *name;
  InternalKind kind;
  const char *initial;
  const char *help;
};

// The order is the order of the messages' level flags: 0..5 terminal, 6..11 log.
const Internal internals[] = {
    {"echo", FLAG, "0", "on/off input on the stdout"},
    {"error", FLAG, "1", "on/off on the stdout"},
    {"warning", FLAG, "1", "on/off on the stdout"},
    {"message", FLAG, "1", "on/off on the stdout"},
    {"logging", FLAG, "0", "on/off on the stdout"},
    {"debug", FLAG, "0", "on/off on the stdout"},
    {"_echo", FLAG, "1", "on/off echo the input into the log-file"},
    {"_error", FLAG, "1", "on/off into the log-file"},
    {"_warning", FLAG, "1", "on/off into the log-file"},
    {"_message", FLAG, "1", "on/off into the log-file"},
    {"_logging", FLAG, "1", "on/off into the log-file"},
    {"_debug", FLAG, "0", "on/off into the log-file"},
    {"brief", FLAG, "0", "on/off output from messages"},
    {"break", FLAG, "0", "on/off the terminal kill action"},
    {"history", NUMBER, "52", "number of lines to store in the history"},
    {"line", NUMBER, "4096", "internal line buffer size"},
    {"arguments", NUMBER, "1024", "internal argument buffer size (read only)"},
    {"prompt", STRING, "ZEL", "issued before the input"},
    {"time", RESERVED, nullptr, "current time (read only)"},
    {"date", RESERVED, nullptr, "current date (read only)"},
};
// The number of rows, taken from the array itself so that adding a row needs no second edit.
const int internal_count = int(sizeof internals / sizeof internals[0]);
// These are row positions in the table: BRIEF = 12 is "brief" and PROMPT = 17 is "prompt".
// Reordering the table breaks them, and also the index < 6 and index < 12 ranges in set_internal.
enum { BRIEF = 12, BREAK = 13, HISTORY = 14, LINE = 15, ARGUMENTS = 16, PROMPT = 17 };

// Returns the table row for an exact, case-sensitive name, or -1 when the name is not an internal
// variable.
int internal_index(const char *name)
{
  size_t n = strlen(name);
  if (n < 4 || n > 9) // the lengths of the internal names
    return -1;
  // The first-letter test skips strcmp for most rows.
  for (int i = 0; i < internal_count; i++)
    if (internals[i].name[0] == name[0] && !strcmp(internals[i].name, name))
      return i;
  return -1;
}

// Stores without looking at internal names.
int store(const char *name, const char *value)
{
  // An existing variable is updated in place, so its pointer and index entry stay valid and the
  // epoch does not change.
  if (ZelVariable *v = zel_variable_find(name)) {
    v->set_value(value);
    return 1;
  }
  auto v = std::make_unique<ZelVariable>();
  v->name = name;
  v->set_value(value);
  // The index key is taken from the variable's own name, which is set just above.
  zel_.variable_index.emplace(v->name, v.get());
  zel_.variables.push_back(std::move(v));
  // zel_variable_relookup records this epoch. It changes on every add, unset and clear_all, but
  // not on an in-place update.
  zel_.variable_epoch++;
  return 1;
}

// A number as atoi reads it, held within the range of int rather than wrapping around.
int clamped_int(const char *text)
{
  // "99999999999" reads as 99999999999 and is clamped to 2147483647. strtoll itself saturates at
  // LLONG_MAX, so no input can overflow before the clamp.
  long long v = strtoll(text, nullptr, 10);
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Applies value to the interpreter first, then stores the text the interpreter actually kept.
// Returns 1 when stored and 0 when refused.
int set_internal(int index, const char *name, const char *value)
{
  const Internal &in = internals[index];
  if (in.kind == FLAG) {
    // zel_variable_flag gives 1, 0 or -1. Since -1 != 0, "maybe" turns the switch on, while "of"
    // turns it off.
    int on = zel_variable_flag(value) != 0; // an invalid word counts as on
    // Rows 0..5 drive zel_.show_on[0..5]; rows 6..11 drive zel_.log_on[index - 6].
    if (index < 6)
      zel_.show_on[index] = on;
    else if (index < 12)
      zel_.log_on[index - 6] = on;
    else if (index == BRIEF)
      zel_.brief = on;
    else if (index == BREAK)
      zel_action_c_break(on);
    // The stored text is normalised: "yes" or "+3" is stored as "1".
    return store(name, on ? "1" : "0");
  }
  switch (index) {
  case HISTORY:
    zel_history_set(atoi(value));
    // The stored text is whatever size zel_history_set kept, not the number that was asked for.
    return store(name, std::to_string(zel_.history_size).c_str());
  case LINE:
    // The size is clamped before use. When zel_set_line_size refuses it, 0 is returned and the old
    // stored text stays.
    if (!zel_set_line_size(clamped_int(value)))
      return 0;
    return store(name, std::to_string(zel_.line_size).c_str());
  case ARGUMENTS:
    // zel_variable_init writes this row with store directly, the only way its text is set.
    return 0; // read only, refused without a word
  case PROMPT:
    zel_user_prompt_load(value);
    return store(name, zel_.prompt.c_str());
  default:
    // Only "time" and "date" reach this branch; the result of zel_out is returned as is.
    return zel_out(0, 2, "ZEL-VARIABLE-INTERNAL:Read only [%s]", name);
  }
}

// One buffer shared by every call of zel_variable_specials. A pointer returned for $$, $# or $* is
// only good until the next call.
std::string special_value;

} // namespace

// Declared ahead because zel_variable_set_rc uses it before its definition.
static void write_double(ZelVariable *v, double x);

// An exact lookup in the index, with no handling of internal names. Returns nullptr when the name
// is absent.
ZelVariable *zel_variable_find(const char *name)
{
  auto it = zel_.variable_index.find(std::string_view(name));
  return it == zel_.variable_index.end() ? nullptr : it->second;
}

// The index is emptied before the owning vector frees the variables it points to.
void zel_variable_clear_all(void)
{
  zel_.variable_epoch++;
  zel_.variable_index.clear();
  zel_.variables.clear();
}

// Accepts letters, digits and underscores in any position, so "1abc" is a legal name. A null or
// empty name is refused.
int zel_variable_name_ok(const char *name)
{
  if (!name || !*name)
    return 0;
  for (const char *p = name; *p; p++)
    if (!isalnum((unsigned char)*p) && *p != '_')
      return 0;
  return 1;
}

void zel_variable_print(const ZelVariable &v)
{
  // value() may have to write the text of a pending number, which changes the variable, hence the
  // const_cast.
  printf("%-20s : %s\n", v.name.c_str(), const_cast<ZelVariable &>(v).value().c_str());
}

// Checks the name, sends internal names to their setter, and stores anything else. A null value is
// stored as the empty string.
int zel_variable_set(const char *name, const char *value)
{
  if (!zel_variable_name_ok(name))
    return zel_out(0, 1, "ZEL-VARIABLE-SET:Name illegal %s.", name ? name : "");
  if (!value)
    value = "";
  int index = internal_index(name);
  if (index >= 0)
    return set_internal(index, name, value);
  // Only the plain store is guarded against a failed allocation; internal setters are not.
  try {
    return store(name, value);
  } catch (const std::bad_alloc &) {
    return zel_out(0, 1, "ZEL-VARIABLE-SET-1:No mem.");
  }
}

void zel_variable_set_rc(int n)
{
  // Caches the lookup of "rc" between calls so that each command result skips the index.
  static ZelVariableRef rc;
  if (ZelVariable *v = zel_variable_lookup(rc, "rc")) {
    if (v->text_stale && v->number == n)
      return; // holds n already, its text not written yet: a loop of commands writes nothing
    write_double(v, n); // a whole number: its text is written when it is read
    return;
  }
  // The variable does not exist yet, so it is created through the full set path. The longest int,
  // "-2147483648", needs 12 of the 16 bytes.
  char text[16];
  *std::to_chars(text, text + sizeof text - 1, n).ptr = '\0';
  zel_variable_set("rc", text);
}

// Uses the same conversion as for rc. The last byte of the buffer is kept free for the terminator.
int zel_variable_set_int(const char *name, int n)
{
  char text[16];
  *std::to_chars(text, text + sizeof text - 1, n).ptr = '\0';
  return zel_variable_set(name, text);
}

namespace {

// x as "%.15g" writes it. A whole number below 1e15 is written as its digits, and read back
// exactly: its value is kept as the number of the text. Returns whether it was whole.
bool format_double(double x, char (&text)[64])
{
  bool whole = zel_whole_number(x);
  if (whole)
    *std::to_chars(text, text + sizeof text - 1, (long long)x).ptr = '\0';
  else
    snprintf(text, sizeof text, "%.15g", x);
  return whole;
}

} // namespace

// For a whole number only the number is written: number_state = 1 marks it valid and text_stale =
// 1 makes value() write the text later. Any other number is written as text at once.
static void write_double(ZelVariable *v, double x)
{
  if (zel_whole_number(x)) { // the text follows when it is read
    v->number = x;
    v->number_state = 1;
    v->text_stale = 1;
    return;
  }
  char text[64];
  format_double(x, text);
  v->set_value(text);
}

// Writes the deferred text on the first read after write_double, then serves the cached text until
// the next change.
const std::string &ZelVariable::value()
{
  if (text_stale) {
    char text[64];
    format_double(number, text);
    text_ = text;
    text_stale = 0;
    plain = 1; // digits
  }
  return text_;
}

int zel_variable_set_double(const char *name, double x)
{
  ZelVariable *v = zel_variable_find(name);
  // A missing or internal name goes through zel_variable_set so that it is created and any setter
  // runs.
  if (!v || internal_index(name) >= 0) {
    char text[64];
    format_double(x, text);
    int r = zel_variable_set(name, text);
    v = r ? zel_variable_find(name) : nullptr;
    // If the setter changed the text, the stored text wins and no number is written. Setting
    // "brief" to 3 gives "3", which is stored as "1", so only r is returned.
    if (!v || v->value() != text)
      return r;
  }
  // Keeps x itself rather than the number parsed back from its text.
  write_double(v, x);
  return 1;
}

// Returns a pointer into the variable's own text. It is null for an unknown name, and good only
// until the variable is changed or removed.
const char *zel_variable_get(const char *name)
{
  if (!name)
    return nullptr;
  ZelVariable *v = zel_variable_find(name);
  return v ? v->value().c_str() : nullptr;
}

// Accepts a variable name, "$name", a "$" special such as $# or $1, or a numeric literal. Anything
// else reads as 0.
double zel_variable_get_double(const char *text)
{
  if (!text)
    return 0.0;
  if (text[0] == '$') {
    // A "$" followed by a non-letter is a special. Outside a function call only $$ has a value;
    // the rest read as 0.
    if (!isalpha((unsigned char)text[1])) {
      const char *v = zel_variable_specials(text + 1);
      if (!v)
        return 0.0;
      // A special whose value starts with a non-letter is read as a number: $# with two words
      // gives "2" and then 2.0. A value such as "x" is taken as a variable name instead.
      if (!isalpha((unsigned char)v[0]))
        return zel_read_number(v);
      text = v;
    } else {
      text++;
    }
  }
  // Names may start with a digit, so a variable named "5" is read before the literal 5 would be.
  if (ZelVariable *v = zel_variable_find(text))
    return zel_variable_number(v);
  // An unknown word such as "abc" falls through to 0.0.
  if (isdigit((unsigned char)text[0]) || text[0] == '+' || text[0] == '-' || text[0] == '.')
    return atof(text);
  return 0.0;
}

// number_state 0 means the text has not been parsed yet; the parse is done once and then cached.
double zel_variable_number(ZelVariable *v)
{
  if (!v->number_state) {
    v->number = zel_read_number(v->value().c_str());
    v->number_state = 1;
  }
  return v->number;
}

double zel_read_number(const char *text)
{
  // A text that is a decimal number from end to end reads the same either way (both round
  // correctly); from_chars is the quicker.
  size_t n = strlen(text);
  // from_chars rejects a leading '+' or blank, so such text goes on to strtod.
  if (n && (isdigit((unsigned char)text[0]) || text[0] == '-' || text[0] == '.')) {
    double x;
    auto [end, error] = std::from_chars(text, text + n, x);
    if (error == std::errc() && end == text + n)
      return x;
  }
  // What "%lf" reads: the longest number at the start, after blanks; else 0.
  char *end = nullptr;
  // "12abc" fails the exact check above and reads as 12 here; " 7" reads as 7; "abc" leaves end at
  // text and gives 0.
  double x = strtod(text, &end);
  return end == text ? 0.0 : x;
}

// Fills the ref with the current pointer (possibly null), whether the name is internal, and the
// epoch of this lookup.
void zel_variable_relookup(ZelVariableRef &ref, const char *name)
{
  ref.variable = zel_variable_find(name);
  ref.internal = internal_index(name) >= 0;
  ref.epoch = zel_.variable_epoch;
}

// Internal or missing names take the full set path so that setters run and new variables are
// created. Any other name is updated through the cached pointer.
int zel_variable_set_ref(ZelVariableRef &ref, const char *name, const char *value)
{
  ZelVariable *v = zel_variable_lookup(ref, name);
  if (!v || ref.internal)
    return zel_variable_set(name, value);
  v->set_value(value);
  return 1;
}

int zel_variable_set_double_ref(ZelVariableRef &ref, const char *name, double x)
{
  ZelVariable *v = zel_variable_lookup(ref, name);
  if (!v || ref.internal)
    return zel_variable_set_double(name, x);
  write_double(v, x);
  return 1;
}

// The conversion truncates toward zero: "-2.7" gives -2.
int zel_variable_get_int(const char *text)
{
  return int(zel_variable_get_double(text));
}

// Unknown or null names are ignored. Internal names are removed like any other, without touching
// the interpreter's state. Erasing the owning pointer frees the variable.
void zel_variable_unset(const char *name)
{
  if (!name)
    return;
  auto found = zel_.variable_index.find(std::string_view(name));
  if (found == zel_.variable_index.end())
    return;
  ZelVariable *v = found->second;
  zel_.variable_index.erase(found);
  zel_.variable_epoch++;
  for (auto it = zel_.variables.begin(); it != zel_.variables.end(); ++it)
    if (it->get() == v) {
      zel_.variables.erase(it);
      return;
    }
}

// Returns 1 for on, 0 for off and -1 for a word it does not understand.
int zel_variable_flag(const char *word)
{
  if (!word)
    return -1;
  const char *p = word;
  if (*p == '-' || *p == '+')
    p++;
  // A sign followed only by digits: "-0" gives 0, "+2" gives 1, "12x" gives -1. A lone "-" goes on
  // to the word table and gives -1.
  if (isdigit((unsigned char)*p)) {
    const char *q = p;
    while (isdigit((unsigned char)*q))
      q++;
    if (*q)
      return -1;
    return atoi(word) != 0;
  }
  // Even entries mean off, odd ones on; "of" and "on" need two letters, the others one.
  static const char *const words[6] = {"off", "on", "no", "yes", "false", "true"};
  // A word matches any prefix at least this long: "y" gives yes (1), "f" gives false (0), "of"
  // gives off (0), "o" is too short for both and gives -1. The match is case-sensitive, so "ON"
  // gives -1.
  static const size_t lengths[6] = {2, 2, 1, 1, 1, 1};
  size_t n = strlen(word);
  for (int i = 0; i < 6; i++)
    if (n >= lengths[i] && n <= strlen(words[i]) && !strncmp(word, words[i], n))
      return i & 1;
  return -1;
}

const char *zel_variable_specials(const char *name)
{
  if (!name)
    return nullptr;
  // $$ is the process id and works outside a function call too.
  if (!strcmp(name, "$")) {
    special_value = std::to_string(int(getpid()));
    return special_value.c_str();
  }
  ZelFrame *call = zel_action_is_there(ZEL_FRAME_FUNCTION);
  if (!call)
    return nullptr;
  size_t n = call->word_count();
  if (!strcmp(name, "#")) {
    // The count leaves out the word at first_word, so a call with two arguments after its name
    // gives "2".
    special_value = std::to_string(n > 0 ? n - 1 : 0);
    return special_value.c_str();
  }
  if (!strcmp(name, "*")) {
    special_value.clear();
    // Joins the words after first_word with single blanks; after a shift the dropped words are
    // left out.
    for (size_t k = call->first_word + 1; k < call->words.size(); k++) {
      if (!special_value.empty())
        special_value += ' ';
      special_value += zel_call_word(call, k);
    }
    return special_value.c_str();
  }
  if (!*name)
    return nullptr;
  for (const char *p = name; *p; p++)
    if (!isdigit((unsigned char)*p))
      return nullptr;
  // The word itself, not a copy: it stays while the call runs.
  static const char empty[] = "";
  errno = 0;
  unsigned long k = strtoul(name, nullptr, 10);
  // A position past the words, or one too large for strtoul, gives the empty string rather than
  // null.
  if (errno || k >= n)
    return empty;
  // k counts from first_word, so after "shift 1", $1 is the former $2.
  return zel_call_word(call, call->first_word + k).c_str();
}

// known[k] == 2 marks a word held only as a number; its text is written here and the mark becomes
// 1.
const std::string &zel_call_word(ZelFrame *call, size_t k)
{
  if (k < call->known.size() && call->known[k] == 2) {
    char text[64];
    format_double(call->numbers[k], text);
    call->words[k] = text;
    call->known[k] = 1;
  }
  return call->words[k];
}

bool zel_call_word_number(size_t k, double *x)
{
  ZelFrame *call = zel_.stack;
  // Uses the nearest function frame, walking down from the top of the stack.
  while (call && call->kind != ZEL_FRAME_FUNCTION)
    call = call->next;
  if (!call)
    return false;
  // A position past the words reads as 0, like an empty word.
  if (k >= call->word_count()) {
    *x = 0.0; // an empty word
    return true;
  }
  k += call->first_word;
  // The caches are sized to the words on first use, and reset whenever the word count differs from
  // their size.
  if (call->known.size() != call->words.size()) {
    call->known.assign(call->words.size(), 0);
    call->numbers.assign(call->words.size(), 0.0);
  }
  if (!call->known[k]) {
    const char *word = call->words[k].c_str();
    if (isalpha((unsigned char)word[0]))
      return false; // a name: its variable's value
    // Each other word is parsed once and then cached: "3x" gives 3.
    call->numbers[k] = zel_read_number(word);
    call->known[k] = 1;
  }
  *x = call->numbers[k];
  return true;
}

// Saves the current text and removes the variable, so inside the block the name starts unset until
// it is set again. The frame is chained to the owner's locals or, without an owner, pushed onto
// the stack.
int zel_variable_push(const char *name)
{
  ZelFrame *f = zel_frame_new(ZEL_FRAME_LOCAL, name);
  if (!f)
    return zel_out(0, 1, "ZEL-VARIABLE-PUSH:No mem.");
  if (ZelVariable *v = zel_variable_find(name)) {
    // value() first writes any pending number, so the saved text is complete. A name that was not
    // set keeps has_value 0 and is only removed again by pop.
    f->saved_value = v->value();
    f->has_value = 1;
    zel_variable_unset(name);
  }
  if (ZelFrame *owner = zel_stack_owner()) {
    f->next = owner->locals;
    owner->locals = f;
  } else {
    zel_stack_push(f);
  }
  return 1;
}

// The locals chain is newest first. For x = 1, then local x, then x = 2, then local x, the pop
// restores "2" first and "1" last, leaving the outer value.
void zel_variable_pop(ZelFrame *frames)
{
  while (frames) {
    ZelFrame *next = frames->next;
    zel_variable_unset(frames->text.c_str());
    // Goes through store, not zel_variable_set, so an internal name gets its text back without its
    // setter running.
    if (frames->has_value)
      store(frames->text.c_str(), frames->saved_value.c_str());
    frames->next = nullptr;
    zel_frame_free(frames);
    frames = next;
  }
}

void zel_variable_init(void)
{
  static int registered = 0;
  // Only the first call reaches fun_cmd_set's registration branch.
  if (!registered) {
    registered = 1;
    fun_cmd_set(0, nullptr);
  }
  // Every internal variable except the RESERVED rows is reset through its setter, so the
  // interpreter's state and the stored texts agree again.
  for (int i = 0; i < internal_count; i++) {
    if (internals[i].kind == RESERVED)
      continue;
    // "arguments" is refused by set_internal, so its text is stored directly from zel_.stack_size.
    if (i == ARGUMENTS)
      store(internals[i].name, std::to_string(zel_.stack_size).c_str());
    else
      set_internal(i, internals[i].name, internals[i].initial);
  }
}

void zel_variable_help(void)
{
  // The longest name, "arguments", gives 9, so the help text starts in column 10.
  size_t width = 0;
  for (const Internal &in : internals)
    width = std::max(width, strlen(in.name));
  printf("ZEL-INTERNAL-VARIABLES\n\n");
  for (const Internal &in : internals)
    printf("%-*s%s\n", int(width + 1), in.name, in.help);
}

// ---- commands ------------------------------------------------------------------------------

int fun_cmd_set(int argc, char **argv)
{
  // The parameter parser writes into these statics. The first call only registers the command and
  // returns zel_exe_add's result.
  static int called = 0, internal = 0, names = 0;
  static char *name = nullptr, *definition = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_i[] = {"list the internal variables", nullptr};
    static const char *const help_n[] = {"list the names only", nullptr};
    static const char *const help_name[] = {"name of the variable", nullptr};
    static const char *const help_def[] = {"its new value (one word; quote blanks)", nullptr};
    static const char *const help[] = {
        "set or list variables",
        "With a name and a definition the variable gets that value; internal variables act",
        "on the interpreter. With a name only the variable is printed; without arguments",
        "all variables are listed.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-iinternal", ZEL_BOOLEAN, help_i, nullptr, 1, &internal),
        zel_exe_param("-nnames", ZEL_BOOLEAN, help_n, nullptr, 1, &names), nullptr);
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("name", ZEL_STRING, help_name, nullptr, 1, &name),
        zel_exe_param("definition", ZEL_STRING, help_def, nullptr, 1, &definition), nullptr);
    return zel_exe_add("set:zel", fun_cmd_set, opts, pars, help);
  }
  (void)argc;
  (void)argv;
  // A name with a definition sets it, so internal names act on the interpreter.
  if (name && definition)
    return zel_variable_set(name, definition);
  if (name) {
    if (ZelVariable *v = zel_variable_find(name)) // a name not set prints nothing
      zel_variable_print(*v);
    return 1;
  }
  // -i prints the table's help, not the current values.
  if (internal) {
    zel_variable_help();
  } else if (names) {
    // Lists names in creation order; setting an existing variable again keeps its place.
    std::vector<std::string> list;
    for (auto &v : zel_.variables)
      list.push_back(v->name);
    zel_list_print_names(list, 2);
  } else {
    for (auto &v : zel_.variables)
      zel_variable_print(*v);
  }
  return 1;
}

int fun_cmd_unset(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"variables to remove", nullptr};
    static const char *const help[] = {"remove variables", nullptr};
    ZelParam *pars = zel_exe_param("name(s)", ZEL_STRING, help_name, nullptr, -1, &name);
    return zel_exe_add("unset:zel", fun_cmd_unset, nullptr, pars, help);
  }
  // The first name arrives through the bound parameter and any further ones through argv from
  // index 1. A null name is ignored.
  zel_variable_unset(name);
  for (int i = 1; i < argc; i++)
    zel_variable_unset(argv[i]);
  return 1;
}

int fun_cmd_shift(int, char **)
{
  static int called = 0, positions[1], positions_min = 0, positions_def = 1;
  if (!called) {
    called = 1;
    static const char *const help_pos[] = {"number of words to drop", nullptr};
    static const char *const help[] = {"shift the positional parameters of a function call",
                                       nullptr};
    ZelParam *pars = zel_exe_param("positions", ZEL_INTEGER, help_pos, nullptr, 1, positions,
                                   &positions_min, nullptr, &positions_def);
    return zel_exe_add("shift:zel", fun_cmd_shift, nullptr, pars, help);
  }
  ZelFrame *call = zel_action_is_there(ZEL_FRAME_FUNCTION);
  if (!call)
    return zel_out(0, 2, "shift: global positionals not implemented yet.");
  // Moves the window forward, capped at the word count, so "shift 100" on three words moves it by
  // three.
  call->first_word += std::min(size_t(positions[0]), call->word_count());
  return 1;
}

int fun_cmd_local(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"variables local to the current block", nullptr};
    static const char *const help[] = {
        "make variables local",
        "Each named variable is saved and removed; it comes back when the current function",
        "call or included file ends.", nullptr};
    ZelParam *pars = zel_exe_param("name(s)", ZEL_STRING, help_name, nullptr, 1, &name);
    return zel_exe_add("local:zel", fun_cmd_local, nullptr, pars, help);
  }
  if (!name) {
    printf("Not yet local listingd!\n");
    return 1;
  }
  // Names are made local one by one. The first failure stops the loop and leaves the earlier names
  // local.
  if (!zel_variable_push(name))
    return 0;
  for (int i = 1; i < argc; i++)
    if (!zel_variable_push(argv[i]))
      return 0;
  return 1;
}
