// Fuzz target: arbitrary bytes as an expression. The text goes once through the tokeniser
// and once, unseparated, as raw tokens cut at newlines (so that characters the tokeniser
// would split off reach the element scanner too); each list is evaluated, and the tree of
// the first is written back in every style and read again.
#include "zel/zel_math.h"
#include "zel/zel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void quiet(int, const char *) {}

static FILE *sink()
{
  static FILE *null_stream = std::fopen("/dev/null", "w");
  return null_stream;
}

static void open_once()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  zel_open(0, nullptr, "");
  zel_user_output(quiet);
  zel_variable_set("x", "2.5");
  zel_variable_set("y", "-3");
}

// A token list of the text cut at newlines, tokens kept whole (blanks and all).
static ZelToken *raw_tokens(const std::string &text)
{
  ZelToken *head = nullptr, **tail = &head;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    ZelToken *t = zel_token_create(text.substr(start, end - start).c_str());
    if (!t)
      break;
    *tail = t;
    tail = &t->next;
    start = end + 1;
  }
  return head;
}

static void write_back(const ZelMath *tree)
{
  for (int style = 0; style <= 2; style++) {
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    if (!stream)
      return;
    zel_math_list(stream, tree, style);
    std::fclose(stream);
    ZelToken *again = zel_token_parse(buffer);
    double value = 0.0;
    zel_math_value(again, &value);
    zel_token_delete(again, 1);
    std::free(buffer);
  }
  zel_math_list_tree(tree, 0, sink());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  open_once();
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str(); // the interpreter's texts end at the first NUL

  ZelToken *tokens = zel_token_parse(text.c_str());
  ZelMath *tree = nullptr;
  if (zel_math_build(tokens, &tree)) {
    zel_math_truth(tree);
    write_back(tree);
    zel_math_delete(tree);
  }
  zel_token_delete(tokens, 1);

  ZelToken *raw = raw_tokens(text);
  double value = 0.0;
  zel_math_value(raw, &value);
  zel_token_delete(raw, 1);
  return 0;
}
