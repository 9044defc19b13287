// export/stl_cmd.cpp -- the stl command: the triangle file "tri" of the first current object,
// its geometry brought up to date first, with the vertices back in data coordinates.
#include "export/export.h"
#include "export/data_coords.h"

#include "core/tavix.h"
#include "render/render.h"
#include "zel/zel.h"

#include <charconv>
#include <cstdio>

namespace {

// A relative name, so the file lands in the current directory; fopen with "w" truncates any
// earlier file.
constexpr const char *TRI_FILE = "tri";

// Text written through a buffer, numbers formatted with std::to_chars: reals as printf's "%g"
// would write them, without its per-call cost.
class TextOut {
public:
  explicit TextOut(FILE *stream) : stream_(stream) {}
  void put(char c)
  {
    // The character goes in only after room() has flushed a full buffer, so used_ never passes
    // SIZE.
    room(1);
    buffer_[used_++] = c;
  }
  void text(const char *s)
  {
    while (*s)
      put(*s++);
  }
  void integer(int v)
  {
    // Reserves 16 bytes, which holds any int in decimal with its sign, so to_chars writes the
    // whole number.
    room(16);
    used_ = size_t(std::to_chars(buffer_ + used_, buffer_ + SIZE, v).ptr - buffer_);
  }
  void real(float v)
  {
    // General format with precision 6 is the "%g" form: 0.5 gives "0.5", 1234567 gives
    // "1.23457e+06".
    room(32);
    used_ = size_t(
        std::to_chars(buffer_ + used_, buffer_ + SIZE, double(v), std::chars_format::general, 6)
            .ptr -
        buffer_);
  }
  bool ok() const { return ok_; }
  // Writes what is left; 1 when every write succeeded.
  int finish()
  {
    flush();
    return ok_;
  }

private:
  static constexpr size_t SIZE = 1 << 16;
  void room(size_t n)
  {
    // With 10 bytes left and n = 16 the buffer is written out first; a value is never split across
    // two writes.
    if (used_ + n > SIZE)
      flush();
  }
  void flush()
  {
    // A short write only clears ok_; used_ is reset either way, so later output keeps going.
    if (used_ && std::fwrite(buffer_, 1, used_, stream_) != used_)
      ok_ = false;
    used_ = 0;
  }
  FILE *stream_;
  char buffer_[SIZE];
  size_t used_ = 0;
  bool ok_ = true;
};

} // namespace

int stl_write_stream(const Object *obj, FILE *stream)
{
  const Polygons &p = obj->polys;
  const DataSet &d = obj->data;
  // A null array counts as zero entries, so the header line and the loops below always agree.
  int vertices = p.vertices ? p.vertex_count : 0, normals = p.normals ? p.normal_count : 0;
  int facets = p.facets.data() ? p.facet_count : 0;
  TextOut out(stream);
  out.integer(vertices), out.put(' '), out.integer(normals), out.put(' '), out.integer(facets);
  out.text(" 0 0\n");
  const DataScale scale = exp_data_scale(d);
  // Once a flush has failed, ok() is false and the remaining loops stop; finish() still reports
  // the failure.
  for (int i = 0; i < vertices && out.ok(); i++) {
    const Vertex &v = p.vertices[i];
    const float c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; a++) {
      // to_data maps the stored coordinate of axis a (0 = x, 1 = y, 2 = z) back to data
      // coordinates; normals below are written as stored.
      out.real(scale.to_data(c[a], a));
      out.put(a < 2 ? ' ' : '\n');
    }
  }
  for (int i = 0; i < normals && out.ok(); i++) {
    const Vector &n = p.normals[i];
    out.real(n.x), out.put(' '), out.real(n.y), out.put(' '), out.real(n.z), out.put('\n');
  }
  for (int f = 0; f < facets && out.ok(); f++) {
    const Facet &facet = p.facets[f];
    out.integer(facet.material);
    out.text(" 1");
    // A corner list ends at the first negative index or at index_used. With index[6..9] = 3, 4, 5,
    // -1 and vertex_list 6, the facet gets three corners; each normal is read at the same offset k
    // from normal_list.
    for (int k = 0; facet.vertex_list + k < p.index_used && p.index[facet.vertex_list + k] >= 0;
         k++) {
      out.put(' ');
      out.integer(p.index[facet.vertex_list + k]);
      out.put('/');
      out.integer(p.index[facet.normal_list + k]);
    }
    out.put('\n');
  }
  return out.finish();
}

int stl_write(const Object *obj)
{
  FILE *stream = std::fopen(TRI_FILE, "w");
  if (!stream) {
    std::fprintf(stderr, "Unable to open file [%s] for writeing.\n", TRI_FILE);
    return 0;
  }
  int ok = stl_write_stream(obj, stream);
  // fclose runs even after a failed write, and its own failure counts too, since it writes out the
  // stream's last buffered bytes.
  ok = std::fclose(stream) == 0 && ok;
  if (!ok)
    std::fprintf(stderr, "stl: writing file [%s] failed\n", TRI_FILE);
  return ok;
}

int fun_cmd_stl(int, char **)
{
  // The statics persist across calls: the first call only registers the command with its help and
  // parameter, then returns; every later call writes the file.
  static int called = 0, onoff = 0, zero = 0;
  if (!called) {
    called = 1;
    static const char *const NULL_OFF_ON[] = {"null", "off", "on", nullptr};
    static const char *const help_onoff[] = {"accepted and ignored", nullptr};
    static const char *const help[] = {
        "write the triangles of the first current object to the file \"tri\"",
        "stl [on|off]: the file in the current directory is replaced. Its first line holds the",
        "vertex, normal and facet counts and two zeros; then one line \"x y z\" per vertex, in",
        "data coordinates (all axes scaled alike by the largest extent of the data), one line",
        "\"x y z\" per normal, and per facet \"material 1\" followed by \"vertex/normal\" for",
        "each corner (indices from 0). An object without polygons gives \"0 0 0 0 0\".",
        "The object's geometry is brought up to date first, also without graphics, so an",
        "isosurface can be taken to other programs from a script.",
        nullptr};
    ZelParam *pars =
        zel_exe_param("onoff", ZEL_ENUM, help_onoff, nullptr, 1, &onoff, NULL_OFF_ON, &zero);
    return zel_exe_add("stl:anim", fun_cmd_stl, nullptr, pars, help);
  }
  int first = anim.cur_objects[0];
  // A negative or out-of-range slot in the current-object list means there is nothing to export.
  if (first < 0 || first >= MAX_OBJECTS)
    return zel_out(0, 1, "stl: there is no current object");
  Object *obj = &objs[first];
  // The rebuild happens only when the object is flagged as changed; otherwise the stored polygons
  // are written as they are.
  if (obj->changed)
    gra_update_geometry(obj);
  return stl_write(obj);
}
