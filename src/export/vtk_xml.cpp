// export/vtk_xml.cpp -- the VTK XML head and its raw appended data.
#include "export/vtk_xml.h"

#include "core/state.h"
#include "fileio/fileio.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// Values per block written at once: large enough for full-speed writes, small enough that an
// interrupt is seen at once.
constexpr size_t CHUNK_BYTES = size_t(1) << 20;

size_t type_size(const char *type)
{
  // Every other type name, Float32 and Int32 among them, counts as 4 bytes.
  if (!std::strcmp(type, "UInt8"))
    return 1;
  if (!std::strcmp(type, "Int64") || !std::strcmp(type, "UInt64") ||
      !std::strcmp(type, "Float64"))
    return 8;
  return 4;
}

void to_little_endian(unsigned char *bytes, size_t count, size_t size)
{
  // On a little-endian host the bytes are already in file order, so nothing is touched.
  if constexpr (std::endian::native == std::endian::little)
    return;
  // Each of the count values of size bytes is reversed in place.
  for (size_t i = 0; i < count; i++)
    std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

bool put(FILE *stream, const void *bytes, size_t n)
{
  // An empty block succeeds without calling FWrite.
  return n == 0 || FWrite(bytes, 1, n, stream) == n;
}

} // namespace

std::string vtk_number(double value)
{
  char text[32];
  // to_chars without a format gives the shortest text that reads back as the same value.
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string vtk_escape(const std::string &value)
{
  std::string out;
  for (char c : value) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
  return out;
}

VtkXmlFile::VtkXmlFile(const char *type) : type_(type)
{
  xml_ = "<?xml version=\"1.0\"?>\n<VTKFile type=\"";
  xml_ += type;
  // header_type UInt64 matches the 8-byte count that write() puts before each array.
  xml_ += "\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
}

void VtkXmlFile::element(const char *indent, const char *type, const std::string &name,
                         int components, uint64_t tuples)
{
  xml_ += indent;
  xml_ += "<DataArray type=\"";
  xml_ += type;
  xml_ += "\" Name=\"" + vtk_escape(name) + "\"";
  if (components != 1)
    xml_ += " NumberOfComponents=\"" + std::to_string(components) + "\"";
  // offset_ counts bytes from the character after the '_' that opens the appended data.
  xml_ += " format=\"appended\" offset=\"" + std::to_string(offset_) + "\"/>\n";
  // Each array takes its 8-byte count plus its data: 100 Float32 tuples of 3 components give 8 +
  // 1200, so the next array starts at 1208.
  offset_ += 8 + tuples * uint64_t(components) * type_size(type);
}

void VtkXmlFile::array(const char *indent, const char *type, const std::string &name,
                       int components, uint64_t tuples, VtkFill fill)
{
  element(indent, type, name, components, tuples);
  // Blocks are queued in the same order as their elements, which keeps the offsets in step with
  // the bytes write() produces.
  blocks_.push_back(Block{tuples * uint64_t(components), type_size(type), std::move(fill), nullptr});
}

void VtkXmlFile::array(const char *indent, const char *type, const std::string &name,
                       int components, uint64_t tuples, const void *values)
{
  element(indent, type, name, components, tuples);
  blocks_.push_back(Block{tuples * uint64_t(components), type_size(type), nullptr, values});
}

int VtkXmlFile::write(FILE *stream)
{
  std::string head = xml_;
  // The appended section is opened only when some array was queued.
  if (!blocks_.empty())
    head += "  <AppendedData encoding=\"raw\">\n   _";
  if (!put(stream, head.data(), head.size()))
    return 0;
  std::vector<unsigned char> buffer;
  for (const Block &b : blocks_) {
    unsigned char count[8];
    uint64_t bytes = b.values * b.size;
    std::memcpy(count, &bytes, 8);
    to_little_endian(count, 1, 8);
    if (!put(stream, count, 8))
      return 0;
    // A chunk is 1 MiB of values: 262144 Float32 values, at least one value for any size.
    size_t per_chunk = std::max<size_t>(CHUNK_BYTES / b.size, 1);
    // Memory that is already little-endian, or holds one-byte values, goes out straight from the
    // caller's memory with no copy.
    bool direct = b.memory && (std::endian::native == std::endian::little || b.size == 1);
    if (!direct)
      buffer.resize(per_chunk * b.size);
    for (uint64_t first = 0; first < b.values; first += per_chunk) {
      // Checked before each chunk; an interrupt leaves a partial file and returns 0.
      if (sig_intr)
        return 0;
      // Only the last chunk can be shorter than per_chunk.
      size_t n = size_t(std::min<uint64_t>(per_chunk, b.values - first));
      const unsigned char *bytes_out;
      if (direct) {
        bytes_out = static_cast<const unsigned char *>(b.memory) + first * b.size;
      } else {
        if (b.memory)
          std::memcpy(buffer.data(), static_cast<const unsigned char *>(b.memory) + first * b.size,
                      n * b.size);
        else
          b.fill(first, n, buffer.data());
        to_little_endian(buffer.data(), n, b.size);
        bytes_out = buffer.data();
      }
      if (!put(stream, bytes_out, n * b.size))
        return 0;
    }
  }
  // The closing tag appears only when the section was opened above.
  std::string tail = blocks_.empty() ? "" : "\n  </AppendedData>\n";
  tail += "</VTKFile>\n";
  return put(stream, tail.data(), tail.size()) ? 1 : 0;
}
