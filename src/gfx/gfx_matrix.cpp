// gfx/gfx_matrix.cpp -- matrix products, projections, viewing transforms and the stack.
#include "gfx/gfx_matrix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Degrees-to-radians factor, used by every function that takes angles in degrees.
static constexpr double DEG = M_PI / 180.0;

GfxMatrix gfx_matrix_identity()
{
  // Value-initialisation makes every element zero before the diagonal is set.
  GfxMatrix r{};
  for (int i = 0; i < 4; i++)
    r.m[i][i] = 1;
  return r;
}

GfxMatrix gfx_matrix_from(const float m[4][4])
{
  GfxMatrix r;
  std::memcpy(r.m, m, sizeof r.m);
  return r;
}

// r[i][j] is the sum over k of a[i][k]*b[k][j], accumulated in double. With row vectors, p*(a*b)
// equals (p*a)*b, so a acts first.
GfxMatrix gfx_matrix_mul(const GfxMatrix &a, const GfxMatrix &b)
{
  GfxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0;
      for (int k = 0; k < 4; k++)
        s += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = float(s);
    }
  return r;
}

// The offset goes in row 3 because a row vector with w = 1 picks up that row once.
GfxMatrix gfx_matrix_translate(float x, float y, float z)
{
  GfxMatrix r = gfx_matrix_identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

GfxMatrix gfx_matrix_scale(float x, float y, float z)
{
  GfxMatrix r = gfx_matrix_identity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// Each axis names the pair of coordinates it turns. With 'z' and 90 degrees, c = 0 and s = 1, so
// m[0][1] = 1 and (1,0,0) maps to (0,1,0).
GfxMatrix gfx_matrix_rotate(float degrees, char axis)
{
  GfxMatrix r = gfx_matrix_identity();
  float c = float(std::cos(degrees * DEG)), s = float(std::sin(degrees * DEG));
  // Counter-clockwise when looking down the axis towards the origin.
  int a, b;
  switch (axis) {
  case 'x':
  case 'X':
    a = 1;
    b = 2;
    break;
  case 'y':
  case 'Y':
    a = 2;
    b = 0;
    break;
  case 'z':
  case 'Z':
    a = 0;
    b = 1;
    break;
  default:
    return r;
  }
  r.m[a][a] = c;
  r.m[a][b] = s;
  r.m[b][a] = -s;
  r.m[b][b] = c;
  return r;
}

// f is the cotangent of half fovy; fovy 90 gives f = 1. m[2][3] = -1 copies -z into w for the
// perspective divide.
GfxMatrix gfx_matrix_perspective(float fovy, float aspect, float near_, float far_)
{
  GfxMatrix r{};
  float f = float(1.0 / std::tan(fovy * DEG / 2));
  r.m[0][0] = f / aspect;
  r.m[1][1] = f;
  r.m[2][2] = (far_ + near_) / (near_ - far_);
  r.m[2][3] = -1;
  r.m[3][2] = 2 * far_ * near_ / (near_ - far_);
  return r;
}

// Maps l..r to -1..1. With l = 0 and r = 4, the scale is 0.5 and the offset is -1, so x = 4 maps
// to 1.
GfxMatrix gfx_matrix_ortho(float l, float r, float b, float t, float near_, float far_)
{
  GfxMatrix o = gfx_matrix_identity();
  o.m[0][0] = 2 / (r - l);
  o.m[1][1] = 2 / (t - b);
  o.m[2][2] = -2 / (far_ - near_);
  o.m[3][0] = -(r + l) / (r - l);
  o.m[3][1] = -(t + b) / (t - b);
  o.m[3][2] = -(far_ + near_) / (far_ - near_);
  return o;
}

GfxMatrix gfx_matrix_frustum(float l, float r, float b, float t, float near_, float far_)
{
  GfxMatrix o{};
  o.m[0][0] = 2 * near_ / (r - l);
  o.m[1][1] = 2 * near_ / (t - b);
  o.m[2][0] = (r + l) / (r - l);
  o.m[2][1] = (t + b) / (t - b);
  o.m[2][2] = -(far_ + near_) / (far_ - near_);
  o.m[2][3] = -1;
  o.m[3][2] = -2 * far_ * near_ / (far_ - near_);
  return o;
}

// Builds the view from angles alone, with no cross product. From the origin towards (1,0,0), azim
// is 90, and the y rotation sends that direction to (0,0,-1).
GfxMatrix gfx_matrix_lookat(const float from[3], const float to[3], float twist)
{
  double dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  double flat = std::sqrt(dx * dx + dz * dz);
  // Turn about y until the line of sight lies in the y-z plane pointing to -z, then about x
  // until it points along -z; the twist turns about the line of sight last.
  float azim = float(std::atan2(dx, -dz) / DEG);
  // A downward sight has dy < 0, which gives a positive elev. At 45 degrees the x rotation turns
  // (0,-1,-1) into (0,0,-1.414).
  float elev = float(std::atan2(-dy, flat) / DEG);
  GfxMatrix r = gfx_matrix_translate(-from[0], -from[1], -from[2]);
  r = gfx_matrix_mul(r, gfx_matrix_rotate(azim, 'y'));
  r = gfx_matrix_mul(r, gfx_matrix_rotate(elev, 'x'));
  return gfx_matrix_mul(r, gfx_matrix_rotate(-twist, 'z'));
}

GfxMatrix gfx_matrix_polarview(float dist, float azim, float inc, float twist)
{
  GfxMatrix r = gfx_matrix_rotate(-azim, 'z');
  r = gfx_matrix_mul(r, gfx_matrix_rotate(-inc, 'x'));
  r = gfx_matrix_mul(r, gfx_matrix_rotate(-twist, 'z'));
  // The rotations act on the scene first; the final translation moves it dist along -z, away from
  // the eye.
  return gfx_matrix_mul(r, gfx_matrix_translate(0, 0, -dist));
}

int gfx_matrix_invert(const GfxMatrix &a, GfxMatrix *out)
{
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double w[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      w[i][j] = a.m[i][j];
      w[i][j + 4] = i == j;
    }
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int i = c + 1; i < 4; i++)
      if (std::fabs(w[i][c]) > std::fabs(w[p][c]))
        p = i;
    // A pivot this small counts as singular, and the function returns before *out is touched.
    if (std::fabs(w[p][c]) < 1e-30)
      return 0;
    if (p != c)
      for (int j = 0; j < 8; j++)
        std::swap(w[p][j], w[c][j]);
    double d = w[c][c];
    for (int j = 0; j < 8; j++)
      w[c][j] /= d;
    // Clears column c from every other row, not only the rows below, so no back-substitution pass
    // is needed.
    for (int i = 0; i < 4; i++) {
      if (i == c || w[i][c] == 0)
        continue;
      double f = w[i][c];
      for (int j = 0; j < 8; j++)
        w[i][j] -= f * w[c][j];
    }
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      out->m[i][j] = float(w[i][j + 4]);
  return 1;
}

void gfx_matrix_apply(const GfxMatrix &a, const float in[4], float out[4])
{
  // Results go to a temporary first, so in and out may be the same array.
  float r[4];
  for (int j = 0; j < 4; j++)
    r[j] = in[0] * a.m[0][j] + in[1] * a.m[1][j] + in[2] * a.m[2][j] + in[3] * a.m[3][j];
  std::memcpy(out, r, sizeof r);
}

int GfxMatrixStack::push()
{
  // Caps the stack at MAX_DEPTH matrices.
  if (depth() >= MAX_DEPTH) {
    std::fprintf(stderr, "gfx_push_matrix: matrix stack full (%d)\n", MAX_DEPTH);
    return 0;
  }
  GfxMatrix t = stack_.back(); // copy first: push_back may move the storage
  stack_.push_back(t);
  return 1;
}

int GfxMatrixStack::pop()
{
  // The bottom matrix is never popped, so top() always has a matrix to return.
  if (stack_.size() < 2) {
    std::fprintf(stderr, "gfx_pop_matrix: matrix stack empty\n");
    return 0;
  }
  stack_.pop_back();
  return 1;
}
