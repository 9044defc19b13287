// geometry/vectors.h -- vector fields: arrows at grid points and mesh vertices, field values
// at arbitrary points (trilinear in space, linear in time, on regular and curvilinear grids),
// the point-in-cell tests behind the curvilinear cell search, the Runge-Kutta step of massless
// particles, their advance with step doubling, particle files and the vectors and particles
// commands.
//
// Particle positions are in the data's coordinate box: index units 0..n-1 for regular grids,
// file coordinates for curvilinear ones. The generators never draw: the advance returns the
// segments and positions the render pass draws or appends to the object's lines.
#ifndef GEOMETRY_VECTORS_H
#define GEOMETRY_VECTORS_H

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

struct Object;

// ---- arrows --------------------------------------------------------------------------------

// Arrows of grid data into obj's lines (element data go to gen_vect_elem). Returns 1; 0 after
// a message for scalar data.
int gen_vect(Object *obj);
// Arrows at the vertices of obj's polys (after displacement), at the vertex positions.
int gen_vect_elem(Object *obj);

// Refreshes the vector panel after the vectors command. Set by the panels; null while there
// are none.
extern void (*gen_vect_refresh_hook)();

// ---- point-in-cell tests -------------------------------------------------------------------
// Arguments are passed by reference, as the grid search passes them. A polygon is n corners of
// three floats each.

// Whether (x, y, z), lying in the polygon's plane, is inside the polygon: the coordinate of the
// normal's dominant axis is dropped and the crossings of a ray in the other two are counted.
int inside_(const int &n, const float *polygon, const float *normal, const float &x, const float &y,
            const float &z);
// Whether the ray from `from` through `towards` hits the polygon (a hit at the start point
// does not count).
int testhide_(const int &n, const float *polygon, const float *normal, const float *from,
              const float *towards);
// (p1 - p0) x (p3 - p0) of a quadrilateral's corners.
void computenormal_(const float *polygon, float *normal);
// Whether (px, py) lies in the quadrilateral of the four corners (i fastest, then j); count
// gets the crossings.
int inside2d_(const float *x4, const float *y4, const float &px, const float &py, int &count);
// Whether (px, py, pz) lies in the hexahedron of the eight corners (i fastest, then j, then k);
// count gets the crossings. A point on a face lies in the cell beyond it along the ray's
// direction, so neighbouring cells never both hold it; a flat cell holds nothing.
int inside3d_(const float *x8, const float *y8, const float *z8, const float &px, const float &py,
              const float &pz, int &count);
// Locate every point whose cell is -1 in a grid of nx by ny (by nz) points with the given
// coordinates: the first cell in grid order holding it is stored (its lower corner's index);
// points no cell holds stay -1.
void inside2dgrp_(const float *cx, const float *cy, const int &nx, const int &ny, const float *px,
                  const float *py, int *cell, const int &count);
void inside3dgrp_(const float *cx, const float *cy, const float *cz, const int &nx, const int &ny,
                  const int &nz, const float *px, const float *py, const float *pz, int *cell,
                  const int &count);

// ---- field values ----------------------------------------------------------------------

// The field of one object as the interpolation reads it: all stored steps of the components,
// their ranges, and the coordinate box. Built from obj->data, never from the working copy.
constexpr int VECT_SLOTS = 50; // the data slots of an object
struct VectField {
  int nx = 0, ny = 0, nz = 0, steps = 1, ncomp = 0;
  long points = 0; // nx * ny * nz: the stride of one step
  const float *comp[VECT_SLOTS] = {};
  float cmin[VECT_SLOTS] = {}, cmax[VECT_SLOTS] = {};
  float box_min[3] = {}, box_max[3] = {};
  // Curvilinear grids: the coordinates as stored (2 * (c - middle) of the file coordinate c).
  const float *coord[3] = {};
  int *cell = nullptr; // remembered cell per particle (curvilinear grids only)
  // Raised once a corner index went wrong; the message is given once.
  mutable std::atomic<int> wrong{0};
};
// Fills f from obj (cell: the particle cell array, may be null). Returns 0 when obj holds no
// grid data.
int vect_field(const Object *obj, VectField *f, int *cell);

// Whether (x, y, z) lies in the coordinate box (a non-finite coordinate never does).
bool vect_in_box(const VectField &f, float x, float y, float z);
bool vect_in_box_2D(const VectField &f, float x, float y);

// The value of `component` in real units at time t (in stored steps) and the point; 0 outside
// the box, and 0 for a point of a curvilinear grid that no cell holds (its cell becomes -2).
float lin_int_3D(const VectField &f, int particle, int component, float t, float x, float y,
                 float z);
float lin_int_2D(const VectField &f, int particle, int component, float t, float x, float y);
// The same straight from an object.
float lin_int_3D(Object *obj, int particle, int component, float t, float x, float y, float z);
float lin_int_2D(Object *obj, int particle, int component, float t, float x, float y);

// One Runge-Kutta step of size h at time t, taken axis by axis (x, then y with the new x, then
// z with both); value gets the colour channel in real units at the new point (-1: 0).
void eval_3D(const VectField &f, int particle, float &x, float &y, float &z, float t, float h,
             int colour, float &value);
void eval_2D(const VectField &f, int particle, float &x, float &y, float t, float h, int colour,
             float &value);

// ---- advance ---------------------------------------------------------------------------

// The outcome of one advance of every particle.
struct ParticleAdvance {
  int moved = 0;      // particles advanced
  int floor_hits = 0; // particles whose step fell below the floor
  long probes = 0;    // field values interpolated (one component at one point each)
};
// Advances every particle of obj over one interval dt from time `time`, with step doubling
// against the tolerance, when its integrate request is raised (which is then cleared). The
// previous positions take the current ones first. Particles outside the box or lost stay.
// Runs over the processors; the result equals the serial one. Returns 0 after a message when
// the data cannot carry particles.
int gen_particles_advance(Object *obj, float time, ParticleAdvance *out = nullptr);

// The mapped positions of the particles for drawing: the largest box extent spans -1..1, the
// others keep the aspect. keep[k] is 1 for a particle shown (inside the box, not lost, both
// positions inside the mapped box). prev and cur hold three floats per particle.
void gen_particles_mapped(const Object *obj, std::vector<float> *prev, std::vector<float> *cur,
                          std::vector<unsigned char> *keep);
// Appends the segment from each shown particle's previous to its current position to obj's
// lines (trace mode), coloured by the particle value.
int gen_particles_trace(Object *obj);

// ---- particle files --------------------------------------------------------------------

// Reads a particle file: a count, then per particle a line "x y z". Returns the positions
// read (three floats each); *declared gets the count the file gives. Returns 1 when the file
// held every particle it declared, 0 with *why set otherwise (what was read is kept).
int read_particle_file(FILE *file, std::vector<float> *xyz, int *declared, std::string *why);
// Loads the particles of a file into obj: appended with append and particles present, else
// replacing them. Returns 0 after a message when the file cannot be opened (nothing changes)
// or is short or garbled (the particles read are kept).
int load_particle_file(Object *obj, const char *name, int append);

int fun_cmd_vectors(int argc, char **argv);
int fun_cmd_particles(int argc, char **argv);

#endif
