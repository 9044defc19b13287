// core/overlay.cpp -- storage of the overlay projection and the annotation table.
#include "core/overlay.h"

float m[4][4];
TextRecord texts[ANNOTATIONS_MAX];
int tc;
