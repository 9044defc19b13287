// render/vlm.h -- volume rendering: the ray caster over float and byte grids, the textured
// slices, and the volume command.
//
// A rendering is made in two steps. The set-up (vlm_setup, in render/vlm_setup.cpp) takes an
// object, the matrices of the frame and the window facts and fills a VlmFrame: snapshots of
// the colour and alpha maps, the value arrays of the selected sub-grid, the inverse viewing
// matrix, the depth range of the volume, the lights. The caster (vlm_cast) then turns the
// frame into RGB bytes without touching any shared state, so it can run on several threads
// and be checked against a plain reference in the tests. vlm_draw_volume does both and puts
// the picture into the window (or into "vol.%04d.jpg").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Object;

constexpr float VLM_OPAQUE = 0.995f; // a ray stops once its opacity passes this
constexpr int VLM_PREVIEW_WIDTH = 125, VLM_PREVIEW_HEIGHT = 100, VLM_PREVIEW_SAMPLES = 20;
constexpr int VLM_DEFAULT_WIDTH = 200, VLM_DEFAULT_SAMPLES = 60;

// One light in eye coordinates.
struct VlmLight {
  double dir[3] = {0, 0, 1}; // normalised direction towards an infinite light; a spot's axis
  double pos[3] = {0, 0, 0}; // position of a local light
  double colour[3] = {1, 1, 1};
  int local = 0;
  double atten_base = 1, atten_exp = 0; // attenuation pow(base, exp) when exp != 0
  double spot_exp = 0;                  // spot factor pow(max(dir . L, 0), exp) when != 0
};

// The values a rendering samples: nx by ny by nz points, x fastest. Exactly one of the
// float and byte value arrays is set; the opacity array is of the same kind, or absent (then
// every sample has opacity value 1). Bytes stand for byte/255.
struct VlmVolume {
  int nx = 0, ny = 0, nz = 0;
  const float *value = nullptr, *opacity = nullptr;
  const uint8_t *bvalue = nullptr, *bopacity = nullptr;
  // Gradients (signed bytes -127..127), needed with lighting.
  const int8_t *gx = nullptr, *gy = nullptr, *gz = nullptr;
  // Least and greatest value of each brick (vlm_init_bricks); made by the caster when absent.
  const float *brick_lo = nullptr, *brick_hi = nullptr;
};

// Cells are grouped in bricks of VLM_BRICK a side for skipping empty space. Smaller bricks
// leave fewer empty samples inside bricks that hold values but cost a ray more leaps.
constexpr int VLM_BRICK = 16;
// The least and greatest corner value of the cells of every brick (bricks x fastest, then y,
// then z; (n - 2) / VLM_BRICK + 1 along an axis of n points).
void vlm_init_bricks(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                     std::vector<float> *lo, std::vector<float> *hi);

struct VlmFrame {
  VlmVolume vol;
  std::vector<float> colour_map; // rgb triples
  std::vector<float> alpha_map;  // opacities
  float floor_ = 0, ceiling = 1; // narrowed to the non-zero part of the alpha map
  int linear = 0;                // 0 point sampling, 1 trilinear
  int lighting = 0;
  int samples = 60; // along a ray, at least 1
  int width = 0, height = 0;
  double to_grid[4][4] = {};  // eye point (row vector) to volume cube -1..1
  double to_eye_n[3][3] = {}; // gradient (row vector) to an eye-space direction
  double unproject[4][4] = {}; // normalised device coordinates to eye coordinates
  double z_front = -1, z_back = -1;     // eye depth range the rays sample (front >= back)
  // The user colour range: v -> (lo + (hi - lo) v - min) / (max - min), clamped.
  int remap = 0;
  float lo = 0, hi = 1, cmin = 0, cmax = 1;
  float ambient[3] = {0.2f, 0.2f, 0.2f}, specular[3] = {0, 0, 0};
  float shininess = 0, opacity = 1;
  std::vector<VlmLight> lights;
  float background[3] = {0, 0, 0};
};

// Casts the rays of rows [row0, row1) into rgb (3 bytes a pixel, width*height pixels, row 0
// at the bottom). Returns the number of rows done: fewer when sig_intr was raised.
int vlm_cast_rows(const VlmFrame &f, int row0, int row1, uint8_t *rgb);
// The whole picture over `threads` threads (rows are shared out; the picture does not depend
// on the count). Returns 1, 0 when interrupted (the rows done are filled, the rest keep the
// background).
int vlm_cast(const VlmFrame &f, uint8_t *rgb, int threads);

// Gradients of a value array (nx*ny*nz, floats or bytes/255): along each axis the central
// difference times 127 inside, the one-sided second-order differences at the ends, twice the
// plain difference on two-point axes; clamped to -127..127.
void vlm_init_normals(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                      std::vector<int8_t> *gx, std::vector<int8_t> *gy, std::vector<int8_t> *gz);
// One axis of those gradients.
void vlm_derivate_x(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out);
void vlm_derivate_y(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out);
void vlm_derivate_z(const float *values, const uint8_t *bytes, int nx, int ny, int nz,
                    std::vector<int8_t> *out);
// Trilinear sample of a float or byte array at grid index coordinates (x, y, z); the cell is
// clamped to the last whole cell of each axis.
float vlm_interpolate_simple(const VlmVolume &v, const float *values, const uint8_t *bytes,
                             double x, double y, double z);
// Scales colour rgb by the lights: Lambert (two-sided) and specular shading with normal n
// and the direction v towards the eye, at eye point p.
void vlm_light_action(const VlmFrame &f, const double n[3], const double v[3], const double p[3],
                      float rgb[3]);

// ---- set-up ----------------------------------------------------------------------------------

// What the set-up needs from the frame being drawn.
struct VlmView {
  float model_view[4][4]; // current viewing matrix (object to eye), row vectors
  float projection[4][4];
  int viewport_w = 0, viewport_h = 0;
  int preview = 0;      // interaction is going on: small, coarse, unlit
  int stereo_pass = -1; // -1 mono, else 0 or 1 of an anaglyph pair
};

// In-place Gauss-Jordan inversion of a 4 by 4 matrix; 0 when it is singular.
int vlm_invert4(double m[4][4]);
// The 8 corners of the cube -1..1 through m (divided by w): their eye-depth range.
void vlm_transform(const double m[4][4], const double in[3], double out[3]);
// From the cube-to-eye matrix and the projection: the inverse matrices of *f and the depth
// range (front clamped to at most -0.00001, back to at most the front). 0 when the matrix is
// singular (an object scaled by 0).
int vlm_init_transforms(const double cube_to_eye[4][4], const float projection[4][4], VlmFrame *f);
// The lights that are on, in eye coordinates.
void vlm_init_lights(VlmFrame *f);

// Data the set-up made for a frame and that must live as long as it is cast: copies of a
// sub-grid, gradients. Kept per object between renderings of the same arrays.
struct VlmKeep;

// Fills *f for obj. Returns 1, or 0 with the reason in *why (an empty reason: nothing to
// draw and nothing to say, e.g. an alpha map that is zero everywhere).
int vlm_setup(Object *obj, const VlmView &view, VlmFrame *f, std::string *why);
// Forgets the kept copies and gradients of every object.
void vlm_forget();

// ---- drawing ---------------------------------------------------------------------------------

// The render pass's hook: draws obj's volume for frame `frame` inside its transformation.
void vlm_draw_volume(Object *obj, int frame);
// The byte-data ray caster (same steps as the float one on byte values).
void vlm_draw_volume_byte(Object *obj, int frame);
// The textured-slice method.
void vlm_draw_volume_poly(Object *obj, int frame);
// Writes packed pixels (row 0 at the bottom) as "vol.%04d.jpg" with the frame number.
// Returns 1, or 0 after a message.
int vlm_write_file(const uint32_t *image, int frame, int pass, int width, int height);

int fun_cmd_volume(int argc, char **argv);
