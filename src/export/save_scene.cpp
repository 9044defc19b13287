// export/save_scene.cpp -- the scene script.
#include "export/save.h"

#include <cstdio>

int save_anim(const char *)
{
  return save_not_available(SAVE_KIND_SCENE);
}

int save_anim_stream(FILE *)
{
  return 0;
}
