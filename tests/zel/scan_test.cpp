// The shared reading of quotes and backslashes, under the rules of each phase.
#include "zel/zel_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One letter per step: c character, e escape, o open, x close; each followed by the quote in
// force after the step when there is one.
std::string trace(const char *text, unsigned rules)
{
  ZelScan scan(rules);
  std::string out;
  for (size_t i = 0, n; text[i]; i += n) {
    out += "ceox"[scan.step(text, i, &n)];
    if (n == 2)
      out += '2';
    if (scan.quote)
      out += scan.quote;
  }
  return out;
}

} // namespace

TEST(ZelScan, QuotesAndBackslashesPerPhase)
{
  const unsigned BQ = ZEL_SCAN_BACK_QUOTES, LIT = ZEL_SCAN_LITERAL_IN_SINGLE;
  const struct {
    const char *text;
    unsigned rules;
    const char *steps;
  } cases[] = {
      {"a\"b\"c", 0, "co\"c\"xc"},
      {"'a\\'", 0, "o'c'e2'"},           // a backslash protects the quote even inside '...'
      {"'a\\'", LIT, "o'c'c'x"},         // ... but not for quote removal
      {"\"a\\\"\"", LIT, "o\"c\"e2\"x"}, // inside "..." it protects in every phase
      {"`a`", BQ, "o`c`x"},
      {"`a`", 0, "ccc"}, // the back-quote pass looks for back quotes itself
      {"\"`\"", BQ, "o\"c\"x"},
      {"\\", 0, "e"}, // a backslash at the end covers itself alone
      {"\\`x", BQ, "e2c"},
      {"'\"'\"", 0, "o'c'xo\""}, // the other quote is plain inside; the last stays open
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trace(c.text, c.rules), c.steps);
  }
  EXPECT_EQ(zel_scan_close("`a\\`b` c", 0), 5u);
  EXPECT_EQ(zel_scan_close("'never", 0), 6u);
}
