// render/gra_cmap_io.cpp -- the text readers of colour and alpha maps: one incremental parser
// serves the map files and the map editors' pipes.
#include "render/gra_cmap_io.h"

#include "core/object.h"
#include "fileio/fileio.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A longer word cannot be a number of a map; it is garbage, not something to buffer.
constexpr size_t MAX_WORD = 64;

bool is_space(char c)
{
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The whole word as an integer ("+" allowed in front); false when it is anything else.
bool parse_count(const char *w, size_t n, long long *out)
{
  if (n > 0 && *w == '+')
    w++, n--;
  auto r = std::from_chars(w, w + n, *out);
  return n > 0 && r.ec == std::errc() && r.ptr == w + n;
}

// The whole word as a float; false when it is anything else. Values beyond the float range
// become +-infinity or 0, as a scanned "%f" would.
bool parse_value(const char *w, size_t n, float *out)
{
  if (n > 0 && *w == '+' && !(n > 1 && (w[1] == '-' || w[1] == '+')))
    w++, n--;
  auto r = std::from_chars(w, w + n, *out);
  if (n == 0 || r.ptr != w + n)
    return false;
  if (r.ec == std::errc::result_out_of_range) {
    char copy[MAX_WORD + 1];
    std::memcpy(copy, w, n);
    copy[n] = '\0';
    *out = std::strtof(copy, nullptr);
    return true;
  }
  return r.ec == std::errc();
}

float clamp01(float v)
{
  return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; // NaN fails both tests: 0
}

} // namespace

MapStreamParser::MapStreamParser(int per_entry, int max_count, bool clamp_count, MapReady ready)
    : per_entry_(per_entry), max_count_(max_count), clamp_count_(clamp_count),
      ready_(std::move(ready))
{
}

void MapStreamParser::stop(const char *why)
{
  state_ = DONE;
  reason_ = why;
  values_.clear();
  partial_.clear();
}

void MapStreamParser::word(const char *w, size_t n)
{
  if (state_ == COUNT) {
    long long c = 0;
    if (!parse_count(w, n, &c))
      return stop("the count is not a number");
    if (c < 1)
      return stop(""); // the end mark
    if (c > max_count_) {
      if (!clamp_count_) {
        char why[96];
        std::snprintf(why, sizeof why, "%lld entries are more than %d", c, max_count_);
        return stop(why);
      }
      c = max_count_;
    }
    count_ = int(c);
    wanted_ = size_t(count_) * size_t(per_entry_);
    values_.clear();
    values_.reserve(wanted_);
    state_ = VALUES;
    return;
  }
  if (state_ != VALUES)
    return;
  float v;
  if (!parse_value(w, n, &v))
    return stop("an entry is not a number");
  values_.push_back(clamp01(v));
  if (values_.size() == wanted_) {
    maps_++;
    state_ = COUNT;
    ready_(values_, count_);
    values_.clear();
  }
}

int MapStreamParser::feed(const char *data, size_t size)
{
  const char *p = data, *end = data + size;
  if (!partial_.empty()) { // finish the word the previous piece cut
    while (p < end && !is_space(*p) && partial_.size() <= MAX_WORD)
      partial_ += *p++;
    if (partial_.size() > MAX_WORD) {
      stop("a word is too long");
      return 0;
    }
    if (p == end)
      return state_ != DONE;
    std::string w;
    w.swap(partial_);
    word(w.data(), w.size());
  }
  while (p < end && state_ != DONE) {
    while (p < end && is_space(*p))
      p++;
    const char *w = p;
    while (p < end && !is_space(*p))
      p++;
    if (p == w)
      break;
    if (size_t(p - w) > MAX_WORD) {
      stop("a word is too long");
      break;
    }
    if (p == end) { // perhaps cut: wait for the rest
      partial_.assign(w, size_t(p - w));
      break;
    }
    word(w, size_t(p - w));
  }
  return state_ != DONE;
}

void MapStreamParser::finish()
{
  if (state_ != DONE && !partial_.empty()) {
    std::string w;
    w.swap(partial_);
    word(w.data(), w.size());
  }
  if (state_ == VALUES)
    stop("the input ended inside a map");
  else if (state_ == COUNT)
    stop("the input ended");
}

namespace {

// Reads the first map of a file; the rest of the file is not looked at.
int read_map_file(FILE *stream, int per_entry, int max_count, bool clamp_count, MapData *map,
                  std::string *why)
{
  bool got = false;
  MapStreamParser parser(per_entry, max_count, clamp_count,
                         [&](std::vector<float> &values, int count) {
                           if (got)
                             return;
                           got = true;
                           map->values.swap(values);
                           map->count = count;
                         });
  char buffer[16384];
  while (!got && !parser.stopped()) {
    size_t n = FRead(buffer, 1, sizeof buffer, stream);
    if (n == 0)
      break;
    parser.feed(buffer, n);
  }
  if (got)
    return 1;
  parser.finish();
  if (got)
    return 1;
  const std::string &r = parser.end_reason();
  *why = r.empty() || r == "the input ended" ? "no entries (the count is below 1 or missing)" : r;
  return 0;
}

} // namespace

int gra_cmap_read(FILE *stream, MapData *map, std::string *why)
{
  MapData read;
  if (!read_map_file(stream, 3, CMAP_MAX_ENTRIES, false, &read, why))
    return 0;
  *map = std::move(read);
  return 1;
}

int gra_amap_read(FILE *stream, MapData *map, std::string *why)
{
  MapData read;
  if (!read_map_file(stream, 1, ALPHA_MAP_MAX, true, &read, why))
    return 0;
  *map = std::move(read);
  return 1;
}
