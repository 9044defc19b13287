// The tokeniser and the token operations.
#include "zel_test_util.h"

#include <gtest/gtest.h>

namespace {

// Each token's text is wrapped in brackets so that empty tokens still show, as "[]", and token
// edges are visible; the walk follows next until it reaches null.
std::string joined(ZelToken *t)
{
  std::string s;
  for (; t; t = t->next)
    s += "[" + std::string(t->text) + "]";
  return s;
}

// The second argument 1 frees the whole chain; with 0 only the first token goes (see the end of
// NumbersAndCopies).
std::string parse(const char *text)
{
  ZelToken *t = zel_token_parse(text);
  std::string s = joined(t);
  zel_token_delete(t, 1);
  return s;
}

} // namespace

// Operators split from their neighbours even without blanks, and the longest operator is kept
// whole: "x>>&y" gives ">>&" as one token, not ">>" and "&".
TEST(ZelTokens, SplitsLinesIntoTokens)
{
  zel_test_open();
  const struct {
    const char *line, *tokens;
  } cases[] = {
      {"echo \"a b\" c", "[echo][\"a b\"][c]"}, // quoted blank stays inside
      {"echo a b", "[echo][a][b]"},
      {"a;b", "[a][;][b]"}, // separators split without blanks
      {"x>>&y", "[x][>>&][y]"},
      {"a<b", "[a][<][b]"},
      {"a<<=b <= c", "[a][<<=][b][<=][c]"},
      {"a>&b>=c>d>>e", "[a][>&][b][>=][c][>][d][>>][e]"},
      {"(a)|b", "[(][a][)][|][b]"},
      {"a\\ b", "[a\\ b]"}, // an escaped blank joins
      {"a\\;b", "[a\\;b]"},
      {"'a;b' `c d`", "['a;b'][`c d`]"}, // no operators inside quotes
      {"\"a\\\"b\"", "[\"a\\\"b\"]"},    // escaped quote does not close
      {"  \t a \n", "[a]"},
      {"", ""},
      {"\"\"", "[\"\"]"}, // an empty quoted word is a token
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse(c.line), c.tokens);
  }
}

// The line runs through the full loop so that the tokeniser's message reaches the output hook;
// empty output shows that nothing of the line ran.
TEST(ZelTokens, UnmatchedQuoteFailsWithItsCharacter)
{
  const struct {
    const char *line, *message;
  } cases[] = {
      {"echo \"abc", "# ERR:ZEL-TOKEN-PARSE:Unmatched \".\n"},
      {"echo 'abc", "# ERR:ZEL-TOKEN-PARSE:Unmatched '.\n"},
      {"echo `abc", "# ERR:ZEL-TOKEN-PARSE:Unmatched `.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    ZelRun r = zel_test_run(c.line);
    EXPECT_EQ(r.text, c.message);
    EXPECT_EQ(r.out, "");
  }
}

// The cursor starts at the reference, and length characters there are replaced by the parsed
// insert. With splice 1, "a$xb" at 1, length 2, insert "1 2" keeps "a" on the first new token and
// "b" on the last, giving [a1][2b]; the cursor ends on "2b" at 1, just past the inserted text.
// With splice 0 the words join into one token, with the cursor at 4.
TEST(ZelTokens, ReplaceSplicesOrJoins)
{
  zel_test_open();
  const struct {
    const char *text;
    size_t at, length;
    const char *insert;
    int splice;
    const char *result;
    const char *cursor_token;
    size_t cursor;
  } cases[] = {
      {"a$xb", 1, 2, "1 2", 1, "[a1][2b]", "2b", 1},
      {"a$xb", 1, 2, "1 2", 0, "[a1 2b]", "a1 2b", 4},
      {"a$xb", 1, 2, "", 1, "[ab]", "ab", 1},
      {"$x", 0, 2, "p q r", 1, "[p][q][r]", "r", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    ZelToken *t = zel_token_create(c.text);
    ZelToken *cur = t;
    size_t cursor = c.at;
    ZelToken *insert = zel_token_parse(c.insert);
    ASSERT_TRUE(zel_token_replace(&cur, &cursor, c.length, insert, c.splice));
    EXPECT_EQ(joined(t), c.result);
    EXPECT_STREQ(cur->text, c.cursor_token);
    EXPECT_EQ(cursor, c.cursor);
    zel_token_delete(t, 1);
  }
}

// A lone "-", trailing text as in "1a", and the empty string are not numbers; v is checked only
// when a number is reported.
TEST(ZelTokens, NumbersAndCopies)
{
  zel_test_open();
  const struct {
    const char *text;
    int is_number, value;
  } cases[] = {{"12", 1, 12}, {"-7", 1, -7}, {"-", 0, 0}, {"1a", 0, 0}, {"", 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ZelToken *t = zel_token_create(c.text);
    int v = 0;
    EXPECT_EQ(zel_token_number(t, &v), c.is_number);
    if (c.is_number) {
      EXPECT_EQ(v, c.value);
    }
    zel_token_delete(t, 1);
  }
  const char *words[] = {"a", "b", "c"};
  ZelToken *list = zel_token_build(3, words);
  // The copy is independent: joining "x" onto its first token leaves the original list unchanged.
  ZelToken *copy = zel_token_copy(list);
  ASSERT_TRUE(zel_token_join(copy, "x"));
  EXPECT_EQ(joined(list), "[a][b][c]");
  EXPECT_EQ(joined(copy), "[ax][b][c]");
  EXPECT_EQ(zel_token_count(copy), 3);
  ZelToken *second = list->next;
  EXPECT_EQ(zel_token_delete(list, 0), second); // one token goes, its successor is returned
  zel_token_delete(second, 1);
  zel_token_delete(copy, 1);
}
