// render/gra_cmap_io.h -- reading colour maps and alpha maps as text: the map files and the
// stream a map editor writes.
//
// Both are a count followed by that many entries (three values per colour entry, one per
// alpha entry), separated by any white space. Values are clamped to 0..1 (NaN gives 0). A map
// is handed on only when all of its entries arrived; a short, garbled or oversized map is
// never half applied.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Colour entries an editor or a map file may give: the volume renderer's table.
constexpr int CMAP_MAX_ENTRIES = 4096;

// Reads maps from text that arrives in pieces of any size. Each complete map goes to the
// callback; the parser then expects the next count. It stops for good at the first count
// below 1 (the editor's end mark), at a count above the bound, or at a word that is not a
// number; `end_reason` then says why in a few words (empty for the end mark).
class MapStreamParser {
public:
  using MapReady = std::function<void(std::vector<float> &values, int count)>;
  // per_entry 3 for colour maps, 1 for alpha maps. A count above max_count is refused, or,
  // with clamp_count, taken as max_count (the entries beyond are then not read).
  MapStreamParser(int per_entry, int max_count, bool clamp_count, MapReady ready);

  // Parses size bytes. Returns 0 once the parser has stopped (further input is ignored).
  int feed(const char *data, size_t size);
  // End of the input: a word cut at the end is taken as complete. A map still missing
  // entries is dropped; `end_reason` says so.
  void finish();

  bool stopped() const { return state_ == DONE; }
  int maps() const { return maps_; }
  const std::string &end_reason() const { return reason_; }

private:
  enum State { COUNT, VALUES, DONE };
  void word(const char *w, size_t n);
  void stop(const char *why);

  int per_entry_, max_count_;
  bool clamp_count_;
  MapReady ready_;
  State state_ = COUNT;
  int count_ = 0;     // entries of the map being read
  size_t wanted_ = 0; // values of the map being read
  std::vector<float> values_;
  std::string partial_; // a word cut by the end of a piece
  int maps_ = 0;
  std::string reason_;
};

// One map read from a file. count entries, values holds count * per_entry floats.
struct MapData {
  std::vector<float> values;
  int count = 0;
};

// Reads a colour-map file (count, then count lines "r g b") from an open stream of the file
// layer. Returns 1 with the map; 0 with the reason in why, map untouched.
int gra_cmap_read(FILE *stream, MapData *map, std::string *why);
// Reads an alpha-map file (count, then count values; a count above 512 reads 512 values).
int gra_amap_read(FILE *stream, MapData *map, std::string *why);
