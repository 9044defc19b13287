// elements/elm_read.cpp -- the polygon, element and atom file reader: header, coordinates,
// normals, element and plain entries, text or big-endian data values with the time-step
// selection, then the element faces as triangles, normalised coordinates, normals and ranges.
//
// The file is read into a private object and handed to the target only when it is complete, so
// a refused file leaves the target as it was.
#include "elements/elements.h"

#include "core/tavix.h"
#include "data/data.h"
#include "data/read_scale.h"
#include "data/read_util.h"
#include "elements/elm_type.h"
#include "fileio/fileio.h"
#include "geometry/geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr int LINE_ROOM = 1024;  // a line holds at most 1023 characters
constexpr int MAX_INDICES = 128; // coordinate indices of one entry
constexpr int POLL = 4096;       // lines between looks at the interrupt flag

// A number at text[0..end) as "%d" or "%f" reads it: a leading '+' is allowed, and a float
// beyond the float range becomes 0 or infinity as there, not an error. text[end] must end the
// characters (a blank or the terminator). Sets *stop past the number; false when none is there.
template <class T> bool parse_number(const char *text, const char *end, T *v, const char **stop)
{
  const char *q = text < end && *text == '+' ? text + 1 : text;
  auto r = std::from_chars(q, end, *v);
  if constexpr (std::is_floating_point_v<T>) {
    if (r.ec == std::errc::result_out_of_range) {
      char *e;
      *v = std::strtof(q, &e);
      *stop = e;
      return true;
    }
  }
  if (r.ec != std::errc())
    return false;
  *stop = r.ptr;
  return true;
}

// Buffered reading of the file: whole lines, single numbers across lines, raw bytes.
class PolyStream {
public:
  explicit PolyStream(FILE *file) : file_(file), buf_(new char[ROOM]) {}

  // One line without its end into out. 1 read, 0 end of the stream, -1 longer than room - 1
  // (the line is consumed).
  int line(char *out, int room)
  {
    if (!available())
      return 0;
    int n = 0;
    bool too_long = false;
    for (;;) {
      if (pos_ == end_ && !available())
        break;
      char *start = buf_.get() + pos_;
      char *nl = static_cast<char *>(std::memchr(start, '\n', end_ - pos_));
      size_t take = nl ? size_t(nl - start) : end_ - pos_;
      if (!too_long && n + take < size_t(room)) {
        std::memcpy(out + n, start, take);
        n += int(take);
      } else {
        too_long = true;
      }
      pos_ += take;
      if (nl) {
        pos_++;
        break;
      }
    }
    if (too_long)
      return -1;
    if (n > 0 && out[n - 1] == '\r')
      n--;
    out[n] = '\0';
    return 1;
  }

  // The next blank-separated token as a float. 1 read, 0 end of the stream, -1 not a number.
  int number(float *value)
  {
    for (;;) {
      if (pos_ == end_ && !available())
        return 0;
      char c = buf_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
        break;
      pos_++;
    }
    char token[65];
    int n = 0;
    while (pos_ < end_ || available()) {
      char c = buf_[pos_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
        break;
      if (n < int(sizeof token) - 1)
        token[n++] = c;
      else
        n = int(sizeof token); // too long for a number
      pos_++;
    }
    if (n == int(sizeof token))
      return -1;
    token[n] = '\0';
    const char *stop;
    return parse_number(token, token + n, value, &stop) && stop == token + n ? 1 : -1;
  }

  // Reads n raw bytes. Returns the bytes read.
  long bytes(void *out, long n)
  {
    char *o = static_cast<char *>(out);
    long from_buffer = std::min(n, long(end_ - pos_));
    std::memcpy(o, buf_.get() + pos_, size_t(from_buffer));
    pos_ += size_t(from_buffer);
    if (from_buffer == n)
      return n;
    return from_buffer + long(FRead(o + from_buffer, 1, size_t(n - from_buffer), file_));
  }

  // Passes over n bytes. 0 when the stream ended first (as far as can be known).
  int skip(long n)
  {
    long from_buffer = std::min(n, long(end_ - pos_));
    pos_ += size_t(from_buffer);
    return read_skip(file_, n - from_buffer);
  }

  // Bytes between here and the end; -1 when the stream cannot tell.
  long bytes_left() const
  {
    long rest = read_bytes_left(file_);
    return rest < 0 ? -1 : rest + long(end_ - pos_);
  }

private:
  static constexpr size_t ROOM = 1 << 16;
  // Makes at least one byte available; false at the end of the stream.
  bool available()
  {
    if (pos_ < end_)
      return true;
    pos_ = 0;
    end_ = FRead(buf_.get(), 1, ROOM, file_);
    return end_ > 0;
  }
  FILE *file_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
};

// Cursor over a line: integers as "%d" reads them, and "%d/%d" pairs.
struct Cursor {
  const char *p, *end;
  explicit Cursor(const char *line) : p(line), end(line + std::strlen(line)) {}
  void blanks()
  {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\f' || *p == '\v'))
      p++;
  }
  bool at_end()
  {
    blanks();
    return p == end;
  }
  // The next number as "%d" or "%f" reads it (without hexadecimal floats).
  template <class T> bool parse(T *v)
  {
    blanks();
    return parse_number(p, end, v, &p);
  }
  bool integer(int *v) { return parse(v); }
  bool number(float *v) { return parse(v); }
  // A "%d/%d" token; *has_second tells whether the slash and second number were there.
  bool pair(int *a, int *b, bool *has_second)
  {
    if (!integer(a))
      return false;
    *has_second = false;
    if (p < end && *p == '/') {
      p++;
      if (integer(b))
        *has_second = true;
    }
    return true;
  }
};

struct Header {
  int v = 0, n = 0, f = 0, c = 0, t = 0, b = 0;
};

// Elements read so far; their node lists are freed with the holder unless handed over.
struct ElementList {
  std::vector<Element> items;
  ElementList() = default;
  ElementList(const ElementList &) = delete;
  ElementList &operator=(const ElementList &) = delete;
  ~ElementList()
  {
    for (Element &e : items)
      if (e.node_list)
        mem_free(e.node_list);
  }
  // The records as one array of the mem_ helpers (null when empty), owned by the caller.
  Element *release()
  {
    if (items.empty())
      return nullptr;
    auto *out = static_cast<Element *>(mem_malloc(long(items.size() * sizeof(Element))));
    if (!out)
      return nullptr;
    std::copy(items.begin(), items.end(), out);
    items.clear();
    return out;
  }
};

// The private object the file is read into, emptied on every way out.
struct Staging {
  std::unique_ptr<Object> obj = std::make_unique<Object>();
  Staging() { free_object(obj.get()); }
  Staging(const Staging &) = delete;
  Staging &operator=(const Staging &) = delete;
  ~Staging() { free_object(obj.get()); }
};

// A plain entry kept until the pools are sized: material, type code, corner count, then the
// vertex indices and (with file normals) the normal indices.
struct PlainEntries {
  std::vector<int> words;
  int count = 0;
  long corners = 0;
};

class Reader {
public:
  Reader(Object *target, FILE *file) : target_(target), in_(file), st_(staging_.obj.get())
  {
    name_ = target->file_name;
    DataSet &d = st_->data;
    d.comp = 1;
    std::copy(target->data.fscale_auto, target->data.fscale_auto + MAX_SLOTS, d.fscale_auto);
    std::copy(target->data.comp_min, target->data.comp_min + MAX_SLOTS, d.comp_min);
    std::copy(target->data.comp_max, target->data.comp_max + MAX_SLOTS, d.comp_max);
  }
  int run();

private:
  int fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  int interrupted();
  int read_header();
  int read_coordinates();
  int read_normals();
  int read_entries();
  int read_element(Cursor *cur, int entry, int material, int type);
  int read_plain(Cursor *cur, int entry, int material, int code);
  int plan_steps();
  int read_text_data();
  int read_binary_data();
  int grow_step(int w);
  int build_geometry();
  void normalise();
  int facet_lists();
  void scale_components();
  void adopt();

  Object *target_;
  PolyStream in_;
  Staging staging_;
  Object *st_;
  const char *name_;
  Header h_;
  double lo_[3] = {1e20, 1e20, 1e20}, hi_[3] = {-1e20, -1e20, -1e20};
  ElementList elements_;
  PlainEntries plain_;
  int entries_read_ = 0;
  long added_ = 0;
  int node_count_ = 0;
  int first_ = 0, inc_ = 1, top_ = -1, stored_ = 0; // step selection
  bool warned_material_ = false;
  char line_[LINE_ROOM];
};

int Reader::fail(const char *fmt, ...)
{
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "pfile: %s: %s\n", name_, text);
  return 0;
}

// After an interrupt the target is left without data.
int Reader::interrupted()
{
  free_object(target_);
  return 0;
}

int Reader::read_header()
{
  int got = in_.line(line_, LINE_ROOM);
  if (got == 0)
    return fail("the file is empty");
  if (got < 0)
    return fail("the header line is longer than %d characters", LINE_ROOM - 1);
  Cursor cur(line_);
  bool has_n = false;
  if (!cur.pair(&h_.v, &h_.n, &has_n) || !cur.integer(&h_.f) || !cur.integer(&h_.c) ||
      !cur.integer(&h_.t) || !cur.integer(&h_.b))
    return fail("the header must hold the coordinate count (with /normals), the entry count, "
                "components, time steps and the binary flag");
  if (!has_n)
    h_.n = 0;
  if (h_.v < 1 || h_.n < 0 || h_.f < 0 || h_.c < 0 || h_.t < 0)
    return fail("impossible counts in the header: %d coordinates, %d normals, %d entries, %d "
                "components, %d time steps",
                h_.v, h_.n, h_.f, h_.c, h_.t);
  if (h_.c > MAX_SLOTS - 1)
    return fail("%d components, at most %d can be held", h_.c, MAX_SLOTS - 1);
  // Every coordinate and normal line holds at least "0 0 0". (Entries are counted as they
  // come: a file that ends early keeps the entries it has.)
  long left = in_.bytes_left();
  double need = 6.0 * h_.v + 6.0 * h_.n - 1;
  if (left >= 0 && double(left) < need)
    return fail("the header declares %d coordinates and %d normals; the %ld bytes left cannot "
                "hold them",
                h_.v, h_.n, left);
  return 1;
}

int Reader::read_coordinates()
{
  if (in_.bytes_left() >= 0 && !grow_vertex_pool(st_, h_.v))
    return fail("out of memory");
  for (int i = 0; i < h_.v; i++) {
    if (i % POLL == 0 && sig_intr)
      return -1;
    int got = in_.line(line_, LINE_ROOM);
    if (got == 0)
      return fail("the file ends after %d of %d coordinates", i, h_.v);
    float x, y, z;
    Cursor cur(line_);
    if (got < 0 || !cur.number(&x) || !cur.number(&y) || !cur.number(&z))
      return fail("coordinate %d: three numbers expected", i);
    const float p[3] = {x, y, z};
    for (int a = 0; a < 3; a++) {
      lo_[a] = std::min(lo_[a], double(p[a]));
      hi_[a] = std::max(hi_[a], double(p[a]));
    }
    if (add_vertex(st_, &st_->polys, Vertex{x, y, z, 0, 0, nullptr, 0}) < 0)
      return fail("out of memory");
  }
  return 1;
}

int Reader::read_normals()
{
  for (int i = 0; i < h_.n; i++) {
    if (i % POLL == 0 && sig_intr)
      return -1;
    int got = in_.line(line_, LINE_ROOM);
    if (got == 0)
      return fail("the file ends after %d of %d normals", i, h_.n);
    Vector n;
    Cursor cur(line_);
    if (got < 0 || !cur.number(&n.x) || !cur.number(&n.y) || !cur.number(&n.z))
      return fail("normal %d: three numbers expected", i);
    if (add_normal(st_, &st_->polys, n) < 0)
      return fail("out of memory");
  }
  return 1;
}

int Reader::read_element(Cursor *cur, int entry, int material, int type)
{
  const ElementDef &def = ElementDefs[type];
  int idx[ELM_MAX_NODES];
  int got = 0;
  while (got < def.nodes && cur->integer(&idx[got]))
    got++;
  if (got < def.nodes) {
    std::fprintf(stderr, "Too few nodes for element [%d].\n", entry);
    return 1;
  }
  Element e{type, material, nullptr, 0};
  int added = elm_add_nodes(&e, idx, h_.v, int(elements_.items.size()));
  if (added < 0)
    return fail("out of memory");
  elements_.items.push_back(e);
  added_ += added;
  return 1;
}

int Reader::read_plain(Cursor *cur, int entry, int material, int code)
{
  int vi[MAX_INDICES], ni[MAX_INDICES];
  int n = 0;
  while (!cur->at_end()) {
    if (n == MAX_INDICES)
      return fail("entry %d lists more than %d coordinates", entry, MAX_INDICES);
    bool has_normal = false;
    if (!cur->pair(&vi[n], &ni[n], &has_normal)) {
      std::fprintf(stderr, "pfile: %s: entry %d: \"%.20s\" is not an index; entry skipped\n", name_,
                   entry, cur->p);
      return 1;
    }
    if (h_.n > 0 && !has_normal) {
      std::fprintf(stderr,
                   "pfile: %s: entry %d: corner %d has no normal index (coordinate/normal "
                   "pairs are expected); entry skipped\n",
                   name_, entry, n);
      return 1;
    }
    if (vi[n] < 0 || vi[n] >= h_.v || (h_.n > 0 && (ni[n] < 0 || ni[n] >= h_.n))) {
      std::fprintf(stderr,
                   "pfile: %s: entry %d: corner %d names coordinate %d%s outside the file's "
                   "range; entry skipped\n",
                   name_, entry, n, vi[n], h_.n > 0 ? " or its normal" : "");
      return 1;
    }
    n++;
  }
  if (n == 0) {
    std::fprintf(stderr, "pfile: %s: entry %d lists no coordinates; entry skipped\n", name_, entry);
    return 1;
  }
  std::vector<int> &w = plain_.words;
  w.insert(w.end(), {material, code, n});
  w.insert(w.end(), vi, vi + n);
  if (h_.n > 0)
    w.insert(w.end(), ni, ni + n);
  plain_.count++;
  plain_.corners += n;
  return 1;
}

int Reader::read_entries()
{
  for (int e = 0; e < h_.f; e++) {
    if (e % POLL == 0 && sig_intr)
      return -1;
    int got = in_.line(line_, LINE_ROOM);
    if (got == 0) {
      std::fprintf(stderr, "pfile: %s: the file ends after %d of %d entries\n", name_, e, h_.f);
      break;
    }
    if (got < 0)
      return fail("entry %d: the line is longer than %d characters", e, LINE_ROOM - 1);
    entries_read_ = e + 1;
    Cursor cur(line_);
    int material, code;
    if (!cur.integer(&material) || !cur.integer(&code))
      return fail("entry %d: a material index and a type code are expected", e);
    if ((material < 0 || material >= MAX_MATERIALS) && !warned_material_) {
      warned_material_ = true;
      std::fprintf(stderr,
                   "pfile: %s: entry %d: material %d lies outside 0..%d; such entries are drawn "
                   "with material 0\n",
                   name_, e, material, MAX_MATERIALS - 1);
    }
    int type = elm_type_of_code(code);
    int ok =
        type >= 0 ? read_element(&cur, e, material, type) : read_plain(&cur, e, material, code);
    if (!ok)
      return 0;
  }
  return 1;
}

// The steps to store: first, first + inc, ... up to the last selected step the file holds.
int Reader::plan_steps()
{
  long nodes = long(h_.v) + added_;
  if (nodes > 0x7fffffffL)
    return fail("%ld nodes are more than can be held", nodes);
  node_count_ = int(nodes);
  if (h_.c == 0 || h_.t == 0)
    return 1;
  first_ = std::max(target_->steps_first, 0);
  inc_ = std::max(target_->steps_inc, 1);
  int last = std::max(target_->steps_last, first_);
  if (first_ >= h_.t)
    return fail("no time step selected: the file has %d, the first wanted is %d", h_.t, first_);
  top_ = std::min(last, h_.t - 1);
  stored_ = (top_ - first_) / inc_ + 1;
  top_ = first_ + (stored_ - 1) * inc_;
  if (stored_ > MAX_STORED_STEPS)
    return fail("%d time steps selected, at most %d can be stored", stored_, MAX_STORED_STEPS);
  if (double(stored_) * node_count_ > double(MAX_ARRAY_VALUES))
    return fail("%d time steps of %d nodes are too many values", stored_, node_count_);
  double values = double(top_ + 1) * h_.c * h_.v;
  if (4 * values > 1e18) // the offsets of the binary steps must stay within a long
    return fail("%.0f data values are more than can be read", values);
  long left = in_.bytes_left();
  if (left >= 0 && double(left) < (h_.b ? 4.0 * values : 2.0 * values - 1))
    return fail("the file holds %ld bytes of data values, %.0f values are needed", left, values);
  return 1;
}

// Makes room for stored step w in every component array.
int Reader::grow_step(int w)
{
  DataSet &d = st_->data;
  long n = long(w + 1) * node_count_;
  for (int c = 0; c <= h_.c; c++) {
    auto *p = static_cast<float *>(mem_realloc(d.comp_data[c], n * long(sizeof(float))));
    if (!p)
      return fail("out of memory");
    std::fill(p + n - node_count_, p + n, 0.0f);
    d.comp_data[c] = p;
  }
  d.ncomp = h_.c;
  return 1;
}

int Reader::read_text_data()
{
  DataSet &d = st_->data;
  int w = 0;
  for (int i = 0; i <= top_; i++) {
    bool keep = i >= first_ && (i - first_) % inc_ == 0;
    if (keep && !grow_step(w))
      return 0;
    long base = long(w) * node_count_;
    for (int v = 0; v < h_.v; v++) {
      if (v % POLL == 0 && sig_intr)
        return -1;
      for (int c = 1; c <= h_.c; c++) {
        float value;
        int got = in_.number(&value);
        if (got == 0)
          return fail("the file ends in the data values of time step %d", i);
        if (got < 0)
          return fail("time step %d, coordinate %d, component %d: not a number", i, v, c);
        if (keep)
          d.comp_data[c][base + v] = value;
      }
    }
    if (keep)
      w++;
  }
  st_->step_count = w;
  return 1;
}

int Reader::read_binary_data()
{
  DataSet &d = st_->data;
  long block = long(h_.v) * 4;
  if (!in_.skip(long(first_) * h_.c * block))
    return fail("the file ends before time step %d", first_);
  std::vector<unsigned char> raw(size_t(h_.v) * 4);
  int w = 0;
  for (int i = first_; i <= top_; i += inc_) {
    if (sig_intr)
      return -1;
    if (!grow_step(w))
      return 0;
    for (int c = 1; c <= h_.c; c++) {
      if (in_.bytes(raw.data(), block) != block)
        return fail("the file ends in time step %d, component %d", i, c);
      float *dest = d.comp_data[c] + long(w) * node_count_;
      for (int v = 0; v < h_.v; v++) {
        uint32_t word = uint32_t(raw[4 * v]) << 24 | uint32_t(raw[4 * v + 1]) << 16 |
                        uint32_t(raw[4 * v + 2]) << 8 | uint32_t(raw[4 * v + 3]);
        std::memcpy(&dest[v], &word, 4);
      }
    }
    w++;
    if (i + inc_ <= top_ && !in_.skip(long(inc_ - 1) * h_.c * block))
      return fail("the file ends after time step %d", i);
  }
  st_->step_count = w;
  return 1;
}

// Plain facets, then the triangles of every element, into pools sized once.
int Reader::build_geometry()
{
  Object *o = st_;
  DataSet &d = o->data;
  for (float **coord : {&d.coord_x, &d.coord_y, &d.coord_z}) {
    *coord = static_cast<float *>(mem_calloc(node_count_, long(sizeof(float))));
    if (!*coord)
      return fail("out of memory");
  }
  for (int i = 0; i < h_.v; i++) {
    d.coord_x[i] = o->vertices[i].x;
    d.coord_y[i] = o->vertices[i].y;
    d.coord_z[i] = o->vertices[i].z;
  }
  d.node_count = node_count_;
  long triangles = 0;
  for (const Element &e : elements_.items)
    triangles += elm_triangle_count(e.type);
  long facets = plain_.count + triangles;
  long index = 2 * plain_.corners + plain_.count + 7 * triangles;
  long normals = (h_.n == 0 ? plain_.corners : 0) + 3 * triangles;
  if (facets > 0x7fffffffL || index > 0x7fffffffL || normals + h_.n > 0x7fffffffL)
    return fail("%ld triangles and facets are more than can be held", facets);
  if (!grow_vertex_pool(o, int(added_)) || !grow_normal_pool(o, int(normals)) ||
      !grow_facets(&o->polys, int(facets)) || !grow_index(&o->polys, int(index)))
    return fail("out of memory");

  const std::vector<int> &w = plain_.words;
  std::vector<int> fresh;
  for (size_t at = 0; at < w.size();) {
    int material = w[at], code = w[at + 1], n = w[at + 2];
    const int *vi = &w[at + 3];
    const int *ni = vi + n;
    at += 3 + size_t(n) * (h_.n > 0 ? 2 : 1);
    if (h_.n == 0) {
      fresh.resize(size_t(n));
      for (int k = 0; k < n; k++)
        fresh[size_t(k)] = add_normal(o, &o->polys, Vector{0, 0, 0});
      ni = fresh.data();
    }
    static const float zero[3] = {0, 0, 0};
    int m = material >= 0 && material < MAX_MATERIALS ? material : 0;
    if (add_facet(o, &o->polys, vi, ni, n, float(code), m, zero) < 0)
      return fail("a polygon could not be stored");
  }
  for (size_t e = 0; e < elements_.items.size(); e++) {
    if (e % POLL == 0 && sig_intr)
      return -1;
    Element &el = elements_.items[e];
    if (!ElementDefs[el.type].add(o, &el))
      return fail("element %zu could not be cut into triangles", e);
  }
  return 1;
}

// Every vertex of the pool to the normalised form, copied into the coordinate arrays.
void Reader::normalise()
{
  double mid[3], extent = 0;
  for (int a = 0; a < 3; a++) {
    mid[a] = (lo_[a] + hi_[a]) / 2;
    extent = std::max(extent, hi_[a] - lo_[a]);
  }
  // A mesh of coincident points has no extent: it is only centred.
  double scale = extent > 0 ? 2.0 / extent : 1.0;
  DataSet &d = st_->data;
  for (int i = 0; i < st_->vertex_count; i++) {
    Vertex &v = st_->vertices[i];
    v.x = float((v.x - mid[0]) * scale);
    v.y = float((v.y - mid[1]) * scale);
    v.z = float((v.z - mid[2]) * scale);
    if (i < d.node_count) {
      d.coord_x[i] = v.x;
      d.coord_y[i] = v.y;
      d.coord_z[i] = v.z;
    }
  }
  d.x_min = float(lo_[0]), d.x_max = float(hi_[0]);
  d.y_min = float(lo_[1]), d.y_max = float(hi_[1]);
  d.z_min = float(lo_[2]), d.z_max = float(hi_[2]);
}

// Each vertex's facet list, sized once: the corners are counted first, then filled.
int Reader::facet_lists()
{
  Polygons &p = st_->polys;
  std::vector<int> count(size_t(st_->vertex_count), 0);
  for (int f = 0; f < p.facet_count; f++)
    for (int k = p.facets[f].vertex_list; p.index[k] >= 0; k++)
      count[size_t(p.index[k])]++;
  for (int i = 0; i < st_->vertex_count; i++) {
    Vertex &v = st_->vertices[i];
    v.facet_list = nullptr;
    v.facet_list_count = 0;
    if (count[size_t(i)] == 0)
      continue;
    v.facet_list = static_cast<int *>(mem_malloc(long(count[size_t(i)]) * long(sizeof(int))));
    if (!v.facet_list)
      return fail("out of memory");
  }
  for (int f = 0; f < p.facet_count; f++)
    for (int k = p.facets[f].vertex_list; p.index[k] >= 0; k++) {
      Vertex &v = st_->vertices[p.index[k]];
      v.facet_list[v.facet_list_count++] = f;
    }
  return 1;
}

void Reader::scale_components()
{
  DataSet &d = st_->data;
  long n = long(st_->step_count) * node_count_;
  float *m = d.comp_data[0];
  const float *c1 = d.comp_data[1], *c2 = h_.c > 1 ? d.comp_data[2] : nullptr,
              *c3 = h_.c > 2 ? d.comp_data[3] : nullptr;
  for (long i = 0; i < n; i++) {
    double s = double(c1[i]) * c1[i];
    if (c2)
      s += double(c2[i]) * c2[i];
    if (c3)
      s += double(c3[i]) * c3[i];
    m[i] = float(std::sqrt(s));
  }
  for (int c = 0; c <= h_.c; c++) {
    if (c > 0)
      FPrintf(stderr, ".");
    if (d.fscale_auto[c])
      utl_minmax(d.comp_data[c], n, &d.comp_min[c], &d.comp_max[c]);
    // An all-zero component is stored as 1 over the range [1, 0]: its values read back as 0.
    if (d.comp_min[c] == 0 && d.comp_max[c] == 0)
      d.comp_min[c] = 1;
    read_scale_values(d.comp_data[c], n, d.comp_min[c], d.comp_max[c]);
  }
}

// The target gives up what it held and takes the pools and data read.
void Reader::adopt()
{
  Object *t = target_, *s = st_;
  free_object(t);
  t->vertices = std::move(s->vertices);
  t->vertex_count = std::exchange(s->vertex_count, 0);
  t->vertex_capacity = s->vertex_capacity;
  t->normals = std::move(s->normals);
  t->normal_count = std::exchange(s->normal_count, 0);
  t->normal_capacity = s->normal_capacity;
  Polygons &p = t->polys, &q = s->polys;
  p.facets = std::move(q.facets);
  p.index = std::move(q.index);
  p.vertex_count = q.vertex_count;
  p.normal_count = q.normal_count;
  p.facet_count = q.facet_count;
  p.index_used = q.index_used;
  p.index_capacity = q.index_capacity;
  p.facet_capacity = q.facet_capacity;
  p.vertices = t->vertices.data();
  p.normals = t->normals.data();
  q = Polygons{};

  DataSet &d = t->data, &e = s->data;
  d.is_pfile = 1;
  d.ncomp = e.ncomp;
  d.nx = e.node_count, d.ny = d.nz = 1;
  for (int c = 0; c < MAX_SLOTS; c++) {
    d.comp_data[c] = std::exchange(e.comp_data[c], nullptr);
    d.comp_min[c] = e.comp_min[c];
    d.comp_max[c] = e.comp_max[c];
  }
  d.coord_x = std::exchange(e.coord_x, nullptr);
  d.coord_y = std::exchange(e.coord_y, nullptr);
  d.coord_z = std::exchange(e.coord_z, nullptr);
  d.node_count = e.node_count;
  d.element_count = std::exchange(e.element_count, 0);
  d.elements = std::exchange(e.elements, nullptr);
  d.x_min = e.x_min, d.x_max = e.x_max;
  d.y_min = e.y_min, d.y_max = e.y_max;
  d.z_min = e.z_min, d.z_max = e.z_max;
  e.ncomp = 0;
  t->step_count = std::max(s->step_count, 1);
  t->cur_data = t->data;
}

int Reader::run()
{
  if (!read_header())
    return 0;
  int ok = read_coordinates();
  if (ok > 0)
    ok = read_normals();
  if (ok < 0)
    return interrupted();
  if (!ok)
    return 0;
  FPrintf(stderr, "\nX: %g %g\n", lo_[0], hi_[0]);
  FPrintf(stderr, "Y: %g %g\n", lo_[1], hi_[1]);
  FPrintf(stderr, "Z: %g %g\n", lo_[2], hi_[2]);
  ok = read_entries();
  if (ok < 0)
    return interrupted();
  if (!ok || !plan_steps())
    return 0;
  st_->step_count = 0;
  if (stored_ > 0) {
    if (entries_read_ < h_.f)
      return fail("the data values are missing");
    ok = h_.b ? read_binary_data() : read_text_data();
    if (ok < 0)
      return interrupted();
    if (!ok)
      return 0;
  }
  int stored = st_->step_count;
  ok = build_geometry();
  if (ok < 0 || sig_intr)
    return interrupted();
  if (!ok)
    return 0;
  DataSet &d = st_->data;
  d.element_count = int(elements_.items.size());
  d.elements = elements_.release();
  if (d.element_count > 0 && !d.elements)
    return fail("out of memory");
  normalise();
  if (!facet_lists())
    return 0;
  d.is_pfile = 1;
  Polygons &p = st_->polys;
  gen_normals(p.vertices, p.normals, p.facets.data(), p.index.data(), p.vertex_count,
              p.normal_count, p.facet_count, h_.n == 0, target_->smooth_angle);
  FPrintf(stderr, "scaling... \n");
  FPrintf(stderr, "da da da...\n");
  if (stored > 0)
    scale_components();
  if (sig_intr)
    return interrupted();
  FPrintf(stderr, "\ndone\n");
  int elements = d.element_count;
  adopt();
  read_set_poly_variables(node_count_, elements, h_.c, stored);
  return 1;
}

} // namespace

int read_polys(Object *obj, FILE *file)
{
  Reader reader(obj, file);
  return reader.run();
}
