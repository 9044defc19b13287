// geometry/gen_iso.h -- the isosurface extractor ("3D" module): cell-by-cell surfaces of a
// level through a grid of values, into fixed-capacity vertex and triangle buffers that the
// caller grows and resumes, and the vertex welding that tidies its output.
//
// The extractor sees arrays and counts only. Its state is one IsoState record: the serial
// path uses iso_3D, each worker thread owns its own record and extracts a slab of cell layers.
#ifndef GEOMETRY_GEN_ISO_H
#define GEOMETRY_GEN_ISO_H

#include <vector>

// A vertex of the extractor: position, colour value, a spare float, normal (the interpolated
// data gradient, not normalised).
struct IsoVertex {
  float x, y, z;
  float value;
  float spare;
  float nx, ny, nz;
};

// A triangle: three vertex indices and two spare ints.
struct IsoTriangle {
  int v[3];
  int spare[2];
};

// Cell tables. Corner c = cx + 2*cy + 4*cz. Each edge runs from its start corner to its end
// corner (a crossing's parameter is measured from the start) and belongs to two faces; each
// face lists its corners in cyclic order and its edges in the same order (face edge m joins
// face corners m and m + 1).
extern const int ISO_EDGE_CORNERS[12][2];
extern const int ISO_EDGE_FACES[12][2];
extern const int ISO_FACE_CORNERS[6][4];
extern const int ISO_FACE_EDGES[6][4];

// The chaining steps one cell may take before it is given up.
constexpr int ISO_CHAIN_LIMIT = 500;

struct IsoState {
  // The grid: nx * ny * nz values, point (i, j, k) at nx*(ny*k + j) + i.
  int nx = 0, ny = 0, nz = 0;
  const float *values = nullptr;
  const float *colours = nullptr; // null: a crossing's colour value is the level
  const float *X = nullptr, *Y = nullptr, *Z = nullptr; // per point; null: axis tables below
  const float *axis[3] = {nullptr, nullptr, nullptr};   // per index along x, y, z; null: index
  int use_gradient = 1;
  // Cell layers (lower z index) to visit: k_first up to k_last - 1; k_last < 0 means nz - 1.
  int k_first = 0, k_last = -1;

  // Output buffers and how much of them is used.
  IsoVertex *vertices = nullptr;
  IsoTriangle *triangles = nullptr;
  int vertex_capacity = 0, triangle_capacity = 0;
  int vertex_count = 0, triangle_count = 0;
  int own_vertices = 0, own_triangles = 0; // 1: init_3D took them; 2: a worker's malloc
  // Which buffer stopped the last call (the stopped cell's output is taken back, so the
  // counts alone need not show it).
  int vertices_full = 0, triangles_full = 0;

  // Where extraction goes on: the level being extracted and the cell that stopped it.
  int resume_level = 0, resume_i = 0, resume_j = 0, resume_k = 0;

  // The level being extracted, after the epsilon correction, and the band of values that are
  // nudged above it (nudge_low < v < nudge_high becomes nudge_high).
  float level = 0;
  double nudge_low = 0, nudge_high = 0;
  float nudged = 0;

  // Vertices already made for the grid edges around the current cell layer, so neighbouring
  // cells share them: per grid edge and direction of travel, the vertex index or -1. Kept
  // through resumption; sized with the grid.
  std::vector<int> cache_x[2][2], cache_y[2][2], cache_z;
  int cache_nx = -1, cache_ny = -1, cache_layer = -1;

  long cells_given_up = 0; // cells that reached ISO_CHAIN_LIMIT
};

// Below this many cells per extra thread gen_3D does not start one (anim.nprocs bounds the
// threads). Process-wide so that a test or a tuning run may change it.
extern long ISO_THREAD_CELLS;

// The serial path's state.
extern IsoState iso_3D;

// Binds output buffers of the given capacities (allocating, through the mem_ helpers, the
// ones given as null) and empties them. Returns 1 when both are present.
int init_3D(IsoState *s, IsoVertex *vertices, IsoTriangle *triangles, int vertex_capacity,
            int triangle_capacity);
// Releases the buffers init_3D allocated and empties the state's output.
void reset_3D(IsoState *s);

// Extracts the surfaces of levels[0..level_count-1] through the grid (positions from X, Y, Z
// per point when X is given, else from s->axis), appending to the bound buffers. Triangles
// index the buffer from its start. With resume set it goes on at the saved level and cell
// (after the caller grew the full buffer); otherwise it starts at the first level and cell.
// Reports the vertices and triangles produced by this call. Returns 1 when done, 0 when a
// buffer is full (the cell that did not fit is done again on resumption), -1 after a message
// when the work tables cannot be had.
int facet_3D(IsoState *s, int nx, int ny, int nz, const float *values, const float *colours,
             const float *levels, int level_count, const float *X, const float *Y, const float *Z,
             int use_gradient, int resume, int *vertex_count, int *triangle_count);

// The steps of one level; facet_3D calls them in this order.
// Level correction: a level closer to 0 than 1e-15 becomes 1e-15; values within a millionth
// of a percent around it count as lying just above it. Sets s->level and the nudge band.
void epsilon_correct_3D(IsoState *s, float level);
// Visits the cells of s's slab from the saved cell (resume) or the first; 1 done, 0 full.
int gen_net3_3D(IsoState *s, int resume);
// One cell with lower grid indices (i, j, k). 1 done, 0 when a buffer filled up (the cell's
// output is taken back).
int split3_3D(IsoState *s, int i, int j, int k);
// Appends a vertex; its index, or -1 when the vertex buffer is full.
int add_v_3D(IsoState *s, const IsoVertex &v);
// Appends triangle (p0, p1, p2), turned to face increasing values when gradients are on.
// 1, or 0 when the triangle buffer is full.
int add_fo_3D(IsoState *s, int p0, int p1, int p2);
// Data gradient at grid point (i, j, k) in index units: central differences inside,
// one-sided at the first and last index of an axis; a non-finite component counts as 0.
void derivate_3D(const IsoState *s, int i, int j, int k, float g[3]);

// Merges vertices within tolerance of each other (the representative is the first of them in
// order of distance from the origin, ties by index; merged vertices take its position, colour
// and normal), compacts the vertices keeping representatives in their order, renumbers the
// triangles (whose indices count from base). With drop_degenerate, triangles whose cross
// product is exactly zero are removed, and so are pairs of triangles on the same three
// vertices facing opposite ways. Nothing happens with fewer than 2 vertices or 2 triangles.
// Returns 1; 0 after a message when its work arrays cannot be had (the arrays unchanged).
int weld(IsoVertex *vertices, IsoTriangle *triangles, int *vertex_count, int *triangle_count,
         float tolerance, int drop_degenerate, int base);

// Heap sort of n keys ascending, carrying index[] along.
void sort(int n, float *keys, int *index);

#endif
