// gfx/gfx_egl.cpp -- the off-screen context: EGL on Mesa (surfaceless, or a small pbuffer
// where that platform is missing) drawing into a framebuffer object of the window's size.
// Mesa's llvmpipe renders here without a GPU.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/gfx_backends.h"
#include "gfx/gfx_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <cstring>

namespace {

// eglGetError returns and resets the last error, so this is called once per message, right after
// the failing call.
const char *egl_error_text()
{
  switch (eglGetError()) {
  case EGL_NOT_INITIALIZED:
    return "EGL not initialised";
  case EGL_BAD_ALLOC:
    return "out of resources";
  case EGL_BAD_CONFIG:
    return "no suitable configuration";
  case EGL_BAD_MATCH:
    return "bad match";
  case EGL_BAD_DISPLAY:
    return "bad display";
  case EGL_BAD_ATTRIBUTE:
    return "bad attribute";
  default:
    return "EGL error";
  }
}

// Matches whole space-separated names only. Searching "EGL_KHR_surfaceless" in a list holding only
// "EGL_KHR_surfaceless_context" fails, because the next character is '_'. A null list, as
// eglQueryString may return, gives false.
bool has_extension(const char *list, const char *name)
{
  if (!list)
    return false;
  size_t n = std::strlen(name);
  for (const char *p = list; (p = std::strstr(p, name)); p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0))
      return true;
  return false;
}

// Draws into fbo_, which holds a colour renderbuffer and a depth-stencil renderbuffer. surface_
// stays EGL_NO_SURFACE when the display supports surfaceless contexts.
class GfxEgl : public GfxGl {
public:
  // The context is made current first, because the GL objects can only be deleted under it. Every
  // handle is checked, so an object left half-opened by a failed open() is torn down correctly.
  ~GfxEgl() override
  {
    if (context_ != EGL_NO_CONTEXT) {
      make_current();
      release_gl();
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fbo_);
      GLuint rb[2] = {color_, depth_};
      glDeleteRenderbuffers(2, rb);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    if (surface_ != EGL_NO_SURFACE)
      eglDestroySurface(display_, surface_);
    if (display_ != EGL_NO_DISPLAY)
      eglTerminate(display_);
  }

  // The order matters: GL calls in make_framebuffer need the context that make_context made
  // current.
  int open(int w, int h)
  {
    if (!open_display() || !make_context())
      return 0;
    if (!make_framebuffer(w, h))
      return 0;
    init_gl(w, h);
    return 1;
  }

  GfxMode mode() const override { return GfxMode::offscreen; }
  void get_size(int *w, int *h) const override
  {
    *w = width_;
    *h = height_;
  }
  void get_screen_size(int *w, int *h) const override
  {
    *w = 1280; // what the size commands may ask for; there is no real screen
    *h = 1024;
  }
  // Rebinds fbo_ as well, since there is no window framebuffer to draw into; framebuffer 0 would
  // lose the drawing.
  void make_current() override
  {
    eglMakeCurrent(display_, surface_, surface_, context_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }
  // There is no visible buffer to exchange, so finishing a frame only flushes the queued commands.
  void swap() override { glFlush(); }

  // x and y are ignored. The limit is the GL_MAX_RENDERBUFFER_SIZE recorded at open. An unchanged
  // size returns 1 without reallocating. Otherwise the attached renderbuffers get new storage,
  // with undefined contents, and the viewport is reset.
  int set_geometry(int, int, int w, int h) override
  {
    if (w < 1 || h < 1 || w > max_size_ || h > max_size_) {
      std::fprintf(stderr, "gfx_set_geometry: bad size %dx%d\n", w, h);
      return 0;
    }
    if (w == width_ && h == height_)
      return 1;
    storage(w, h);
    set_viewport(0, 0, w, h);
    return 1;
  }

protected:
  // Reads always come from the colour attachment, whatever front/back flag is passed.
  void select_read_buffer(bool) override { glReadBuffer(GL_COLOR_ATTACHMENT0); }

private:
  // Tries Mesa's surfaceless platform first and falls back to the default display. On failure
  // display_ is reset, so the destructor does not call eglTerminate on it.
  int open_display()
  {
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display && has_extension(client, "EGL_MESA_platform_surfaceless"))
      display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (display_ != EGL_NO_DISPLAY && eglInitialize(display_, &major, &minor))
      return 1;
    display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display_ != EGL_NO_DISPLAY && eglInitialize(display_, &major, &minor))
      return 1;
    std::fprintf(stderr, "gfx_open_offscreen: cannot open an EGL display (%s)\n", egl_error_text());
    display_ = EGL_NO_DISPLAY;
    return 0;
  }

  int make_context()
  {
    // Binds desktop OpenGL, not OpenGL ES, for the context created below.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      std::fprintf(stderr, "gfx_open_offscreen: EGL offers no desktop OpenGL\n");
      return 0;
    }
    // Asks for 8 bits per colour channel, pbuffer-capable and OpenGL-renderable. There is no depth
    // request, because depth lives in the framebuffer object's renderbuffer.
    const EGLint attrs[] = {EGL_SURFACE_TYPE,
                            EGL_PBUFFER_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_BIT,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(display_, attrs, &config, 1, &n) || n < 1) {
      std::fprintf(stderr, "gfx_open_offscreen: no EGL configuration for OpenGL\n");
      return 0;
    }
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
      std::fprintf(stderr, "gfx_open_offscreen: cannot create a context (%s)\n", egl_error_text());
      return 0;
    }
    const char *ext = eglQueryString(display_, EGL_EXTENSIONS);
    // A 1 by 1 pbuffer is made only to have something to make current when surfaceless contexts
    // are unsupported; all drawing still goes to the framebuffer object.
    if (!has_extension(ext, "EGL_KHR_surfaceless_context")) {
      const EGLint pb[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      surface_ = eglCreatePbufferSurface(display_, config, pb);
      if (surface_ == EGL_NO_SURFACE) {
        std::fprintf(stderr, "gfx_open_offscreen: cannot create a pbuffer (%s)\n",
                     egl_error_text());
        return 0;
      }
    }
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
      std::fprintf(stderr, "gfx_open_offscreen: cannot make the context current (%s)\n",
                   egl_error_text());
      return 0;
    }
    return 1;
  }

  // Used both at open and by set_geometry. It reallocates the same two renderbuffers, so the
  // framebuffer attachments stay valid, and width_ and height_ follow the new size.
  void storage(int w, int h)
  {
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    width_ = w;
    height_ = h;
  }

  // The queried maximum is kept in max_size_ for later resizes, and sizes beyond it fail before
  // any GL object is made.
  int make_framebuffer(int w, int h)
  {
    GLint max = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max);
    max_size_ = max;
    if (w > max || h > max) {
      std::fprintf(stderr, "gfx_open_offscreen: %dx%d is larger than %d pixels\n", w, h, max);
      return 0;
    }
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
    storage(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // On failure the objects generated here are deleted by the destructor, since context_ is
    // already set.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "gfx_open_offscreen: framebuffer incomplete\n");
      return 0;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return 1;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0, max_size_ = 0;
};

} // namespace

// On any failure the unique_ptr destroys the partly opened context, which runs the guarded
// teardown in the destructor.
std::unique_ptr<Gfx> gfx_egl_create(int w, int h)
{
  auto g = std::make_unique<GfxEgl>();
  if (!g->open(w, h))
    return nullptr;
  return g;
}
