// core/tavix.h -- the model every module meets in: the 64 data objects (objs), the scratch
// object (SObject), the scene record (anim), the shared matrices and mode flags, and the
// helpers for memory (mem_), values and picking (utl_), matrices (ludecomp, mtrinv) and
// three-float vectors (vector_). The overlay matrix and the annotation table are in
// core/overlay.h.
#ifndef CORE_TAVIX_H
#define CORE_TAVIX_H

#include "core/anim.h"
#include "core/matrix.h"
#include "core/mem.h"
#include "core/mem_array.h"
#include "core/object.h"
#include "core/state.h"
#include "core/utl.h"
#include "core/vector.h"

#endif
