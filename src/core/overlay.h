// core/overlay.h -- the overlay projection and the annotation texts drawn with it.
#ifndef CORE_OVERLAY_H
#define CORE_OVERLAY_H

// Kept out of the chief header: one- and two-letter globals would be shadowed by every local
// of the same name. Include this where the overlay or the annotations are drawn or saved.

constexpr int ANNOTATIONS_MAX = 100;

// Orthographic: x -2A..2A (A = CurrentScreenAspect), y -2..2, z -1000..1000.
extern float m[4][4];

// One annotation text in overlay coordinates.
struct TextRecord {
  float x, y;
  float size;             // font size
  float red, green, blue; // 0..1
  int centred;
  char text[256];
  char font[256];
};

extern TextRecord texts[ANNOTATIONS_MAX];
extern int tc; // one more than the last annotation in use; 0 = none

#endif
