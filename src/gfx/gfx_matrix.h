// gfx/gfx_matrix.h -- 4x4 matrices in the row-vector layout and the viewing matrix stack.
//
// A point p (row vector, w = 1) maps to p*M; the translation is row 3. The product a*b applies
// a first, then b. The memory layout is the one OpenGL loads with glLoadMatrixf.
#pragma once

#include <vector>

struct GfxMatrix {
  float m[4][4];
};

GfxMatrix gfx_matrix_identity();
GfxMatrix gfx_matrix_from(const float m[4][4]);
GfxMatrix gfx_matrix_mul(const GfxMatrix &a, const GfxMatrix &b);
GfxMatrix gfx_matrix_translate(float x, float y, float z);
GfxMatrix gfx_matrix_scale(float x, float y, float z);
GfxMatrix gfx_matrix_rotate(float degrees, char axis); // 'x', 'y' or 'z'; else identity
GfxMatrix gfx_matrix_perspective(float fovy, float aspect, float near_, float far_);
GfxMatrix gfx_matrix_ortho(float l, float r, float b, float t, float near_, float far_);
GfxMatrix gfx_matrix_frustum(float l, float r, float b, float t, float near_, float far_);
// Viewing from `from` towards `to`, y up, then turned by twist degrees about the line of
// sight. Looking straight up or down is well defined (no up-vector degeneracy).
GfxMatrix gfx_matrix_lookat(const float from[3], const float to[3], float twist);
GfxMatrix gfx_matrix_polarview(float dist, float azim, float inc, float twist);
// Inverse of a; returns 0 (and leaves *out alone) when a is singular.
int gfx_matrix_invert(const GfxMatrix &a, GfxMatrix *out);
// p*M with p = (x, y, z, w).
void gfx_matrix_apply(const GfxMatrix &a, const float in[4], float out[4]);

// The viewing stack: never empty; push copies the top.
class GfxMatrixStack {
public:
  static constexpr int MAX_DEPTH = 1024;
  GfxMatrixStack() : stack_(1, gfx_matrix_identity()) {}
  GfxMatrix &top() { return stack_.back(); }
  const GfxMatrix &top() const { return stack_.back(); }
  int push(); // 0 when the stack is full
  int pop();  // 0 when only one matrix is left
  int depth() const { return int(stack_.size()); }
  void reset() { stack_.assign(1, gfx_matrix_identity()); }

private:
  std::vector<GfxMatrix> stack_;
};
