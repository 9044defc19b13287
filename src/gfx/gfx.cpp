// gfx/gfx.cpp -- the current context, opening and closing, and what every mode shares:
// the matrices and the checks of bad settings.
#include "gfx/gfx.h"

#include "gfx/gfx_backends.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A function-local static, so the do-nothing Gfx exists from the first use. This is why
// gfx_current() is never null, even before anything is opened.
std::unique_ptr<Gfx> &current()
{
  static std::unique_ptr<Gfx> g = std::make_unique<Gfx>();
  return g;
}

// The pretend screen size used for 'f' requests, and the largest side accepted for an off-screen
// context.
constexpr int OFFSCREEN_SCREEN_W = 1280, OFFSCREEN_SCREEN_H = 1024;
constexpr int DEFAULT_HEIGHT = 500;
constexpr int MAX_SIZE = 16384;
constexpr float MAX_LINE_WIDTH_ASKED = 1000; // beyond this a width is a mistake, not a wish

} // namespace

Gfx *gfx_current()
{
  return current().get();
}

// reset() runs before the replacement is built, so the old backend's destructor finishes before
// anything new exists. Afterwards mode none is current.
void gfx_close()
{
  current().reset(); // the old context goes first: a window and EGL never overlap
  current() = std::make_unique<Gfx>();
}

void gfx_open_none()
{
  gfx_close();
}

// A failed open keeps the do-nothing Gfx that gfx_close installed.
int gfx_open_window(const GfxWindowRequest &req)
{
  gfx_close();
  std::unique_ptr<Gfx> g = gfx_fltk_create(req, nullptr);
  if (!g)
    return 0;
  current() = std::move(g);
  return 1;
}

// gfx_close runs before the size check, so even a rejected size closes whatever was open.
int gfx_open_offscreen(int width, int height)
{
  gfx_close();
  if (width < 1 || height < 1 || width > MAX_SIZE || height > MAX_SIZE) {
    std::fprintf(stderr, "gfx_open_offscreen: bad size %dx%d\n", width, height);
    return 0;
  }
  std::unique_ptr<Gfx> g = gfx_egl_create(width, height);
  if (!g)
    return 0;
  current() = std::move(g);
  return 1;
}

// Precedence is 'p' fixed size, then 'f' screen, then the given width and height (each clamped to
// MAX_SIZE), then 500 high at the aspect. For example, aspect 1.25 gives 625 by 500. An aspect of
// 40 gives 20000, clamped to 16384. A NaN or non-positive aspect falls back to 1.25.
void gfx_request_size(const GfxWindowRequest &req, int *w, int *h)
{
  float aspect = std::isfinite(req.aspect) && req.aspect > 0 ? req.aspect : 1.25f;
  if (req.mode == 'p') {
    *w = GFX_FIXED_WIDTH;
    *h = GFX_FIXED_HEIGHT;
  } else if (req.mode == 'f') {
    *w = OFFSCREEN_SCREEN_W;
    *h = OFFSCREEN_SCREEN_H;
  } else if (req.width >= 1 && req.height >= 1) {
    *w = std::min(req.width, MAX_SIZE);
    *h = std::min(req.height, MAX_SIZE);
  } else {
    *h = DEFAULT_HEIGHT;
    *w = std::max(1, std::min(MAX_SIZE, int(std::lround(DEFAULT_HEIGHT * aspect))));
  }
}

// *fell_back is cleared first, so it reads 0 on any failure. *why is written only when the window
// fails. In that case it keeps the window's reason even if the off-screen open then fails too.
int gfx_open_auto(const GfxWindowRequest &req, int *fell_back, std::string *why)
{
  *fell_back = 0;
  gfx_close();
  std::string reason;
  if (std::unique_ptr<Gfx> g = gfx_fltk_create(req, &reason)) {
    current() = std::move(g);
    return 1;
  }
  if (why)
    *why = reason;
  int w, h;
  gfx_request_size(req, &w, &h);
  if (!gfx_open_offscreen(w, h))
    return 0;
  *fell_back = 1;
  return 1;
}

// The fallback for contexts that cannot read pixels. The byte count is computed in size_t, so a
// large w*h*4 does not overflow int before memset.
int Gfx::read_pixels(int, int, int w, int h, uint32_t *out, bool)
{
  if (out && w > 0 && h > 0)
    std::memset(out, 0, size_t(w) * size_t(h) * 4);
  return 0;
}

// Each check prints a "gfx_..." message and returns 0. The base virtuals return these results, so
// even mode none rejects bad arguments.
int Gfx::check_line_width(float w)
{
  if (!std::isfinite(w) || w < 0 || w > MAX_LINE_WIDTH_ASKED) {
    std::fprintf(stderr, "gfx_set_line_width: bad width %g\n", double(w));
    return 0;
  }
  return 1;
}

// Exactly eight lights, numbered 0 to 7.
int Gfx::check_light_index(int index)
{
  if (index < 0 || index > 7) {
    std::fprintf(stderr, "gfx_set_light: no light %d (0..7)\n", index);
    return 0;
  }
  return 1;
}

// Only NaN, infinite or equal ends are refused; a reversed range (near greater than far) passes.
int Gfx::check_fog(float near_, float far_)
{
  if (!std::isfinite(near_) || !std::isfinite(far_) || near_ == far_) {
    std::fprintf(stderr, "gfx_set_fog: bad range %g..%g\n", double(near_), double(far_));
    return 0;
  }
  return 1;
}

int Gfx::check_texture_2d(int w, int h)
{
  if (w < 1 || h < 1 || w > 65536 || h > 65536) {
    std::fprintf(stderr, "gfx_set_texture_2d: bad texture size %d by %d\n", w, h);
    return 0;
  }
  return 1;
}

int Gfx::check_texture_size(int n)
{
  if (n < 1 || n > 65536) {
    std::fprintf(stderr, "gfx_set_texture_1d: bad texel count %d\n", n);
    return 0;
  }
  return 1;
}

static bool finite_all(const float *v, int n)
{
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]))
      return false;
  return true;
}

// The checks are written as negated positive comparisons so that NaN fails every one. isfinite is
// still needed for aspect and far, because infinity passes `> 0` and `> near_`. A bad call leaves
// the projection unchanged.
void Gfx::perspective(float fovy, float aspect, float near_, float far_)
{
  if (!(fovy > 0 && fovy < 180) || !(aspect > 0) || !(near_ > 0) || !(far_ > near_) ||
      !std::isfinite(aspect) || !std::isfinite(far_)) {
    std::fprintf(stderr, "gfx_perspective: bad projection (fov %g, aspect %g, %g..%g)\n",
                 double(fovy), double(aspect), double(near_), double(far_));
    return;
  }
  projection_ = gfx_matrix_perspective(fovy, aspect, near_, far_);
  matrices_dirty_ = true;
}

void Gfx::ortho(float l, float r, float b, float t, float near_, float far_)
{
  float v[6] = {l, r, b, t, near_, far_};
  // Orthographic boxes may have negative or reversed depth; only degenerate (zero-width) or
  // non-finite boxes are refused.
  if (!finite_all(v, 6) || l == r || b == t || near_ == far_) {
    std::fprintf(stderr, "gfx_ortho: bad box\n");
    return;
  }
  projection_ = gfx_matrix_ortho(l, r, b, t, near_, far_);
  matrices_dirty_ = true;
}

void Gfx::frustum(float l, float r, float b, float t, float near_, float far_)
{
  float v[6] = {l, r, b, t, near_, far_};
  // Unlike ortho, a frustum needs 0 < near < far.
  if (!finite_all(v, 6) || l == r || b == t || !(near_ > 0) || !(far_ > near_)) {
    std::fprintf(stderr, "gfx_frustum: bad window\n");
    return;
  }
  projection_ = gfx_matrix_frustum(l, r, b, t, near_, far_);
  matrices_dirty_ = true;
}

void Gfx::load_projection(const float m[4][4])
{
  projection_ = gfx_matrix_from(m);
  matrices_dirty_ = true;
}

void Gfx::get_projection(float m[4][4]) const
{
  std::memcpy(m, projection_.m, sizeof projection_.m);
}

void Gfx::push_matrix()
{
  stack_.push();
}

// Marks the matrices dirty even when the pop fails because only one matrix is left.
int Gfx::pop_matrix()
{
  matrices_dirty_ = true;
  return stack_.pop();
}

void Gfx::load_matrix(const float m[4][4])
{
  stack_.top() = gfx_matrix_from(m);
  matrices_dirty_ = true;
}

void Gfx::mult_matrix(const float m[4][4])
{
  // m is placed before the current top in the product, the same order project uses for object
  // matrix then projection. A later call therefore acts on points before the earlier transforms.
  stack_.top() = gfx_matrix_mul(gfx_matrix_from(m), stack_.top());
  matrices_dirty_ = true;
}

void Gfx::get_matrix(float m[4][4]) const
{
  std::memcpy(m, stack_.top().m, sizeof stack_.top().m);
}

// Every convenience transform goes through mult_matrix, so it composes with the stack top and sets
// the dirty flag.
void Gfx::translate(float x, float y, float z)
{
  mult_matrix(gfx_matrix_translate(x, y, z).m);
}
void Gfx::rotate(float degrees, char axis)
{
  mult_matrix(gfx_matrix_rotate(degrees, axis).m);
}
void Gfx::scale(float x, float y, float z)
{
  mult_matrix(gfx_matrix_scale(x, y, z).m);
}

void Gfx::lookat(const float from[3], const float to[3], float twist)
{
  mult_matrix(gfx_matrix_lookat(from, to, twist).m);
}

void Gfx::polarview(float dist, float azim, float inc, float twist)
{
  mult_matrix(gfx_matrix_polarview(dist, azim, inc, twist).m);
}

// Goes clip space, then divide by w, then NDC -1..1 mapped into the viewport. With viewport
// 0,0,800,600, NDC x = 0 gives 0 + 1 * 0.5 * 800 = 400. Depth is mapped to 0..1. win is filled
// even when the result is 0 for a point behind the eye; only w near zero leaves it unwritten.
int Gfx::project(const float obj[3], float win[3]) const
{
  float p[4] = {obj[0], obj[1], obj[2], 1}, c[4];
  gfx_matrix_apply(gfx_matrix_mul(stack_.top(), projection_), p, c);
  if (std::fabs(c[3]) < 1e-20f)
    return 0;
  win[0] = float(viewport_[0]) + (c[0] / c[3] + 1) * 0.5f * float(viewport_[2]);
  win[1] = float(viewport_[1]) + (c[1] / c[3] + 1) * 0.5f * float(viewport_[3]);
  win[2] = (c[2] / c[3] + 1) * 0.5f;
  return c[3] > 0 || projection_.m[2][3] == 0; // behind the eye only in perspective
}

// The reverse of project: window coordinates to NDC, then through the inverse of the combined
// matrix. For example, the viewport centre at depth 0.5 becomes NDC (0, 0, 0). Returns 0 for an
// empty viewport, a singular matrix or w near zero.
int Gfx::unproject(const float win[3], float obj[3]) const
{
  GfxMatrix inv;
  if (viewport_[2] < 1 || viewport_[3] < 1 ||
      !gfx_matrix_invert(gfx_matrix_mul(stack_.top(), projection_), &inv))
    return 0;
  float n[4] = {(win[0] - float(viewport_[0])) / float(viewport_[2]) * 2 - 1,
                (win[1] - float(viewport_[1])) / float(viewport_[3]) * 2 - 1, win[2] * 2 - 1, 1};
  float o[4];
  gfx_matrix_apply(inv, n, o);
  if (std::fabs(o[3]) < 1e-20f)
    return 0;
  for (int i = 0; i < 3; i++)
    obj[i] = o[i] / o[3];
  return 1;
}
