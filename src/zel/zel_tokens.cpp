// Tokens: the token record operations, the tokeniser and the supply of the next command.
#include "zel/zel_scan.h"
#include "zel/zel_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Replaces a token's text; 0 when memory runs out (the old text stays).
int set_text(ZelToken *t, const std::string &text)
{
  // The new buffer is filled before the old one is freed, so on every return path t->text points
  // to valid text.
  char *p = static_cast<char *>(malloc(text.size() + 1));
  if (!p)
    return 0;
  memcpy(p, text.c_str(), text.size() + 1);
  free(t->text);
  t->text = p;
  return 1;
}

bool is_operator_char(char c)
{
  // The c test matters because strchr also finds the terminating null, so without it the end of a
  // string would count as an operator.
  return c && strchr("();<>|", c) != nullptr;
}

// Length of the operator token starting at p.
size_t operator_length(const char *p)
{
  // Example lengths: "<<=" is 3, "<<" and "<=" are 2, "<" is 1; ">>&" is 3, ">>", ">&" and ">="
  // are 2, ">" is 1; "(", ")", ";" and "|" are 1.
  if (p[0] == '<') {
    if (p[1] == '<')
      return p[2] == '=' ? 3 : 2;
    return p[1] == '=' ? 2 : 1;
  }
  if (p[0] == '>') {
    if (p[1] == '>')
      return p[2] == '&' ? 3 : 2;
    return (p[1] == '&' || p[1] == '=') ? 2 : 1;
  }
  return 1;
}

} // namespace

ZelToken *zel_token_create(const char *text)
{
  // The record and its text are both malloc'd, which matches the free calls in zel_token_delete
  // and set_text; a null text becomes an empty string.
  ZelToken *t = static_cast<ZelToken *>(malloc(sizeof(ZelToken)));
  if (!t) {
    zel_out(0, 1, "ZEL-TOKEN-MAKE-1:No mem.");
    return nullptr;
  }
  t->text = strdup(text ? text : "");
  t->next = nullptr;
  if (!t->text) {
    free(t);
    zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
    return nullptr;
  }
  return t;
}

// With all zero only the head is freed and its successor returned, so callers unlink with p =
// zel_token_delete(p, 0); with all set the whole chain goes and null is returned, which the list
// builders return as their failure value.
ZelToken *zel_token_delete(ZelToken *token, int all)
{
  while (token) {
    ZelToken *next = token->next;
    free(token->text);
    free(token);
    if (!all)
      return next;
    token = next;
  }
  return nullptr;
}

int zel_token_count(const ZelToken *list)
{
  int n = 0;
  for (; list; list = list->next)
    n++;
  return n;
}

// An optional leading minus must be followed by at least one digit: "" and "-" fail, "-12" stores
// -12; value may be null to only test the form.
int zel_token_number(const ZelToken *token, int *value)
{
  if (!token || !token->text)
    return 0;
  const char *p = token->text;
  if (*p == '-')
    p++;
  if (!*p)
    return 0;
  for (const char *q = p; *q; q++)
    if (!isdigit((unsigned char)*q))
      return 0;
  if (value)
    *value = atoi(token->text);
  return 1;
}

int zel_token_join(ZelToken *token, const char *text)
{
  if (!token)
    return 0;
  if (!set_text(token, std::string(token->text) + (text ? text : "")))
    return zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
  return 1;
}

// The tail pointer keeps the copy in the original order; if a create fails, the partial copy is
// freed and null returned.
ZelToken *zel_token_copy(const ZelToken *list)
{
  ZelToken *head = nullptr, **tail = &head;
  for (; list; list = list->next) {
    ZelToken *t = zel_token_create(list->text);
    if (!t)
      return zel_token_delete(head, 1);
    *tail = t;
    tail = &t->next;
  }
  return head;
}

ZelToken *zel_token_build(int count, const char *const *words)
{
  ZelToken *head = nullptr, **tail = &head;
  for (int i = 0; i < count; i++) {
    ZelToken *t = zel_token_create(words[i]);
    if (!t)
      return zel_token_delete(head, 1);
    *tail = t;
    tail = &t->next;
  }
  return head;
}

void zel_token_append(ZelToken **list, ZelToken *tail)
{
  while (*list)
    list = &(*list)->next;
  *list = tail;
}

ZelToken *zel_token_last(ZelToken *list)
{
  while (list && list->next)
    list = list->next;
  return list;
}

// The token becomes the new head of the current command, and the command list takes it over.
void zel_token_push(ZelToken *token)
{
  if (!token)
    return;
  token->next = zel_.command;
  zel_.command = token;
}

// With fetch zero the whole command is put back in front of rest and null is returned. Otherwise
// the first token is detached (and freed only when consume is set) and the new head is returned,
// refilled by zel_token_stack once the command is used up.
ZelToken *zel_token_pop(int consume, int fetch, int depth)
{
  if (!fetch) {
    if (zel_.command) {
      zel_token_append(&zel_.command, zel_.rest);
      zel_.rest = zel_.command;
      zel_.command = nullptr;
    }
    return nullptr;
  }
  if (zel_.command) {
    ZelToken *first = zel_.command;
    zel_.command = first->next;
    first->next = nullptr;
    if (consume)
      zel_token_delete(first, 0);
  }
  if (!zel_.command) {
    // zel_token_stack deletes the (now empty) command and refills it from the line.
    if (!zel_token_stack(depth))
      return nullptr;
  }
  return zel_.command;
}

// Swaps length characters at *cursor for new_tokens, which it takes over; *cursor ends just after
// the inserted text. Example: "a$Xb", cursor 1, length 2, tokens p and q: with splice the token
// becomes "ap" followed by a new token "qb", *token points to "qb" and *cursor is 1; without
// splice it becomes the single token "ap qb" with *cursor 4.
int zel_token_replace(ZelToken **token, size_t *cursor, size_t length, ZelToken *new_tokens,
                      int splice)
{
  ZelToken *t = *token;
  std::string text = t->text;
  size_t at = std::min(*cursor, text.size());
  std::string before = text.substr(0, at);
  std::string after = text.substr(std::min(at + length, text.size()));
  // An empty substitution only cuts the span out.
  if (!new_tokens) {
    if (!set_text(t, before + after))
      return zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
    *cursor = before.size();
    return 1;
  }
  std::string first = before + new_tokens->text;
  ZelToken *more = zel_token_delete(new_tokens, 0);
  if (splice) {
    if (!set_text(t, first)) {
      zel_token_delete(more, 1);
      return zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
    }
    ZelToken *last = t;
    if (more) {
      last = zel_token_last(more);
      last->next = t->next;
      t->next = more;
    }
    *cursor = strlen(last->text);
    if (!after.empty() && !zel_token_join(last, after.c_str()))
      return 0;
    *token = last;
    return 1;
  }
  for (ZelToken *m = more; m; m = m->next) {
    first += ' ';
    first += m->text;
  }
  zel_token_delete(more, 1);
  *cursor = first.size();
  if (!set_text(t, first + after))
    return zel_out(0, 1, "ZEL-TOKEN-MAKE-2:No mem.");
  return 1;
}

// Whitespace outside quotes ends a word and operator characters outside quotes become tokens of
// their own; quoted or back-quoted text stays in the current word with its quote characters.
// Example: "ls>>f;x" gives ls, >>, f, ;, x.
ZelToken *zel_token_parse(const char *text, int)
{
  ZelToken *head = nullptr, **tail = &head;
  std::string cur;
  bool failed = false;
  auto flush = [&]() {
    if (cur.empty() || failed)
      return;
    ZelToken *t = zel_token_create(cur.c_str());
    if (!t) {
      failed = true;
      return;
    }
    *tail = t;
    tail = &t->next;
    cur.clear();
  };
  ZelScan scan(ZEL_SCAN_BACK_QUOTES);
  size_t n = text ? strlen(text) : 0;
  for (size_t i = 0; i < n && !failed;) {
    size_t length;
    bool outside = !scan.quote;
    if (scan.step(text, i, &length) == ZEL_SCAN_CHAR && outside) {
      char c = text[i];
      if (c == ' ' || c == '\t' || c == '\n') {
        flush();
        i++;
        continue;
      }
      if (is_operator_char(c)) {
        flush();
        length = operator_length(text + i);
        cur.assign(text + i, length);
        flush();
        i += length;
        continue;
      }
    }
    cur.append(text + i, length);
    i += length;
  }
  // An unclosed quote fails the whole parse instead of returning the words read so far.
  if (!failed && scan.quote) {
    zel_token_delete(head, 1);
    zel_out(0, 1, "ZEL-TOKEN-PARSE:Unmatched %c.", scan.quote);
    return nullptr;
  }
  flush();
  if (failed) {
    zel_token_delete(head, 1);
    zel_out(0, 1, "ZEL-TOKEN-PARSE:Token creation failed.");
    return nullptr;
  }
  return head;
}

// Empty tokens and ";" separators are dropped from the front of rest so that the next command
// starts on a real word.
void zel_token_skip_command(void)
{
  while (zel_.rest && (!zel_.rest->text[0] || !strcmp(zel_.rest->text, ";")))
    zel_.rest = zel_token_delete(zel_.rest, 0);
}

void zel_token_remove_empty(void)
{
  ZelToken **p = &zel_.rest;
  while (*p) {
    if (!(*p)->text[0])
      *p = zel_token_delete(*p, 0);
    else
      p = &(*p)->next;
  }
}

void zel_token_delete_command(void)
{
  zel_.command = zel_token_delete(zel_.command, 1);
  zel_.argc = 0;
  if (!zel_.argv.empty())
    zel_.argv[0] = nullptr;
}

// After alias substitution the command may hold a ";"; everything from it on moves back in front
// of rest, so the command again stops before its first ";".
void zel_token_rethink(void)
{
  for (ZelToken **p = &zel_.command; *p; p = &(*p)->next) {
    if (!strcmp((*p)->text, ";")) {
      zel_token_append(p, zel_.rest);
      zel_.rest = *p;
      *p = nullptr;
      return;
    }
  }
}

// Frees the current command, then fills rest: frames from ZEL_FRAME_CASE to ZEL_FRAME_IN are
// stepped first, otherwise a line is read, and only a line not read from the stack is
// history-substituted and recorded. Returns 0 when reading fails.
int zel_token_stack(int depth, int, int)
{
  zel_token_delete_command();
  zel_file_purge();
  zel_token_skip_command();
  while (!zel_.rest) {
    if (zel_.stack && zel_.stack->kind >= ZEL_FRAME_CASE && zel_.stack->kind <= ZEL_FRAME_IN) {
      // A structure may run many passes without handing a command to the loop.
      if (zel_interrupt_serve())
        continue;
      zel_language_step(zel_.stack);
      if (zel_.quick)
        return 1; // the loop runs it
      zel_token_skip_command();
      continue;
    }
    if (!zel_file_read(depth))
      return 0;
    if (!zel_.rest) {
      int top = !zel_.read_from_stack;
      if (top && !zel_history_substitute())
        continue;
      if (zel_.line.empty())
        continue;
      zel_.rest = zel_token_parse(zel_.line.c_str());
      if (top && zel_.rest)
        zel_history_create();
    }
    zel_token_skip_command();
  }
  // The command runs up to the first ";"; the rest waits.
  ZelToken **p = &zel_.rest;
  // For "a b ; c" the command becomes "a b" and rest keeps "; c", whose ";" the next skip drops.
  while (*p && strcmp((*p)->text, ";"))
    p = &(*p)->next;
  zel_.command = zel_.rest;
  zel_.rest = *p;
  *p = nullptr;
  return 1;
}
