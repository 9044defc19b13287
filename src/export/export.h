// export/export.h -- saving and export: the save command, and the triangle file "tri" of an
// object's main polygon set (the stl command), in data coordinates.
#ifndef EXPORT_EXPORT_H
#define EXPORT_EXPORT_H

#include <cstdio>

struct Object;

// Writes the triangle file of obj's polys to the stream: a line "vertices normals facets 0 0",
// the vertices back in data coordinates (every axis scaled alike, by the largest extent of the
// data's coordinate box, about its centre), the normals as they are, then per facet
// "material 1" and "vertex/normal" for each corner. Returns 1; 0 when a write failed.
int stl_write_stream(const Object *obj, FILE *stream);
// Writes obj's triangle file to "tri" in the current directory, replacing it. Returns 1; 0
// after a message when the file cannot be opened or written (a file that could not be
// opened is left as it was).
int stl_write(const Object *obj);

int fun_cmd_stl(int argc, char **argv);
int fun_cmd_save(int argc, char **argv);

#endif
