// core/object.h -- the data object: geometry pools, display-type records, data set, tracks.
#ifndef CORE_OBJECT_H
#define CORE_OBJECT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/mem_array.h"
#include "core/vector.h"

constexpr int MAX_OBJECTS = 64;     // entries of objs; index 0 is the root object
constexpr int MAX_MATERIALS = 128;  // materials per polygon set
constexpr int DTYPE_COUNT = 8;      // display types
constexpr int MAX_SLOTS = 50;       // data slots: 0 the magnitude, 1..49 the components
constexpr int ALPHA_MAP_SIZE = 256; // entries of a default alpha map
constexpr int ALPHA_MAP_MAX = 512;  // entries an alpha map file may give
constexpr int FILE_NAME_SIZE = 80;  // file_name, terminator included

// Pool growth quanta: the first use of a pool allocates one quantum and every overflow adds one
// more (never doubling). Process-wide so that a test or a tuning run may change them.
extern int MAX_VERTEX;
extern int MAX_NORMAL;
extern int MAX_FACET;
extern int MAX_VERTEX_POINTERS;
extern int MAX_LINES;

// Display types, in the order of dtype_params.
enum DisplayType {
  DTYPE_SURFACE = 0,
  DTYPE_CONTOURS = 1,
  DTYPE_ISOSURFACE = 2,
  DTYPE_VECTORS = 3,
  DTYPE_PARTICLES = 4,
  DTYPE_VOLUME = 5,
  DTYPE_BALLS = 6,
  DTYPE_IMAGE = 7,
};
// Keywords of the display types, in index order, null-terminated (the -d options and dtype).
extern const char *const dtype_names[DTYPE_COUNT + 1];

struct Material {
  float emission[3];
  float ambient[3];
  float diffuse[3];
  float specular[3];
  float shininess; // specular exponent
  float opacity;
  int cmap_slot; // colour map slot (user map index plus one); 0 = none in the materials array
};

struct ContourDefs {
  std::vector<float> levels; // explicit levels; empty: count evenly spaced levels are used
  int count = 0;
  int has_materials = 0;
};

// Surface-grid settings of a display type (cur_sgrid points at one of these).
struct SurfaceGrid {
  int x_inc = 1;
  int y_inc = 1;
  int z_inc = 1; // kept with the record; the surface grids use x and y
  int on = 0;
};

// Head of every display-type record.
struct DisplayParams {
  int dchannel = 0;
  int cchannel = 0;
  int ochannel = -1; // -1: none
  Material material{};
  ContourDefs contours;
  SurfaceGrid sgrid;
};

struct SurfaceParams : DisplayParams {
  float z_scale = 1.0f;
};

struct ContlinParams : DisplayParams {
  float line_height = 0.0f;
};

struct IsosurfaceParams : DisplayParams {};

struct VectorParams : DisplayParams {
  float length_scale = 1.0f;
  float floor = -0.01f;
  float ceiling = 1.01f;
  int arrow_heads = 0;
};

struct ParticleParams : DisplayParams {
  std::vector<float> x, y, z, value; // current positions and values
  std::vector<float> prev_x, prev_y, prev_z, prev_value;
  std::vector<int> cell; // -1 not yet located, -2 lost, else cell
  float dt = 1.0f;       // integration interval
  float tolerance = 0.0001f;
  int count = 0;
  int integrate = 0; // an integration step was requested
  int mode = 3;      // 1 trace, 2 line, 3 ball
};

struct VolumeParams : DisplayParams {
  int write_file = 0;
  int sample_type = 0; // 0 point, 1 linear
  int samples = 20;    // samples along a ray
  int width = 0;       // image size; 0 = automatic
  int height = 0;
  int algorithm = 0; // 0 ray casting, 1 polygons
  float ceiling = 1.0f;
  float floor = 0.0f;
  float threshold = 0.0f;
};

struct BallParams : DisplayParams {
  float radius_scale = 1.0f;
  int quality = 5; // 1..30
  float cylinder_scale = 0.0f;
};

struct ImageParams : DisplayParams {
  int width = 0;
  int height = 0;
  int x_position = 0; // offset of the lower-left corner from the window centre, pixels
  int y_position = 0;
  float x_zoom = 1.0f;
  float y_zoom = 1.0f;
  float inverse[4] = {};     // inverse 2x2 screen-plane matrix the buffer was built for
  int image_type = 0;        // 0 colour-map image, 1 RGB image
  int sampling = 1;          // 0 point, 1 linear, 2 simple
  MemArray<uint32_t> pixels; // packed RGBA words, row 0 at the bottom (see built)
  // What pixels holds: 0 nothing; 1 the part clip of the width by height screen rectangle
  // that lies inside the window (x, y offset within the rectangle, width, height); 2 the
  // width by height samples of simple sampling, written with the zooms.
  int built = 0;
  int clip[4] = {};
};

// One vertex of the shared pool. facet_list (owned, through the mem_ helpers) names the facets
// of polys that use the vertex; it is kept only for polygon-file geometry.
struct Vertex {
  float x, y, z;
  float value;      // colour value (normalised colour channel)
  float size_value; // normalised displacement channel
  int *facet_list;
  int facet_list_count;
};

// One facet: its corners are n normal indices from normal_list and n vertex indices from
// vertex_list in the set's index array, which stores per facet the normals, the vertices, -1.
struct Facet {
  int vertex_list;
  int normal_list;
  int material; // index into the set's materials
  float value;  // colour value
  float normal[3];
};

// One rectangular block of a regular-grid surface in a polygon set: ni by nj points from
// first_vertex on (i fastest) and its cells' facet_count facets from first_facet on (two
// triangles per cell from the grid surface generator), all in one material. Drawing and
// contouring walk a block as a grid; facets outside blocks are taken one by one.
struct GridBlock {
  int first_vertex, first_facet, facet_count, ni, nj, material;
};

// A polygon set. vertices and normals point into the object's shared pools (for polys2 after
// the entries of polys); the pool growth helpers keep them pointing at the moved pools.
struct Polygons {
  Vertex *vertices = nullptr;
  Vector *normals = nullptr;
  MemArray<Facet> facets;
  MemArray<int> index;
  int vertex_count = 0;
  int normal_count = 0;
  int facet_count = 0;
  int index_used = 0;
  int index_capacity = 0;
  int facet_capacity = 0;
  int transparent_count = 0; // materials with opacity other than 1
  Material materials[MAX_MATERIALS] = {};
  int contour_has_materials = 0;
  int regenerate_flag = 0;
  int level_materials = 0;            // an isosurface coloured by its own contour channel
  std::vector<GridBlock> grid_blocks; // set by the grid surface generator, emptied with the set
};

// One line record: a point of a polyline.
struct Line {
  float x, y, z;
  float colour;          // 2 or more: colour map 0 entry; below 2: normalised value
  unsigned char connect; // 0 starts a new polyline
};

struct Lines {
  MemArray<Line> items;
  int count = 0;
  int capacity = 0;
};

struct ColScale {
  float label_size = 13.0f;
  float width = 0.3f;
  float height = 3.0f;
  float x = -2.25f;
  float y = -1.5f;
  int box_count = 0; // 0: no legend
  int frame = 1;
};

// One element of a mesh; node_list (owned, through the mem_ helpers) holds the element's nodes
// followed by its added nodes.
struct Element {
  int type;
  int tag;
  int *node_list;
  int first_facet;
};

// The data of an object. A plain record: cur_data is a field-by-field copy of data whose
// component arrays point at the step shown, and a linked data set borrows the arrays of
// another object, so the arrays are raw pointers. Owned arrays come from the mem_ helpers and
// are released by free_data.
struct DataSet {
  int linked;   // non-zero: comp_data belongs to the object of that index
  int is_pfile; // polygon, element or atom file
  int nx, ny, nz;
  int ncomp;
  int rsize_x, rsize_y, rsize_z; // requested resample size; 0 = as stored
  int timeav;
  int comp; // current component
  float x_min, x_max, y_min, y_max, z_min, z_max;
  float cscale_min, cscale_max;
  float comp_min[MAX_SLOTS], comp_max[MAX_SLOTS];
  int plane_xy[3], plane_xz[3], plane_yz[3]; // min, max, increment; min -1: plane kind off
  int axis_x[3], axis_y[3], axis_z[3];       // min, max, increment
  int last_axis;                             // axis kind last named by the axis command
  int last_plane;                            // plane kind last named by the plane command
  int cscale_auto;
  int fscale_auto[MAX_SLOTS];
  float filter_width;
  float filter_param;
  float *comp_data[MAX_SLOTS];
  int file_kind; // 1 byte grid, 0 float grid
  float *coord_x, *coord_y, *coord_z;
  int node_count;
  int element_count;
  Element *elements;
};

struct Object {
  Object() = default;
  Object(const Object &) = delete; // holds pointers into itself
  Object &operator=(const Object &) = delete;
  // The vertex pool owns each vertex's facet list through a raw pointer: free them with it.
  ~Object();

  int dchannel = 0, cchannel = 0, ochannel = 0;
  Material *cur_material = nullptr;
  ContourDefs *cur_contours = nullptr;
  SurfaceGrid *cur_sgrid = nullptr;
  Polygons *cur_polys = nullptr;
  Lines lines;
  ColScale colscale;
  int grid_inc[3] = {1, 1, 1};
  int grid_on = 0;
  Polygons polys;
  Polygons polys2;
  MemArray<Vertex> vertices; // shared pool; allocated size is vertex_capacity once in use
  int vertex_count = 0;
  MemArray<Vector> normals; // shared pool
  int normal_count = 0;
  int vertices_displaced = 0;
  int vertex_capacity = 0;
  int normal_capacity = 0;
  DisplayParams *dtype_params[DTYPE_COUNT] = {};
  int dtype = 0;
  ParticleParams particles;
  VectorParams vectors;
  VolumeParams volume;
  IsosurfaceParams isosurface;
  SurfaceParams surface;
  ContlinParams contlin;
  BallParams balls;
  ImageParams image;
  MemArray<float> alpha_map; // ALPHA_MAP_MAX entries allocated, alpha_map_size in use
  int alpha_map_size = 0;
  int steps_first = 0, steps_inc = 0, steps_last = 0;
  int step_count = 0;
  int frame_count = 0;
  MemArray<float> frame_time;
  MemArray<float> frame_rot[3];
  MemArray<float> frame_scale[3];
  MemArray<float> frame_trans[3];
  DataSet cur_data{};
  DataSet data{};
  char file_name[FILE_NAME_SIZE] = {};
  FILE *load_file = nullptr;
  int displace_axis = 0, displace_relative = 0;
  float displace_factor = 0.0f;
  int smooth_shade = 0;
  float smooth_angle = 0.0f;
  int double_side = 0;
  float normals_scale = 0.0f;
  int box_on = 0;
  int graph_on = 0;
  int parent = 0;
  int display_on = 0;
  int must_load = 0;
  int changed = 0;
  float redraw_value = 0.0f;
  int grid_row_length = 0;
  float grid_displace_scale = 0.0f;
  float cartesian_blend = 0.0f;
  float measure_value = 0.0f;
  // Per-step buffers the data reader keeps between loads, in its own layout; free_object
  // drops them.
  std::shared_ptr<void> reader_buffers;
  // Component arrays interpolated between two time steps, which cur_data points at; replaced
  // at the next regeneration.
  std::vector<std::vector<float>> interpolated;
  unsigned geometry_serial = 0; // regenerations so far: drawing caches of another count are stale
  // What the render pass keeps for drawing this object again (arrays on the graphics side), in
  // its own layout.
  std::shared_ptr<void> draw_cache;
  // The loaded polygon-file geometry, set aside by the render pass while an isosurface fills
  // the pools, in the render pass's own layout; free_object drops it.
  std::shared_ptr<void> kept_polys;
};

extern Object objs[MAX_OBJECTS];
extern Object SObject;

// Fills obj with the defaults of a fresh object: display-type records, materials, contour
// counts, alpha map ramp, an empty data set and file name, no geometry; then sizes the ten
// key-frame tracks to frame_count entries (alloc_object). Geometry and data obj held are freed.
void default_object(Object *obj, int frame_count);

// Resizes the ten key-frame tracks to count entries: the leading min(old, count) values stay,
// new scale entries are 1 and the others 0. Nothing happens when count equals frame_count.
void alloc_object(Object *obj, int count);

// Sizes obj's tracks to frame_count for a command that selects or shows it: an object that
// has no tracks yet gets default_object first.
void object_use(Object *obj, int frame_count);

// The state at program start: default_anim on anim, default_object with one frame on objects 0
// and 1 and on SObject; object 0, the root, is shown, loaded, unchanged and has no parent.
void default_scene();

// The objects a parameter command acts on: objs[given] when its -o option named one (given
// 0..63), else every object of anim.cur_objects up to the closing -1. Indices outside 0..63
// are skipped.
std::vector<Object *> current_objects(int given = -1);

// Makes the scene at least count frames long, for a command that names frame count - 1: the
// camera tracks are extended with the later-frame camera and the tracks of every shown object
// are resized. Returns 1 when frame_count grew, 0 when it was already long enough.
int scene_grow_frames(int count);

// Copies name into obj's file_name, cut to FILE_NAME_SIZE - 1 characters.
void object_set_file_name(Object *obj, const char *name);

void free_polygons(Polygons *polys);
void free_lines(Lines *lines);
void free_elements(int count, Element *groups); // node lists, then the array itself
void free_image(ImageParams *image);
// Releases the data arrays (only the link when the arrays belong to another object) and
// resets the selections: first entry of every plane and axis selection -1, comp 1, ncomp 0.
void free_data(DataSet *data);
// Returns obj to an empty geometry state keeping its settings: pools, polygon sets, lines,
// image, data and reader buffers released; step_count becomes at least 1.
void free_object(Object *obj);
// Frees the facet list of every vertex in obj's pool (polygon-file geometry); the vertices
// stay.
void free_facet_lists(Object *obj);

// Pool growth. Each makes room for `more` further entries beyond the current count: a pool is
// allocated with one quantum at its first use and grown by one quantum at a time until the
// entries fit. After the shared pools move, the vertices/normals pointers of polys and polys2
// are re-pointed at the same offsets in the new pools. Return 0 when the operator let a failed
// allocation go on (the pool is unchanged), else 1.
int grow_vertex_pool(Object *obj, int more);
int grow_normal_pool(Object *obj, int more);
int grow_facets(Polygons *polys, int more);
int grow_index(Polygons *polys, int more);
int grow_lines(Lines *lines, int more);

// Re-points the pool pointers of both polygon sets: polys at the start of the pools and
// polys2 after the first first2_vertex vertices and first2_normal normals.
void object_place_polys2(Object *obj, int first2_vertex, int first2_normal);

// A corner index of a facet as given to the pool operations: an index below 0 counts back from
// pool_size, the entries in use (-1 is the entry added last). Returns the pool index, or -1
// when the index falls outside the entries in use.
int resolve_corner_index(int index, int pool_size);

// Appends facet to the facet list of vertex v (polygon-file geometry). Returns 0 when the
// operator let a failed allocation go on.
int vertex_add_facet(Vertex *v, int facet);

// Object copies (core/object_copy.cpp).

// Prepares target to receive components copied from source: target gets tracks for the
// scene's frame count (its defaults first when it has none), a copy of source's data-set
// record with no components (ncomp 0, comp 1, not linked), its own copies of the coordinate
// arrays and, for polygon data, of the element mesh and the main polygon set.
void obj_copy_geometry(const Object *source, Object *target);

// Gives target its own copy of source's main polygon set: the set record, the facets and the
// index array, and the vertex pool (with each vertex's facet list) and normal pool the set
// uses, each with room for the capacity recorded with it. target's own pools and polygon sets
// are released first; its second polygon set is emptied and placed after the copied entries.
void obj_copy_polys(const Object *source, Object *target);

// Length of an element's node list (its nodes and its added nodes), set by the element
// module. While it is null, element meshes are not copied (obj_copy_geometry says so).
extern int (*element_node_list_length)(const Element *element);

#endif
