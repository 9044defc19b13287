// data/image_files.h -- the image files an object's data were read from (the ifile command),
// kept for the scene script: such data have no data file to name.
#ifndef DATA_IMAGE_FILES_H
#define DATA_IMAGE_FILES_H

#include <string>
#include <vector>

struct ImageFileRecord {
  std::string name;
  int add = 0;  // added as a further time step
  int zero = 0; // zero-extended rather than resampled
};

// The images read into objs[object], in the order read; empty for other indices.
const std::vector<ImageFileRecord> &image_files_of(int object);
// Records an image read into objs[object]: a replacing read starts the list afresh.
void image_files_record(int object, const ImageFileRecord &record);
// Forgets the images of objs[object] (a data file was loaded into it).
void image_files_clear(int object);

#endif
