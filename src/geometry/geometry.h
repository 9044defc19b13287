// geometry/geometry.h -- geometry generation: the pool append operations, facet and vertex
// normals, height surfaces over grid planes, contour bands and contour lines, polygon
// outlines, normal needles, contour definition files and the commands that steer them
// (surface, contours, sgrid, grid, axis, plane, cartesian).
//
// Generators read an object's working data copy cur_data (every value normalised to 0..1)
// and the working fields the render pass refreshes before it calls them (dchannel, cchannel,
// cur_contours, dtype), and only append to the object's pools; they never draw. The render
// pass empties the pools before it regenerates an object.
//
// Arrows, particles and field values at arbitrary points are in geometry/vectors.h.
#ifndef GEOMETRY_GEOMETRY_H
#define GEOMETRY_GEOMETRY_H

#include <cstdio>
#include <string>
#include <vector>

struct DataSet;
struct Object;
struct Polygons;
struct Vertex;
struct Facet;
struct Vector;

// Colour of lines drawn in the foreground colour (entry 7 of colour map 0).
constexpr float GEN_FOREGROUND = 7.0f;
// Most levels a contour definition may hold.
constexpr int MAX_CONTOUR_LEVELS = 65536;

// ---- pool operations -----------------------------------------------------------------------
// A set is obj->polys or obj->polys2; both borrow the object's shared vertex and normal pools.
// Indices of a set are counted from the set's own pool pointers.

// Appends a vertex (position, colour value, size value; its facet list starts empty) to the
// shared pool and counts it in the set. Returns its index in the set, -1 when the operator
// let a failed allocation go on.
int add_vertex(Object *obj, Polygons *set, const Vertex &v);
// Appends one normal to the shared pool and counts it in the set. Returns its index in the
// set, or -1.
int add_normal(Object *obj, Polygons *set, const Vector &n);
// Appends a facet of n corners. A corner index below 0 counts back from the entries of the
// shared pool (-1 the vertex or normal added last). Writes the n normal indices, the n vertex
// indices and -1 to the index array; for polys of polygon-file data the facet number joins
// every corner vertex's facet list. normal may be null (a zero facet normal). Returns the
// facet's number, -1 after a message when a corner lies outside the pools or n is below 1.
int add_facet(Object *obj, Polygons *set, const int *vertex_indices, const int *normal_indices,
              int n, float colour, int material, const float *normal);
// Appends one line record (connect 0 starts a new polyline). Returns 0 when the operator let
// a failed allocation go on, else 1.
int add_vector(Object *obj, float x, float y, float z, float colour, int connect);

// ---- normals -------------------------------------------------------------------------------

// Facet normals (unit length; zero for a degenerate facet) and, with smooth, vertex normals
// in the normal slots the facets name. A slot used by vertices with facet lists (polygon
// files) sums the normals of the facets around the vertex that lie within angle degrees of
// each facet using it; a slot of other geometry sums the normals of every facet that uses it.
// Does nothing without vertices or facets.
void gen_normals(Vertex *vertices, Vector *normals, Facet *facets, const int *index,
                 int vertex_count, int normal_count, int facet_count, int smooth, float angle);
// Needles from each facet's centroid along its normal, 0.06667 * normals_scale long, into
// obj's lines. Returns 1.
int gen_polygon_normals(Object *obj);

// ---- welding -------------------------------------------------------------------------------

// Merges the vertices of a polygon set that lie within tolerance of each other (in the
// object's normalised units): in order of distance from the origin, a vertex that still
// represents itself takes every later one within the tolerance. Each facet corner naming a
// merged vertex then names its representative (one vertex pointer each) and the facet joins
// the representative's facet list once, after the facets already there. The pool is not
// compacted, so the coordinate arrays stay indexed by vertex. *welded and *pointers get the
// counts; with fewer than 2 vertices or 2 facets nothing happens. Returns 1; 0 after a
// message when memory was refused (nothing is changed then).
int weld0(Vertex *vertices, Facet *facets, int *index, int vertex_count, int facet_count,
          float tolerance, int *welded, int *pointers);

// ---- surfaces ------------------------------------------------------------------------------

// The points of one axis a surface is built over: first index, count and step.
struct GenRange {
  int first = 0, count = 0, step = 1;
};
// Resolves an axis selection {min, max, increment} over an axis of n points: a min below 0
// selects the whole axis with step 1; otherwise max is clipped to the last index and an
// increment below 2 is 1. count is 0 when the selection lies outside the axis.
GenRange gen_axis_range(const int selection[3], int n);

// Positions of the selected points of plane k (an index along the third axis) of plane kind
// `plane`: x, y hold the two in-plane coordinates and z the third, irange.count *
// jrange.count entries each, i fastest.
void grid_extract(float *x, float *y, float *z, const GenRange &irange, const GenRange &jrange,
                  const Object *obj, int plane, int k);
// The plane kind a grid's surface is built over: the only one of 2-D data (yz when nx is 1, xz
// when ny is 1, else xy), the first plane kind switched on of 3-D data (xy when none is).
int gen_shown_plane(const Object *obj);
// Where the surfaces of plane kind `plane` put grid point (i, j, k) (indices along x, y, z)
// before its height is added: x, y, z in out. Whole-grid lines use it to lie on the surface.
void gen_grid_point(const Object *obj, int plane, int i, int j, int k, float out[3]);
// The value of channel `channel` at point p (byte data read as value / 255); 0 where the channel
// holds no data.
float channel_value(const DataSet &d, int channel, long p);
// Values of one channel at the same points (byte data read as value / 255). A channel that
// holds no data gives 0. cvalues may be null.
void data_extract(float *dvalues, float *cvalues, const GenRange &irange, const GenRange &jrange,
                  const Object *obj, int dchannel, int cchannel, int plane, int k);

// Surface polygons of the grid planes of one kind (0 xy, 1 xz, 2 yz) into polys: two
// triangles per cell, material = plane ordinal, surface grid lines when the display type's
// surface grid is on, then normals. Returns 1; 0 after a message when the selections leave
// nothing to draw (nothing is added then).
int gen_2D(Object *obj, int plane);
// Polygon-file geometry made ready for drawing: displacement when the data carry values (one
// time step or more and a component), normals again when the vertices moved or were put
// back, and colour and size values copied from the channels when there are contour levels.
int gen_poly(Object *obj);
// Displaces the vertices of polygon-file geometry for the time shown. Provided by the
// displacement module; while it is null gen_poly leaves the vertices where they are.
extern int (*gen_displace_vertices)(Object *obj);

// Applies the object's displacement settings to the first count vertices (at most the data's
// node count), from the original positions in the coordinate arrays of the working data:
// along axis 1..3 by the displacement channel, or by components 1..3 as a vector (axis 0),
// each value scaled relative to its channel's range or absolutely by the box's largest extent
// (an empty range or box divides as utl_scaled does: no infinite positions). Vertices that
// were displaced are restored first; factor 0, a missing channel or fewer than 3 components
// for a vector leave them restored and clear vertices_displaced. Data without coordinate
// arrays are left alone. Returns 1.
int displace_vertices(Object *obj, int count, Vertex *vertices);
// displace_vertices over the vertices of polys: what gen_displace_vertices is set to.
int displace_object(Object *obj);

// ---- isosurfaces (the extractor itself is in geometry/gen_iso.h) ---------------------------

// Isosurfaces of the isosurface levels (cur_contours) through the displacement channel of the
// object's grid, restricted to the axis selections, into polys: per level a welded triangle
// set in material l (the level's ordinal, 127 from there on), coloured by the colour channel
// (level_materials set when that is the displacement channel). Element data go to
// gen_3D_elements. Returns 1; 0 (after a message, nothing added) for 2-D data, selections
// without cells or no levels. Running out of memory keeps the levels appended so far.
int gen_3D(Object *obj);
// The same through the bricks (type indices 25..30) of an element mesh, one cell per brick,
// with facet and vertex normals from the geometry at the end.
int gen_3D_elements(Object *obj);

// ---- contours ------------------------------------------------------------------------------

// The levels of a contour definition: its own levels when it has them, else count evenly
// spaced levels (i + 1) / (count + 1). Empty when count is 0 or less.
std::vector<float> gen_contour_levels(const Object *obj);
// The value a band is coloured with, for a value m and ascending levels.
float gen_band_value(float m, const float *levels, int count);

// Contour bands of the facets of polys into polys2 (cur_contours gives the levels). polys2
// then shares the pools from their start, so band pieces name the corner vertices of polys by
// their own numbers and add only the crossing points, and takes polys' materials, whose
// numbers the pieces keep. Returns 1 (0 when interrupted).
int gen_cont_areas(Object *obj);
// Contour lines of the size values of polys' facets into lines, coloured by the colour values:
// one polyline per contour, joined across facets (closed contours end on their first point).
// Grid blocks are walked as grids, all levels in one pass. Returns 1 (0 when interrupted).
int gen_cont_lines(Object *obj);
// Outlines of the facets of polys into lines, lifted along the facet normal when there are
// contour levels (and a lowered copy for double-sided objects).
int gen_grid_lines(Object *obj);

// ---- contour definition files ----------------------------------------------------------

struct ContourFile {
  int count = 0;
  int has_materials = 0;
  std::vector<float> levels;   // count levels, each 0..1
  std::vector<int> has_colour; // the level's line gave a colour
  std::vector<float> colours;  // red, green, blue, opacity per level (default 1 each)
};
// Reads a contour definition: a line "count has_materials", then count lines "level [red
// green blue opacity]". Returns 1; 0 with *why set when the text is not a valid definition.
int read_contour_file(FILE *file, ContourFile *out, std::string *why);

// Refreshes the surface, contour and grid panels after a command changed their settings. Set
// by the panels; null while there are none.
extern void (*gen_refresh_hook)();

// ---- commands ------------------------------------------------------------------------------

int fun_cmd_grid(int argc, char **argv);
int fun_cmd_sgrid(int argc, char **argv);
int fun_cmd_cartesian(int argc, char **argv);
int fun_cmd_contours(int argc, char **argv);
int fun_cmd_surface(int argc, char **argv);
int fun_cmd_axis(int argc, char **argv);
int fun_cmd_plane(int argc, char **argv);
int fun_cmd_weld(int argc, char **argv);
int fun_cmd_normals(int argc, char **argv);
int fun_cmd_displace(int argc, char **argv);

#endif
