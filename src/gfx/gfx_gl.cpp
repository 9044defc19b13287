// gfx/gfx_gl.cpp -- OpenGL (compatibility profile) drawing: state, lighting, fog, vertex
// buffers, the 1-D colour texture, pixel rectangles, read-back and text quads.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/gfx_gl.h"

#include "gfx/gfx_text.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Upper bound on cached text textures; adding one more evicts the least recently used.
constexpr size_t MAX_TEXT_TEXTURES = 256;
constexpr int MAX_RECT = 32767; // pixel rectangles use 16-bit window coordinates

GLenum gl_prim(GfxPrim p)
{
  switch (p) {
  case GfxPrim::points:
    return GL_POINTS;
  case GfxPrim::lines:
    return GL_LINES;
  case GfxPrim::line_strip:
    return GL_LINE_STRIP;
  case GfxPrim::triangles:
    return GL_TRIANGLES;
  case GfxPrim::triangle_strip:
    return GL_TRIANGLE_STRIP;
  case GfxPrim::polygon:
    return GL_POLYGON;
  }
  return GL_POINTS;
}

// Only strips and polygons are split into runs; for points, lines and triangles the run lengths
// are ignored and everything is drawn in one call.
bool runs_apply(GfxPrim p)
{
  return p == GfxPrim::line_strip || p == GfxPrim::triangle_strip || p == GfxPrim::polygon;
}

void set4(float out[4], const float *rgb, float a)
{
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = a;
}

} // namespace

GfxGl::~GfxGl() = default;

// Needs this context current. Sets the fixed state later drawing relies on and reads the driver's
// widest line.
void GfxGl::init_gl(int w, int h)
{
  gl_ready_ = true;
  set_viewport(0, 0, w, h);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glDisable(GL_DITHER);   // identical pixels in every mode
  glEnable(GL_NORMALIZE); // objects are scaled; normals must stay unit length
  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  GLfloat range[2] = {1, 1};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  line_range_[0] = range[0];
  // At least 1, so width-1 lines stay allowed even if the driver reports less.
  line_range_[1] = std::max(range[1], 1.0f);
  // Re-applies the stored colour, which may have been set before the context existed.
  glColor4fv(color_);
  // Forces the next draw to load both matrices into this context.
  matrices_dirty_ = true;
}

// Deletes every GL object held here; needs the context current and does nothing before init_gl or
// after an earlier release.
void GfxGl::release_gl()
{
  if (!gl_ready_)
    return;
  for (auto &kv : buffers_) {
    glDeleteBuffers(1, &kv.second.vbo);
    glDeleteBuffers(1, &kv.second.ibo);
  }
  buffers_.clear();
  if (stream_.vbo) {
    glDeleteBuffers(1, &stream_.vbo);
    glDeleteBuffers(1, &stream_.ibo);
  }
  stream_ = Buffer();
  for (auto &kv : text_cache_)
    glDeleteTextures(1, &kv.second.tex);
  text_cache_.clear();
  if (texture_1d_)
    glDeleteTextures(1, &texture_1d_);
  texture_1d_ = 0;
  if (texture_2d_)
    glDeleteTextures(1, &texture_2d_);
  texture_2d_ = 0;
  gl_ready_ = false;
}

// Matrices live on the CPU and are loaded into GL only when something is drawn or a light is
// placed.
void GfxGl::sync_matrices()
{
  if (!matrices_dirty_)
    return;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&projection_.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&stack_.top().m[0][0]);
  matrices_dirty_ = false;
}

void GfxGl::set_viewport(int x, int y, int w, int h)
{
  // A bad size leaves both GL and viewport_ unchanged, keeping viewport_ in step with GL for
  // draw_text.
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "gfx_set_viewport: bad size %dx%d\n", w, h);
    return;
  }
  glViewport(x, y, w, h);
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = w;
  viewport_[3] = h;
}

void GfxGl::clear(float r, float g, float b, float a, bool depth)
{
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

void GfxGl::clear_depth()
{
  glClear(GL_DEPTH_BUFFER_BIT);
}

static void enable(GLenum cap, bool on)
{
  on ? glEnable(cap) : glDisable(cap);
}

void GfxGl::set_depth_test(bool on)
{
  enable(GL_DEPTH_TEST, on);
}
void GfxGl::set_blend(bool on)
{
  enable(GL_BLEND, on);
}

void GfxGl::set_cull_backfaces(bool on)
{
  // Only back faces are ever culled.
  glCullFace(GL_BACK);
  enable(GL_CULL_FACE, on);
}

int GfxGl::set_line_width(float w)
{
  if (!check_line_width(w))
    return 0;
  // Widths below 1 become 1 and widths above the driver maximum are clamped with a warning: 0.5
  // draws as 1, and 20 with a maximum of 10 draws as 10.
  float use = std::max(w, 1.0f);
  if (use > line_range_[1]) {
    std::fprintf(stderr, "gfx_set_line_width: %g is wider than the widest line (%g), using %g\n",
                 double(w), double(line_range_[1]), double(line_range_[1]));
    use = line_range_[1];
  }
  glLineWidth(use);
  return 1;
}

void GfxGl::set_line_smooth(int mode)
{
  enable(GL_LINE_SMOOTH, mode != GFX_SMOOTH_OFF);
  glHint(GL_LINE_SMOOTH_HINT, mode == GFX_SMOOTH_SMOOTHER ? GL_NICEST : GL_DONT_CARE);
}

void GfxGl::set_point_size(float s)
{
  if (!std::isfinite(s) || s <= 0) {
    std::fprintf(stderr, "gfx_set_point_size: bad size %g\n", double(s));
    return;
  }
  // Points are capped at the widest line width.
  glPointSize(std::min(s, line_range_[1]));
}

void GfxGl::set_color_mask(bool r, bool g, bool b, bool a)
{
  glColorMask(r, g, b, a);
}

void GfxGl::set_color(float r, float g, float b, float a)
{
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  color_[3] = a;
  glColor4fv(color_);
}

void GfxGl::set_smooth_shading(bool on)
{
  glShadeModel(on ? GL_SMOOTH : GL_FLAT);
}

void GfxGl::set_lighting(bool on)
{
  enable(GL_LIGHTING, on);
}

int GfxGl::set_light(int index, const GfxLight &light)
{
  if (!check_light_index(index))
    return 0;
  GLenum l = GLenum(GL_LIGHT0 + index);
  // GL transforms a light position by the modelview matrix current at the call, so pending
  // matrices are loaded first.
  sync_matrices(); // the position is taken in the coordinates of the current matrix
  GLfloat c[4], zero[4] = {0, 0, 0, 1};
  set4(c, light.color, 1);
  glLightfv(l, GL_POSITION, light.position);
  // Lights add no ambient term; diffuse and specular both use the light colour with alpha 1.
  glLightfv(l, GL_AMBIENT, zero);
  glLightfv(l, GL_DIFFUSE, c);
  glLightfv(l, GL_SPECULAR, c);
  enable(l, light.on);
  return 1;
}

void GfxGl::set_two_sided(bool on)
{
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0);
}

void GfxGl::set_material(const GfxMaterial &m)
{
  GLfloat v[4];
  set4(v, m.emission, 1);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, v);
  set4(v, m.ambient, m.alpha);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v);
  set4(v, m.diffuse, m.alpha); // the alpha of a lit colour is the diffuse alpha
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
  set4(v, m.specular, 1);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
  // GL takes shininess only in 0 to 128: NaN or infinity becomes 0 and 200 becomes 128.
  float s = std::isfinite(m.shininess) ? std::clamp(m.shininess, 0.0f, 128.0f) : 0.0f;
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s);
}

void GfxGl::set_color_material(bool on)
{
  // While on, vertex colours drive the diffuse material; re-sending the stored colour applies it
  // at once.
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  enable(GL_COLOR_MATERIAL, on);
  glColor4fv(color_);
}

int GfxGl::set_fog(bool on, float near_, float far_, const float *color)
{
  if (!check_fog(near_, far_))
    return 0;
  // Linear fog from near_ to far_, black when no colour is given.
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, near_);
  glFogf(GL_FOG_END, far_);
  GLfloat c[4] = {0, 0, 0, 1};
  if (color)
    set4(c, color, 1);
  glFogfv(GL_FOG_COLOR, c);
  glHint(GL_FOG_HINT, GL_FASTEST); // per vertex
  enable(GL_FOG, on);
  return 1;
}

int GfxGl::set_texture_1d(const uint32_t *texels, int n)
{
  if (!check_texture_size(n) || !texels)
    return 0;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  // Checked here because the limit comes from the driver.
  if (n > max) {
    std::fprintf(stderr, "gfx_set_texture_1d: %d texels, at most %d\n", n, int(max));
    return 0;
  }
  // One texture object is created and then reused; later calls replace its contents.
  if (!texture_1d_)
    glGenTextures(1, &texture_1d_);
  glBindTexture(GL_TEXTURE_1D, texture_1d_);
  // Nearest filtering and edge clamping keep each texel a flat band, without blending neighbours
  // or wrapping at the ends.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  // Each uint32 texel is read as an integer with red in its lowest byte, whatever the host byte
  // order.
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, n, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
  return 1;
}

void GfxGl::enable_texture_1d(bool on)
{
  // Enabling with no texture warns and changes nothing.
  if (on && !texture_1d_) {
    std::fprintf(stderr, "gfx_enable_texture_1d: no texture defined\n");
    return;
  }
  if (on) {
    glBindTexture(GL_TEXTURE_1D, texture_1d_);
    // Modulate multiplies the texel by the lit or current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  enable(GL_TEXTURE_1D, on);
}

int GfxGl::set_texture_2d(const uint32_t *texels, int w, int h)
{
  if (!check_texture_2d(w, h) || !texels)
    return 0;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  if (w > max || h > max) {
    std::fprintf(stderr, "gfx_set_texture_2d: %d by %d texels, at most %d a side\n", w, h,
                 int(max));
    return 0;
  }
  if (!texture_2d_)
    glGenTextures(1, &texture_2d_);
  glBindTexture(GL_TEXTURE_2D, texture_2d_);
  // Unlike the 1-D texture, this one is filtered linearly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Unpack state is set here because text uploads and pixel writes also change it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
  return 1;
}

void GfxGl::enable_texture_2d(bool on)
{
  if (on && !texture_2d_) {
    std::fprintf(stderr, "gfx_enable_texture_2d: no texture defined\n");
    return;
  }
  if (on) {
    glBindTexture(GL_TEXTURE_2D, texture_2d_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  enable(GL_TEXTURE_2D, on);
}

// Checks the arrays and copies them into b's buffers. 0 (nothing changed) on bad arrays.
int GfxGl::fill_buffer(Buffer *b, const GfxArrays &a, bool stream)
{
  // Zero vertices or null positions return 0. Only a negative count, or a positive count without
  // positions, warns, so an empty draw stays silent.
  if (a.vertex_count < 1 || !a.positions) {
    if (a.vertex_count < 0 || (a.vertex_count > 0 && !a.positions))
      std::fprintf(stderr, "gfx_draw_arrays: no vertex positions\n");
    return 0;
  }
  if (a.index_count < 0 || (a.index_count > 0 && !a.indices) || a.run_count < 0 ||
      (a.run_count > 0 && !a.run_lengths)) {
    std::fprintf(stderr, "gfx_draw_arrays: bad index or run arrays\n");
    return 0;
  }
  // Every index is checked against vertex_count so GL never reads past the vertex data.
  for (int i = 0; i < a.index_count; i++)
    if (a.indices[i] >= uint32_t(a.vertex_count)) {
      std::fprintf(stderr, "gfx_draw_arrays: index %u outside %d vertices\n", a.indices[i],
                   a.vertex_count);
      return 0;
    }
  // Runs divide the indices when there are any, else the vertices. Their sum may fall short: runs
  // 3,4 over 10 vertices draw 7 of them, while runs 6,6 are refused.
  long used = a.index_count > 0 ? a.index_count : a.vertex_count, total = 0;
  for (int i = 0; i < a.run_count; i++) {
    if (a.run_lengths[i] < 0 || (total += a.run_lengths[i]) > used) {
      std::fprintf(stderr, "gfx_draw_arrays: runs longer than the %ld vertices given\n", used);
      return 0;
    }
  }
  // One VBO holds positions, then normals, colours and texcoords, each offset kept in b (-1 when
  // absent). E.g. 100 vertices with normals and colours: normals at 1200, colours at 2400, 4000
  // bytes in all.
  const long n = a.vertex_count;
  long size = n * 12;
  b->normals = a.normals ? size : -1;
  size += a.normals ? n * 12 : 0;
  b->colors = a.colors ? size : -1;
  size += a.colors ? n * 16 : 0;
  // Texture coordinates have 2 components only when texcoord_size is 2; any other value means 1.
  const long tsize = a.texcoord_size == 2 ? 2 : 1;
  b->texcoords = a.texcoords ? size : -1;
  b->texcoord_size = int(tsize);
  size += a.texcoords ? n * 4 * tsize : 0;
  GLenum usage = stream ? GL_STREAM_DRAW : GL_STATIC_DRAW;
  // An existing buffer is reused and reallocated by glBufferData, which is how the stream buffer
  // is refilled on each draw.
  if (!b->vbo)
    glGenBuffers(1, &b->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, b->vbo);
  glBufferData(GL_ARRAY_BUFFER, size, nullptr, usage);
  glBufferSubData(GL_ARRAY_BUFFER, 0, n * 12, a.positions);
  if (a.normals)
    glBufferSubData(GL_ARRAY_BUFFER, b->normals, n * 12, a.normals);
  if (a.colors)
    glBufferSubData(GL_ARRAY_BUFFER, b->colors, n * 16, a.colors);
  if (a.texcoords)
    glBufferSubData(GL_ARRAY_BUFFER, b->texcoords, n * 4 * tsize, a.texcoords);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Without indices, an earlier ibo keeps its contents, but index_count becomes 0 so draw ignores
  // it.
  if (a.index_count > 0) {
    if (!b->ibo)
      glGenBuffers(1, &b->ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, long(a.index_count) * 4, a.indices, usage);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  b->vertex_count = a.vertex_count;
  b->index_count = a.index_count;
  b->run_lengths.assign(a.run_lengths, a.run_lengths + a.run_count);
  return 1;
}

void GfxGl::draw(const Buffer &b, GfxPrim prim)
{
  // With the VBO bound, the attribute offsets below are passed as pointers, as fixed-function
  // arrays expect.
  sync_matrices();
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  // Missing attributes are switched off so arrays left by an earlier draw are not read.
  auto attrib = [](GLenum array, long offset, auto set_pointer) {
    if (offset < 0) {
      glDisableClientState(array);
      return;
    }
    glEnableClientState(array);
    set_pointer(reinterpret_cast<const void *>(offset));
  };
  attrib(GL_NORMAL_ARRAY, b.normals, [](const void *p) { glNormalPointer(GL_FLOAT, 0, p); });
  attrib(GL_COLOR_ARRAY, b.colors, [](const void *p) { glColorPointer(4, GL_FLOAT, 0, p); });
  const GLint tsize = b.texcoord_size;
  attrib(GL_TEXTURE_COORD_ARRAY, b.texcoords,
         [tsize](const void *p) { glTexCoordPointer(tsize, GL_FLOAT, 0, p); });
  GLenum mode = gl_prim(prim);
  bool indexed = b.index_count > 0;
  if (indexed)
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
  // Each run is its own primitive; firsts and byte offsets are running sums, e.g. runs 3,4 give
  // firsts 0,3 and index offsets 0,12.
  if (!b.run_lengths.empty() && runs_apply(prim)) {
    std::vector<GLsizei> counts(b.run_lengths.begin(), b.run_lengths.end());
    std::vector<GLint> firsts(counts.size());
    std::vector<const void *> offsets(counts.size());
    long at = 0;
    for (size_t i = 0; i < counts.size(); i++) {
      firsts[i] = GLint(at);
      offsets[i] = reinterpret_cast<const void *>(at * 4);
      at += counts[i];
    }
    if (indexed)
      glMultiDrawElements(mode, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                          GLsizei(counts.size()));
    else
      glMultiDrawArrays(mode, firsts.data(), counts.data(), GLsizei(counts.size()));
  } else if (indexed) {
    glDrawElements(mode, b.index_count, GL_UNSIGNED_INT, nullptr);
  } else {
    glDrawArrays(mode, 0, b.vertex_count);
  }
  // All client arrays and buffer bindings are reset so later client-memory drawing, such as text
  // quads, is not read from a VBO.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (b.colors >= 0)
    glColor4fv(color_); // the current colour is undefined after a colour array
}

void GfxGl::draw_arrays(GfxPrim prim, const GfxArrays &a)
{
  // The single stream buffer is refilled on each call.
  if (fill_buffer(&stream_, a, true))
    draw(stream_, prim);
}

int GfxGl::upload(const GfxArrays &a)
{
  Buffer b;
  // fill_buffer fails before creating any buffer, and GL ignores deleting name 0.
  if (!fill_buffer(&b, a, false)) {
    glDeleteBuffers(1, &b.vbo);
    glDeleteBuffers(1, &b.ibo);
    return 0;
  }
  // Ids only increase, so a freed id is never handed out again.
  int id = next_buffer_++;
  buffers_[id] = std::move(b);
  return id;
}

void GfxGl::draw_buffer(int id, GfxPrim prim)
{
  auto it = buffers_.find(id);
  if (it == buffers_.end()) {
    std::fprintf(stderr, "gfx_draw_buffer: no buffer %d\n", id);
    return;
  }
  draw(it->second, prim);
}

void GfxGl::free_buffer(int id)
{
  auto it = buffers_.find(id);
  // Unknown ids are ignored without a warning.
  if (it == buffers_.end())
    return;
  glDeleteBuffers(1, &it->second.vbo);
  glDeleteBuffers(1, &it->second.ibo);
  buffers_.erase(it);
}

void GfxGl::write_pixels(int x, int y, int w, int h, const uint32_t *pixels, float zx, float zy)
{
  if (!pixels || w < 1 || h < 1 || w > MAX_RECT || h > MAX_RECT) {
    std::fprintf(stderr, "gfx_write_pixels: bad rectangle %dx%d\n", w, h);
    return;
  }
  if (!std::isfinite(zx) || !std::isfinite(zy) || zx <= 0 || zy <= 0) {
    std::fprintf(stderr, "gfx_write_pixels: bad zoom %g %g\n", double(zx), double(zy));
    return;
  }
  // Pixels are written without depth, fog, lighting or texturing; pushing the enable bits restores
  // the caller's settings.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  // x, y give the lower-left corner in window coordinates, bypassing the matrices.
  glWindowPos2i(x, y);
  glPixelZoom(zx, zy);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  // Zoom is reset by hand because it is not part of GL_ENABLE_BIT.
  glPixelZoom(1, 1);
  glPopAttrib();
}

int GfxGl::read_pixels(int x, int y, int w, int h, uint32_t *out, bool front)
{
  if (!out || w < 1 || h < 1) {
    std::fprintf(stderr, "gfx_read_pixels: bad rectangle %dx%d\n", w, h);
    return 0;
  }
  // The whole output is zeroed first, so pixels outside the framebuffer read as 0.
  std::fill(out, out + long(w) * h, 0u);
  int fw, fh;
  get_size(&fw, &fh);
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Clipped to the framebuffer, with x + w computed in long so it cannot overflow int.
  int x1 = int(std::min(long(x) + w, long(fw))), y1 = int(std::min(long(y) + h, long(fh)));
  if (x0 >= x1 || y0 >= y1)
    return 0;
  select_read_buffer(front);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Row length and skips place the clipped block inside the caller's w-by-h array: x = -2, w = 10
  // on a 100-wide frame reads columns 0 to 7 into columns 2 to 9.
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_PIXELS, x0 - x);
  glPixelStorei(GL_PACK_SKIP_ROWS, y0 - y);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  // Pack state is reset so later reads are not shifted.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  return 1;
}

int GfxGl::set_font(const char *family, float size)
{
  return gfx_text_select(family, size);
}

float GfxGl::text_width(const char *text)
{
  return gfx_text_width(text);
}

const GfxGl::TextTexture *GfxGl::text_texture(const char *text)
{
  // Keyed by font and string, so the same text in two fonts gets two textures.
  auto key = std::make_pair(gfx_text_font_id(), std::string(text));
  auto it = text_cache_.find(key);
  if (it != text_cache_.end()) {
    // A counter marks each use; the smallest value is the least recently used.
    it->second.used = ++text_clock_;
    return &it->second;
  }
  GfxTextBitmap bm;
  if (!gfx_text_render(text, &bm))
    return nullptr;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  // Text too big for one texture gives null, so draw_text draws nothing.
  if (bm.w > max || bm.h > max)
    return nullptr;
  if (text_cache_.size() >= MAX_TEXT_TEXTURES) {
    // Linear scan over the cache, which MAX_TEXT_TEXTURES keeps small.
    auto old = std::min_element(text_cache_.begin(), text_cache_.end(),
                                [](auto &a, auto &b) { return a.second.used < b.second.used; });
    glDeleteTextures(1, &old->second.tex);
    text_cache_.erase(old);
  }
  TextTexture t;
  t.w = bm.w;
  t.h = bm.h;
  t.left = bm.left;
  t.bottom = bm.bottom;
  t.used = ++text_clock_;
  glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Alpha rows are byte-packed, so alignment 1 is needed for any width; it goes back to 4 after
  // the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, bm.w, bm.h, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               bm.alpha.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return &(text_cache_[key] = t);
}

void GfxGl::draw_text(float x, float y, float z, const char *text, float angle)
{
  if (!text || !*text)
    return;
  float obj[3] = {x, y, z}, win[3];
  // The anchor is projected to window coordinates; text whose depth falls outside 0 to 1 is
  // skipped.
  if (!project(obj, win) || win[2] < 0 || win[2] > 1)
    return; // behind the eye or outside the depth range
  const TextTexture *t = text_texture(text);
  if (!t)
    return;
  // Pushed bits cover enables, the blend function and texture bindings, so popping restores the
  // caller's state.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_1D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t->tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Window-pixel space of the current viewport; the anchor snaps to a pixel so that an
  // unturned text maps texel to pixel.
  GfxMatrix proj = gfx_matrix_ortho(float(viewport_[0]), float(viewport_[0] + viewport_[2]),
                                    float(viewport_[1]), float(viewport_[1] + viewport_[3]), -1, 1);
  // Rotation turns the text about its anchor in window pixels; the anchor is rounded, e.g. 10.4 to
  // 10 and 10.5 to 11.
  GfxMatrix mv =
      gfx_matrix_mul(gfx_matrix_rotate(angle, 'z'),
                     gfx_matrix_translate(std::floor(win[0] + 0.5f), std::floor(win[1] + 0.5f), 0));
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&proj.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&mv.m[0][0]);
  // GL now holds the text matrices, so the next sync_matrices reloads the scene's.
  matrices_dirty_ = true;
  // The quad spans the bitmap, offset from the anchor by its left and bottom bearings in pixels.
  float l = float(t->left), b = float(t->bottom), r = l + float(t->w), tp = b + float(t->h);
  const float pos[] = {l, b, r, b, r, tp, l, tp};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, pos);
  glTexCoordPointer(2, GL_FLOAT, 0, uv);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
  if (texture_1d_)
    glBindTexture(GL_TEXTURE_1D, texture_1d_);
}
