// Registration of every command, in the order of the command table. Each handler's first call
// (no arguments) declares it to the interpreter.
#include "app/app.h"
#include "zel/zel.h"

void fun_cmd_init()
{
  static const ZelHandler table[] = {
      fun_cmd_quit,
  };
  for (ZelHandler handler : table)
    handler(0, nullptr);
}
