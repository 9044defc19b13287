// zel/zel_math.cpp -- expression evaluator: elements, tree building by priority, evaluation,
// the built-in functions and the listings of a tree.
#include "zel/zel_math.h"
#include "zel/zel.h"
#include "zel/zel_scan.h"
#include "zel/zel_state.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

struct MathOperator {
  const char *symbol;
  const char *word;
  int priority;
};

// Indexed by kind; entry 0 is unused, entry 19 describes operands.
const MathOperator math_operators[] = {
    {"", "", 0},     {"||", "or", 1}, {"&&", "and", 1}, {"==", "eq", 2}, {"!=", "ne", 2},
    {"<", "lt", 3},  {"<=", "le", 3}, {">", "gt", 3},   {">=", "ge", 3}, {"+", "+", 4},
    {"-", "-", 4},   {"*", "*", 5},   {"/", "/", 5},    {"%", "mod", 5}, {"^", "^", 6},
    {"!", "not", 7}, {"~", "~", 7},   {"(", "(", 8},    {")", ")", 8},   {"", "", 9},
};

typedef double (*MathFunction)(double);

struct MathBuiltin {
  const char *name;
  MathFunction function;
};

double math_aint(double x)
{
  return std::trunc(x);
}
double math_anint(double x)
{
  return std::trunc(x + 0.5);
}
double math_exp10(double x)
{
  return std::pow(10.0, x);
}
double math_rand(double)
{
  return zel_math_random();
}

// Selected by the whole name.
const MathBuiltin math_builtins[] = {
    {"acos", [](double x) { return std::acos(x); }},
    {"acosh", [](double x) { return std::acosh(x); }},
    {"aint", math_aint},
    {"anint", math_anint},
    {"asin", [](double x) { return std::asin(x); }},
    {"asinh", [](double x) { return std::asinh(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"atanh", [](double x) { return std::atanh(x); }},
    {"cbrt", [](double x) { return std::cbrt(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"erf", [](double x) { return std::erf(x); }},
    {"erfc", [](double x) { return std::erfc(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"expm1", [](double x) { return std::expm1(x); }},
    {"exp2", [](double x) { return std::exp2(x); }},
    {"exp10", math_exp10},
    {"fabs", [](double x) { return std::fabs(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"lgamma", [](double x) { return std::lgamma(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"logb", [](double x) { return std::logb(x); }},
    {"log1p", [](double x) { return std::log1p(x); }},
    {"log2", [](double x) { return std::log2(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"rint", [](double x) { return std::rint(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"rand", math_rand},
};

// State of the 48-bit linear congruential generator: x' = (a x + c) mod 2^48.
constexpr uint64_t RAND_MASK = (uint64_t(1) << 48) - 1;
constexpr uint64_t RAND_A = 0x5DEECE66DULL;
constexpr uint64_t RAND_C = 0xB;
uint64_t rand_state = 0x1234ABCD330EULL;

bool is_operator(int kind)
{
  return kind >= ZEL_MATH_OR && kind <= ZEL_MATH_NEGATE;
}

bool is_word_operator(int kind)
{
  return std::isalpha((unsigned char)math_operators[kind].word[0]);
}

bool is_name_start(char c)
{
  return std::isalpha((unsigned char)c) || c == '_';
}

bool is_name_char(char c)
{
  return std::isalnum((unsigned char)c) || c == '_';
}

bool is_digit(char c)
{
  return c >= '0' && c <= '9';
}

// The two-character operators; a token holding only the first character is joined with a
// following token that begins with the second.
const char *const math_pairs[] = {"||", "&&", "==", "!=", "<=", ">="};

// Length of the first element of s (s not empty, no leading blanks).
size_t element_length(const char *s)
{
  for (const char *pair : math_pairs)
    if (s[0] == pair[0] && s[1] == pair[1])
      return 2;
  if (std::strchr("<>+-*/%^!~()", s[0]))
    return 1;
  if (s[0] == '"' || s[0] == '\'' || s[0] == '`') {
    size_t i = zel_scan_close(s, 0);
    return s[i] ? i + 1 : i;
  }
  if (is_digit(s[0]) || (s[0] == '.' && is_digit(s[1]))) {
    size_t i = 0;
    while (is_digit(s[i]))
      i++;
    if (s[i] == '.') {
      i++;
      while (is_digit(s[i]))
        i++;
    }
    if (s[i] == 'e' || s[i] == 'E') {
      size_t j = i + 1;
      if (s[j] == '+' || s[j] == '-')
        j++;
      if (is_digit(s[j])) { // an exponent needs its digits; otherwise "e" starts a name
        while (is_digit(s[j]))
          j++;
        i = j;
      }
    }
    return i;
  }
  size_t i = 0;
  if (s[0] == '$') {
    i = 1;
    if (is_digit(s[1])) { // a positional parameter of a function call
      while (is_digit(s[i]))
        i++;
      return i;
    }
  }
  if (s[i] == '#' || s[i] == '$')
    return i + 1;
  if (is_name_start(s[i])) {
    while (is_name_char(s[i]))
      i++;
    return i;
  }
  return i ? i : 1; // "$" alone, or a character that starts no element
}

// Joins token with its successor when together they begin with a two-character operator.
int join_pair(ZelToken *token)
{
  ZelToken *next = token->next;
  if (!next || token->text[0] == '\0' || token->text[1] != '\0')
    return 1;
  for (const char *pair : math_pairs) {
    if (token->text[0] != pair[0] || next->text[0] != pair[1])
      continue;
    if (!zel_token_join(token, pair + 1))
      return 0;
    std::memmove(next->text, next->text + 1, std::strlen(next->text));
    if (next->text[0] == '\0')
      token->next = zel_token_delete(next, 0);
    return 1;
  }
  return 1;
}

int classify(const char *text)
{
  for (int kind = ZEL_MATH_OR; kind <= ZEL_MATH_CLOSE; kind++)
    if (std::strcmp(text, math_operators[kind].symbol) == 0)
      return kind;
  for (int kind = ZEL_MATH_OR; kind <= ZEL_MATH_CLOSE; kind++)
    if (std::strcmp(text, math_operators[kind].word) == 0)
      return kind;
  return ZEL_MATH_OPERAND;
}

// A tree being built: its root and the end of its right spine. Every node placed becomes
// the end of the spine (its right is still empty), so the end is the node placed last.
struct MathBuild {
  ZelMath *root = nullptr;
  ZelMath *end = nullptr;
};

// Attaches node as the rightmost leaf of the tree.
void attach_leaf(MathBuild *build, ZelMath *node)
{
  if (!build->root)
    build->root = node;
  else
    build->end->right = node;
  build->end = node;
}

// Places an operator node: a higher priority than the root descends the right spine past
// the nodes of lower priority; otherwise it becomes the root. Equal priorities group from
// the left. A prefix operator ("!", "~") standing where an operand belongs is attached there,
// so that chains of them apply from the right.
void attach_operator(MathBuild *build, ZelMath *node)
{
  bool prefix = node->kind == ZEL_MATH_NOT || node->kind == ZEL_MATH_NEGATE;
  if (!build->root || (prefix && is_operator(build->end->kind))) {
    attach_leaf(build, node);
    return;
  }
  if (node->priority > build->root->priority) {
    ZelMath *p = build->root;
    while (p->right && p->right->priority < node->priority)
      p = p->right;
    node->left = p->right;
    p->right = node;
  } else {
    node->left = build->root;
    build->root = node;
  }
  build->end = node;
}

double evaluate(const ZelMath *node, int *faults);

// The value of an operand: as zel_variable_get_double reads its text, without looking the
// name up again while the variables stay the same.
double operand_value(ZelMath *node)
{
  if (node->epoch != zel_.variable_epoch) {
    const char *text = node->text;
    node->special = text[0] == '$' && !std::isalpha((unsigned char)text[1]);
    const char *name = text[0] == '$' ? text + 1 : text;
    node->variable = node->special ? nullptr : zel_variable_find(name);
    node->number = 0.0;
    // "$k": the k-th word of the call, found by its index (kept in number).
    size_t digits = node->special ? std::strspn(name, "0123456789") : 0;
    if (digits > 0 && digits < 9 && !name[digits]) {
      node->special = 2;
      node->number = std::atof(name);
    }
    if (!node->special && !node->variable &&
        (is_digit(name[0]) || name[0] == '+' || name[0] == '-' || name[0] == '.'))
      node->number = std::atof(name);
    node->epoch = zel_.variable_epoch;
  }
  if (node->special) {
    double x;
    if (node->special == 2 && zel_call_word_number(size_t(node->number), &x))
      return x;
    return zel_variable_get_double(node->text);
  }
  return node->variable ? zel_variable_number(node->variable) : node->number;
}

double call_function(const ZelMath *node, int *faults)
{
  double argument = evaluate(node->right, faults);
  for (const MathBuiltin &builtin : math_builtins)
    if (std::strcmp(node->text, builtin.name) == 0)
      return builtin.function(argument);
  std::fputs("UNKNOWN FUNCTION: ", stdout);
  zel_math_list(stdout, node, 1);
  std::fputc('\n', stdout);
  return 0.0;
}

// Remainder of the operands truncated to integers. Done on doubles so that values beyond
// the integer range stay defined; a divisor that truncates to 0 gives 0 and a fault.
double remainder_of(double left, double right, int *faults)
{
  // Operands of a size integers hold exactly: the same remainder by integer division.
  constexpr double exact = 4e18;
  if (left > -exact && left < exact && right > -exact && right < exact) {
    long long l = (long long)left, d = (long long)right;
    if (d != 0)
      return double(l % d); // sign of the dividend, as fmod; a zero is "+0"
  }
  double divisor = std::trunc(right);
  if (divisor == 0.0) {
    (*faults)++;
    return zel_out(0, 1, "ZEL-MATH-EVALUATE:Division by zero");
  }
  double r = std::fmod(std::trunc(left), divisor);
  return r == 0.0 ? 0.0 : r; // no "-0"
}

double evaluate(const ZelMath *node, int *faults)
{
  if (!node)
    return 0.0;
  switch (node->kind) {
  case ZEL_MATH_OPERAND:
    if (node->right && node->right->kind == ZEL_MATH_OPEN)
      return call_function(node, faults);
    return operand_value(const_cast<ZelMath *>(node));
  case ZEL_MATH_OPEN:
    return evaluate(node->left, faults);
  case ZEL_MATH_CLOSE:
    return 0.0;
  default:
    break;
  }
  double l = evaluate(node->left, faults);
  double r = evaluate(node->right, faults);
  switch (node->kind) {
  case ZEL_MATH_OR:
    return (l != 0.0 || r != 0.0) ? 1.0 : 0.0;
  case ZEL_MATH_AND:
    return (l != 0.0 && r != 0.0) ? 1.0 : 0.0;
  case ZEL_MATH_EQ:
    return l == r ? 1.0 : 0.0;
  case ZEL_MATH_NE:
    return l != r ? 1.0 : 0.0;
  case ZEL_MATH_LT:
    return l < r ? 1.0 : 0.0;
  case ZEL_MATH_LE:
    return l <= r ? 1.0 : 0.0;
  case ZEL_MATH_GT:
    return l > r ? 1.0 : 0.0;
  case ZEL_MATH_GE:
    return l >= r ? 1.0 : 0.0;
  case ZEL_MATH_PLUS:
    return l + r;
  case ZEL_MATH_MINUS:
    return l - r;
  case ZEL_MATH_TIMES:
    return l * r;
  case ZEL_MATH_DIVIDE:
    return l / r;
  case ZEL_MATH_MOD:
    return remainder_of(l, r, faults);
  case ZEL_MATH_POWER:
    return std::pow(l, r);
  case ZEL_MATH_NOT:
    return r == 0.0 ? 1.0 : 0.0;
  case ZEL_MATH_NEGATE:
    return -r;
  default:
    return 0.0;
  }
}

void list_node(FILE *stream, const ZelMath *node, int style)
{
  if (!node)
    return;
  if (node->kind == ZEL_MATH_OPERAND) {
    std::fputs(node->text ? node->text : "", stream);
    list_node(stream, node->right, style);
    return;
  }
  if (node->kind == ZEL_MATH_OPEN) {
    std::fputc('(', stream);
    list_node(stream, node->left, style);
    std::fputc(')', stream);
    list_node(stream, node->right, style);
    return;
  }
  list_node(stream, node->left, style);
  const MathOperator &op = math_operators[node->kind];
  if (style == 1)
    std::fputs(op.symbol, stream);
  else if (style > 1 || is_word_operator(node->kind))
    std::fprintf(stream, " %s ", op.word);
  else
    std::fputs(op.word, stream);
  list_node(stream, node->right, style);
}

void list_tree_node(FILE *stream, const ZelMath *node, int indent, const char *label)
{
  if (!node)
    return;
  const char *text = node->kind == ZEL_MATH_OPERAND ? (node->text ? node->text : "")
                                                    : math_operators[node->kind].symbol;
  std::fprintf(stream, "%*s%s%s\n", indent, "", label, text);
  list_tree_node(stream, node->left, indent + 2, "LEFT ");
  list_tree_node(stream, node->right, indent + 2, "RIGHT ");
}

} // namespace

int zel_math_token(ZelToken *tokens)
{
  static const char blanks[] = " \t\n";
  for (ZelToken *t = tokens; t; t = t->next) {
    size_t lead = std::strspn(t->text, blanks);
    if (lead)
      std::memmove(t->text, t->text + lead, std::strlen(t->text + lead) + 1);
    if (t->text[0] == '\0')
      continue;
    if (!join_pair(t))
      return zel_out(0, 1, "ZEL-MATH-TOKEN:No mem.");
    // The token keeps its first element; every further one becomes a token after it.
    const char *text = t->text;
    size_t first = element_length(text);
    ZelToken *last = t;
    for (size_t at = first + std::strspn(text + first, blanks); text[at] != '\0';) {
      size_t length = element_length(text + at);
      ZelToken *element = zel_token_create(std::string(text + at, length).c_str());
      if (!element)
        return zel_out(0, 1, "ZEL-MATH-TOKEN:No mem.");
      element->next = last->next;
      last->next = element;
      last = element;
      at += length;
      at += std::strspn(text + at, blanks);
    }
    t->text[first] = '\0';
    if (last != t && !join_pair(last))
      return zel_out(0, 1, "ZEL-MATH-TOKEN:No mem.");
    t = last;
  }
  return 1;
}

void zel_math_start(ZelMathScan *scan, ZelToken *elements)
{
  *scan = ZelMathScan{};
  scan->element = elements;
}

int zel_math_next(ZelMathScan *scan)
{
  while (scan->element && scan->element->text[0] == '\0')
    scan->element = scan->element->next;
  scan->previous = scan->kind;
  scan->current = scan->element;
  if (!scan->element)
    return scan->kind = 0;
  if (++scan->count > ZEL_MATH_MAX_ELEMENTS) {
    scan->failed = 1;
    scan->current = nullptr;
    zel_out(0, 1, "ZEL-MATH-NEXT:Expression too long (more than %d elements).",
            ZEL_MATH_MAX_ELEMENTS);
    return scan->kind = 0;
  }
  scan->element = scan->element->next;
  int kind = classify(scan->current->text);
  // A minus right after an operator or "(" negates; at the start it subtracts from 0.
  if (kind == ZEL_MATH_MINUS && (is_operator(scan->previous) || scan->previous == ZEL_MATH_OPEN))
    kind = ZEL_MATH_NEGATE;
  return scan->kind = kind;
}

ZelMath *zel_math_new(const ZelMathScan *scan)
{
  ZelMath *node = static_cast<ZelMath *>(std::calloc(1, sizeof(ZelMath)));
  if (!node) {
    zel_out(0, 1, "ZEL-MATH-NEW:No mem.");
    return nullptr;
  }
  node->kind = scan->kind;
  node->priority = math_operators[scan->kind].priority;
  if (scan->kind == ZEL_MATH_OPERAND) {
    node->text = strdup(scan->current->text);
    if (!node->text) {
      std::free(node);
      zel_out(0, 1, "ZEL-MATH-NEW:No mem.");
      return nullptr;
    }
  }
  return node;
}

ZelMath *zel_math_make(ZelMathScan *scan)
{
  MathBuild build;
  for (;;) {
    int kind = zel_math_next(scan);
    if (scan->failed)
      return build.root;
    if (kind == 0) {
      if (scan->depth > 0) {
        scan->failed = 1;
        zel_out(0, 1, "ZEL-MATH-MAKE:Closing paranthesis expected!");
      }
      return build.root;
    }
    if (kind == ZEL_MATH_CLOSE) {
      if (scan->depth == 0) {
        scan->failed = 1;
        zel_out(0, 1, "ZEL-MATH-MAKE:Unexpected closing paranthesis!");
      }
      return build.root;
    }
    ZelMath *node = zel_math_new(scan);
    if (!node) {
      scan->failed = 1;
      return build.root;
    }
    if (kind == ZEL_MATH_OPEN) {
      scan->depth++;
      node->left = zel_math_make(scan);
      scan->depth--;
      attach_leaf(&build, node);
      if (scan->failed)
        return build.root;
    } else if (kind == ZEL_MATH_OPERAND) {
      attach_leaf(&build, node);
    } else {
      attach_operator(&build, node);
    }
  }
}

int zel_math_build(ZelToken *tokens, ZelMath **tree)
{
  *tree = nullptr;
  if (!zel_math_token(tokens))
    return 0;
  ZelMathScan scan;
  zel_math_start(&scan, tokens);
  ZelMath *built = zel_math_make(&scan);
  if (scan.failed) {
    zel_math_delete(built);
    return 0;
  }
  *tree = built;
  return 1;
}

double zel_math_evaluate(const ZelMath *tree)
{
  int faults = 0;
  return evaluate(tree, &faults);
}

int zel_math_checked(const ZelMath *tree, double *value)
{
  int faults = 0;
  double result = evaluate(tree, &faults);
  *value = faults ? 0.0 : result;
  return faults == 0;
}

int zel_math_truth(const ZelMath *tree)
{
  return zel_math_evaluate(tree) != 0.0;
}

double zel_math_function(const ZelMath *node)
{
  int faults = 0;
  return call_function(node, &faults);
}

void zel_math_delete(ZelMath *tree)
{
  while (tree) { // iterate along the right spine, recurse on the left
    ZelMath *right = tree->right;
    zel_math_delete(tree->left);
    std::free(tree->text);
    std::free(tree);
    tree = right;
  }
}

void zel_math_list(FILE *stream, const ZelMath *tree, int style)
{
  list_node(stream, tree, style);
}

void zel_math_list_tree(const ZelMath *tree, int indent, FILE *stream)
{
  list_tree_node(stream, tree, indent, "");
}

int zel_math_value(ZelToken *tokens, double *value)
{
  *value = 0.0;
  ZelMath *tree = nullptr;
  if (!zel_math_build(tokens, &tree))
    return 0;
  int faults = 0;
  double result = evaluate(tree, &faults);
  zel_math_delete(tree);
  if (faults)
    return 0;
  *value = result;
  return 1;
}

namespace {

// Trees by the texts of their tokens. A tree reads its variables when it is evaluated, so
// keeping it changes nothing but the time spent building.
struct KeptTrees {
  std::unordered_map<std::string, ZelMathPtr> map;
  void clear() { map.clear(); }
};

KeptTrees &kept_trees()
{
  static KeptTrees trees;
  return trees;
}

} // namespace

const ZelMath *zel_math_cache_find(const char *key, size_t length)
{
  auto &trees = kept_trees().map;
  auto it = trees.find(std::string(key, length));
  return it == trees.end() ? nullptr : it->second.get();
}

void zel_math_cache_store(const char *key, size_t length, ZelMath *tree)
{
  KeptTrees &kept = kept_trees();
  if (kept.map.size() >= 512)
    kept.clear();
  kept.map.emplace(std::string(key, length), ZelMathPtr(tree)); // a tree already kept stays
}

int zel_math_value_cached(ZelToken *tokens, double *value)
{
  std::string key;
  for (const ZelToken *t = tokens; t; t = t->next) {
    key += t->text;
    key += '\x01';
  }
  const ZelMath *tree = zel_math_cache_find(key.data(), key.size());
  if (!tree) {
    ZelMath *built = nullptr;
    if (!zel_math_build(tokens, &built)) {
      *value = 0.0;
      return 0;
    }
    zel_math_cache_store(key.data(), key.size(), built);
    tree = built;
  }
  return zel_math_checked(tree, value);
}

void zel_math_seed(long seed)
{
  rand_state = ((uint64_t(seed) & 0xFFFFFFFFULL) << 16) | 0x330E;
}

double zel_math_random()
{
  rand_state = (RAND_A * rand_state + RAND_C) & RAND_MASK;
  return std::ldexp(double(rand_state), -48);
}
