// export/save_picture.cpp -- pictures of an object's image and of the window.
#include "export/save.h"

int save_image(const SaveRequest &)
{
  return save_not_available(SAVE_KIND_IMAGE);
}

int save_window(const SaveRequest &)
{
  return save_not_available(SAVE_KIND_WINDOW);
}
