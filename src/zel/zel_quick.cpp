// The short way for plain stored commands of structures: the command word and its arguments
// are prepared once; at every pass the variables are put in and the command is dispatched as
// the ordinary way would dispatch it. Anything the short way cannot reproduce exactly goes the
// ordinary way, from a copy of the stored tokens.
#include "zel/zel_state.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

bool is_name_char(char c)
{
  return isalnum((unsigned char)c) || c == '_';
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
          pieces.push_back({text, 0});
        text.clear();
        pieces.push_back({std::string(name, size_t(p - name)), 1});
      } else {
        text += *p++;
      }
    }
    if (!text.empty() || pieces.empty())
      pieces.push_back({text, 0});
    q->args.push_back(std::move(pieces));
  }
  if (!ok || int(q->args.size()) > zel_.stack_size) {
    delete q;
    return nullptr;
  }
  return q;
}

int zel_quick_run(void)
{
  const ZelQuickCommand *q = zel_.quick;
  zel_.quick = nullptr;
  const char *word = q->args[0][0].text.c_str();
  // A function is called as the ordinary way would call it; a command must be in the table.
  ZelCommand *c = nullptr;
  bool function = zel_function_find(word) != nullptr;
  bool ok = int(q->args.size()) <= zel_.stack_size && !zel_alias_find(word) &&
            (function || (zel_exe_find_ex(word, &c) == 1 && c->handler));
  auto &args = zel_.quick_args;
  if (ok && args.size() < q->args.size())
    args.resize(q->args.size());
  for (size_t k = 0; ok && k < q->args.size(); k++) {
    std::string &out = args[k];
    out.clear();
    for (const ZelQuickPiece &piece : q->args[k]) {
      if (!piece.ref) {
        out += piece.text;
        continue;
      }
      const char *value = zel_variable_specials(piece.text.c_str());
      if (!value)
        value = zel_variable_get(piece.text.c_str());
      // Undefined names, values of several words or with quotes: the ordinary way says and
      // does what it has to.
      if (!value || (*value && strpbrk(value, " \t\n\"'`\\()|;<>"))) {
        ok = false;
        break;
      }
      out += value;
    }
    if (ok && out.size() > size_t(zel_.line_size))
      ok = false;
  }
  if (!ok) {
    zel_.command = zel_token_copy(q->tokens);
    return 0;
  }
  size_t n = q->args.size();
  for (size_t k = 0; k < n; k++)
    zel_.argv[k] = args[k].data();
  zel_.argv[n] = nullptr;
  zel_.argc = int(n);
  if (function) {
    zel_.failed = !zel_function_substitute();
    return 1;
  }
  zel_.last_ok = 1;
  zel_.keep_rest = 0;
  zel_.failed = 1;
  zel_exe_substitute();
  zel_.failed = !zel_command_finished() || (!zel_.last_ok && !zel_.keep_rest);
  return 1;
}
