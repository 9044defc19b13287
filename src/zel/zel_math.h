// zel/zel_math.h -- the expression evaluator: assignment and calculation lines, conditions.
//
// An expression arrives as a token list. zel_math_token cuts the tokens into elements
// (operators, numbers, names, quoted texts), zel_math_make builds a tree of ZelMath nodes from
// them by operator priority, and zel_math_evaluate walks the tree. Every value is a double;
// operands are read through zel_variable_get_double, so a name stands for its variable.
#ifndef ZEL_MATH_H
#define ZEL_MATH_H

#include <cstdio>
#include <memory>

struct ZelToken;

// Node kinds: operators 1..18 (see zel_math.cpp for the table), operands 19.
enum {
  ZEL_MATH_OR = 1,
  ZEL_MATH_AND,
  ZEL_MATH_EQ,
  ZEL_MATH_NE,
  ZEL_MATH_LT,
  ZEL_MATH_LE,
  ZEL_MATH_GT,
  ZEL_MATH_GE,
  ZEL_MATH_PLUS,
  ZEL_MATH_MINUS,
  ZEL_MATH_TIMES,
  ZEL_MATH_DIVIDE,
  ZEL_MATH_MOD,
  ZEL_MATH_POWER,
  ZEL_MATH_NOT,
  ZEL_MATH_NEGATE,
  ZEL_MATH_OPEN,
  ZEL_MATH_CLOSE,
  ZEL_MATH_OPERAND
};

// Longest expression accepted, in elements; keeps the recursive walks within the stack.
constexpr int ZEL_MATH_MAX_ELEMENTS = 10000;

// One node of an expression tree. A group "(...)" keeps its contents in left; an operand
// with a group in right is a function call.
struct ZelVariable;
struct ZelMath {
  char *text;     // operand text (operands only), owned
  ZelMath *left;  // left operand; contents of a group
  ZelMath *right; // right operand; argument group of a function call
  int kind;       // 1..18 operator, 19 operand
  int priority;   // higher binds tighter
  // What an operand's text stands for, worked out at its first evaluation and again whenever
  // variables have come or gone since: the variable it names, or else the number it reads as.
  // A "$" name of a function call (special) is read at every evaluation.
  ZelVariable *variable;
  double number;
  unsigned epoch;
  int special;
};

// Cursor over the elements of one expression while its tree is built.
struct ZelMathScan {
  ZelToken *element; // next element to classify, null at the end
  ZelToken *current; // element classified last
  int kind;          // kind of current (0 at the end)
  int previous;      // kind of the element before current (0 at the start)
  int depth;         // open groups
  int count;         // elements classified so far
  int failed;        // set once building has failed (message printed)
};

// Splits the tokens in place so that every token holds one element. Returns 1, or 0 after
// "ZEL-MATH-TOKEN:No mem.".
int zel_math_token(ZelToken *tokens);

// Starts a scan over a list already split by zel_math_token.
void zel_math_start(ZelMathScan *scan, ZelToken *elements);

// Classifies the next element and returns its kind, 0 at the end.
int zel_math_next(ZelMathScan *scan);

// A node for the element classified last, or null after "ZEL-MATH-NEW:No mem.".
ZelMath *zel_math_new(const ZelMathScan *scan);

// Builds the tree of the elements up to a closing ")" (consumed) or the end. An empty
// expression gives null; on failure scan->failed is set, a message has been printed and the
// part built so far is returned (to be deleted).
ZelMath *zel_math_make(ZelMathScan *scan);

// Splits and builds a whole token list into *tree (null for an empty expression). Returns 1,
// or 0 after a message with *tree null. Used for expressions stored and evaluated later.
int zel_math_build(ZelToken *tokens, ZelMath **tree);

// Value of a tree; an empty tree is 0.
double zel_math_evaluate(const ZelMath *tree);

// Value of a tree into *value: 1, or 0 after a level-1 message when it cannot be computed (an
// integer remainder by zero; *value is then 0).
int zel_math_checked(const ZelMath *tree, double *value);

// 1 when the value of the tree is not 0.
int zel_math_truth(const ZelMath *tree);

// Evaluates the function call node (an operand whose right is its argument group).
double zel_math_function(const ZelMath *node);

void zel_math_delete(ZelMath *tree);

// An owned tree.
struct ZelMathDeleter {
  void operator()(ZelMath *tree) const { zel_math_delete(tree); }
};
using ZelMathPtr = std::unique_ptr<ZelMath, ZelMathDeleter>;

// Writes the expression back: style 1 with operator symbols, otherwise with the words; words
// and, with style above 1, all operators get a blank on each side.
void zel_math_list(FILE *stream, const ZelMath *tree, int style);

// Writes the tree one node per line, children labelled LEFT and RIGHT, indented by depth.
void zel_math_list_tree(const ZelMath *tree, int indent, FILE *stream = stdout);

// Evaluates the expression made of the token list starting at tokens. The list is split in
// place into expression elements; it stays owned by the caller. Returns 1 with the value
// stored in *value, or 0 with *value 0 after a level-1 message when the expression cannot be
// built or evaluated (an integer remainder by zero).
int zel_math_value(ZelToken *tokens, double *value);

// As zel_math_value, for lines that come again (a loop's body, a function's): the tree built
// for the same elements is kept and evaluated again.
int zel_math_value_cached(ZelToken *tokens, double *value);

// The kept trees, by the texts of their tokens each followed by '\x01'. The cache owns them.
const ZelMath *zel_math_cache_find(const char *key, size_t length);
void zel_math_cache_store(const char *key, size_t length, ZelMath *tree);

// Seeds the generator behind rand() the way srand48 does; the default seed is 0x1234ABCD.
void zel_math_seed(long seed);

// Next number of the 48-bit generator behind rand(), uniform in [0, 1).
double zel_math_random();

#endif
