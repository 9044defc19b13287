// zel/zel_scan.h -- the one reading of quotes and backslashes shared by every phase of a line:
// comments, the tokeniser, variable and back-quote substitution, quote removal.
//
// The phases differ in two rules only, chosen with flags; everything else (which character a
// backslash protects, where a quoted part opens and closes) is decided here, once.
#ifndef ZEL_SCAN_H
#define ZEL_SCAN_H

#include <cstddef>

enum : unsigned {
  // A back quote opens a quoted part as the double and single quotes do. Without it a back
  // quote is an ordinary character (back-quote substitution looks for it itself).
  ZEL_SCAN_BACK_QUOTES = 1,
  // Inside single quotes a backslash is an ordinary character (quote removal); otherwise it
  // protects the next character everywhere.
  ZEL_SCAN_LITERAL_IN_SINGLE = 2,
};

enum ZelScanEvent {
  ZEL_SCAN_CHAR,    // an ordinary character, inside or outside a quoted part
  ZEL_SCAN_ESCAPED, // a backslash and the character it protects (or a backslash at the end)
  ZEL_SCAN_OPEN,    // a quote that opens a quoted part
  ZEL_SCAN_CLOSE    // the quote that closes it
};

struct ZelScan {
  unsigned rules = 0;
  char quote = 0; // the quote of the part being read, 0 outside

  explicit ZelScan(unsigned r = 0, char q = 0) : rules(r), quote(q) {}

  // Classifies text[i] (not the terminating NUL); *length is set to the characters it covers:
  // 2 for a backslash and the character it protects, otherwise 1.
  ZelScanEvent step(const char *text, size_t i, size_t *length)
  {
    char c = text[i];
    *length = 1;
    if (c == '\\' && !(quote == '\'' && (rules & ZEL_SCAN_LITERAL_IN_SINGLE))) {
      if (text[i + 1])
        *length = 2;
      return ZEL_SCAN_ESCAPED;
    }
    if (quote) {
      if (c != quote)
        return ZEL_SCAN_CHAR;
      quote = 0;
      return ZEL_SCAN_CLOSE;
    }
    if (c == '"' || c == '\'' || (c == '`' && (rules & ZEL_SCAN_BACK_QUOTES))) {
      quote = c;
      return ZEL_SCAN_OPEN;
    }
    return ZEL_SCAN_CHAR;
  }
};

// Where the quoted part that opens with the quote at text[open] closes: the index of the
// closing quote, or of the terminating NUL when it never closes.
inline size_t zel_scan_close(const char *text, size_t open)
{
  ZelScan scan(0, text[open]);
  size_t i = open + 1, n;
  while (text[i]) {
    if (scan.step(text, i, &n) == ZEL_SCAN_CLOSE)
      return i;
    i += n;
  }
  return i;
}

#endif
