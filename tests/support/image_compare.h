// support/image_compare.h -- compares a rendered picture with a baseline PNG under tolerance.
//
// The baseline is tests/baseline/<name>.png; <name>_1.png is accepted as an alternate (a
// second rasteriser's version of the same picture). Channels within `tolerance` count as
// equal; at most `max_fraction` of the pixels may differ. On failure the actual picture and a
// difference picture (differing pixels red over a dimmed copy) are written under
// <build>/test-images/ and the message says where. A missing baseline writes the actual
// picture and fails with the command that accepts it.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>

constexpr double BASELINE_MAX_FRACTION = 0.002;
constexpr int BASELINE_TOLERANCE = 8;

// Pixels are packed words (red in bits 0..7 ... alpha 24..31), row 0 at the bottom.
// Alpha is not compared: windows and off-screen buffers may disagree about it.
testing::AssertionResult compare_with_baseline(const char *name, const uint32_t *pixels, int w,
                                               int h, double max_fraction = BASELINE_MAX_FRACTION,
                                               int tolerance = BASELINE_TOLERANCE);

// The same for line drawings, whose drawn pixels are few: at most max_fraction of the pixels
// drawn (differing from the corner pixel's background colour) in the baseline or the picture
// may differ, so that losing a line fails however small it is against the whole picture.
constexpr double DRAWING_MAX_FRACTION = 0.02;
testing::AssertionResult compare_drawing_with_baseline(const char *name, const uint32_t *pixels,
                                                       int w, int h,
                                                       double max_fraction = DRAWING_MAX_FRACTION,
                                                       int tolerance = BASELINE_TOLERANCE);

// Number of pixels of a w by h picture whose colour differs from `background` by more than
// the tolerance, inside the rectangle x0..x1-1, y0..y1-1 (clipped to the picture).
long count_non_background(const uint32_t *pixels, int w, int h, uint32_t background, int x0 = 0,
                          int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30,
                          int tolerance = BASELINE_TOLERANCE);
