// export/save_data.cpp -- data files of an object's channels: the grid file dfile reads
// (native), the raw byte grid bfile reads (byte, sizebyte), and the element file pfile reads.
// Values go out in physical units: stored value * (max - min) + min of the channel's range.
#include "export/save.h"
#include "export/data_coords.h"

#include "core/object.h"
#include "core/state.h"
#include "data/data.h"
#include "elements/elements.h"
#include "fileio/fileio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void (*save_progress_hook)(const char *text) = nullptr;

namespace {

void progress(const char *text)
{
  if (save_progress_hook)
    save_progress_hook(text);
}

int refuse(const char *text)
{
  std::fprintf(stderr, "%s\n", text);
  return 0;
}

// Values of one channel at one stored step, turned into what the file holds.
struct Block {
  const float *stored = nullptr;   // float channels
  const uint8_t *bytes = nullptr;  // a byte grid's channel 1: the bytes themselves
  float min = 0, max = 1;
  long count = 0;
};

// Writes blocks of big-endian floats through the file layer in pieces, reporting progress
// every tenth of a block and watching the interrupt flag.
class FloatWriter {
public:
  explicit FloatWriter(FILE *stream) : stream_(stream), buffer_(PIECE * 4) {}

  bool write(const Block &b)
  {
    const bool report = b.count >= 10;
    int tenth = 1;
    const float span = b.max - b.min;
    for (long at = 0; at < b.count;) {
      if (sig_intr) {
        std::fprintf(stderr, "save: interrupted\n");
        return false;
      }
      long n = std::min(PIECE, b.count - at);
      uint8_t *o = buffer_.data();
      for (long i = 0; i < n; i++, o += 4) {
        float v = b.bytes ? float(b.bytes[at + i]) : b.stored[at + i] * span + b.min;
        uint32_t u;
        std::memcpy(&u, &v, 4);
        o[0] = uint8_t(u >> 24), o[1] = uint8_t(u >> 16), o[2] = uint8_t(u >> 8), o[3] = uint8_t(u);
      }
      if (FWrite(buffer_.data(), 4, size_t(n), stream_) != size_t(n))
        return false;
      at += n;
      for (; report && tenth <= 10 && at >= b.count * tenth / 10; tenth++) {
        char text[16];
        std::snprintf(text, sizeof text, "%d %%", tenth * 10);
        progress(text);
      }
    }
    return true;
  }

  // Raw coordinate triples of a curvilinear grid, taken back to the file's positions.
  bool write_coordinates(const DataSet &d, long points)
  {
    const float *c[3] = {d.coord_x, d.coord_y, d.coord_z};
    const GridUncentre uncentre = exp_grid_uncentre(d);
    std::vector<uint8_t> triple(12);
    for (long p = 0; p < points; p++) {
      for (int a = 0; a < 3; a++) {
        float v = uncentre.to_data(c[a][p], a);
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int k = 0; k < 4; k++)
          triple[size_t(a * 4 + k)] = uint8_t(u >> (24 - 8 * k));
      }
      if (FWrite(triple.data(), 1, 12, stream_) != 12)
        return false;
    }
    return true;
  }

private:
  static constexpr long PIECE = 1L << 16;
  FILE *stream_;
  std::vector<uint8_t> buffer_;
};

// Channel c of stored step `step`: count values from the step's start; a step holds stride.
Block block_of(const Object &o, int c, int step, long stride, long count)
{
  const DataSet &d = o.data;
  Block b;
  b.count = count;
  if (d.file_kind == 1 && !d.is_pfile && c == 1) {
    b.bytes = reinterpret_cast<const uint8_t *>(d.comp_data[1]) + step * stride;
    return b;
  }
  b.stored = d.comp_data[c] + step * stride;
  b.min = d.comp_min[c];
  b.max = d.comp_max[c];
  return b;
}

std::vector<int> steps_of(const SaveRequest &r)
{
  std::vector<int> steps;
  for (int t = r.first; t <= r.last; t += std::max(r.inc, 1))
    steps.push_back(t);
  return steps;
}

// The grid file: title, size line, coordinates of a curvilinear grid, then per step its header
// line and the channels from the highest down.
bool write_native(FILE *f, const Object &o, const std::vector<int> &channels,
                  const std::vector<int> &steps)
{
  const DataSet &d = o.data;
  const long points = long(d.nx) * d.ny * d.nz;
  const int gridflag = d.coord_x && d.coord_y && d.coord_z ? 1 : 0;
  FloatWriter out(f);
  if (FPrintf(f, "generated save file\n%d %d %d %d %d %d\n", d.nx, d.ny, d.nz,
              int(channels.size()), int(steps.size()), gridflag) < 0)
    return false;
  if (gridflag && !out.write_coordinates(d, points))
    return false;
  for (int t : steps) {
    if (FPrintf(f, "Timestep %d\n", t) < 0)
      return false;
    for (auto c = channels.rbegin(); c != channels.rend(); ++c)
      if (!out.write(block_of(o, *c, t, points, points)))
        return false;
  }
  return true;
}

// One channel of one step as bytes, optionally after the three low bytes of the grid size.
bool write_bytes(FILE *f, const Object &o, int channel, int step, bool with_size)
{
  const DataSet &d = o.data;
  const long points = long(d.nx) * d.ny * d.nz;
  if (with_size) {
    uint8_t size[3] = {uint8_t(d.nx), uint8_t(d.ny), uint8_t(d.nz)};
    if (FWrite(size, 1, 3, f) != 3)
      return false;
  }
  Block b = block_of(o, channel, step, points, points);
  std::vector<uint8_t> piece(size_t(std::min(points, 1L << 16)));
  for (long at = 0; at < points;) {
    if (sig_intr) {
      std::fprintf(stderr, "save: interrupted\n");
      return false;
    }
    long n = std::min(points - at, long(piece.size()));
    for (long i = 0; i < n; i++) {
      if (b.bytes) {
        piece[size_t(i)] = b.bytes[at + i];
      } else {
        // Stored values outside 0..1 (a fixed range narrower than the data) are clamped.
        float v = b.stored[at + i] * 255.0f;
        piece[size_t(i)] = v >= 255.0f ? 255 : v > 0.0f ? uint8_t(v) : 0;
      }
    }
    if (FWrite(piece.data(), 1, size_t(n), f) != size_t(n))
      return false;
    at += n;
  }
  return true;
}

// Own nodes of the mesh: the file's coordinates, before the nodes added for drawing.
int own_node_count(const DataSet &d)
{
  long added = 0;
  for (int e = 0; e < d.element_count; e++) {
    int type = d.elements[e].type;
    if (type >= 0 && type < ELEMENT_TYPES)
      added += ElementDefs[type].added;
  }
  return int(std::max(0L, d.node_count - added));
}

// The element file: header, nodes in data coordinates, elements as "tag code nodes", then the
// values of the file's own nodes per step and channel from 1 up, as big-endian floats.
bool write_elements(FILE *f, const Object &o, const std::vector<int> &channels,
                    const std::vector<int> &steps)
{
  const DataSet &d = o.data;
  const int nodes = own_node_count(d);
  if (FPrintf(f, "%d %d %d %d 1\n", nodes, d.element_count, int(channels.size()),
              int(steps.size())) < 0)
    return false;
  double s = std::max({double(d.x_max) - d.x_min, double(d.y_max) - d.y_min,
                       double(d.z_max) - d.z_min});
  double mid[3] = {(double(d.x_min) + d.x_max) / 2, (double(d.y_min) + d.y_max) / 2,
                   (double(d.z_min) + d.z_max) / 2};
  for (int i = 0; i < nodes; i++)
    if (FPrintf(f, "%.16g %.16g %.16g\n", double(d.coord_x[i]) * s / 2 + mid[0],
                double(d.coord_y[i]) * s / 2 + mid[1], double(d.coord_z[i]) * s / 2 + mid[2]) < 0)
      return false;
  std::string line;
  for (int e = 0; e < d.element_count; e++) {
    const Element &el = d.elements[e];
    if (el.type < 0 || el.type >= ELEMENT_TYPES || !el.node_list) {
      std::fprintf(stderr, "save: element %d has no type\n", e);
      return false;
    }
    char word[32];
    std::snprintf(word, sizeof word, "%d %d", el.tag, ElementCode[el.type]);
    line = word;
    for (int k = 0; k < ElementDefs[el.type].nodes; k++) {
      std::snprintf(word, sizeof word, " %d", el.node_list[k]);
      line += word;
    }
    line += '\n';
    if (FWrite(line.data(), 1, line.size(), f) != line.size())
      return false;
  }
  FloatWriter out(f);
  for (int t : steps)
    for (int c : channels)
      if (!out.write(block_of(o, c, t, d.node_count, nodes)))
        return false;
  return true;
}

} // namespace

int save_data(const SaveRequest &r)
{
  if (r.object < 0 || r.object >= MAX_OBJECTS)
    return refuse("save: no such object");
  Object &o = objs[r.object];
  if (o.must_load && o.file_name[0] && !load_object_files(&o, r.object))
    return 0;
  const DataSet &d = o.data;
  std::vector<int> channels;
  for (int c : r.channels)
    if (c >= 1 && c <= d.ncomp && c < MAX_SLOTS && d.comp_data[c])
      channels.push_back(c);
  std::vector<int> steps = steps_of(r);
  if (!steps.empty() && (steps.front() < 0 || steps.back() >= o.step_count))
    steps.clear();
  if (channels.empty() || steps.empty())
    return refuse("Nothing to save...aborting.");

  bool elements = d.is_pfile != 0;
  if (elements) {
    if (d.element_count < 1 || !d.elements || !d.coord_x || !d.coord_y || !d.coord_z)
      return refuse("save: the object holds polygons without elements; only element data "
                    "can be saved as data");
    if (r.format != SAVE_FORMAT_NATIVE)
      return refuse("save: element data are saved in the native format only");
  } else if (d.nx < 1 || d.ny < 1 || d.nz < 1) {
    return refuse("Nothing to save...aborting.");
  }

  int byte_channel = 0;
  switch (r.format) {
  case SAVE_FORMAT_NATIVE:
    break;
  case SAVE_FORMAT_ASCII:
    std::fprintf(stderr, "save: the ascii format writes the native binary layout\n");
    break;
  case SAVE_FORMAT_SIZEBYTE:
    if (d.nx > 255 || d.ny > 255 || d.nz > 255) {
      std::fprintf(stderr,
                   "save: a grid of %dx%dx%d does not fit sizebyte (sides up to 255); use byte "
                   "or native\n",
                   d.nx, d.ny, d.nz);
      return 0;
    }
    [[fallthrough]];
  case SAVE_FORMAT_BYTE:
    // Channel 1 when it is selected, else the magnitude.
    byte_channel = channels.front() == 1 ? 1 : 0;
    if (!d.comp_data[byte_channel] || (byte_channel == 0 && d.file_kind == 1))
      return refuse("Nothing to save...aborting.");
    break;
  default:
    return refuse("save: data are saved as native, ascii, byte or sizebyte");
  }

  SaveTarget target;
  if (!save_target_open(&target, r.filename.c_str()))
    return 0;
  bool ok;
  if (elements)
    ok = write_elements(target.stream, o, channels, steps);
  else if (r.format == SAVE_FORMAT_BYTE || r.format == SAVE_FORMAT_SIZEBYTE)
    ok = write_bytes(target.stream, o, byte_channel, steps.front(),
                     r.format == SAVE_FORMAT_SIZEBYTE);
  else
    ok = write_native(target.stream, o, channels, steps);
  if (!ok) {
    save_target_abandon(&target);
    std::fprintf(stderr, "save: [%s] was not written\n", r.filename.c_str());
    return 0;
  }
  if (!save_target_commit(&target))
    return 0;
  progress("Done.");
  return 1;
}
