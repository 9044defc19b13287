// ostrel/ostrel.h -- the alpha-map editor: a 256-entry opacity map edited through knots,
// filled between them by straight lines or a cubic spline, read from and written to map
// files, and streamed to standard output for the main program's map reader.
//
// The model (this header) knows nothing of windows; ost_ui.cpp shows it with FLTK.
#pragma once

#include <cstdio>
#include <string>

constexpr int OST_ENTRIES = 256; // entries of the map, values 0..255
constexpr int OST_MAX_KNOTS = 128;

// Interaction modes, from the first command-line argument.
enum { OST_STANDALONE = 0, OST_REQUESTED = 1, OST_CONTINUOUS = 2 };

struct OstMap {
  int AlphaMap[OST_ENTRIES] = {};
  int Knots[OST_MAX_KNOTS] = {}; // ascending entry indices
  int NofKnots = 0;
  int CurrentEditChoice = 0; // the knot the slider edits
  int GenerateCubicFlag = 0; // 0 straight lines, 1 cubic spline
};

// Knots {0, 255}, entry 0 = 0 and entry 255 = 255 (the others keep their values), the edit
// choice on entry 0. The caller fills and redraws.
void ost_reset(OstMap *map);
// Inserts a knot at entry (0..255), keeping the knots sorted. Returns 1 when inserted, 0 when
// the entry is a knot already or outside the map, -1 when the table is full (with a note on
// the error stream).
int ost_insert_knot(OstMap *map, int entry);
// Removes the knot at entry. Returns 1 when there was one.
int ost_delete_knot(OstMap *map, int entry);
int ost_is_knot(const OstMap &map, int entry);
// Fills the entries between the first and the last knot from the knots' values: straight
// lines (truncated) or the cubic spline with zero end slopes (clamped to 0..255, truncated).
// Entries outside the knots keep their values.
void ost_fill(OstMap *map);
// Moves the entry's value by delta, clamped to 0..255.
void ost_nudge(OstMap *map, int entry, int delta);

// The map in the editors' pipe format: "256", then one value/255 per line ("%g"); flushed.
void ost_send_map(FILE *out, const OstMap &map);
// The end mark of the pipe format: "0"; flushed.
void ost_send_end(FILE *out);
// A map file: the pipe format followed by the knots, one per line.
int ost_write_file(FILE *out, const OstMap &map);
// Reads a map file held in text: the first line is skipped, then up to 256 values (value*255,
// rounded, clamped to 0..255; a short file repeats the last value read), then knots: only
// the first knot is kept and every index that follows is inserted (indices outside 0..255 are
// skipped, more than the table holds are refused with a note). Returns 1, or 0 with the
// reason in why and the map unchanged.
int ost_read_text(const std::string &text, OstMap *map, std::string *why);
// The same from a file name. A file that cannot be opened or is over 1 MB: 0 and why.
int ost_read_file(const char *path, OstMap *map, std::string *why);
