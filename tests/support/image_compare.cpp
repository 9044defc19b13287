// support/image_compare.cpp -- baseline picture comparison for image tests.
#include "support/image_compare.h"

#include "gfx/gfx_image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compares only the three low bytes of each word (red, green, blue) and ignores alpha. Two pixels
// match when every channel differs by at most `tolerance`. For example, red 0x30 against 0x38
// differs by 8, which passes at tolerance 8 and fails at 7.
bool channels_close(uint32_t a, uint32_t b, int tolerance)
{
  for (int c = 0; c < 3; c++) {
    int d = int((a >> (8 * c)) & 255) - int((b >> (8 * c)) & 255);
    if (std::abs(d) > tolerance)
      return false;
  }
  return true;
}

// found means the baseline file exists. same_size means it also read as a PNG with the picture's
// width and height. differing and diff are filled only when same_size holds.
struct Outcome {
  bool found = false;
  bool same_size = false;
  long differing = 0;
  std::vector<uint32_t> diff;
};

// Reads one baseline and counts the pixels that are not close to the picture. It also builds the
// difference picture: matching pixels become opaque dimmed grey and differing pixels become opaque
// red (red sits in bits 0..7).
Outcome compare_one(const fs::path &path, const uint32_t *pixels, int w, int h, int tolerance)
{
  Outcome o;
  std::error_code ec;
  if (!fs::exists(path, ec))
    return o;
  o.found = true;
  std::vector<uint32_t> base;
  int bw = 0, bh = 0;
  // An unreadable file and one of the wrong size both leave same_size false, so the caller reports
  // them with the same message.
  if (!gfx_read_png(path.c_str(), &base, &bw, &bh) || bw != w || bh != h)
    return o;
  o.same_size = true;
  o.diff.resize(size_t(w) * h);
  for (size_t i = 0; i < o.diff.size(); i++) {
    bool same = channels_close(pixels[i], base[i], tolerance);
    o.differing += !same;
    uint32_t p = pixels[i];
    // Dims the pixel's average to a third and adds 40, so the grey stays between 40 and 125. For
    // example, (90, 120, 150) averages 120 and becomes 40 + 40 = 80.
    uint32_t grey = (((p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255)) / 3) / 3 + 40;
    o.diff[i] = same ? 0xFF000000u | grey | grey << 8 | grey << 16 : 0xFF0000FFu;
  }
  return o;
}

// A failure to create the directory is swallowed through the error code; only the later PNG write
// would show it.
fs::path output_dir()
{
  fs::path dir(TAVIX_IMAGE_OUTPUT_DIR);
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

} // namespace

namespace {

// max_fraction is of the whole picture, or with of_drawn of the pixels drawn (not the
// background colour, the corner pixel's) in the baseline or the picture, whichever has more.
testing::AssertionResult compare(const char *name, const uint32_t *pixels, int w, int h,
                                 double max_fraction, int tolerance, bool of_drawn)
{
  // Fails before touching any file, so no actual or diff picture is written for an empty input.
  if (!pixels || w < 1 || h < 1)
    return testing::AssertionFailure() << "compare_with_baseline: no picture for " << name;
  fs::path base_dir(TAVIX_BASELINE_DIR);
  // The two candidates are tried in order, and the first one within the limit passes the test at
  // once.
  const fs::path candidates[] = {base_dir / (std::string(name) + ".png"),
                                 base_dir / (std::string(name) + "_1.png")};
  long drawn = long(w) * h;
  if (of_drawn) {
    // Each picture is counted against its own pixel 0 as background, and the larger count is kept.
    // If the baseline has 1000 drawn pixels and the picture lost lines down to 600, then 0.02
    // allows 20, so 400 missing pixels fail.
    drawn = count_non_background(pixels, w, h, pixels[0], 0, 0, w, h, tolerance);
    for (const fs::path &p : candidates) {
      std::vector<uint32_t> base;
      int bw = 0, bh = 0;
      if (gfx_read_png(p.c_str(), &base, &bw, &bh) && bw == w && bh == h)
        drawn = std::max(drawn,
                         count_non_background(base.data(), w, h, base[0], 0, 0, w, h, tolerance));
    }
  }
  // The limit is truncated: 0.002 of a 200x160 picture (32000 pixels) allows 64.
  long allowed = long(max_fraction * double(drawn));
  Outcome best;
  fs::path best_path;
  bool any = false;
  for (const fs::path &p : candidates) {
    Outcome o = compare_one(p, pixels, w, h, tolerance);
    if (!o.found)
      continue;
    if (o.same_size && o.differing <= allowed)
      return testing::AssertionSuccess();
    // The first baseline found is always kept. A later one replaces it only if it has the right
    // size and either the kept one does not or it differs in fewer pixels.
    if (!any || (o.same_size && (!best.same_size || o.differing < best.differing))) {
      best = std::move(o);
      best_path = p;
    }
    any = true;
  }
  // The actual picture is written on every failure path, including when no baseline exists.
  fs::path actual = output_dir() / (std::string(name) + ".actual.png");
  gfx_write_png(actual.c_str(), pixels, w, h);
  std::ostringstream msg;
  if (!any) {
    msg << "no baseline " << candidates[0] << "; the rendered picture is in " << actual
        << ". If it looks right, accept it with: cp " << actual << " " << candidates[0];
    return testing::AssertionFailure() << msg.str();
  }
  if (!best.same_size) {
    msg << "baseline " << best_path << " is not a " << w << "x" << h
        << " PNG; the rendered picture is in " << actual;
    return testing::AssertionFailure() << msg.str();
  }
  // The difference picture exists only when a baseline of the same size was compared.
  fs::path diff = output_dir() / (std::string(name) + ".diff.png");
  gfx_write_png(diff.c_str(), best.diff.data(), w, h);
  msg << name << ": " << best.differing << " of " << long(w) * h << " pixels differ from "
      << best_path << " (at most " << allowed << " may";
  if (of_drawn)
    msg << ", of " << drawn << " drawn";
  msg << "); actual picture " << actual << ", differences in red " << diff;
  return testing::AssertionFailure() << msg.str();
}

} // namespace

testing::AssertionResult compare_with_baseline(const char *name, const uint32_t *pixels, int w,
                                               int h, double max_fraction, int tolerance)
{
  return compare(name, pixels, w, h, max_fraction, tolerance, false);
}

testing::AssertionResult compare_drawing_with_baseline(const char *name, const uint32_t *pixels,
                                                       int w, int h, double max_fraction,
                                                       int tolerance)
{
  return compare(name, pixels, w, h, max_fraction, tolerance, true);
}

// The rectangle is clamped to the picture, so the default 1 << 30 bounds mean the whole picture.
// An empty or inverted rectangle counts 0.
long count_non_background(const uint32_t *pixels, int w, int h, uint32_t background, int x0, int y0,
                          int x1, int y1, int tolerance)
{
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w);
  y1 = std::min(y1, h);
  long n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      n += !channels_close(pixels[size_t(y) * w + x], background, tolerance);
  return n;
}
