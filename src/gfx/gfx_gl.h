// gfx/gfx_gl.h -- the OpenGL drawing shared by the window and the off-screen context.
// Internal to gfx/: the program sees only gfx.h.
#pragma once

#include "gfx/gfx.h"

#include <map>
#include <string>

class GfxGl : public Gfx {
public:
  ~GfxGl() override;

  void set_viewport(int x, int y, int w, int h) override;
  void clear(float r, float g, float b, float a, bool depth) override;
  void clear_depth() override;
  void set_depth_test(bool on) override;
  void set_blend(bool on) override;
  void set_cull_backfaces(bool on) override;
  int set_line_width(float w) override;
  void set_line_smooth(int mode) override;
  void set_point_size(float s) override;
  void set_color_mask(bool r, bool g, bool b, bool a) override;
  void set_color(float r, float g, float b, float a) override;
  void set_smooth_shading(bool on) override;

  void set_lighting(bool on) override;
  int set_light(int index, const GfxLight &light) override;
  void set_two_sided(bool on) override;
  void set_material(const GfxMaterial &m) override;
  void set_color_material(bool on) override;
  int set_fog(bool on, float near_, float far_, const float *color) override;

  int set_texture_1d(const uint32_t *texels, int n) override;
  void enable_texture_1d(bool on) override;
  int set_texture_2d(const uint32_t *texels, int w, int h) override;
  void enable_texture_2d(bool on) override;

  void draw_arrays(GfxPrim prim, const GfxArrays &a) override;
  int upload(const GfxArrays &a) override;
  void draw_buffer(int id, GfxPrim prim) override;
  void free_buffer(int id) override;

  void write_pixels(int x, int y, int w, int h, const uint32_t *pixels, float zx,
                    float zy) override;
  int read_pixels(int x, int y, int w, int h, uint32_t *out, bool front) override;

  int set_font(const char *family, float size) override;
  float text_width(const char *text) override;
  void draw_text(float x, float y, float z, const char *text, float angle) override;

protected:
  // Called by the context once it is current and of its final size: default GL state.
  void init_gl(int w, int h);
  // Called by the context before it goes: GL objects are deleted while it is still current.
  void release_gl();
  // Selects the buffer read_pixels reads from.
  virtual void select_read_buffer(bool front) = 0;

private:
  struct Buffer {
    unsigned vbo = 0, ibo = 0;
    long normals = -1, colors = -1, texcoords = -1; // byte offsets, -1 when absent
    int texcoord_size = 1;
    int vertex_count = 0, index_count = 0;
    std::vector<int> run_lengths;
  };
  struct TextTexture {
    unsigned tex = 0;
    int w = 0, h = 0, left = 0, bottom = 0;
    long used = 0;
  };
  void sync_matrices();
  int fill_buffer(Buffer *b, const GfxArrays &a, bool stream);
  void draw(const Buffer &b, GfxPrim prim);
  const TextTexture *text_texture(const char *text);

  std::map<int, Buffer> buffers_;
  int next_buffer_ = 1;
  Buffer stream_;
  unsigned texture_1d_ = 0;
  unsigned texture_2d_ = 0;
  float color_[4] = {1, 1, 1, 1};
  float line_range_[2] = {1, 1};
  std::map<std::pair<int, std::string>, TextTexture> text_cache_;
  long text_clock_ = 0;
  bool gl_ready_ = false;
};
