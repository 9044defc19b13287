// The short way for plain stored commands of structures: the command word and its arguments
// are prepared once; at every pass the variables are put in and the command is dispatched as
// the ordinary way would dispatch it. Anything the short way cannot reproduce exactly goes the
// ordinary way, from a copy of the stored tokens.
#include "zel/zel_state.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string_view>

namespace {

bool is_name_char(char c)
{
  return isalnum((unsigned char)c) || c == '_';
}

// A value that tokenises to one word of the same text (or to nothing, when empty).
bool plain_value(std::string_view value)
{
  static const struct Table {
    bool stop[256] = {};
    Table()
    {
      for (unsigned char c : std::string_view(" \t\n\"'`\\()|;<>"))
        stop[c] = true;
    }
  } table;
  for (unsigned char c : value)
    if (table.stop[c])
      return false;
  return true;
}

} // namespace

ZelQuickCommand *zel_quick_prepare(const ZelToken *tokens)
{
  if (!tokens)
    return nullptr;
  const char *word = tokens->text;
  // Words that the loop treats in a way of its own: calculations, interpreter commands, old
  // help, the table's own "/" prefix.
  if (!word[0] || strchr("@(-.$%<>?/", word[0]) || isdigit((unsigned char)word[0]))
    return nullptr;
  auto *q = new (std::nothrow) ZelQuickCommand;
  if (!q)
    return nullptr;
  q->tokens = tokens;
  bool ok = true;
  for (const ZelToken *t = tokens; t && ok; t = t->next) {
    std::vector<ZelQuickPiece> pieces;
    const char *p = t->text;
    if (!*p || strchr("()|;<>", *p))
      ok = false; // operators and empty tokens go the ordinary way
    // A whole argument in double quotes: plain values inside come out the same as outside.
    std::string inside;
    size_t n = strlen(p);
    if (ok && t != tokens && n >= 2 && p[0] == '"' && p[n - 1] == '"') {
      inside.assign(p + 1, n - 2);
      p = inside.c_str();
    }
    std::string text;
    while (ok && *p) {
      if (strchr("\"'`\\", *p)) {
        ok = false;
      } else if (*p == '$') {
        if (t == tokens) {
          ok = false; // the command word is never substituted: keep the ordinary way simple
          break;
        }
        const char *name = ++p;
        if (*p && strchr("#$*", *p))
          p++;
        else
          while (is_name_char(*p))
            p++;
        if (p == name) {
          ok = false;
          break;
        }
        if (!text.empty())
          pieces.push_back({text, 0, 0, {}});
        text.clear();
        std::string ref(name, size_t(p - name));
        bool special = strchr("#$*", ref[0]) || ref.find_first_not_of("0123456789") == ref.npos;
        pieces.push_back({ref, 1, special, {}});
      } else {
        text += *p++;
      }
    }
    if (!text.empty() || pieces.empty())
      pieces.push_back({text, 0, 0, {}});
    q->args.push_back(std::move(pieces));
  }
  for (auto &arg : q->args)
    for (ZelQuickPiece &piece : arg)
      piece.plain = !piece.ref && plain_value(piece.text);
  if (!ok || int(q->args.size()) > zel_.stack_size) {
    delete q;
    return nullptr;
  }
  return q;
}

namespace {

// Finds again what the command word stands for, when aliases, functions or commands came or
// went since it was found.
void resolve(ZelQuickCommand *q)
{
  if (q->names_epoch == zel_.names_epoch)
    return;
  // A function is called as the ordinary way would call it; a command must be in the table.
  const char *word = q->args[0][0].text.c_str();
  ZelCommand *c = nullptr;
  q->function = zel_function_find(word);
  q->runnable =
      !zel_alias_find(word) && (q->function || (zel_exe_find_ex(word, &c) == 1 && c->handler));
  q->command = c;
  q->names_epoch = zel_.names_epoch;
  const auto &name = q->args.size() == 3 ? q->args[1] : q->args[0];
  q->set_form = q->runnable && !q->function && c->handler == fun_cmd_set && q->args.size() == 3 &&
                name.size() == 1 && !name[0].ref && name[0].text[0] != '-';
}

bool set_built(ZelQuickCommand *q, ZelVariable *target);

} // namespace

int zel_quick_set(ZelQuickCommand *q)
{
  resolve(q);
  if (!q->set_form || zel_.stack_size < 3)
    return 0;
  ZelVariable *target = zel_variable_lookup(q->target, q->args[1][0].text.c_str());
  if (!target || q->target.internal)
    return 0; // made or acted on by set itself
  auto &pieces = q->args[2];
  if (pieces.size() == 1 && pieces[0].ref && !pieces[0].special) {
    // "set a $b": the value goes over as it is, with its number when it has been read.
    ZelVariable *v = zel_variable_lookup(pieces[0].variable, pieces[0].text.c_str());
    if (!v)
      return 0; // undefined: the ordinary way says so
    if (!v->plain) {
      if (!plain_value(v->value()))
        return 0;
      v->plain = 1;
    }
    if (v->value().size() > size_t(zel_.line_size))
      return 0;
    target->copy_value(*v);
  } else if (!set_built(q, target)) {
    return 0;
  }
  zel_.options.clear();
  zel_variable_set_rc(1);
  zel_.last_ok = 1;
  zel_.keep_rest = 0;
  return 1;
}

namespace {

// The value of a stored "set name value" built from its pieces into target: false when the
// ordinary way has to run it.
bool set_built(ZelQuickCommand *q, ZelVariable *target)
{
  if (zel_.quick_args.empty())
    zel_.quick_args.resize(1);
  std::string &out = zel_.quick_args[0];
  out.clear();
  int all_plain = 1;
  for (ZelQuickPiece &piece : q->args[2]) {
    if (!piece.ref) {
      out += piece.text;
      all_plain = all_plain && piece.plain;
      continue;
    }
    std::string_view value;
    if (piece.special) {
      const char *special = zel_variable_specials(piece.text.c_str());
      if (!special)
        return false;
      value = special;
    } else if (ZelVariable *v = zel_variable_lookup(piece.variable, piece.text.c_str())) {
      value = v->value();
      if (!v->plain) {
        if (!plain_value(value))
          return false;
        v->plain = 1;
      }
      out += value;
      continue;
    } else {
      return false; // undefined: the ordinary way says so
    }
    if (!plain_value(value))
      return false;
    out += value;
  }
  if (out.size() > size_t(zel_.line_size))
    return false;
  target->take_value(out, all_plain);
  return true;
}

} // namespace

int zel_quick_run(void)
{
  ZelQuickCommand *q = zel_.quick;
  zel_.quick = nullptr;
  resolve(q);
  bool function = q->function != nullptr;
  bool ok = q->runnable && int(q->args.size()) <= zel_.stack_size;
  auto &args = zel_.quick_args;
  if (ok && args.size() < q->args.size())
    args.resize(q->args.size());
  if (function) {
    // A word that is one variable holding a number reaches the call with that number, so that
    // the body need not read it back from the text.
    zel_.quick_numbers.assign(q->args.size(), 0.0);
    zel_.quick_known.assign(q->args.size(), 0);
  }
  for (size_t k = 0; ok && k < q->args.size(); k++) {
    std::string &out = args[k];
    out.clear();
    for (ZelQuickPiece &piece : q->args[k]) {
      if (!piece.ref) {
        out += piece.text;
        continue;
      }
      const char *special = piece.special ? zel_variable_specials(piece.text.c_str()) : nullptr;
      std::string_view value;
      if (special) {
        value = special;
      } else if (ZelVariable *v = zel_variable_lookup(piece.variable, piece.text.c_str())) {
        if (function && v->number_state && q->args[k].size() == 1) {
          if (v->text_stale) {
            // A whole number: the call writes the word only if its text is wanted.
            zel_.quick_numbers[k] = v->number;
            zel_.quick_known[k] = 2;
            continue;
          }
          if (!isalpha((unsigned char)v->value()[0])) {
            zel_.quick_numbers[k] = v->number;
            zel_.quick_known[k] = 1;
          }
        }
        value = v->value();
        if (!v->plain) {
          if (!plain_value(value)) {
            ok = false; // several words or quotes: the ordinary way does what it has to
            break;
          }
          v->plain = 1;
        }
        out += value;
        continue;
      } else {
        ok = false; // undefined: the ordinary way says so
        break;
      }
      // Values of several words or with quotes: the ordinary way does what it has to.
      if (!plain_value(value)) {
        ok = false;
        break;
      }
      out += value;
    }
    if (ok && out.size() > size_t(zel_.line_size))
      ok = false;
  }
  if (!ok) {
    zel_.quick_known.clear();
    zel_.command = zel_token_copy(q->tokens);
    return 0;
  }
  size_t n = q->args.size();
  for (size_t k = 0; k < n; k++)
    zel_.argv[k] = args[k].data();
  zel_.argv[n] = nullptr;
  zel_.argc = int(n);
  if (function) {
    zel_.failed = !zel_function_call(q->function);
    zel_.quick_known.clear();
    return 1;
  }
  zel_.last_ok = 1;
  zel_.keep_rest = 0;
  zel_.failed = 1;
  if (q->command->handler == fun_cmd_set && n >= 3 && zel_.argv[1][0] != '-') {
    // "set name value", resolved: what dispatch and the handler would do, without their
    // table walk (no option is given; further arguments are dropped, as set drops them).
    zel_.options.clear();
    const char *name = zel_.argv[1];
    int r;
    ZelVariable *v = nullptr;
    if (q->args[1].size() == 1 && !q->args[1][0].ref) {
      v = zel_variable_lookup(q->target, name);
      if (v && q->target.internal)
        v = nullptr;
    }
    if (v) {
      int plain = 1; // the values put in are plain words; so is the text around them?
      for (const ZelQuickPiece &piece : q->args[2])
        plain = plain && (piece.ref || piece.plain);
      v->take_value(args[2], plain);
      r = 1;
    } else if (q->args[1].size() == 1 && !q->args[1][0].ref)
      r = zel_variable_set_ref(q->target, name, zel_.argv[2]);
    else
      r = zel_variable_set(name, zel_.argv[2]);
    zel_variable_set_rc(r);
    zel_.last_ok = r != 0;
  } else {
    zel_exe_dispatch(q->command);
  }
  zel_.failed = !zel_command_finished() || (!zel_.last_ok && !zel_.keep_rest);
  return 1;
}
