// Registration of every command, in the order of the command table. Each handler's first call
// (no arguments) declares it to the interpreter.
#include "app/app.h"
#include "data/data.h"
#ifdef TAVIX_HAVE_RENDER
#include "render/render.h"
#endif
#include "zel/zel.h"

void fun_cmd_init()
{
  static const ZelHandler table[] = {
      fun_cmd_quit,
      fun_cmd_dfile,
      fun_cmd_bfile,
      fun_cmd_pfile,
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_linesmooth,
      fun_cmd_window,
      fun_cmd_ilevel,
      fun_cmd_lights,
      fun_cmd_light,
      fun_cmd_display,
      fun_cmd_box,
      fun_cmd_doubleside,
      fun_cmd_background,
      fun_cmd_clearscreen,
      fun_cmd_lwidth,
      fun_cmd_text,
      fun_cmd_material,
      fun_cmd_fog,
#endif
      fun_cmd_dtype,
      fun_cmd_timesteps,
      fun_cmd_ifile,
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_play,
#endif
  };
  for (ZelHandler handler : table)
    handler(0, nullptr);
}
