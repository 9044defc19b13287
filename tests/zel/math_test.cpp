// Expression evaluator: elements, priorities and grouping, word forms, functions, variables,
// errors, listings and the 48-bit generator behind rand().
#include "zel/zel.h"
#include "zel/zel_math.h"
#include "zel/zel_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The interpreter stays open for the whole test program; messages reach the test hook.
class ZelMathTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Opened for each test but kept open across them; messages are cleared so each test compares
    // only its own.
    zel_test_open();
    zel_test_messages().clear();
  }

  static const std::string &messages() { return zel_test_messages(); }

  // Value of an expression typed as a line; ok receives the result of zel_math_value.
  static double value(const char *line, int *ok = nullptr)
  {
    ZelToken *tokens = zel_token_parse(line);
    // The sentinel shows when zel_math_value leaves the result untouched.
    double v = -12345.0;
    int r = zel_math_value(tokens, &v);
    zel_token_delete(tokens, 1);
    if (ok)
      *ok = r;
    return v;
  }

  // The elements zel_math_token makes of a line, joined by ",".
  static std::string elements(const char *line)
  {
    ZelToken *tokens = zel_token_parse(line);
    // zel_math_token splits the list in place, so walking it afterwards shows the elements.
    EXPECT_EQ(zel_math_token(tokens), 1);
    std::string out;
    for (ZelToken *t = tokens; t; t = t->next)
      out += (out.empty() ? "" : ",") + std::string(t->text);
    zel_token_delete(tokens, 1);
    return out;
  }

  static ZelMath *build(const char *line)
  {
    ZelToken *tokens = zel_token_parse(line);
    ZelMath *tree = nullptr;
    // The tokens are freed right after the build while the tree is used later, so the tree must
    // not depend on them.
    EXPECT_EQ(zel_math_build(tokens, &tree), 1) << line;
    zel_token_delete(tokens, 1);
    return tree;
  }

  static std::string listing(const ZelMath *tree, int style)
  {
    char *buffer = nullptr;
    size_t size = 0;
    // open_memstream collects the listing in memory; buffer and size are valid only after fclose,
    // and the buffer is freed here.
    FILE *stream = open_memstream(&buffer, &size);
    zel_math_list(stream, tree, style);
    std::fclose(stream);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
  }
};

TEST_F(ZelMathTest, SplitsTokensIntoElements)
{
  const struct {
    const char *line, *elements;
  } cases[] = {
      {"2+3*4", "2,+,3,*,4"},
      {"x1+y_2-_z", "x1,+,y_2,-,_z"},
      {"1.5e-3+.5*2.", "1.5e-3,+,.5,*,2."},
      {"2e+x", "2,e,+,x"}, // an "e" without digits is no exponent
      {"a&&b==c!=d", "a,&&,b,==,c,!=,d"},
      {"a||b", "a,||,b"}, // the tokeniser's two "|" are joined again
      {"a<=b>=c<d", "a,<=,b,>=,c,<,d"},
      {"$x*$$-$#+$12", "$x,*,$$,-,$#,+,$12"},
      {"'q r'+\"s\"", "'q r',+,\"s\""},
      {"(sin(x))^~2", "(,sin,(,x,),),^,~,2"},
      {"x and not y", "x,and,not,y"},
      {"a@b", "a,@,b"}, // a character that starts nothing is an element
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(elements(c.line), c.elements);
  }
}

TEST_F(ZelMathTest, RawTokensSplitAtBlanksAndJoinPairs)
{
  // Tokens that did not come from the tokeniser: blanks inside, "|" "|" across tokens.
  ZelToken *tokens = zel_token_create("  2 *3 |");
  tokens->next = zel_token_create("|0");
  ASSERT_EQ(zel_math_token(tokens), 1);
  std::string out;
  for (ZelToken *t = tokens; t; t = t->next)
    out += (out.empty() ? "" : ",") + std::string(t->text);
  EXPECT_EQ(out, "2,*,3,||,0");
  double v = 0.0;
  EXPECT_EQ(zel_math_value(tokens, &v), 1); // a list already split is split no further
  EXPECT_DOUBLE_EQ(v, 1.0);
  zel_token_delete(tokens, 1);
}

TEST_F(ZelMathTest, PriorityAndGrouping)
{
  // "^" groups to the left, so 2^3^2 is (2^3)^2 = 64, not 512, and unary minus binds looser (-2^2
  // = -4). "||" and "&&" share one level left to right: 1||0&&0 is (1||0)&&0 = 0. "%" truncates
  // both sides and keeps the dividend's sign: 7.9 mod 3.2 is 7 % 3 = 1. An empty expression, "()"
  // and a missing right operand count as 0.
  const struct {
    const char *line;
    double value;
  } cases[] = {
      {"2+3*4", 14},    {"(2+3)*4", 20},     {"8-3-2", 3},
      {"2^3^2", 64},    {"2 ^ 3 ^ 2", 64},   {"16/4/2", 2},
      {"10-2*3^2", -8}, {"2*(3+4)-1", 13},   {"3-(2-1)", 2},
      {"(((1)))", 1},   {"-3", -3},          {"-3+5", 2},
      {"- 3 * 2", -6},  {"2*-3", -6},        {"2^-1", 0.5},
      {"-2^2", -4},     {"- -3", 3},         {"2*- -3", 6},
      {"not 0", 1},     {"!5", 0},           {"not not 0", 0},
      {"~~4", 4},       {"1+2<4", 1},        {"2<3==1", 1},
      {"1||0&&0", 0},   {"1 or 0 and 0", 0}, {"0&&0||1", 1},
      {"7%3", 1},       {"-7%3", -1},        {"7.9 mod 3.2", 1},
      {"(-4)%2", 0},    {".5+1e1", 10.5},    {"1.5e-1*2", 0.3},
      {"", 0},          {"()", 0},           {"2+", 2},
      {"1&&1||0", 1},   {"(2) - 1", 1},      {"sqrt(4)-1", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    int ok = 0;
    double v = value(c.line, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_DOUBLE_EQ(v, c.value);
    // A zero result must never be negative zero.
    EXPECT_FALSE(std::signbit(v) && v == 0.0) << "negative zero";
  }
  // Division by zero gives infinity without a message, unlike the remainder.
  EXPECT_TRUE(std::isinf(value("1/0")));
  EXPECT_EQ(messages(), "");
}

TEST_F(ZelMathTest, WordAndSymbolOperatorsAgree)
{
  // The expected remainder truncates both operands, and adding 0.0 turns a negative zero into a
  // positive one.
  const struct {
    const char *symbol, *word;
    double (*meaning)(double, double);
  } operators[] = {
      {"||", "or", [](double a, double b) { return double(a != 0 || b != 0); }},
      {"&&", "and", [](double a, double b) { return double(a != 0 && b != 0); }},
      {"==", "eq", [](double a, double b) { return double(a == b); }},
      {"!=", "ne", [](double a, double b) { return double(a != b); }},
      {"<", "lt", [](double a, double b) { return double(a < b); }},
      {"<=", "le", [](double a, double b) { return double(a <= b); }},
      {">", "gt", [](double a, double b) { return double(a > b); }},
      {">=", "ge", [](double a, double b) { return double(a >= b); }},
      {"%", "mod",
       [](double a, double b) { return std::fmod(std::trunc(a), std::trunc(b)) + 0.0; }},
  };
  // The format wraps each operand in parentheses so negative and fractional values read as one
  // operand.
  const double operands[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 2}, {3, -1}, {-1.5, 2}, {7, 3}};
  for (const auto &op : operators)
    for (const auto &pair : operands) {
      char with_symbol[64], with_word[64];
      std::snprintf(with_symbol, sizeof with_symbol, "(%g) %s (%g)", pair[0], op.symbol, pair[1]);
      std::snprintf(with_word, sizeof with_word, "(%g) %s (%g)", pair[0], op.word, pair[1]);
      if (std::string(op.word) == "mod" && std::trunc(pair[1]) == 0)
        continue; // remainder by zero has its own test
      SCOPED_TRACE(with_word);
      EXPECT_DOUBLE_EQ(value(with_symbol), op.meaning(pair[0], pair[1]));
      EXPECT_DOUBLE_EQ(value(with_word), op.meaning(pair[0], pair[1]));
    }
}

TEST_F(ZelMathTest, BuiltinFunctions)
{
  // rint rounds half to even (2.5 to 2), anint rounds half away from zero (2.5 to 3); lgamma(1) is
  // 0.
  const struct {
    const char *line;
    double value;
  } cases[] = {
      {"sqrt(16)", 4},      {"aint(-2.7)", -2},  {"anint(2.5)", 3},     {"anint(-2.7)", -2},
      {"exp10(2)", 100},    {"exp2(3)", 8},      {"log2(8)", 3},        {"log10(1000)", 3},
      {"fabs(-3)", 3},      {"floor(-1.5)", -2}, {"ceil(1.2)", 2},      {"cbrt(27)", 3},
      {"rint(2.5)", 2},     {"logb(8)", 3},      {"lgamma(1)", 0},      {"cos(0)", 1},
      {"atan(1)*4", M_PI},  {"2*sqrt(9)+1", 7},  {"sqrt(sqrt(16))", 2}, {"exp(log(5))", 5},
      {"sqrt(2+2)*-1", -2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_DOUBLE_EQ(value(c.line), c.value);
  }

  const char *const names[] = {"acos",  "acosh", "aint",  "anint", "asin",  "asinh", "atan",
                               "atanh", "cbrt",  "ceil",  "cos",   "cosh",  "erf",   "erfc",
                               "exp",   "expm1", "exp2",  "exp10", "fabs",  "floor", "lgamma",
                               "log",   "logb",  "log1p", "log2",  "log10", "rint",  "sin",
                               "sinh",  "sqrt",  "tan",   "tanh",  "rand"};
  // The count guards the list; every name must evaluate with ok 1 and print nothing, since an
  // unknown name would print to standard output.
  ASSERT_EQ(std::size(names), 33u);
  testing::internal::CaptureStdout();
  for (const char *name : names) {
    std::string line = std::string(name) + "(0.5)";
    SCOPED_TRACE(line);
    int ok = 0;
    value(line.c_str(), &ok);
    EXPECT_EQ(ok, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ZelMathTest, UnknownFunctionPrintsAndGivesZero)
{
  testing::internal::CaptureStdout();
  int ok = 0;
  // The unknown call prints itself, counts as 0 and leaves the expression valid, so 0 + 1 is 1.
  double v = value("foo(2*x) + 1", &ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNKNOWN FUNCTION: foo(2*x)\n");
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(v, 1.0);
  testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(value("SQRT(4)"), 0.0); // names are matched with their case
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNKNOWN FUNCTION: SQRT(4)\n");
}

TEST_F(ZelMathTest, ErrorsFailTheExpression)
{
  // For each bad expression zel_math_value returns 0, the result is set to 0 over the sentinel,
  // and an ERR message names the stage that failed.
  const struct {
    const char *line, *message;
  } cases[] = {
      {"(2+3", "ZEL-MATH-MAKE:Closing paranthesis expected!"},
      {"sqrt(1", "ZEL-MATH-MAKE:Closing paranthesis expected!"},
      {"((1)", "ZEL-MATH-MAKE:Closing paranthesis expected!"},
      {"2+3)", "ZEL-MATH-MAKE:Unexpected closing paranthesis!"},
      {"5 % 0", "ZEL-MATH-EVALUATE:Division by zero"},
      {"5 mod 0.5", "ZEL-MATH-EVALUATE:Division by zero"},
      {"1 + (2 % 0) * 3", "ZEL-MATH-EVALUATE:Division by zero"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    zel_test_messages().clear();
    int ok = 1;
    double v = value(c.line, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_THAT(messages(), testing::HasSubstr(c.message));
    EXPECT_THAT(messages(), testing::HasSubstr("ERR"));
  }
}

TEST_F(ZelMathTest, RemainderStaysDefinedForHugeAndOddValues)
{
  // An infinite dividend gives NaN and an infinite divisor returns the dividend; the others match
  // fmod.
  EXPECT_DOUBLE_EQ(value("1e300 % 7"), std::fmod(1e300, 7.0));
  EXPECT_DOUBLE_EQ(value("-9e18 % 1e18"), 0.0);
  EXPECT_DOUBLE_EQ(value("5 % 1e300"), 5.0);
  EXPECT_TRUE(std::isnan(value("(1/0) % 2")));
  EXPECT_DOUBLE_EQ(value("7 % (1/0)"), 7.0);
  // Either side of the size up to which remainders are taken in integers the result is the
  // exact one, with the sign of the dividend and never "-0".
  const double pairs[][2] = {{3.99e18 + 1024, 7},  {-3.99e18, 1e9 + 7}, {4e18, 7},
                             {4.1e18 + 512, -1e9}, {9e15 + 1, -10},     {-7.9, 2.5},
                             {-6, 3},              {6, -3},             {-3.99e18, -1}};
  for (const auto &pair : pairs) {
    char text[80];
    // %.17g writes each double so it reads back exactly.
    std::snprintf(text, sizeof text, "(%.17g) %% (%.17g)", pair[0], pair[1]);
    SCOPED_TRACE(text);
    double expected = std::fmod(std::trunc(pair[0]), std::trunc(pair[1]));
    double got = value(text);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(got == 0.0 && std::signbit(got));
  }
  EXPECT_EQ(messages(), "");
}

TEST_F(ZelMathTest, OperandsReadTheVariableStore)
{
  // Names are looked up with or without "$"; an undefined name and a quoted text count as 0.
  zel_variable_set("x", "2.5");
  zel_variable_set("n_1", "4");
  const struct {
    const char *line;
    double value;
  } cases[] = {
      {"x", 2.5},      {"x*2", 5},           {"$x*2", 5},          {"n_1^x", 32}, {"nosuch", 0},
      {"nosuch+1", 1}, {"x>2 and n_1<5", 1}, {"sqrt(n_1)+x", 4.5}, {"'x'", 0}, // a quoted text is
                                                                               // no name
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_DOUBLE_EQ(value(c.line), c.value);
  }
  // "$$" reads the process id.
  EXPECT_DOUBLE_EQ(value("$$"), double(getpid()));
  zel_variable_set("x", "-1"); // read again at every evaluation
  EXPECT_DOUBLE_EQ(value("x*2"), -2.0);
}

TEST_F(ZelMathTest, StoredTreeIsReevaluatedAndTested)
{
  // The tree is built once; each truth test reads i afresh.
  ZelMath *tree = build("i < 3");
  zel_variable_set("i", "1");
  EXPECT_EQ(zel_math_truth(tree), 1);
  zel_variable_set("i", "3");
  EXPECT_EQ(zel_math_truth(tree), 0);
  zel_math_delete(tree);

  // A null tree is false and evaluates to 0.
  EXPECT_EQ(zel_math_truth(nullptr), 0);
  EXPECT_DOUBLE_EQ(zel_math_evaluate(nullptr), 0.0);
  const struct {
    const char *line;
    int truth;
  } cases[] = {{"0", 0}, {"0.0001", 1}, {"-1", 1}, {"2 == 2.0", 1}, {"not 1", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelMath *t = build(c.line);
    EXPECT_EQ(zel_math_truth(t), c.truth);
    zel_math_delete(t);
  }
}

TEST_F(ZelMathTest, ListingWritesTheExpressionBack)
{
  const struct {
    // Style 1 writes symbols, style 0 words and style 2 words with blanks around operators; unary
    // minus comes back as "~", and "!" as " not " with its own blanks.
    const char *line, *symbols, *words, *spaced;
  } cases[] = {
      {"2+3*x", "2+3*x", "2+3*x", "2 + 3 * x"},
      {"a&&!b", "a&&!b", "a and  not b", "a and  not b"},
      {"(a<=1)||-sin(x)%2", "(a<=1)||~sin(x)%2", "(a le 1) or ~sin(x) mod 2",
       "(a le 1) or  ~ sin(x) mod 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelMath *tree = build(c.line);
    EXPECT_EQ(listing(tree, 1), c.symbols);
    EXPECT_EQ(listing(tree, 0), c.words);
    EXPECT_EQ(listing(tree, 2), c.spaced);
    zel_math_delete(tree);
  }
}

TEST_F(ZelMathTest, ListingReadsBackToTheSameValue)
{
  // Each listing, parsed again, must give the tree's own value, so every style keeps priorities
  // and grouping.
  zel_variable_set("y", "3");
  const char *const lines[] = {"2^3^2",       "8-3-2",    "2*- -3",      "not not 0",
                               "-y^2+1",      "1||0&&0",  "(y-1)*(y+1)", "sqrt(y*3)%2",
                               "y ge 3 eq 1", "-(2-y)/4", "~~y",         "2+-y"};
  for (const char *line : lines)
    for (int style = 0; style <= 2; style++) {
      SCOPED_TRACE(std::string(line) + " style " + std::to_string(style));
      ZelMath *tree = build(line);
      std::string text = listing(tree, style);
      EXPECT_DOUBLE_EQ(value(text.c_str()), zel_math_evaluate(tree)) << text;
      zel_math_delete(tree);
    }
}

TEST_F(ZelMathTest, TreeListingLabelsChildren)
{
  // Children print indented under LEFT and RIGHT labels; the call f(4) hangs a "(" node on the
  // right of f whose left child is the argument.
  ZelMath *tree = build("2+3*f(4)");
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  zel_math_list_tree(tree, 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, size), " +\n"
                                       "   LEFT 2\n"
                                       "   RIGHT *\n"
                                       "     LEFT 3\n"
                                       "     RIGHT f\n"
                                       "       RIGHT (\n"
                                       "         LEFT 4\n");
  std::free(buffer);
  zel_math_delete(tree);
}

TEST_F(ZelMathTest, RandFollowsThe48BitGenerator)
{
  // For each seed the interpreter's generator must give exactly the sequence of drand48 seeded the
  // same way.
  for (long seed : {0L, 1L, 42L, -7L, 0x7FFFFFFFL, 0x1234ABCDL}) {
    SCOPED_TRACE(seed);
    zel_math_seed(seed);
    srand48(seed);
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(zel_math_random(), drand48());
  }
  zel_math_seed(99);
  srand48(99);
  double first = drand48();
  // rand evaluates its argument, ignores it and takes the next number of the seeded sequence.
  EXPECT_EQ(value("rand(123)"), first); // the argument is evaluated and ignored
  double second = value("rand(0)");
  EXPECT_EQ(second, drand48());
  EXPECT_GE(second, 0.0);
  EXPECT_LT(second, 1.0);
}

TEST_F(ZelMathTest, OverlongExpressionIsRefused)
{
  std::string line = "1";
  // ZEL_MATH_MAX_ELEMENTS "+1" pairs after the first "1" make 2*ZEL_MATH_MAX_ELEMENTS+1 elements,
  // over the limit.
  for (int i = 0; i < ZEL_MATH_MAX_ELEMENTS; i++)
    line += "+1";
  int ok = 1;
  value(line.c_str(), &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_THAT(messages(), testing::HasSubstr("ZEL-MATH-NEXT:Expression too long"));

  std::string nested(3000, '('); // deep but within the limit
  nested += "1" + std::string(3000, ')');
  EXPECT_DOUBLE_EQ(value(nested.c_str(), &ok), 1.0);
  EXPECT_EQ(ok, 1);
}

TEST_F(ZelMathTest, AssignmentAndCalculationLinesUseTheEvaluator)
{
  // "name = expression" stores the value as text, while "@ expression" and bare expression lines
  // print it; m_b is 36/4 = 9, so .5*m_b is 4.5. Only the end of the output is compared.
  ZelRun r = zel_test_run("m_a = 2*3\nm_b=m_a^2/4\n@ 2^3^2\n(2+3)*4\n-3+5\n.5*m_b");
  EXPECT_STREQ(zel_variable_get("m_a"), "6");
  EXPECT_STREQ(zel_variable_get("m_b"), "9");
  EXPECT_THAT(r.out, testing::EndsWith("64\n20\n2\n4.5\n"));
  EXPECT_EQ(r.text, "");

  // A failing calculation prints nothing; both the evaluation and the build errors appear among
  // the messages.
  r = zel_test_run("@ 7 % 0\n(1 + 2");
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.text, testing::HasSubstr("ZEL-MATH-EVALUATE:Division by zero"));
  EXPECT_THAT(r.text, testing::HasSubstr("ZEL-MATH-MAKE:Closing paranthesis expected!"));
}

} // namespace
