// Registration of every command, in the order of the command table. Each handler's first call
// (no arguments) declares it to the interpreter.
#include "app/app.h"
#include "data/data.h"
#include "zel/zel.h"

void fun_cmd_init()
{
  static const ZelHandler table[] = {
      fun_cmd_quit,
      fun_cmd_dfile,
      fun_cmd_bfile,
      fun_cmd_pfile,
      fun_cmd_dtype,
      fun_cmd_timesteps,
      fun_cmd_ifile,
  };
  for (ZelHandler handler : table)
    handler(0, nullptr);
}
