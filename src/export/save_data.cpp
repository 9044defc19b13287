// export/save_data.cpp -- data files of an object's channels.
#include "export/save.h"

int save_data(const SaveRequest &)
{
  return save_not_available(SAVE_KIND_DATA);
}
