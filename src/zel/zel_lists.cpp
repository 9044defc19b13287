// The alias and history lists, name listings, and the commands alias, unalias and history.
#include "zel/zel_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Linear search by exact name. The pointer refers into the alias vector, so any later insertion or
// erasure there may leave it dangling.
ZelAlias *zel_alias_find(const char *name)
{
  for (ZelAlias &a : zel_.aliases)
    if (a.name == name)
      return &a;
  return nullptr;
}

// Redefining an existing name only replaces its words and leaves names_epoch alone. Only a new
// name, appended at the end, bumps the epoch, because only then does the set of names change.
void zel_alias_set(const char *name, const std::vector<std::string> &words)
{
  if (ZelAlias *a = zel_alias_find(name)) {
    a->words = words;
    return;
  }
  ZelAlias a;
  a.name = name;
  a.words = words;
  zel_.aliases.push_back(std::move(a));
  zel_.names_epoch++;
}

// Every alias with that name is erased in one pass. The epoch is bumped even when nothing matched.
void zel_alias_delete(const char *name)
{
  auto &v = zel_.aliases;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const ZelAlias &a) { return a.name == name; }),
          v.end());
  zel_.names_epoch++;
}

ZelEvent *zel_history_find(int number)
{
  for (ZelEvent &e : zel_.history)
    if (e.number == number)
      return &e;
  return nullptr;
}

// Searches newest first, so the most recent event whose first word starts with the prefix wins.
// Events without words never match. An empty prefix returns the newest event that has words.
ZelEvent *zel_history_find_prefix(const char *prefix)
{
  size_t n = strlen(prefix);
  for (auto it = zel_.history.rbegin(); it != zel_.history.rend(); ++it)
    if (!it->words.empty() && it->words[0].compare(0, n, prefix) == 0)
      return &*it;
  return nullptr;
}

// With history off (size 0 or less) or an empty word list, nothing is stored and no event number
// is used up.
void zel_history_add(const std::vector<std::string> &words)
{
  if (zel_.history_size <= 0 || words.empty())
    return;
  ZelEvent e;
  e.number = ++zel_.history_number;
  e.words = words;
  zel_.history.push_back(std::move(e));
  // Events are trimmed by number rather than by count. For example, with size 3, adding event 5
  // gives oldest = 2, so events 1 and 2 go and 3, 4 and 5 stay.
  int oldest = zel_.history_number - zel_.history_size;
  auto &h = zel_.history;
  h.erase(std::remove_if(h.begin(), h.end(), [&](const ZelEvent &x) { return x.number <= oldest; }),
          h.end());
}

// A size below 2 turns history off as 0. Only the newest n events are kept; with n = 0, end() - 0
// erases them all.
void zel_history_set(int n)
{
  if (n < 2)
    n = 0;
  zel_.history_size = n;
  auto &h = zel_.history;
  if (h.size() > size_t(n))
    h.erase(h.begin(), h.end() - n);
}

// Each name gets a column of width longest + extra. A line breaks before a column that would pass
// 80 characters, but the first column of a line is printed even when it is wider. A blank line
// always follows.
void zel_list_print_names(const std::vector<std::string> &names, int extra)
{
  size_t longest = 0;
  for (const std::string &s : names)
    longest = std::max(longest, s.size());
  size_t width = longest + size_t(extra), column = 0;
  for (const std::string &s : names) {
    if (column > 0 && column + width > 80) {
      printf("\n");
      column = 0;
    }
    printf("%-*s", int(width), s.c_str());
    column += width;
  }
  if (column > 0)
    printf("\n");
  printf("\n");
}

namespace {

void print_alias(const ZelAlias &a)
{
  printf("%-20s :", a.name.c_str());
  for (const std::string &w : a.words)
    printf(" %s", w.c_str());
  printf("\n");
}

void print_event(const ZelEvent &e)
{
  printf("%-6d", e.number);
  for (const std::string &w : e.words)
    printf(" %s", w.c_str());
  printf("\n");
}

// The file is read character by character. Characters past line_size are dropped until the
// newline, so long lines are cut, not split. A last line without a newline is still added. Lines
// with no tokens add nothing, since zel_history_add ignores empty word lists.
int history_load(const char *path)
{
  FILE *f = fopen(path, "r");
  if (!f)
    return zel_out(0, 1, "ZEL-HISTORY-LOAD:Open failed for %s", path);
  std::string line;
  int c;
  bool any = false;
  // Each line is tokenised and becomes a new event with the next number. Numbers in the file are
  // not read back.
  auto flush = [&]() {
    ZelToken *tokens = zel_token_parse(line.c_str());
    std::vector<std::string> words;
    for (ZelToken *t = tokens; t; t = t->next)
      words.emplace_back(t->text);
    zel_token_delete(tokens, 1);
    zel_history_add(words);
    line.clear();
  };
  while ((c = getc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      flush();
      any = false;
    } else if (line.size() < size_t(zel_.line_size)) {
      line += char(c);
    }
  }
  if (any)
    flush();
  fclose(f);
  return 1;
}

// Each word is written after a space and event numbers are left out, so a reload renumbers the
// events from the current counter.
int history_save(const char *path)
{
  FILE *f = fopen(path, "w");
  if (!f)
    return zel_out(0, 1, "ZEL-HISTORY-SAVE:Open failed for %s", path);
  for (const ZelEvent &e : zel_.history) {
    for (const std::string &w : e.words)
      fprintf(f, " %s", w.c_str());
    fprintf(f, "\n");
  }
  fclose(f);
  return 1;
}

} // namespace

// The first call only registers the command and returns what zel_exe_add gives. Later calls find
// the parsed parameters in the static name and definition.
int fun_cmd_alias(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr, *definition = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"name of the alias", nullptr};
    static const char *const help_def[] = {"the words it stands for", nullptr};
    static const char *const help[] = {
        "define or list aliases",
        "With a name and words the alias is defined; with a name only it is printed;",
        "without arguments all aliases are listed.", nullptr};
    ZelParam *pars = zel_exe_link_param(
        zel_exe_param("name", ZEL_STRING, help_name, nullptr, 1, &name),
        zel_exe_param("definition(s)", ZEL_STRING, help_def, nullptr, 1, &definition), nullptr);
    return zel_exe_add("alias:zel", fun_cmd_alias, nullptr, pars, help);
  }
  // With both given, definition is the first word and argv[1] onwards follow it. With a name
  // alone, that alias is printed. With neither, a null key lists every alias.
  if (name && definition) {
    std::vector<std::string> words{definition};
    for (int i = 1; i < argc; i++)
      words.emplace_back(argv[i]);
    zel_alias_set(name, words);
    return 1;
  }
  zel_list_print(ZEL_LIST_ALIAS, name); // a name not defined prints nothing
  return 1;
}

// The first name arrives through the parameter and any further ones through argv from index 1.
int fun_cmd_unalias(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"aliases to remove", nullptr};
    static const char *const help[] = {"remove aliases", nullptr};
    ZelParam *pars = zel_exe_param("name(s)", ZEL_STRING, help_name, nullptr, -1, &name);
    return zel_exe_add("unalias:zel", fun_cmd_unalias, nullptr, pars, help);
  }
  zel_alias_delete(name);
  for (int i = 1; i < argc; i++)
    zel_alias_delete(argv[i]);
  return 1;
}

// Only one action runs per call: load is checked before save, and listing happens only when
// neither is given.
int fun_cmd_history(int, char **)
{
  static int called = 0, length[1], length_def = 0;
  static char *load = nullptr, *save = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_l[] = {"read events from a file", nullptr};
    static const char *const help_s[] = {"write the events to a file", nullptr};
    static const char *const help_len[] = {"list only this many of the last events", nullptr};
    static const char *const help[] = {"list, load or save the history", nullptr};
    ZelParam *opts =
        zel_exe_link_param(zel_exe_param("-lload", ZEL_STRING, help_l, nullptr, 1, &load),
                           zel_exe_param("-ssave", ZEL_STRING, help_s, nullptr, 1, &save), nullptr);
    ZelParam *pars = zel_exe_param("lenght", ZEL_INTEGER, help_len, nullptr, 1, length, nullptr,
                                   nullptr, &length_def);
    return zel_exe_add("history:zel", fun_cmd_history, opts, pars, help);
  }
  if (load)
    return history_load(load);
  if (save)
    return history_save(save);
  // The count is passed as text and read back with atol by zel_list_print. Zero or a negative
  // count passes a null key and lists every event.
  std::string key = std::to_string(length[0]);
  return zel_list_print(ZEL_LIST_HISTORY, length[0] > 0 ? key.c_str() : nullptr);
}

// ---- the five lists by kind ---------------------------------------------------------------

namespace {

// For history, each event is named by its first word, or an empty string when it has none. An
// unknown kind gives an empty list.
std::vector<std::string> list_names(int kind)
{
  std::vector<std::string> names;
  switch (kind) {
  case ZEL_LIST_ALIAS:
    for (const ZelAlias &a : zel_.aliases)
      names.push_back(a.name);
    break;
  case ZEL_LIST_HISTORY:
    for (const ZelEvent &e : zel_.history)
      names.push_back(e.words.empty() ? std::string() : e.words[0]);
    break;
  case ZEL_LIST_VARIABLE:
    for (const auto &v : zel_.variables)
      names.push_back(v->name);
    break;
  case ZEL_LIST_FUNCTION:
    for (const auto &f : zel_.functions)
      names.push_back(f->name);
    break;
  case ZEL_LIST_COMMAND:
    for (const ZelCommand *c = zel_.commands; c; c = c->next)
      names.push_back(c->name);
    break;
  default:
    break;
  }
  return names;
}

void print_command(const ZelCommand &c)
{
  printf("%-10s :%s\n", c.name, c.help && c.help[0] ? c.help[0] : "");
}

} // namespace

// Counts by building the whole name list, so the cost grows with the list.
int zel_list_count(int kind)
{
  return int(list_names(kind).size());
}

int zel_list_mlen(int kind)
{
  size_t longest = 0;
  for (const std::string &s : list_names(kind))
    longest = std::max(longest, s.size());
  return int(longest);
}

void zel_list_print_all(int kind, int width)
{
  zel_list_print_names(list_names(kind), width);
}

// With a key, alias, variable and function return 1 only when the name was found. Commands always
// return 1, even when none matched.
int zel_list_print(int kind, const char *key)
{
  switch (kind) {
  case ZEL_LIST_ALIAS:
    if (key) {
      ZelAlias *a = zel_alias_find(key);
      if (a)
        print_alias(*a);
      return a != nullptr;
    }
    for (const ZelAlias &a : zel_.aliases)
      print_alias(a);
    return 1;
  // Here the key is a count of newest events. For example, with 10 events and key "3", skip = 7
  // and events 8 to 10 are printed. A count at or above the size prints all of them.
  case ZEL_LIST_HISTORY: {
    size_t skip = 0;
    if (key) {
      long n = atol(key);
      if (n > 0 && zel_.history.size() > size_t(n))
        skip = zel_.history.size() - size_t(n);
    }
    for (size_t i = skip; i < zel_.history.size(); i++)
      print_event(zel_.history[i]);
    return 1;
  }
  case ZEL_LIST_VARIABLE:
    if (key) {
      ZelVariable *v = zel_variable_find(key);
      if (v)
        zel_variable_print(*v);
      return v != nullptr;
    }
    for (const auto &v : zel_.variables)
      zel_variable_print(*v);
    return 1;
  case ZEL_LIST_FUNCTION:
    if (key) {
      ZelFunction *f = zel_function_find(key);
      if (f)
        zel_function_print(*f);
      return f != nullptr;
    }
    for (const auto &f : zel_.functions)
      zel_function_print(*f);
    return 1;
  case ZEL_LIST_COMMAND:
    for (const ZelCommand *c = zel_.commands; c; c = c->next)
      if (!key || !strcmp(c->name, key))
        print_command(*c);
    return 1;
  default:
    return 0;
  }
}

// The epoch is bumped for every kind, but only alias, history, variable and function lists are
// emptied. Commands and unknown kinds are left as they are.
void zel_list_delete_all(int kind)
{
  zel_.names_epoch++;
  switch (kind) {
  case ZEL_LIST_ALIAS:
    zel_.aliases.clear();
    break;
  case ZEL_LIST_HISTORY:
    zel_.history.clear();
    break;
  case ZEL_LIST_VARIABLE:
    zel_variable_clear_all();
    break;
  case ZEL_LIST_FUNCTION:
    zel_function_delete_all();
    break;
  default:
    break;
  }
}
