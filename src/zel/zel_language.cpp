// Control structures: case, for, if, loop and while are read completely into stored forms
// (commands kept as unsubstituted tokens, expressions compiled once) and then stepped one
// command at a time; each command is handed to the read-execute loop as if it had been typed.
#include "zel/zel_math.h"
#include "zel/zel_state.h"

#include <cstring>
#include <new>

struct ZelControl;

namespace {

// One item of a body: a stored command or a nested structure.
struct Item {
  ZelTokenList tokens;   // stored command
  ZelControlPtr control; // nested structure
  // An assignment line is kept compiled: its expression is evaluated again at every pass,
  // without going through the text.
  std::string name;
  ZelVariableRef target;
  ZelMathPtr tree;
  int compiled = 0;
  std::unique_ptr<ZelQuickCommand> quick;
};

} // namespace

struct ZelControl {
  int kind = 0;
  std::vector<Item> body, else_body;
  ZelMathPtr condition, start, end, step;
  ZelTokenList words; // the words between the parentheses of loop and in
  std::string variable;
  ZelVariableRef ref; // the variable, found again only when variables came or went
  // running state
  int running = 0;
  int cursor = 0;   // next item of the active body; -1 when the pass is over
  int first = 0;    // the cursor stands at the first item of a pass
  int in_else = 0;  // if: the else body is active
  int expanded = 0; // loop: the word list has been substituted
  double current = 0.0;
  std::vector<std::string> values; // loop: its words after substitution
  size_t value_index = 0;
  int selected = -1; // case: the branch running
};

void ZelControlDeleter::operator()(ZelControl *c) const
{
  delete c; // its bodies, expressions and words go with it
}

namespace {

bool is_structure(int kind)
{
  return kind >= ZEL_FRAME_CASE && kind <= ZEL_FRAME_IN;
}

bool is(const ZelToken *t, const char *word)
{
  return t && !strcmp(t->text, word);
}

// ---- reading ------------------------------------------------------------------------------

// Tokens of the structure being read: what is left of the current line, then further lines.
struct Reader {
  ZelToken *list = nullptr;
  int failed = 0; // a line could not be read or tokenised (message printed)
  int open = 0;   // structures begun and not yet read to their end word
  int ended = 0;  // the input has ended

  Reader() { zel_.reading_structure++; }
  ~Reader()
  {
    zel_.reading_structure--;
    zel_token_delete(list, 1);
  }

  // Reads lines until one gives tokens; false at the end of input.
  bool fill(int depth)
  {
    for (;;) {
      if (zel_.stack && is_structure(zel_.stack->kind))
        return false;
      if (!zel_file_read(depth)) {
        ended = 1;
        return false;
      }
      if (zel_.line.empty()) {
        if (!zel_.rest)
          continue;
        list = zel_.rest; // an included file ended: the line that included it goes on
        zel_.rest = nullptr;
        return true;
      }
      int top = !zel_.read_from_stack;
      if (top && !zel_history_substitute()) {
        failed = 1;
        return false;
      }
      ZelToken *t = zel_token_parse(zel_.line.c_str());
      if (!t) {
        if (strspn(zel_.line.c_str(), " \t\n") == zel_.line.size())
          continue;
        failed = 1;
        return false;
      }
      if (top) {
        zel_.rest = t;
        zel_history_create();
        zel_.rest = nullptr;
      }
      list = t;
      return true;
    }
  }

  ZelToken *peek(int depth)
  {
    if (!list && !fill(depth))
      return nullptr;
    return list;
  }

  // The next token (owned by the caller), null at the end of input.
  ZelToken *take(int depth)
  {
    ZelToken *t = peek(depth);
    if (t) {
      list = t->next;
      t->next = nullptr;
    }
    return t;
  }

  // Takes the next token and checks that it is word.
  bool expect(int depth, const char *word)
  {
    ZelToken *t = take(depth);
    bool ok = is(t, word);
    zel_token_delete(t, 0);
    return ok;
  }
};

ZelControl *read_structure(Reader &r, int kind, int depth);

// Tokens up to the ")" that closes an already taken "(" (nested pairs included); the closing
// one is dropped. False at the end of input.
bool read_group(Reader &r, int depth, ZelToken **out, bool nested)
{
  int open = 1;
  ZelToken **tail = out;
  for (;;) {
    ZelToken *t = r.take(depth);
    if (!t)
      return false;
    if (is(t, "(") && nested) {
      open++;
    } else if (is(t, ")") && --open == 0) {
      zel_token_delete(t, 0);
      return true;
    }
    *tail = t;
    tail = &t->next;
  }
}

bool build(ZelToken *tokens, ZelMathPtr *tree)
{
  ZelMath *built = nullptr;
  bool ok = zel_math_build(tokens, &built) != 0;
  tree->reset(built);
  zel_token_delete(tokens, 1);
  return ok;
}

// "(" expression ")" or a single token, compiled.
bool read_operand(Reader &r, int depth, ZelMathPtr *tree)
{
  ZelToken *t = r.take(depth);
  if (!t)
    return false;
  if (!is(t, "("))
    return build(t, tree);
  zel_token_delete(t, 0);
  ZelToken *group = nullptr;
  if (!read_group(r, depth, &group, true)) {
    zel_token_delete(group, 1);
    return false;
  }
  return build(group, tree);
}

// A stored command: the tokens up to ";", the end of the line or the word closing the body.
// The expression of an if or while after its "(" has been taken.
bool read_operand_group(Reader &r, int depth, ZelMathPtr *tree)
{
  ZelToken *group = nullptr;
  if (!read_group(r, depth, &group, true)) {
    zel_token_delete(group, 1);
    return false;
  }
  return build(group, tree);
}

bool read_command(Reader &r, std::vector<Item> &items, const char *end_word, const char *alt_word)
{
  Item it;
  ZelToken *head = nullptr, **tail = &head;
  while (r.list && !is(r.list, ";") && !is(r.list, end_word) &&
         !(alt_word && is(r.list, alt_word))) {
    ZelToken *t = r.list;
    r.list = t->next;
    t->next = nullptr;
    *tail = t;
    tail = &t->next;
  }
  it.tokens.reset(head);
  ZelToken *expr = nullptr;
  if (zel_assignment_split(head, it.name, &expr)) {
    // Compiled now; a faulty expression stays text so that it fails with its message when
    // the command runs.
    ZelMath *tree = nullptr;
    if (zel_math_build(expr, &tree) && tree)
      it.compiled = 1;
    it.tree.reset(tree);
    zel_token_delete(expr, 1);
  } else {
    it.quick.reset(zel_quick_prepare(head));
  }
  try {
    items.push_back(std::move(it));
  } catch (const std::bad_alloc &) {
    return zel_out(false, 1, "ZEL-LANGUAGE-CREATE-CMD:No mem.");
  }
  return true;
}

// Commands and nested structures up to end_word (or alt_word, when given). Returns 1 for
// end_word, 2 for alt_word, 0 on failure.
int read_body(Reader &r, int depth, std::vector<Item> &items, const char *end_word,
              const char *alt_word)
{
  for (;;) {
    ZelToken *t = r.peek(depth);
    if (!t)
      return 0;
    if (is(t, ";")) {
      zel_token_delete(r.take(depth), 0);
      continue;
    }
    if (is(t, end_word) || (alt_word && is(t, alt_word))) {
      int which = is(t, end_word) ? 1 : 2;
      zel_token_delete(r.take(depth), 0);
      return which;
    }
    if (int kind = zel_language_keyword(t->text)) {
      zel_token_delete(r.take(depth), 0);
      Item it;
      it.control.reset(read_structure(r, kind, depth + 1));
      if (!it.control)
        return 0;
      try {
        items.push_back(std::move(it));
      } catch (const std::bad_alloc &) {
        return zel_out(0, 1, "ZEL-LANGUAGE-CREATE-1:No mem.");
      }
      continue;
    }
    if (!read_command(r, items, end_word, alt_word))
      return 0;
  }
}

bool read_name(Reader &r, int depth, std::string &name)
{
  ZelToken *t = r.take(depth);
  if (!t)
    return false;
  name = t->text;
  zel_token_delete(t, 0);
  return zel_variable_name_ok(name.c_str()) != 0;
}

bool read_words(Reader &r, int depth, ZelTokenList *words)
{
  ZelToken *list = nullptr;
  bool ok = r.expect(depth, "(") && read_group(r, depth, &list, false);
  words->reset(list);
  return ok;
}

bool read_into(Reader &r, int depth, ZelControl *c)
{
  switch (c->kind) {
  case ZEL_FRAME_FOR:
    if (!read_name(r, depth, c->variable) || !read_operand(r, depth, &c->start) ||
        !read_operand(r, depth, &c->end))
      return false;
    if (is(r.peek(depth), "step")) {
      zel_token_delete(r.take(depth), 0);
      if (!read_operand(r, depth, &c->step))
        return false;
    }
    return r.expect(depth, "do") && read_body(r, depth, c->body, "endfor", nullptr) == 1;
  case ZEL_FRAME_IF: {
    if (!r.expect(depth, "(") || !read_operand_group(r, depth, &c->condition) ||
        !r.expect(depth, "then"))
      return false;
    int which = read_body(r, depth, c->body, "endif", "else");
    if (which == 2)
      which = read_body(r, depth, c->else_body, "endif", nullptr);
    return which == 1;
  }
  case ZEL_FRAME_WHILE:
    return r.expect(depth, "(") && read_operand_group(r, depth, &c->condition) &&
           r.expect(depth, "do") && read_body(r, depth, c->body, "endwhile", nullptr) == 1;
  case ZEL_FRAME_LOOP:
    return read_name(r, depth, c->variable) && read_words(r, depth, &c->words) &&
           r.expect(depth, "do") && read_body(r, depth, c->body, "endloop", nullptr) == 1;
  case ZEL_FRAME_CASE:
    if (!read_name(r, depth, c->variable))
      return false;
    for (;;) {
      ZelToken *t = r.take(depth);
      bool end = is(t, "endcase"), in = is(t, "in"), separator = is(t, ";");
      zel_token_delete(t, 0);
      if (end)
        return true;
      if (separator)
        continue;
      if (!in)
        return false;
      ZelControl *branch = new (std::nothrow) ZelControl;
      if (!branch)
        return zel_out(false, 1, "ZEL-LANGUAGE-CREATE-1:No mem.");
      branch->kind = ZEL_FRAME_IN;
      Item it;
      it.control.reset(branch);
      c->body.push_back(std::move(it));
      if (!read_words(r, depth, &branch->words) || !r.expect(depth, "do") ||
          read_body(r, depth, branch->body, "endin", nullptr) != 1)
        return false;
    }
  default:
    return false;
  }
}

ZelControl *read_structure(Reader &r, int kind, int depth)
{
  r.open++;
  ZelControlPtr c(new (std::nothrow) ZelControl);
  if (!c) {
    zel_out(0, 1, "ZEL-LANGUAGE-CREATE-1:No mem.");
    return nullptr;
  }
  c->kind = kind;
  if (!read_into(r, depth, c.get()))
    return nullptr;
  r.open--;
  return c.release();
}

bool is_end_word(const ZelToken *t)
{
  return t && !strncmp(t->text, "end", 3) && zel_language_keyword(t->text + 3);
}

// After a structure failed to read: its body lines, and those of the structures it had begun,
// are read and dropped up to the matching end words, so that none of them runs on its own.
// The rest of the line of the last end word goes as well.
void skip_unfinished(Reader &r, int depth)
{
  int open = r.open;
  bool start = false; // the tokens after a failure belong to a header
  while (open > 0 && !r.ended) {
    if (!r.list) {
      r.failed = 0;
      if (!r.fill(depth)) {
        if (r.failed)
          continue; // that line is lost; the body goes on
        break;      // the input ended
      }
      start = true;
    }
    ZelToken *t = r.list;
    r.list = t->next;
    t->next = nullptr;
    if (is_end_word(t))
      open--;
    else if (start && zel_language_keyword(t->text))
      open++;
    start = is(t, ";") || is(t, "do") || is(t, "then") || is(t, "else") || is_end_word(t);
    zel_token_delete(t, 0);
  }
  r.list = zel_token_delete(r.list, 1);
}

// ---- running ------------------------------------------------------------------------------

void set_number(ZelControl *c, double x)
{
  zel_variable_set_double_ref(c->ref, c->variable.c_str(), x);
}

double get_number(ZelControl *c)
{
  ZelVariable *v = zel_variable_lookup(c->ref, c->variable.c_str());
  return v ? zel_variable_number(v) : zel_variable_get_double(c->variable.c_str());
}

// The words of a loop or in list after variable and back-quote substitution and quote
// removal. False when a substitution failed (message printed).
bool substitute_words(const ZelToken *words, std::vector<std::string> &out)
{
  out.clear();
  ZelToken *saved = zel_.command;
  ZelToken *head = zel_token_create("(");
  if (!head)
    return false;
  head->next = zel_token_copy(words);
  zel_.command = head;
  bool ok = zel_variable_substitute() && zel_shell_substitute();
  if (ok)
    for (ZelToken *t = zel_.command->next; t; t = t->next) {
      if (!t->text[0])
        continue;
      zel_unquote(t->text);
      out.emplace_back(t->text);
    }
  zel_token_delete(zel_.command, 1);
  zel_.command = saved;
  return ok;
}

void initialize(ZelControl *c)
{
  c->running = 1;
  c->cursor = 0;
  c->first = 1;
  c->in_else = 0;
  c->expanded = 0;
  c->selected = -1;
  c->values.clear();
  c->value_index = 0;
  if (c->kind == ZEL_FRAME_FOR) {
    c->current = zel_math_evaluate(c->start.get());
    set_number(c, c->current);
  }
}

int execute(ZelControl *c);

// An assignment kept compiled runs here, as the loop would run it inside a structure.
void run_assignment(Item &it)
{
  zel_file_restore();
  double value;
  if (zel_math_checked(it.tree.get(), &value))
    zel_variable_set_double_ref(it.target, it.name.c_str(), value);
}

// Steps the items of a body from the cursor: 1 when a command was produced, 0 when the pass
// is over.
int run_body(ZelControl *c, std::vector<Item> &body)
{
  while (c->cursor >= 0 && size_t(c->cursor) < body.size()) {
    Item &it = body[size_t(c->cursor)];
    if (ZelControl *nested = it.control.get()) {
      if (!nested->running)
        initialize(nested);
      if (execute(nested))
        return 1;
      nested->running = 0;
      c->cursor++;
      continue;
    }
    c->cursor++;
    if (it.compiled) {
      run_assignment(it);
      return 1;
    }
    if (it.quick) {
      zel_file_restore();
      if (!zel_quick_set(it.quick.get()))
        zel_.quick = it.quick.get(); // the loop runs it
      return 1;
    }
    ZelToken *copy = zel_token_copy(it.tokens.get());
    if (!copy && it.tokens)
      return zel_out(1, 1, "ZEL-LANGUAGE-CREATE-CMD:No mem.");
    zel_token_append(&copy, zel_.rest);
    zel_.rest = copy;
    return 1;
  }
  c->cursor = -1;
  return 0;
}

int finish(ZelControl *c)
{
  c->running = 0;
  return 0;
}

int execute_case(ZelControl *c)
{
  if (c->selected < 0) {
    const char *value = zel_variable_get(c->variable.c_str());
    if (!value)
      return finish(c);
    std::string text = value;
    std::vector<std::string> words;
    for (size_t i = 0; i < c->body.size(); i++) {
      ZelControl *branch = c->body[i].control.get();
      if (!substitute_words(branch->words.get(), words))
        continue;
      bool match = words.empty();
      for (const std::string &w : words)
        match = match || w == text;
      if (match) {
        c->selected = int(i);
        initialize(branch);
        break;
      }
    }
    if (c->selected < 0)
      return finish(c);
  }
  ZelControl *branch = c->body[size_t(c->selected)].control.get();
  if (execute(branch))
    return 1;
  return finish(c);
}

int execute(ZelControl *c)
{
  if (c->kind == ZEL_FRAME_CASE)
    return execute_case(c);
  if (c->cursor < 0) { // a pass is over
    switch (c->kind) {
    case ZEL_FRAME_FOR: {
      double step = c->step ? zel_math_evaluate(c->step.get()) : 1.0;
      double value = get_number(c) + step;
      set_number(c, value);
      double end = zel_math_evaluate(c->end.get());
      if ((step > 0 && value > end) || (step < 0 && value < end))
        return finish(c);
      c->current = value;
      break;
    }
    case ZEL_FRAME_LOOP:
      if (++c->value_index >= c->values.size())
        return finish(c);
      zel_variable_set(c->variable.c_str(), c->values[c->value_index].c_str());
      break;
    case ZEL_FRAME_WHILE:
      break;
    default: // if, in: one pass
      return finish(c);
    }
    c->cursor = 0;
    c->first = 1;
  }
  if (c->first) {
    c->first = 0;
    switch (c->kind) {
    case ZEL_FRAME_IF: // for: its variable was set when the pass began or the loop started
      c->in_else = !zel_math_truth(c->condition.get());
      break;
    case ZEL_FRAME_LOOP:
      if (!c->expanded) {
        c->expanded = 1;
        if (!substitute_words(c->words.get(), c->values) || c->values.empty())
          return finish(c);
        c->value_index = 0;
        zel_variable_set(c->variable.c_str(), c->values[0].c_str());
      }
      break;
    case ZEL_FRAME_WHILE:
      if (!zel_math_truth(c->condition.get()))
        return finish(c);
      break;
    default:
      break;
    }
  }
  if (run_body(c, c->in_else ? c->else_body : c->body))
    return 1;
  if (c->kind == ZEL_FRAME_IF || c->kind == ZEL_FRAME_IN)
    return finish(c);
  return 1; // the pass is over; the next step starts the next one
}

} // namespace

int zel_language_keyword(const char *word)
{
  static const struct {
    const char *word;
    int kind;
  } keywords[] = {{"case", ZEL_FRAME_CASE},
                  {"for", ZEL_FRAME_FOR},
                  {"if", ZEL_FRAME_IF},
                  {"loop", ZEL_FRAME_LOOP},
                  {"while", ZEL_FRAME_WHILE}};
  for (const auto &k : keywords)
    if (!strcmp(word, k.word))
      return k.kind;
  return 0;
}

int zel_language_create(int kind, int depth)
{
  Reader r;
  // The rest of the current line follows the keyword.
  r.list = zel_token_delete(zel_.command, 0);
  zel_.command = nullptr;
  zel_token_append(&r.list, zel_.rest);
  zel_.rest = nullptr;
  ZelControlPtr c(read_structure(r, kind, depth));
  if (!c) {
    if (r.failed)
      zel_out(0, 1, "ZEL-LANGUAGE-SUBSTITUTION:Substitution failed");
    zel_out(0, 1, "ZEL-LANGUAGE-CREATE-COMMAND:Control creation failed");
    skip_unfinished(r, depth);
    return 0;
  }
  while (r.list && is(r.list, ";"))
    r.list = zel_token_delete(r.list, 0);
  static const char *const names[] = {"case", "for", "if", "loop", "while"};
  ZelFrame *frame = zel_frame_new(kind, names[kind - ZEL_FRAME_CASE]);
  ZelFrame *after = r.list ? zel_frame_new(ZEL_FRAME_TOKENS, "") : nullptr;
  if (!frame || (r.list && !after)) {
    zel_frame_free(frame);
    zel_frame_free(after);
    return zel_out(0, 1, "ZEL-LANGUAGE-CREATE-1:No mem.");
  }
  if (after) {
    // What follows the structure on its last line runs after it.
    after->tokens.reset(r.list);
    r.list = nullptr;
    zel_stack_push(after);
  }
  initialize(c.get());
  frame->control = std::move(c);
  zel_stack_push(frame);
  return 1;
}

int zel_language_substitute(void)
{
  int kind = zel_.command ? zel_language_keyword(zel_.command->text) : 0;
  if (!kind)
    return -1;
  return zel_language_create(kind, 1);
}

int zel_language_step(ZelFrame *frame)
{
  ZelControl *c = frame->control.get();
  for (;;) {
    int r = 0;
    if (c && !zel_.user_disabled) {
      if (zel_.user_event && zel_.user_event())
        zel_.user_disabled = 1;
      else
        r = execute(c);
    }
    if (!r && zel_.stack == frame)
      zel_action_break();
    // A step that ran its command where it stands (or began the next pass) leaves nothing to
    // the loop: the next step follows here, unless an interrupt waits to be served.
    if (!r || zel_.quick || zel_.rest || zel_.stack != frame || zel_interrupt_pending())
      return r;
  }
}

void zel_language_end(ZelFrame *frame)
{
  zel_frame_free(frame); // the structure goes with its frame
}
