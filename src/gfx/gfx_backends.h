// gfx/gfx_backends.h -- constructors of the two contexts, for gfx.cpp. Internal to gfx/.
#pragma once

#include "gfx/gfx.h"

#include <memory>

// An EGL context on Mesa with a framebuffer object of w by h pixels; null (and a message)
// when none can be made.
std::unique_ptr<Gfx> gfx_egl_create(int w, int h);
// The FLTK OpenGL window, shown and current; null when no display can be opened or it offers
// no suitable visual. The reason goes into *why, or to standard error when why is null.
// Never exits the process.
std::unique_ptr<Gfx> gfx_fltk_create(const GfxWindowRequest &req, std::string *why);
