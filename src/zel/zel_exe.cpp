// The command table: declaring options and parameters, registering commands, lookup by unique
// prefix, and dispatch: defaults, option clusters, parameters, range checks, the handler call.
#include "zel/zel_state.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Accepts the declared types from ZEL_BOOLEAN through ZEL_FILE, plus the negated ZEL_ENUM that
// zel_exe_param turns into an enum matched on whole words with no prefix-length table.
bool type_known(int type)
{
  return (type >= ZEL_BOOLEAN && type <= ZEL_FILE) || type == -ZEL_ENUM;
}

// Counts the entries of a null-terminated string array; a null array counts as zero, so help or
// enum lists may be left out.
int count_lines(const char *const *lines)
{
  int n = 0;
  while (lines && lines[n])
    n++;
  return n;
}

// Frees a whole chain along next, with the strings and the length table each declaration owns; the
// value, bounds, defaults, help and enum names stay, because they belong to the caller.
void free_params(ZelParam *p)
{
  while (p) {
    ZelParam *next = p->next;
    free(p->name);
    free(p->long_name);
    free(p->default_variable);
    free(p->enum_lengths);
    free(p);
    p = next;
  }
}

// Number of arguments a value of the parameter takes.
int values_of(const ZelParam *p)
{
  // Integer and double declarations hold count numbers, each taken from its own word, so count 3
  // consumes three words; every other type takes one word.
  return (p->type == ZEL_INTEGER || p->type == ZEL_DOUBLE) ? p->count : 1;
}

// The index of the enum word, or -1.
int enum_match(const ZelParam *p, const char *word)
{
  int k = zel_user_cmdf(word, p->enum_names, p->enum_lengths, p->enum_count);
  return k == p->enum_count ? -1 : k; // a lone backslash selects no word
}

// Runs before every parse, because value points at storage that still holds the previous call's
// results. The type's fixed default comes first. If the named variable is set, its text then
// overrides that default, and for an integer or double array the atoi or atof result goes into
// every element.
void reset_to_default(ZelParam *p)
{
  switch (p->type) {
  case ZEL_BOOLEAN:
    *static_cast<int *>(p->value) = 0;
    break;
  case ZEL_INTEGER:
    if (p->default_value)
      memcpy(p->value, p->default_value, sizeof(int) * size_t(p->count));
    break;
  case ZEL_DOUBLE:
    if (p->default_value)
      memcpy(p->value, p->default_value, sizeof(double) * size_t(p->count));
    break;
  case ZEL_CHARACTER:
    static_cast<char *>(p->value)[0] = '\0';
    break;
  case ZEL_ENUM:
    *static_cast<int *>(p->value) = p->default_value ? *static_cast<int *>(p->default_value) : 0;
    break;
  default: // string, file
    *static_cast<char **>(p->value) = nullptr;
    break;
  }
  if (!p->default_variable)
    return;
  const char *v = zel_variable_get(p->default_variable);
  if (!v)
    return;
  switch (p->type) {
  case ZEL_BOOLEAN:
    *static_cast<int *>(p->value) = atoi(v);
    break;
  case ZEL_INTEGER:
    for (int i = 0; i < p->count; i++)
      static_cast<int *>(p->value)[i] = atoi(v);
    break;
  case ZEL_DOUBLE:
    for (int i = 0; i < p->count; i++)
      static_cast<double *>(p->value)[i] = atof(v);
    break;
  case ZEL_CHARACTER:
    // Copies at most count characters, where count is the buffer size minus its terminator as set
    // by zel_exe_param.
    snprintf(static_cast<char *>(p->value), size_t(p->count) + 1, "%s", v);
    break;
  case ZEL_ENUM: {
    // An unknown word in the variable falls back to index 0 rather than failing.
    int k = enum_match(p, v);
    *static_cast<int *>(p->value) = k < 0 ? 0 : k;
    break;
  }
  default:
    *static_cast<const char **>(p->value) = v;
    break;
  }
}

// Stores value number index of p from word; 0 after a "SYNTAX:" message.
int store_value(ZelParam *p, int index, char *word, const char *command, bool option)
{
  // Integers and doubles go into element index; every other type ignores index and replaces its
  // single value.
  switch (p->type) {
  case ZEL_BOOLEAN: {
    // zel_variable_flag gives a negative number for a word it does not read as a flag.
    int f = zel_variable_flag(word);
    if (f < 0)
      return zel_out(0, 1, "SYNTAX:Illegal boolean value: %s cmd %s param %s", word, command,
                     p->name);
    *static_cast<int *>(p->value) = f;
    return 1;
  }
  case ZEL_INTEGER:
    static_cast<int *>(p->value)[index] = atoi(word);
    return 1;
  case ZEL_DOUBLE:
    static_cast<double *>(p->value)[index] = atof(word);
    return 1;
  case ZEL_CHARACTER:
    snprintf(static_cast<char *>(p->value), size_t(p->count) + 1, "%s", word);
    return 1;
  case ZEL_ENUM: {
    int k = enum_match(p, word);
    if (k < 0)
      return zel_out(0, 1,
                     option ? "SYNTAX:Illegal enum value: %s cmd %s optio %s"
                            : "SYNTAX:Illegal enum value: %s cmd %s param %s",
                     word, command, p->name);
    *static_cast<int *>(p->value) = k;
    return 1;
  }
  // Strings and files keep a pointer into the argument word itself rather than a copy.
  default:
    *static_cast<char **>(p->value) = word;
    return 1;
  }
}

// Range and file checks of one declaration; 0 after a message.
int check_value(ZelParam *p)
{
  // Only supplied bounds apply, and a missing one stands for the type's extreme: min 0 with no max
  // checks 0..INT_MAX. Every element of an array is checked.
  if (p->type == ZEL_INTEGER && (p->min || p->max)) {
    int lo = p->min ? *static_cast<int *>(p->min) : INT_MIN;
    int hi = p->max ? *static_cast<int *>(p->max) : INT_MAX;
    for (int i = 0; i < p->count; i++) {
      int v = static_cast<int *>(p->value)[i];
      if (v < lo || v > hi)
        return zel_out(0, 1, "SYNTAX:Parameter (%s) out of range: (%d - %d) given %d ", p->name, lo,
                       hi, v);
    }
  } else if (p->type == ZEL_DOUBLE && (p->min || p->max)) {
    double lo = p->min ? *static_cast<double *>(p->min) : -DBL_MAX;
    double hi = p->max ? *static_cast<double *>(p->max) : DBL_MAX;
    for (int i = 0; i < p->count; i++) {
      double v = static_cast<double *>(p->value)[i];
      // Written as a negated range test so that a NaN value also fails.
      if (!(v >= lo && v <= hi))
        return zel_out(0, 1, "SYNTAX:Parameter (%s) out of range: (%g - %g) given %g ", p->name, lo,
                       hi, v);
    }
  } else if (p->type == ZEL_FILE) {
    char **v = static_cast<char **>(p->value);
    if (*v) {
      // A file name is replaced by what zel_file_substitute returns. When that is null, a
      // compulsory file fails the command with no message here, while an optional one keeps the
      // word as given.
      const char *expanded = zel_file_substitute(*v);
      if (!expanded) {
        if (p->compulsory)
          return 0;
      } else {
        *v = const_cast<char *>(expanded);
      }
    }
  }
  return 1;
}

ZelParam *find_option(ZelCommand *c, char letter)
{
  // Options are matched on their one-letter name only; the long name is not consulted.
  for (ZelParam *o = c->options; o; o = o->next)
    if (o->name[0] == letter)
      return o;
  return nullptr;
}

// Parses options and parameters from argv[1..]; returns the index of the first argument left
// for the handler, or -1 after a message.
int parse_arguments(ZelCommand *c, int argc, char **argv)
{
  const char *cmd = c->name;
  int i = 1;
  // Records each option letter seen in this call, for zel_exe_given and zel_exe_options.
  zel_.options.clear();
  // A dash followed by a digit is a negative number, not an option, so "-5" goes to the
  // parameters; option parsing also stops at the first word without a dash.
  while (c->options && i < argc && argv[i][0] == '-' && !isdigit((unsigned char)argv[i][1])) {
    char *p = argv[i++] + 1;
    if (!*p)
      break; // "-" alone ends the options
    while (*p) {
      char letter = *p++;
      zel_.options += letter;
      ZelParam *o = find_option(c, letter);
      if (!o)
        return zel_out(-1, 1, "SYNTAX:Illegal option: %c for %s", letter, cmd);
      // Booleans can be clustered: "-ab" sets both a and b to 1.
      if (o->type == ZEL_BOOLEAN) {
        *static_cast<int *>(o->value) = 1;
        continue;
      }
      // The first value may follow the letter in the same word, so "-n5" and "-n 5" both give 5;
      // an integer option with count 2 then takes its second value from the next word.
      for (int k = 0; k < values_of(o); k++) {
        char *word;
        if (k == 0 && *p) {
          word = p;
        } else {
          if (i >= argc)
            return zel_out(-1, 1, "SYNTAX:Optarg missing: %c for %s", letter, cmd);
          word = argv[i++];
        }
        if (!store_value(o, k, word, cmd, true))
          return -1;
      }
      break; // a value-taking option ends its cluster
    }
  }
  // Parameters are filled in declaration order. One that needs more words than remain is skipped,
  // or fails if compulsory, and a later one needing fewer words may still take them.
  for (ZelParam *p = c->parameters; p; p = p->next) {
    int need = values_of(p);
    if (argc - i < need) {
      if (p->compulsory)
        return zel_out(-1, 1, "SYNTAX:Parameter %s missing for the command %s", p->name, cmd);
      continue;
    }
    for (int k = 0; k < need; k++)
      if (!store_value(p, k, argv[i++], cmd, false))
        return -1;
  }
  // The checks run only after every value is stored, over options and parameters alike, including
  // those left at their defaults.
  for (ZelParam *p = c->options; p; p = p->next)
    if (!check_value(p))
      return -1;
  for (ZelParam *p = c->parameters; p; p = p->next)
    if (!check_value(p))
      return -1;
  // i now indexes the first word that no declaration consumed.
  return i;
}

} // namespace

// Collects the null-terminated argument list into a calloc'd array that ends in a null entry; the
// array holds the same string pointers, not copies.
const char **zel_exe_argv(const char *line0, ...)
{
  std::vector<const char *> lines;
  va_list ap;
  va_start(ap, line0);
  for (const char *s = line0; s; s = va_arg(ap, const char *))
    lines.push_back(s);
  va_end(ap);
  const char **array = static_cast<const char **>(calloc(lines.size() + 1, sizeof(char *)));
  if (!array) {
    zel_out(0, 1, "ZEL-EXE-ARGV:No mem (1).");
    return nullptr;
  }
  for (size_t i = 0; i < lines.size(); i++)
    array[i] = lines[i];
  return array;
}

// A name like "-xlong" declares option x with long name "long". A plain name declares a parameter,
// and a negative count makes it compulsory, while options just drop the sign. The trailing
// arguments depend on the type: min, max and default pointers for integers and doubles, and a
// names array and default pointer for enums.
ZelParam *zel_exe_param(const char *name, int type, const char *const *help,
                        const char *default_variable, int count, void *value, ...)
{
  if (!type_known(type) || !name || !value || (name[0] == '-' && !name[1])) {
    zel_out(0, 1, "ZEL-EXE-PARAMETER:User error!");
    return nullptr;
  }
  ZelParam *p = static_cast<ZelParam *>(calloc(1, sizeof(ZelParam)));
  if (!p) {
    zel_out(0, 1, "ZEL-EXE-PARAMETER:No mem.");
    return nullptr;
  }
  bool whole_words = type == -ZEL_ENUM;
  p->type = whole_words ? ZEL_ENUM : type;
  if (name[0] == '-') {
    char letter[2] = {name[1], '\0'};
    p->name = strdup(letter);
    if (name[2])
      p->long_name = strdup(name + 2);
    count = count < 0 ? -count : count;
  } else {
    p->name = strdup(name);
    if (count < 0) {
      p->compulsory = 1;
      count = -count;
    }
  }
  // A count of zero becomes one.
  p->count = count > 0 ? count : 1;
  p->value = value;
  p->help = help;
  p->help_count = count_lines(help);
  if (default_variable)
    p->default_variable = strdup(default_variable);
  va_list ap;
  va_start(ap, value);
  if (p->type == ZEL_INTEGER || p->type == ZEL_DOUBLE) {
    p->min = va_arg(ap, void *);
    p->max = va_arg(ap, void *);
    p->default_value = va_arg(ap, void *);
  } else if (p->type == ZEL_ENUM) {
    p->enum_names = va_arg(ap, const char *const *);
    p->default_value = va_arg(ap, void *);
    p->enum_count = count_lines(p->enum_names);
    // Prefix lengths from zel_user_fmcl are computed only for ordinary enums; whole-word enums
    // keep a null table.
    if (!whole_words && p->enum_count > 0) {
      p->enum_lengths = static_cast<int *>(calloc(size_t(p->enum_count), sizeof(int)));
      if (p->enum_lengths)
        zel_user_fmcl(p->enum_names, p->enum_lengths, p->enum_count);
    }
  } else if (p->type == ZEL_CHARACTER) {
    // For characters the count is the buffer size, so count 8 allows 7 characters plus the
    // terminator; store_value passes count + 1 back to snprintf.
    p->count = count > 1 ? count - 1 : 0;
  }
  va_end(ap);
  // Any failed strdup or calloc above frees the partial declaration.
  if (!p->name || (name[0] == '-' && name[2] && !p->long_name) ||
      (default_variable && !p->default_variable) ||
      (p->type == ZEL_ENUM && !whole_words && p->enum_count > 0 && !p->enum_lengths)) {
    free_params(p);
    zel_out(0, 1, "ZEL-EXE-PARAMETER:No mem.");
    return nullptr;
  }
  return p;
}

// Appends each further argument, up to a null, to the end of the chain. Each argument may itself
// be a chain, so the tail is walked to its end every time. A null first makes the first non-null
// argument the head.
ZelParam *zel_exe_link_param(ZelParam *first, ...)
{
  ZelParam *tail = first;
  while (tail && tail->next)
    tail = tail->next;
  va_list ap;
  va_start(ap, first);
  for (ZelParam *p = va_arg(ap, ZelParam *); p; p = va_arg(ap, ZelParam *)) {
    if (tail)
      tail->next = p;
    else
      first = p;
    tail = p;
    while (tail->next)
      tail = tail->next;
  }
  va_end(ap);
  return first;
}

// Takes ownership of both chains: they are freed on every failure path, and otherwise by
// zel_exe_delete. "define:zel" names the command define in section zel; without a colon there is
// no section.
int zel_exe_add(const char *name_and_section, ZelHandler handler, ZelParam *options,
                ZelParam *parameters, const char *const *help)
{
  const char *text = name_and_section ? name_and_section : "";
  const char *colon = strchr(text, ':');
  std::string name = colon ? std::string(text, size_t(colon - text)) : std::string(text);
  if (name.empty()) {
    free_params(options);
    free_params(parameters);
    return zel_out(0, 1, "ZEL-EXE-ADD:Empty name [%s]", text);
  }
  // An exact duplicate name is refused, but names that are only prefixes of each other are
  // allowed, and zel_exe_find_ex tells them apart.
  for (ZelCommand *c = zel_.commands; c; c = c->next)
    if (name == c->name) {
      free_params(options);
      free_params(parameters);
      return zel_out(0, 1, "ZEL-EXE-ADD:Multiple adds for %s", name.c_str());
    }
  ZelCommand *c = static_cast<ZelCommand *>(calloc(1, sizeof(ZelCommand)));
  if (c) {
    c->name = strdup(name.c_str());
    c->section = colon ? strdup(colon + 1) : nullptr;
  }
  if (!c || !c->name || (colon && !c->section)) {
    if (c) {
      free(c->name);
      free(c->section);
      free(c);
    }
    free_params(options);
    free_params(parameters);
    return zel_out(0, 1, "ZEL-EXE-ADD:No mem.");
  }
  c->kind = ZEL_COMMAND_KIND;
  c->handler = handler;
  c->options = options;
  c->parameters = parameters;
  c->help = help;
  c->help_count = count_lines(help);
  if (zel_.commands_tail)
    zel_.commands_tail->next = c;
  else
    zel_.commands = c;
  zel_.commands_tail = c;
  // names_epoch changes whenever the set of command or function names changes.
  zel_.names_epoch++;
  return 1;
}

// Unlinks the command if it is in the list and keeps the tail pointer right, then frees the
// command and its chains; help arrays are freed only when marked as owned.
void zel_exe_delete(ZelCommand *command)
{
  if (!command)
    return;
  zel_.names_epoch++;
  ZelCommand *prev = nullptr;
  for (ZelCommand *c = zel_.commands; c; prev = c, c = c->next) {
    if (c != command)
      continue;
    if (prev)
      prev->next = c->next;
    else
      zel_.commands = c->next;
    if (zel_.commands_tail == c)
      zel_.commands_tail = prev;
    break;
  }
  free(command->name);
  free(command->section);
  free_params(command->options);
  free_params(command->parameters);
  if (command->help_owned) {
    for (int i = 0; i < command->help_count; i++)
      free(const_cast<char *>(command->help[i]));
    free(const_cast<const char **>(command->help));
  }
  free(command);
}

// An exact name match returns 1 and wins even over other prefix matches. Otherwise the result is
// the number of commands the name is a prefix of, and found is set only when that number is 1.
// With define and delete, "de" gives -1, "def" gives 1 and "x" gives 0.
int zel_exe_find_ex(const char *name, ZelCommand **found)
{
  *found = nullptr;
  if (!name || !*name)
    return 0;
  size_t n = strlen(name);
  int matches = 0;
  for (ZelCommand *c = zel_.commands; c; c = c->next) {
    if (!strcmp(c->name, name)) {
      *found = c;
      return 1;
    }
    if (!strncmp(c->name, name, n)) {
      matches++;
      *found = c;
    }
  }
  if (matches > 1) {
    *found = nullptr;
    return -1;
  }
  return matches;
}

ZelCommand *zel_exe_find(const char *name)
{
  ZelCommand *c;
  return zel_exe_find_ex(name, &c) == 1 ? c : nullptr;
}

// The buffer, if given, needs room for every letter of the last parse plus a terminator.
const char *zel_exe_options(char *buffer)
{
  if (buffer)
    strcpy(buffer, zel_.options.c_str());
  return zel_.options.c_str();
}

int zel_exe_given(int letter)
{
  return letter != 0 && zel_.options.find(char(letter)) != std::string::npos;
}

// Runs the command named by the first word of the current line; a leading "?" asks for help and a
// leading slash is dropped. It returns 1 without running anything when no command matches or the
// match has no handler. An ambiguous prefix clears last_ok and returns the message's result.
int zel_exe_substitute(void *, int, void *)
{
  if (zel_.argc < 1 || !zel_.argv[0])
    return 1;
  const char *word = zel_.argv[0];
  if (word[0] == '?')
    return zel_exe_old_help();
  if (word[0] == '/')
    word++;
  ZelCommand *c;
  int found = zel_exe_find_ex(word, &c);
  if (found < 0) {
    zel_.last_ok = 0;
    return zel_out(0, 1, "SYNTAX:multiple matches for %s", word);
  }
  if (!found || !c->handler)
    return 1;
  return zel_exe_dispatch(c);
}

// Resets every declaration, parses, then calls the handler; the outcome goes to the rc variable
// and to last_ok, and this function itself returns 0.
int zel_exe_dispatch(ZelCommand *c)
{
  char **argv = zel_.argv.data();
  int argc = zel_.argc;
  zel_.last_ok = 0;
  for (ZelParam *p = c->options; p; p = p->next)
    reset_to_default(p);
  for (ZelParam *p = c->parameters; p; p = p->next)
    reset_to_default(p);
  int first = parse_arguments(c, argc, argv);
  // A parse error has already printed its message; the handler is not called and last_ok stays 0.
  if (first < 0)
    return 0;
  // The handler sees its own name and the arguments left over.
  int slot = first - 1;
  // The word just before the leftovers is borrowed for the name. For "cmd -v a b" with one
  // parameter taking a, first is 3, so the handler gets argc 2 and argv {cmd, b}.
  char *saved = argv[slot];
  argv[slot] = c->name;
  int result = 0;
  try {
    result = c->handler(argc - slot, argv + slot);
  } catch (const std::bad_alloc &) {
    zel_out(0, 1, "ZEL-EXE-SUBSTITUTE:No mem for %s", c->name);
    result = 0;
  }
  // The borrowed word is put back only if zel_.argv still has the same storage and is large
  // enough, since the handler may change it.
  if (size_t(slot) < zel_.argv.size() && zel_.argv.data() + slot == argv + slot)
    argv[slot] = saved;
  zel_variable_set_rc(result);
  zel_.last_ok = result != 0;
  return 0;
}
