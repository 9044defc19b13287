// Fuzz target: arbitrary bytes as lines that start control structures. Each structure is read
// over as many lines as it needs and then stepped a bounded number of times; the commands it
// produces are dropped, so only reading, the stored forms, expressions, word lists and the
// stepping run. Back quotes are skipped by the driver (a word list would run them).
#include "zel/zel_state.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int no_input(char *, int, int, int)
{
  return 0;
}
void no_output(int, const char *) {}

void open_once()
{
  static bool opened = false;
  if (opened)
    return;
  opened = true;
  freopen("/dev/null", "w", stdout);
  zel_open(0, nullptr, "");
  zel_user_input(no_input);
  zel_user_output(no_output);
}

bool is_structure(const ZelFrame *f)
{
  return f && f->kind >= ZEL_FRAME_CASE && f->kind <= ZEL_FRAME_IN;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  if (size > 65536 || text.find('`') != std::string::npos)
    return 0;
  open_once();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    zel_file_input(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  while (zel_file_read(0)) {
    ZelToken *tokens = zel_token_parse(zel_.line.c_str());
    int kind = tokens ? zel_language_keyword(tokens->text) : 0;
    if (!kind) {
      zel_token_delete(tokens, 1);
      continue;
    }
    zel_.command = tokens;
    if (zel_language_create(kind, 1)) {
      for (int steps = 0; steps < 2000 && is_structure(zel_.stack); steps++) {
        zel_language_step(zel_.stack);
        zel_.rest = zel_token_delete(zel_.rest, 1);
      }
      zel_action_handler(-1);
    }
    zel_token_delete_command();
    zel_.rest = zel_token_delete(zel_.rest, 1);
  }
  zel_close();
  zel_open(0, nullptr, "");
  return 0;
}
