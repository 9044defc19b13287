// Manual pages: listings of the command table, declaration lines, page titles, manual files,
// the old "?" help, and the commands man and manload with the registration of the built-ins.
#include "zel/zel_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The table is indexed from ZEL_BOOLEAN, so it follows the order of the type constants; any other
// value prints "unknown".
const char *type_name(int type)
{
  static const char *const names[] = {"boolean", "integer", "double", "character",
                                      "string",  "enum",    "file"};
  return type >= ZEL_BOOLEAN && type <= ZEL_FILE ? names[type - ZEL_BOOLEAN] : "unknown";
}

// help[0] is the one-line summary; print_page prints the description from help[1] on.
const char *summary(const ZelCommand *c)
{
  return c->help_count > 0 ? c->help[0] : "";
}

// A null section keeps every entry. With a section, entries that have none are left out.
bool keep(const ZelCommand *c, const char *section)
{
  return !section || (c->section && !strcmp(c->section, section));
}

// Manual pages are the entries without a handler, as zel_man_add registers them. The list keeps
// registration order.
std::vector<const ZelCommand *> entries(bool manuals, const char *section)
{
  std::vector<const ZelCommand *> list;
  for (const ZelCommand *c = zel_.commands; c; c = c->next)
    if ((c->handler == nullptr) == manuals && keep(c, section))
      list.push_back(c);
  return list;
}

// Columns are as wide as the longest name plus one and wrap before 80. With a longest name of 9
// characters that gives 8 names per line.
void print_names(const std::vector<const ZelCommand *> &list)
{
  size_t width = 0;
  for (const ZelCommand *c : list)
    width = std::max(width, strlen(c->name));
  width += 1;
  size_t column = 0;
  for (const ZelCommand *c : list) {
    // column > 0 lets a name wider than 80 still print alone on a line.
    if (column > 0 && column + width > 80) {
      printf("\n");
      column = 0;
    }
    printf("%-*s", int(width), c->name);
    column += width;
  }
  if (column > 0)
    printf("\n");
  printf("\n");
}

void print_quick(const std::vector<const ZelCommand *> &list, const char *section)
{
  size_t name_width = 0, section_width = 0;
  for (const ZelCommand *c : list) {
    name_width = std::max(name_width, strlen(c->name));
    section_width = std::max(section_width, c->section ? strlen(c->section) : 0);
  }
  for (const ZelCommand *c : list) {
    printf("%-*s", int(name_width + 1), c->name);
    // The section column is left out when a section was asked for, since every row would repeat
    // it.
    if (!section)
      printf("%-*s", int(section_width + 2), c->section ? c->section : "");
    printf("%s\n", summary(c));
  }
}

void print_page(const ZelCommand *c)
{
  // zel_man_title writes at most width+1 bytes, so 76 of the 128 are used.
  char title[128];
  printf("%s\n\n", zel_man_title(title, 75, c));
  if (c->handler) {
    printf("    %s\n\n", summary(c));
    printf("OPTIONS\n\n");
    zel_exe_param_list(c->options);
    printf("PARAMETERS\n\n");
    zel_exe_param_list(c->parameters);
    printf("DESCRIPTION\n\n");
    for (int i = 1; i < c->help_count; i++)
      printf("    %s\n", c->help[i]);
  } else {
    // A manual page has no options or parameters; all its lines are text, indented by two.
    for (int i = 0; i < c->help_count; i++)
      printf("  %s\n", c->help[i]);
  }
  printf("\n");
}

void print_bounds(const ZelParam *p)
{
  // One group is printed per value. min and max come from their first element for every group,
  // while defaults are read per value. Two integers with min 0, max 9 and defaults {1,2} print " 0
  // - 9 def=1 , 0 - 9 def=2".
  for (int i = 0; i < p->count; i++) {
    if (i > 0)
      printf(" ,");
    if (!p->min && !p->max) {
      printf(" nolimits");
    } else if (p->type == ZEL_INTEGER) {
      if (p->min)
        printf(" %d", static_cast<const int *>(p->min)[0]);
      else
        printf(" -inf");
      printf(" -");
      if (p->max)
        printf(" %d", static_cast<const int *>(p->max)[0]);
      else
        printf(" inf");
    } else {
      if (p->min)
        printf(" %g", static_cast<const double *>(p->min)[0]);
      else
        printf(" -inf");
      printf(" -");
      if (p->max)
        printf(" %g", static_cast<const double *>(p->max)[0]);
      else
        printf(" inf");
    }
    if (p->default_value) {
      if (p->type == ZEL_INTEGER)
        printf(" def=%d", static_cast<const int *>(p->default_value)[i]);
      else
        printf(" def=%g", static_cast<const double *>(p->default_value)[i]);
    }
  }
}

// Adds one page read from a manual file.
void add_page(const std::string &header, const std::vector<std::string> &lines)
{
  // The pointers are only used during the call; zel_man_add copies the strings, and the null entry
  // marks their end.
  std::vector<const char *> array;
  for (const std::string &s : lines)
    array.push_back(s.c_str());
  array.push_back(nullptr);
  zel_man_add(header.c_str(), array.data());
}

} // namespace

void zel_exe_param_list(const ZelParam *params)
{
  // An option list is the one some command holds as its options.
  bool options = false;
  // A list held by no command as its options is printed without the "-" prefix.
  for (const ZelCommand *c = zel_.commands; c && params; c = c->next)
    if (c->options == params)
      options = true;
  for (const ZelParam *p = params; p; p = p->next) {
    printf("    %s%s", options ? "-" : "", p->name);
    if (p->long_name)
      printf(" [%s]", p->long_name);
    printf(" (%s)", type_name(p->type));
    if (p->default_variable)
      printf(" {%s}", p->default_variable);
    if ((p->type == ZEL_INTEGER || p->type == ZEL_DOUBLE) && p->count > 1)
      printf(" [x%d]", p->count);
    if (p->type == ZEL_INTEGER || p->type == ZEL_DOUBLE)
      print_bounds(p);
    else if (p->type == ZEL_CHARACTER)
      printf(" maxlen=%d", p->count);
    else if (p->type == ZEL_ENUM) {
      printf("\n\n       <");
      for (int i = 0; i < p->enum_count; i++)
        printf("%s%s", i ? "," : "", p->enum_names[i]);
      printf(">");
      // The default choice is shown only for optional parameters. It is the index stored in
      // default_value, or 0, and is printed only when it is in range.
      if (!p->compulsory && p->enum_count > 0) {
        int d = p->default_value ? *static_cast<const int *>(p->default_value) : 0;
        if (d >= 0 && d < p->enum_count)
          printf(" (%s)", p->enum_names[d]);
      }
    }
    if (p->compulsory)
      printf(" [compulsory]");
    printf("\n");
    for (int i = 0; i < p->help_count; i++) {
      // Empty help lines are printed as blank separator lines.
      if (p->help[i][0])
        printf("        %s\n", p->help[i]);
      else
        printf("\n");
    }
    printf("\n");
  }
  printf("\n");
}

char *zel_man_title(char *buffer, int width, const ZelCommand *command)
{
  const char *title = zel_variable_get("zel_title");
  if (!title)
    title = "Zelcom";
  std::string name = command ? command->name : "";
  std::string with_section = name;
  if (command && command->section)
    with_section += std::string("(") + command->section + ")";
  std::string t = title, line;
  // Puts n at both ends with middle centred between them, and needs at least one space on each
  // side (one in total without a middle). For width 75, "man(zel)" and "Zelcom": free space is
  // 75-22=53, split into 26 and 27.
  auto framed = [&](const std::string &n, const std::string &middle) -> bool {
    long free_space = long(width) - long(2 * n.size() + middle.size());
    if (free_space < (middle.empty() ? 1 : 2))
      return false;
    long first = free_space / 2, second = free_space - first;
    line = n + std::string(size_t(first), ' ') + middle + std::string(size_t(second), ' ') + n;
    return true;
  };
  // Tries the name with its section, then the bare name, then the name twice without a title. If
  // none fits, the name is cut to width-1 characters.
  if (!framed(with_section, t) && !framed(name, t) && !framed(name, ""))
    line = name.substr(0, size_t(width > 1 ? width - 1 : 0));
  if (width > 0) {
    // buffer must hold width+1 bytes. For width 0 or less it is returned unwritten.
    snprintf(buffer, size_t(width) + 1, "%s", line.c_str());
  }
  return buffer;
}

int zel_exe_list(const char *name, int form, const char *section)
{
  // Form 1 prints one line and form 3 the full page of one named entry. Forms 0 and 2 list names
  // or a table, and any other form prints every page.
  if (form == 1 || form == 3) {
    ZelCommand *c;
    // A negative result means the name matched more than one entry.
    int found = zel_exe_find_ex(name, &c);
    if (found < 0)
      return zel_out(0, 1, "ZEL-EXE-LIST:multiple matches for %s", name);
    if (!found)
      return zel_out(0, 2, "ZEL-EXE-LIST:[%s] not found!", name ? name : "");
    if (form == 1) {
      printf("%s", c->name);
      if (c->section)
        printf("(%s)", c->section);
      printf(" %s\n", summary(c));
    } else {
      print_page(c);
    }
    return 1;
  }
  std::vector<const ZelCommand *> commands = entries(false, section);
  std::vector<const ZelCommand *> manuals = entries(true, section);
  if (form == 0) {
    printf("COMMANDS\n\n");
    print_names(commands);
    if (!manuals.empty()) {
      printf("MANUALS\n\n");
      print_names(manuals);
    }
  } else if (form == 2) {
    printf("COMMANDS\n\n");
    print_quick(commands, section);
    if (!manuals.empty()) {
      printf("\nMANUALS\n\n");
      print_quick(manuals, section);
    }
  } else {
    // Commands and manual pages are printed together, in registration order.
    for (const ZelCommand *c = zel_.commands; c; c = c->next)
      if (keep(c, section))
        print_page(c);
  }
  return 1;
}

int zel_man_add(const char *header, const char *const *lines)
{
  int n = 0;
  // A null lines array gives an empty page whose copy holds only the terminator.
  while (lines && lines[n])
    n++;
  char **copy = static_cast<char **>(calloc(size_t(n) + 1, sizeof(char *)));
  if (!copy)
    return zel_out(0, 1, "ZEL-MAN-ADD:No mem.");
  for (int i = 0; i < n; i++) {
    copy[i] = strdup(lines[i]);
    if (!copy[i]) {
      for (int k = 0; k < i; k++)
        free(copy[k]);
      free(copy);
      return zel_out(0, 1, "ZEL-MAN-ADD:No mem.");
    }
  }
  // On success the copies belong to the new entry; on failure they are freed here.
  if (!zel_exe_add(header, nullptr, nullptr, nullptr, copy)) {
    for (int i = 0; i < n; i++)
      free(copy[i]);
    free(copy);
    return 0;
  }
  // zel_exe_add is relied on to append, so commands_tail is the page just added.
  zel_.commands_tail->help_owned = 1;
  return 1;
}

int zel_man_read(const char *path)
{
  FILE *f;
  if (!path) {
    // Standard input is read only when it has been redirected.
    if (!zel_.redir.in)
      return zel_out(0, 1, "ZEL-MAN-READ:Can't read stdin");
    f = stdin;
  } else {
    f = fopen(path, "r");
    if (!f)
      return zel_out(0, 1, "ZEL-MAN-READ:Couldn't read file %s", path);
  }
  std::string header, line;
  std::vector<std::string> lines;
  bool have_page = false;
  for (;;) {
    line.clear();
    int c;
    bool any = false;
    while ((c = getc(f)) != EOF && c != '\n') {
      any = true;
      if (line.size() < 4096)
        line += char(c); // the tail of an overlong line is dropped
    }
    // The loop stops only at an end of file with no characters read, so a last line without a
    // newline is still handled.
    if (c == EOF && !any)
      break;
    line.resize(strlen(line.c_str())); // text stops at a NUL byte
    // A blank line becomes an empty text line only after a page already has text, so leading blank
    // lines are dropped.
    if (line.empty()) {
      if (have_page && !lines.empty())
        lines.emplace_back();
    } else if (line[0] == ' ' || line[0] == '\t') {
      if (have_page)
        lines.push_back(line.substr(1));
    } else if (line[0] != '#') {
      // Any other line that is not a comment starts a new page and flushes the previous one. Lines
      // before the first header are ignored.
      if (have_page)
        add_page(header, lines);
      header = line;
      lines.clear();
      have_page = true;
    }
    if (c == EOF)
      break;
  }
  if (have_page)
    add_page(header, lines);
  if (f != stdin)
    fclose(f);
  return 1;
}

int zel_exe_old_help(void)
{
  const char *word = zel_.argv[0];
  size_t marks = strspn(word, "?");
  const char *name = word[marks] ? word + marks : (zel_.argc > 1 ? zel_.argv[1] : nullptr);
  zel_out(1, 2, "syntax is changing, ? will be replaced by the man cmd");
  int result;
  if (marks == 1 && !name) {
    zel_exe_list(nullptr, 0, nullptr);
    return 1; // "?" alone is also the interpreter's own help
  }
  if (marks == 1)
    result = zel_exe_list(name, 1, nullptr);
  else if (marks == 2)
    result = name ? zel_exe_list(name, 3, nullptr) : zel_exe_list(nullptr, 2, nullptr);
  else
    result = zel_exe_list(nullptr, 4, nullptr);
  // The outcome goes through rc and last_ok rather than the return value.
  zel_variable_set_rc(result);
  zel_.last_ok = result != 0;
  return 0;
}

// ---- commands ------------------------------------------------------------------------------

int fun_cmd_man(int argc, char **argv)
{
  static int called = 0, all = 0, quick = 0;
  static char *section = nullptr, *page = nullptr;
  // The first call only registers the command. The options write into these statics through their
  // addresses, so later calls read the parsed values from them.
  if (!called) {
    called = 1;
    static const char *const help_a[] = {"all pages in full", nullptr};
    static const char *const help_q[] = {"one line per page", nullptr};
    static const char *const help_s[] = {"only the pages of this section", nullptr};
    static const char *const help_p[] = {"the pages to show", nullptr};
    static const char *const help[] = {
        "manual pages",
        "Without pages the command names are listed (with -q a table with one line per",
        "command); with pages each is shown in full (with -q in one line).", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-aall", ZEL_BOOLEAN, help_a, nullptr, 1, &all),
        zel_exe_param("-qquick", ZEL_BOOLEAN, help_q, nullptr, 1, &quick),
        zel_exe_param("-ssection", ZEL_STRING, help_s, nullptr, 1, &section), nullptr);
    ZelParam *pars = zel_exe_param("pages", ZEL_STRING, help_p, nullptr, 1, &page);
    return zel_exe_add("man:zel", fun_cmd_man, opts, pars, help);
  }
  if (!page) {
    // -a without -q or -s prints every page in full. Otherwise the names, or with -q the table,
    // are listed, filtered by section.
    if (all && !quick && !section)
      return zel_exe_list(nullptr, 4, nullptr);
    return zel_exe_list(nullptr, quick ? 2 : 0, section);
  }
  int ok = zel_exe_list(page, quick ? 1 : 3, nullptr);
  for (int i = 1; i < argc; i++)
    ok = zel_exe_list(argv[i], quick ? 1 : 3, nullptr) && ok;
  return ok;
}

int fun_cmd_manload(int argc, char **argv)
{
  static int called = 0;
  static char *name = nullptr;
  if (!called) {
    called = 1;
    static const char *const help_name[] = {"manual files to read", nullptr};
    static const char *const help[] = {
        "load manual pages",
        "Reads each file (or the redirected standard input) as manual pages: a line that",
        "does not start with a blank is the header name:section of a new page, a line that",
        "starts with a blank is page text, a line starting with # is a comment.", nullptr};
    ZelParam *pars = zel_exe_param("name", ZEL_FILE, help_name, nullptr, 1, &name);
    // If manload itself cannot be registered, none of the built-ins are.
    if (!zel_exe_add("manload:zel", fun_cmd_manload, nullptr, pars, help))
      return 0;
    // Calling each built-in handler with no words makes it register itself, as man does on its
    // first call.
    for (const ZelBuiltin *b = zel_builtins; b->name; b++)
      if (b->handler)
        b->handler(0, nullptr);
    return 1;
  }
  // Without a file name, the redirected standard input is read.
  if (!name)
    return zel_man_read(nullptr);
  if (!zel_man_read(name))
    return 0;
  for (int i = 1; i < argc; i++) {
    const char *path = zel_file_substitute(argv[i]);
    // Further files go through zel_file_substitute, and the first one that cannot be read stops
    // the command.
    if (!path || !zel_man_read(path))
      return 0;
  }
  return 1;
}
