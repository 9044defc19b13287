// core/object.cpp -- object defaults, key-frame tracks, freeing and pool growth.
#include "core/object.h"

#include "core/anim.h"

#include <algorithm>
#include <cstring>

// Pool quanta: capacities are reset to these values and grow in steps of them.
int MAX_VERTEX = 15000;
int MAX_NORMAL = 15000;
int MAX_FACET = 15000;
int MAX_VERTEX_POINTERS = 45000;
int MAX_LINES = 15000;

Object objs[MAX_OBJECTS];
Object SObject;

// Names indexed by display type, ending with a null entry.
const char *const dtype_names[DTYPE_COUNT + 1] = {"surface", "contours",  "isosurface",
                                                  "vectors", "particles", "volume",
                                                  "balls",   "image",     nullptr};

namespace {

// The time track, then three axes each of rotation, scale and translation.
constexpr int TRACK_COUNT = 10;

// Every material starts with no emission, grey ambient 0.2, diffuse and specular 0.8, exponent 64,
// opacity 1 and the given colour map slot.
Material default_material(int cmap_slot)
{
  Material mat{};
  for (int i = 0; i < 3; i++) {
    mat.emission[i] = 0.0f;
    mat.ambient[i] = 0.2f;
    mat.diffuse[i] = 0.8f;
    mat.specular[i] = 0.8f;
  }
  mat.shininess = 64.0f;
  mat.opacity = 1.0f;
  mat.cmap_slot = cmap_slot;
  return mat;
}

// Head defaults of one display-type record: channels, material (colour map slot 8, user map
// 7), contour count.
void set_head(DisplayParams *p, int dchannel, int cchannel, int ochannel, int contour_count)
{
  p->dchannel = dchannel;
  p->cchannel = cchannel;
  p->ochannel = ochannel;
  p->material = default_material(8);
  p->contours.count = contour_count;
}

// Each record is cleared before its head is set, so no setting survives from a previous load.
void default_display_records(Object *obj)
{
  obj->surface = SurfaceParams{};
  obj->contlin = ContlinParams{};
  obj->isosurface = IsosurfaceParams{};
  obj->vectors = VectorParams{};
  obj->particles = ParticleParams{};
  obj->volume = VolumeParams{};
  obj->balls = BallParams{};
  obj->image = ImageParams{};
  set_head(&obj->surface, 1, 1, -1, 1);
  set_head(&obj->contlin, 1, 1, -1, 5);
  set_head(&obj->isosurface, 1, 1, -1, 5);
  set_head(&obj->vectors, -1, 0, -1, 0);
  set_head(&obj->particles, -1, 0, -1, 0);
  set_head(&obj->volume, 0, 1, 0, 0);
  set_head(&obj->balls, -1, -1, -1, 0);
  set_head(&obj->image, 1, 1, 1, 0);

  // dtype_params is filled in display-type order, so dtype indexes it directly.
  DisplayParams *records[DTYPE_COUNT] = {&obj->surface, &obj->contlin,   &obj->isosurface,
                                         &obj->vectors, &obj->particles, &obj->volume,
                                         &obj->balls,   &obj->image};
  std::copy(records, records + DTYPE_COUNT, obj->dtype_params);
  obj->dtype = DTYPE_SURFACE;
  // The current material, contours and grid start as those of the surface record, to match dtype.
  obj->cur_material = &obj->surface.material;
  obj->cur_contours = &obj->surface.contours;
  obj->cur_sgrid = &obj->surface.sgrid;
}

void default_data(DataSet *data)
{
  *data = DataSet{};
  data->comp = 1;
  data->cscale_auto = 1;
  for (int &f : data->fscale_auto)
    f = 1;
  data->filter_width = 1.0f;
  data->filter_param = 0.0f;
}

// Maps track numbers: 0 is time, 1-3 rotation, 4-6 scale, 7-9 translation. For example, t = 5
// gives frame_scale[1].
MemArray<float> *track(Object *obj, int t)
{
  if (t == 0)
    return &obj->frame_time;
  t -= 1;
  if (t < 3)
    return &obj->frame_rot[t];
  if (t < 6)
    return &obj->frame_scale[t - 3];
  return &obj->frame_trans[t - 6];
}

// Scale tracks start at 1 so new frames keep unit scale; all other tracks start at 0.
bool is_scale_track(int t)
{
  return t >= 4 && t < 7;
}

// The quantum-stepped capacity that holds need entries, starting from capacity (or one
// quantum when it is not set yet). Returns 0 when need cannot be represented.
int stepped_capacity(int capacity, int quantum, long need)
{
  if (quantum < 1)
    quantum = 1;
  long cap = capacity > 0 ? capacity : quantum;
  if (cap < need)
    cap += (need - cap + quantum - 1) / quantum * quantum;
  // A capacity too large for an int is reported as 0, which grow_pool treats as failure.
  return cap > 0x7fffffffL ? 0 : int(cap);
}

// Grows a pool to the stepped capacity for count + more entries; the pool is allocated at its
// first use even when its entries would already fit the recorded capacity.
template <class T> int grow_pool(MemArray<T> *pool, int *capacity, int quantum, int count, int more)
{
  long need = long(count) + std::max(more, 0);
  // An allocated pool that already holds count + more entries is left as it is.
  if (!pool->empty() && need <= pool->size())
    return 1;
  // An empty pool steps from its recorded capacity (a quantum after free_object); an allocated one
  // steps from its current size.
  int cap = stepped_capacity(pool->empty() ? *capacity : pool->size(), quantum, need);
  // On failure both the pool and the recorded capacity stay unchanged.
  if (cap == 0 || !pool->resize(cap))
    return 0;
  *capacity = cap;
  return 1;
}

// A null pointer or base gives offset 0, so rebasing puts such a pointer at the pool's start.
template <class T> long offset_in(const T *p, const T *base)
{
  return p && base ? p - base : 0;
}

} // namespace

void alloc_object(Object *obj, int count)
{
  // A negative count is treated as 0, which frees all ten tracks.
  count = std::max(count, 0);
  if (count == obj->frame_count)
    return;
  // Build all ten tracks first so that a failed allocation leaves the old ones whole.
  MemArray<float> fresh[TRACK_COUNT];
  // Going from 2 frames to 4, for example, frames 0 and 1 keep their values and frames 2 and 3 get
  // 0, or 1 on scale tracks.
  int keep = std::min(obj->frame_count, count);
  for (int t = 0; t < TRACK_COUNT; t++) {
    // Returning here leaves frame_count unchanged, which is how callers such as sized() detect the
    // failure.
    if (count > 0 && !fresh[t].resize(count))
      return;
    MemArray<float> *old = track(obj, t);
    for (int f = 0; f < count; f++)
      fresh[t][f] = f < keep && f < old->size() ? (*old)[f] : is_scale_track(t) ? 1.0f : 0.0f;
  }
  for (int t = 0; t < TRACK_COUNT; t++)
    *track(obj, t) = std::move(fresh[t]);
  obj->frame_count = count;
}

void default_object(Object *obj, int frame_count)
{
  // Frees the pools and data first, so the defaults below start from empty arrays.
  free_object(obj);
  obj->dchannel = obj->cchannel = obj->ochannel = 0;
  obj->cur_polys = &obj->polys;
  free_lines(&obj->lines);
  obj->colscale = ColScale{};
  std::fill(obj->grid_inc, obj->grid_inc + 3, 1);
  obj->grid_on = 0;

  // The records are cleared and then freed, so their capacities take the quantum values.
  obj->polys = Polygons{};
  obj->polys2 = Polygons{};
  free_polygons(&obj->polys);
  free_polygons(&obj->polys2);
  // Every polygon material gets colour map slot 0, unlike the display-type records, which get slot
  // 8.
  std::fill(obj->polys.materials, obj->polys.materials + MAX_MATERIALS, default_material(0));
  obj->vertices_displaced = 0;

  default_display_records(obj);

  obj->alpha_map.reset();
  // Room for ALPHA_MAP_MAX entries, of which only the first ALPHA_MAP_SIZE are filled with the
  // ramp k / ALPHA_MAP_SIZE. A failed allocation leaves the map size 0.
  if (obj->alpha_map.resize(ALPHA_MAP_MAX)) {
    for (int k = 0; k < ALPHA_MAP_SIZE; k++)
      obj->alpha_map[k] = float(k) / float(ALPHA_MAP_SIZE);
    obj->alpha_map_size = ALPHA_MAP_SIZE;
  } else {
    obj->alpha_map_size = 0;
  }

  obj->steps_first = 0;
  obj->steps_inc = 1;
  obj->steps_last = 0;
  obj->step_count = 1;

  // With every track empty and frame_count at 0, alloc_object builds all tracks fresh: 0
  // everywhere and 1 on scale.
  for (int t = 0; t < TRACK_COUNT; t++)
    track(obj, t)->reset();
  obj->frame_count = 0;
  alloc_object(obj, frame_count);

  default_data(&obj->data);
  obj->cur_data = obj->data;
  obj->file_name[0] = '\0';
  obj->load_file = nullptr;
  obj->displace_axis = obj->displace_relative = 0;
  obj->displace_factor = 0.0f;
  obj->smooth_shade = 1;
  obj->smooth_angle = 40.0f;
  obj->double_side = 1;
  obj->normals_scale = 0.0f;
  obj->box_on = 0;
  obj->graph_on = 0;
  // New objects hang under object 0; default_scene gives object 0 the parent -1.
  obj->parent = 0;
  obj->display_on = 0;
  obj->must_load = 1;
  obj->changed = 1;
  obj->redraw_value = 0.0f;
  obj->grid_row_length = 0;
  obj->grid_displace_scale = 0.0f;
  obj->cartesian_blend = 1.0f;
  obj->measure_value = 0.0f;
}

void object_use(Object *obj, int frame_count)
{
  // A frame count of 0 marks an object not yet set up, so it gets the full defaults instead of a
  // resize.
  if (obj->frame_count > 0)
    alloc_object(obj, frame_count);
  else
    default_object(obj, frame_count);
}

void default_scene()
{
  default_anim(&anim);
  // Objects 0 and 1 and SObject start with one frame. Object 0 is the displayed root and needs no
  // load.
  for (Object *obj : {&objs[0], &objs[1], &SObject})
    default_object(obj, 1);
  objs[0].changed = 0;
  objs[0].must_load = 0;
  objs[0].parent = -1;
  objs[0].display_on = 1;
}

std::vector<Object *> current_objects(int given)
{
  std::vector<Object *> list;
  // A given index of 0 or more selects only that object, or nothing when it is out of range. A
  // negative index selects the current objects up to the -1 terminator.
  if (given >= 0) {
    if (given < MAX_OBJECTS)
      list.push_back(&objs[given]);
    return list;
  }
  for (int i = 0; i < CUR_OBJECTS_SIZE && anim.cur_objects[i] != -1; i++)
    if (anim.cur_objects[i] >= 0 && anim.cur_objects[i] < MAX_OBJECTS)
      list.push_back(&objs[anim.cur_objects[i]]);
  return list;
}

int scene_grow_frames(int count)
{
  int old = anim.frame_count;
  // Returns 0 and changes nothing unless the scene grows.
  if (count <= old)
    return 0;
  alloc_camera(&anim, count, old);
  anim.frame_count = count;
  // Only displayed objects are resized here; others get their tracks through object_use or
  // gra_select_frames.
  for (Object &obj : objs)
    if (obj.display_on)
      alloc_object(&obj, count);
  return 1;
}

void object_set_file_name(Object *obj, const char *name)
{
  // Names longer than the buffer are cut short; a null name gives an empty one.
  std::snprintf(obj->file_name, sizeof obj->file_name, "%s", name ? name : "");
}

void free_polygons(Polygons *polys)
{
  polys->facets.reset();
  polys->index.reset();
  polys->vertex_count = 0;
  polys->normal_count = 0;
  polys->facet_count = 0;
  polys->index_used = 0;
  polys->grid_blocks.clear();
  // Capacities go back to the quanta so the next growth steps from them.
  polys->index_capacity = MAX_VERTEX_POINTERS;
  polys->facet_capacity = MAX_FACET;
}

void free_lines(Lines *lines)
{
  lines->items.reset();
  lines->count = 0;
  lines->capacity = MAX_LINES;
}

void free_elements(int count, Element *groups)
{
  if (!groups)
    return;
  for (int i = 0; i < count; i++)
    if (groups[i].node_list)
      mem_free(groups[i].node_list);
  mem_free(groups);
}

void free_image(ImageParams *image)
{
  image->pixels.reset();
  image->built = 0;
}

void free_data(DataSet *data)
{
  // Each comp_data entry from 0 to ncomp, up to MAX_SLOTS, is freed, together with the coordinates
  // and element groups. A linked data set frees none of these.
  if (data->linked) {
    // The arrays belong to the source object: forget them without freeing, so nothing here
    // can reach them once the source reloads.
    data->linked = 0;
  } else {
    for (int c = 0; c <= data->ncomp && c < MAX_SLOTS; c++)
      if (data->comp_data[c])
        mem_free(data->comp_data[c]);
    for (float *coord : {data->coord_x, data->coord_y, data->coord_z})
      if (coord)
        mem_free(coord);
    free_elements(data->element_count, data->elements);
  }
  std::fill(data->comp_data, data->comp_data + MAX_SLOTS, nullptr);
  data->coord_x = data->coord_y = data->coord_z = nullptr;
  for (int *sel :
       {data->plane_xy, data->plane_xz, data->plane_yz, data->axis_x, data->axis_y, data->axis_z})
    sel[0] = -1;
  data->elements = nullptr;
  data->element_count = 0;
  data->node_count = 0;
  data->comp = 1;
  data->ncomp = 0;
}

Object::~Object()
{
  // Facet lists are separate blocks that freeing the vertex pool alone would not release.
  for (Vertex &v : vertices)
    if (v.facet_list)
      mem_free(v.facet_list);
}

void free_facet_lists(Object *obj)
{
  for (Vertex &v : obj->vertices) {
    if (v.facet_list)
      mem_free(v.facet_list);
    v.facet_list = nullptr;
    v.facet_list_count = 0;
  }
}

void free_object(Object *obj)
{
  // Facet lists live in the vertices, so they must be freed before the vertex pool is reset.
  free_facet_lists(obj);
  obj->vertices.reset();
  obj->normals.reset();
  obj->vertex_count = 0;
  obj->normal_count = 0;
  obj->vertex_capacity = MAX_VERTEX;
  obj->normal_capacity = MAX_NORMAL;
  free_polygons(&obj->polys);
  free_polygons(&obj->polys2);
  // These point into the pools just freed.
  for (Polygons *p : {&obj->polys, &obj->polys2}) {
    p->vertices = nullptr;
    p->normals = nullptr;
  }
  free_lines(&obj->lines);
  free_image(&obj->image);
  free_data(&obj->data);
  obj->cur_data = obj->data; // the working copy pointed into the arrays just freed
  obj->interpolated.clear();
  obj->reader_buffers.reset();
  obj->kept_polys.reset();
  // A step count of 0 or less becomes 1, so step ranges stay valid.
  if (obj->step_count <= 0)
    obj->step_count = 1;
}

int grow_vertex_pool(Object *obj, int more)
{
  // polys and polys2 point into the vertex pool. Their offsets are taken before the resize may
  // move the block, and then rebased onto it. On failure the pointers stay as they were.
  const Vertex *old = obj->vertices.data();
  long off1 = offset_in(obj->polys.vertices, old);
  long off2 = offset_in(obj->polys2.vertices, old);
  if (!grow_pool(&obj->vertices, &obj->vertex_capacity, MAX_VERTEX, obj->vertex_count, more))
    return 0;
  obj->polys.vertices = obj->vertices.data() + off1;
  obj->polys2.vertices = obj->vertices.data() + off2;
  return 1;
}

int grow_normal_pool(Object *obj, int more)
{
  // Same rebasing as grow_vertex_pool, for the normal pointers of polys and polys2.
  const Vector *old = obj->normals.data();
  long off1 = offset_in(obj->polys.normals, old);
  long off2 = offset_in(obj->polys2.normals, old);
  if (!grow_pool(&obj->normals, &obj->normal_capacity, MAX_NORMAL, obj->normal_count, more))
    return 0;
  obj->polys.normals = obj->normals.data() + off1;
  obj->polys2.normals = obj->normals.data() + off2;
  return 1;
}

int grow_facets(Polygons *polys, int more)
{
  return grow_pool(&polys->facets, &polys->facet_capacity, MAX_FACET, polys->facet_count, more);
}

int grow_index(Polygons *polys, int more)
{
  return grow_pool(&polys->index, &polys->index_capacity, MAX_VERTEX_POINTERS, polys->index_used,
                   more);
}

int grow_lines(Lines *lines, int more)
{
  return grow_pool(&lines->items, &lines->capacity, MAX_LINES, lines->count, more);
}

void object_place_polys2(Object *obj, int first2_vertex, int first2_normal)
{
  // polys starts at the pool's beginning, and polys2 starts at the given first vertex and normal.
  // An empty pool gives polys2 null pointers.
  obj->polys.vertices = obj->vertices.data();
  obj->polys.normals = obj->normals.data();
  obj->polys2.vertices = obj->vertices.data() ? obj->vertices.data() + first2_vertex : nullptr;
  obj->polys2.normals = obj->normals.data() ? obj->normals.data() + first2_normal : nullptr;
}

int resolve_corner_index(int index, int pool_size)
{
  // A negative index counts from the end: with pool size 10, -1 gives 9 and -11 gives -1, meaning
  // invalid.
  long i = index < 0 ? long(pool_size) + index : index;
  return i >= 0 && i < pool_size ? int(i) : -1;
}

int vertex_add_facet(Vertex *v, int facet)
{
  int *list = static_cast<int *>(
      mem_realloc(v->facet_list, long(v->facet_list_count + 1) * long(sizeof(int))));
  // mem_realloc leaves the old list in place on failure, so the vertex is unchanged when 0 is
  // returned.
  if (!list)
    return 0;
  list[v->facet_list_count] = facet;
  v->facet_list = list;
  v->facet_list_count++;
  return 1;
}
