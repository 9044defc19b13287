// Fuzz target: arbitrary bytes as a manual file read by zel_man_read; the pages it adds are
// listed and then removed again, so that every input starts from the same table.
#include "zel/zel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void no_output(int, const char *) {}

const char *temp_file()
{
  static char path[64] = "";
  if (!path[0]) {
    snprintf(path, sizeof path, "/tmp/zel_manual_fuzz_%d.man", int(getpid()));
  }
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool opened = false;
  if (!opened) {
    opened = true;
    freopen("/dev/null", "w", stdout);
    zel_open(0, nullptr, "");
    zel_user_output(no_output);
  }
  FILE *f = fopen(temp_file(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  zel_man_read(temp_file());
  zel_exe_list(nullptr, 2, nullptr);
  zel_exe_list(nullptr, 4, nullptr);
  // Remove the pages: entries without a handler.
  ZelCommand *c = zel_exe_find("set");
  while (c) {
    ZelCommand *next = c->next;
    if (!c->handler)
      zel_exe_delete(c);
    c = next;
  }
  unlink(temp_file());
  return 0;
}
