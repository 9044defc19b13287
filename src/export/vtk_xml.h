// export/vtk_xml.h -- VTK XML files with raw appended data: the XML head is built as text while
// each data array is registered with its size and a function that writes its bytes; writing
// puts out the head and then every array, each behind its UInt64 byte count, uncompressed and
// little-endian, so readers may take sub-extents straight from the file.
#ifndef EXPORT_VTK_XML_H
#define EXPORT_VTK_XML_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Shortest text that reads back as the same double (std::to_chars).
std::string vtk_number(double value);
// value with &, <, > and " written as entities, for attribute values.
std::string vtk_escape(const std::string &value);

// Fills `count` values starting at value `first` of an array into `out` (native byte order).
using VtkFill = std::function<void(uint64_t first, size_t count, void *out)>;

class VtkXmlFile {
public:
  // Starts a file of `type` (ImageData, StructuredGrid, PolyData, Collection).
  explicit VtkXmlFile(const char *type);

  // The XML written so far; callers append elements to it.
  std::string &text() { return xml_; }

  // Appends a DataArray element (indented by `indent`) for tuples x components values of
  // `type` (Float32, Int32, Int64, UInt8) that `fill` produces, and queues the data.
  void array(const char *indent, const char *type, const std::string &name, int components,
             uint64_t tuples, VtkFill fill);
  // The same for values that already lie in memory in native byte order.
  void array(const char *indent, const char *type, const std::string &name, int components,
             uint64_t tuples, const void *values);

  // Writes the head and the appended data through the file layer. Returns 1; 0 when a write
  // failed or the user interrupted.
  int write(FILE *stream);

private:
  struct Block {
    uint64_t values;
    size_t size; // bytes of one value
    VtkFill fill;
    const void *memory;
  };
  void element(const char *indent, const char *type, const std::string &name, int components,
               uint64_t tuples);
  std::string xml_;
  std::string type_;
  std::vector<Block> blocks_;
  uint64_t offset_ = 0;
};

#endif
