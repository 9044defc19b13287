// Object and scene defaults, key-frame tracks, freeing and pool growth.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tavix.h"

namespace {

// A fresh object on the heap: objects are large and must not move.
std::unique_ptr<Object> make_object(int frames)
{
  // The object is built on the heap and handed back by pointer, never copied, so the display
  // records that default_object points dtype_params at stay inside the object the caller gets.
  auto obj = std::make_unique<Object>();
  default_object(obj.get(), frames);
  return obj;
}

// Restores a growth quantum when a test has shrunk it to see several steps.
struct QuantumGuard {
  // q points at the global quantum and saved holds its value from construction, so the destructor
  // puts it back even when an ASSERT leaves the test early.
  int *q, saved;
  QuantumGuard(int *quantum, int value) : q(quantum), saved(*quantum) { *q = value; }
  ~QuantumGuard() { *q = saved; }
};

} // namespace

TEST(ObjectDefaults, DisplayRecordsAndFlags)
{
  auto obj = make_object(1);
  // Each row names a display type, the record dtype_params must point at for it, the expected
  // dchannel, cchannel and ochannel of that record and its contour count.
  const struct {
    int dtype;
    const DisplayParams *rec;
    int dch, cch, och, contours;
  } cases[] = {
      {DTYPE_SURFACE, &obj->surface, 1, 1, -1, 1},
      {DTYPE_CONTOURS, &obj->contlin, 1, 1, -1, 5},
      {DTYPE_ISOSURFACE, &obj->isosurface, 1, 1, -1, 5},
      {DTYPE_VECTORS, &obj->vectors, -1, 0, -1, 0},
      {DTYPE_PARTICLES, &obj->particles, -1, 0, -1, 0},
      {DTYPE_VOLUME, &obj->volume, 0, 1, 0, 0},
      {DTYPE_BALLS, &obj->balls, -1, -1, -1, 0},
      {DTYPE_IMAGE, &obj->image, 1, 1, 1, 0},
  };
  // The material and sampling-grid defaults are checked the same way for every record, since each
  // display type starts from the same values there.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dtype);
    EXPECT_EQ(obj->dtype_params[c.dtype], c.rec); // points into this same object
    EXPECT_EQ(c.rec->dchannel, c.dch);
    EXPECT_EQ(c.rec->cchannel, c.cch);
    EXPECT_EQ(c.rec->ochannel, c.och);
    EXPECT_EQ(c.rec->contours.count, c.contours);
    EXPECT_EQ(c.rec->material.cmap_slot, 8);
    EXPECT_FLOAT_EQ(c.rec->material.shininess, 64.0f);
    EXPECT_EQ(c.rec->sgrid.x_inc, 1);
    EXPECT_EQ(c.rec->sgrid.on, 0);
  }
  EXPECT_FLOAT_EQ(obj->surface.z_scale, 1.0f);
  EXPECT_FLOAT_EQ(obj->vectors.floor, -0.01f);
  EXPECT_FLOAT_EQ(obj->vectors.ceiling, 1.01f);
  EXPECT_FLOAT_EQ(obj->particles.tolerance, 0.0001f);
  EXPECT_EQ(obj->particles.mode, 3);
  EXPECT_EQ(obj->volume.samples, 20);
  EXPECT_EQ(obj->balls.quality, 5);
  EXPECT_EQ(obj->image.sampling, 1);

  // Both ends of the material table are checked in the first polygon set, while polys2 is left
  // zeroed by the defaults, so its opacity reads 0, not 1.
  EXPECT_EQ(obj->polys.materials[127].cmap_slot, 0);
  EXPECT_FLOAT_EQ(obj->polys.materials[127].diffuse[2], 0.8f);
  EXPECT_FLOAT_EQ(obj->polys.materials[0].opacity, 1.0f);
  EXPECT_FLOAT_EQ(obj->polys2.materials[0].opacity, 0.0f); // the second set starts zero
  // Before anything is allocated each capacity already equals one growth quantum, so the first
  // grow allocates exactly that many entries (see the pool test, where capacity 4 gives a vector
  // of 4).
  EXPECT_EQ(obj->polys.index_capacity, MAX_VERTEX_POINTERS);
  EXPECT_EQ(obj->vertex_capacity, MAX_VERTEX);
  EXPECT_EQ(obj->lines.capacity, MAX_LINES);

  // The last entry 0.99609375 is 255/256; only alpha_map_size entries are in use, while the vector
  // itself is sized to ALPHA_MAP_MAX.
  ASSERT_EQ(obj->alpha_map_size, 256);
  EXPECT_FLOAT_EQ(obj->alpha_map[0], 0.0f);
  EXPECT_FLOAT_EQ(obj->alpha_map[255], 0.99609375f);
  EXPECT_GE(obj->alpha_map.size(), ALPHA_MAP_MAX); // room for the largest alpha map file

  EXPECT_EQ(obj->steps_inc, 1);
  EXPECT_EQ(obj->step_count, 1);
  EXPECT_EQ(obj->display_on, 0);
  EXPECT_EQ(obj->must_load, 1);
  EXPECT_EQ(obj->changed, 1);
  EXPECT_EQ(obj->smooth_shade, 1);
  EXPECT_FLOAT_EQ(obj->smooth_angle, 40.0f);
  EXPECT_FLOAT_EQ(obj->cartesian_blend, 1.0f);
  EXPECT_EQ(obj->data.comp, 1);
  EXPECT_EQ(obj->data.fscale_auto[49], 1);
  EXPECT_FLOAT_EQ(obj->data.filter_width, 1.0f);
  EXPECT_EQ(obj->colscale.frame, 1);
  EXPECT_FLOAT_EQ(obj->colscale.x, -2.25f);
  EXPECT_STREQ(obj->file_name, "");
}

TEST(ObjectTracks, SelectingTwiceKeepsSettingsAndResizes)
{
  // objs is the global table shared by all tests, so this object is reset at the end; object_use
  // on a never-used object gives it defaults and tracks, and on one that has tracks it only
  // resizes them.
  Object *obj = &objs[17];
  object_use(obj, 2); // never used: all defaults
  ASSERT_EQ(obj->frame_count, 2);
  EXPECT_FLOAT_EQ(obj->frame_scale[1][1], 1.0f);
  obj->smooth_angle = 12.0f;
  obj->frame_trans[0][1] = 3.0f;
  object_use(obj, 4); // already has tracks: only resized
  EXPECT_FLOAT_EQ(obj->smooth_angle, 12.0f);
  EXPECT_EQ(obj->frame_count, 4);
  EXPECT_FLOAT_EQ(obj->frame_trans[0][1], 3.0f);
  // Resetting to one frame keeps later tests that read objs[17] from seeing four frames or the
  // changed settings.
  default_object(obj, 1); // leave the shared table as the next test expects
}

TEST(ObjectTracks, AllocObjectResizes)
{
  auto obj = make_object(3);
  for (int f = 0; f < 3; f++) {
    obj->frame_time[f] = float(f + 10);
    obj->frame_scale[2][f] = float(f + 20);
    obj->frame_rot[0][f] = float(f + 30);
  }
  // Pointer equality shows that asking for the current frame count reallocates nothing.
  const float *before = obj->frame_time.data();
  alloc_object(obj.get(), 3);
  EXPECT_EQ(obj->frame_time.data(), before); // the same count leaves the tracks alone

  // Shrinking to 2 keeps the leading frames: frame 1 still holds 11 (set as 1 + 10) and its scale
  // 21.
  alloc_object(obj.get(), 2);
  ASSERT_EQ(obj->frame_count, 2);
  EXPECT_EQ(obj->frame_time.size(), 2);
  EXPECT_FLOAT_EQ(obj->frame_time[1], 11.0f);
  EXPECT_FLOAT_EQ(obj->frame_scale[2][1], 21.0f);

  // Growing to 5 fills frames 2 to 4 as identity keys: time, rotation and translation 0 and scale
  // 1 on each axis, while frame 1 keeps its 31 rotation.
  alloc_object(obj.get(), 5);
  ASSERT_EQ(obj->frame_count, 5);
  for (int f = 2; f < 5; f++) {
    SCOPED_TRACE(f);
    EXPECT_FLOAT_EQ(obj->frame_time[f], 0.0f);
    EXPECT_FLOAT_EQ(obj->frame_rot[0][f], 0.0f);
    EXPECT_FLOAT_EQ(obj->frame_trans[1][f], 0.0f);
    for (int a = 0; a < 3; a++)
      EXPECT_FLOAT_EQ(obj->frame_scale[a][f], 1.0f);
  }
  EXPECT_FLOAT_EQ(obj->frame_rot[0][1], 31.0f);
}

TEST(SceneDefaults, StartupStateAndLaterFrameCamera)
{
  // A separate Anim on the heap lets default_anim be checked without touching the global anim
  // other tests share.
  auto a = std::make_unique<Anim>();
  default_anim(a.get());
  EXPECT_EQ(a->cur_objects[0], 1);
  EXPECT_EQ(a->cur_objects[1], -1);
  EXPECT_EQ(a->cur_frames[0], 0);
  EXPECT_EQ(a->cur_frames[1], -1);
  EXPECT_EQ(a->frame_count, 1);
  EXPECT_GE(a->nprocs, 1);
  EXPECT_EQ(a->lights[0].on, 1);
  EXPECT_EQ(a->lights[1].on, 0);
  EXPECT_FLOAT_EQ(a->lights[2].position[1], -0.01f);
  EXPECT_FLOAT_EQ(a->lights[4].colour[0], 0.0f);
  EXPECT_FLOAT_EQ(a->gl_material[17], 50.0f); // SHININESS 50
  EXPECT_FLOAT_EQ(a->gl_material[20], 0.0f);  // LMNULL

  a->cam_from[2][0] = 9.0f;
  // Growing from one frame to six keeps frame 0 as it was, including the 9 written to cam_from,
  // and gives frames 1 to 5 the later-frame camera: near 0.01, far 1000, from z 7 and ratio 1.
  alloc_camera(a.get(), 6, 1); // naming frame 5 in a one-frame scene
  ASSERT_EQ(a->cam_near.size(), 6);
  EXPECT_FLOAT_EQ(a->cam_from[2][0], 9.0f);
  EXPECT_FLOAT_EQ(a->cam_near[0], 0.05f);
  EXPECT_FLOAT_EQ(a->cam_far[0], 20.0f);
  for (int f = 1; f < 6; f++) {
    SCOPED_TRACE(f);
    EXPECT_FLOAT_EQ(a->cam_near[f], 0.01f);
    EXPECT_FLOAT_EQ(a->cam_far[f], 1000.0f);
    EXPECT_FLOAT_EQ(a->cam_from[2][f], 7.0f);
    EXPECT_FLOAT_EQ(a->cam_ratio[f], 1.0f);
  }
}

TEST(SceneDefaults, ProgramStartState)
{
  // default_scene resets the global anim and objs: object 0 is the root with parent -1, shown and
  // not waiting to load, and object 1 hangs below it, waiting to load.
  default_scene();
  EXPECT_EQ(anim.frame_count, 1);
  EXPECT_EQ(objs[0].parent, -1);
  EXPECT_EQ(objs[0].display_on, 1);
  EXPECT_EQ(objs[0].must_load, 0);
  EXPECT_EQ(objs[0].changed, 0);
  EXPECT_EQ(objs[1].parent, 0);
  EXPECT_EQ(objs[1].must_load, 1);
  EXPECT_EQ(objs[1].frame_count, 1);
  EXPECT_EQ(SObject.frame_count, 1);
  // SObject is a global object too, and its display records point into itself just as a table
  // entry's do.
  EXPECT_EQ(SObject.dtype_params[DTYPE_IMAGE], &SObject.image);
}

TEST(SceneFrames, NamingALaterFrameGrowsCameraAndShownObjects)
{
  default_scene();
  default_object(&objs[2], 1);
  objs[2].display_on = 1;
  default_object(&objs[3], 1); // not shown: its tracks wait until it is
  objs[2].frame_scale[0][0] = 2.0f;

  // scene_grow_frames returns 1 when it grew the scene; the shown objects 0 and 2 get six frames,
  // keeping frame 0's 2.0 scale and giving the new frame 5 a scale of 1.
  EXPECT_EQ(scene_grow_frames(6), 1); // frame 5 named in a one-frame scene
  EXPECT_EQ(anim.frame_count, 6);
  EXPECT_FLOAT_EQ(anim.cam_near[0], 0.05f);
  EXPECT_FLOAT_EQ(anim.cam_near[5], 0.01f);
  EXPECT_FLOAT_EQ(anim.cam_far[3], 1000.0f);
  EXPECT_EQ(objs[0].frame_count, 6);
  EXPECT_EQ(objs[2].frame_count, 6);
  EXPECT_FLOAT_EQ(objs[2].frame_scale[0][0], 2.0f);
  EXPECT_FLOAT_EQ(objs[2].frame_scale[0][5], 1.0f);
  EXPECT_EQ(objs[3].frame_count, 1);

  // A count below the current one returns 0 and leaves every track as it is.
  EXPECT_EQ(scene_grow_frames(3), 0); // frames never shrink
  EXPECT_EQ(anim.frame_count, 6);
  // The scene and objects 2 and 3 are put back because the table and anim are global.
  default_scene();
  default_object(&objs[2], 1);
  default_object(&objs[3], 1);
}

TEST(SceneObjects, CurrentListOrTheGivenObject)
{
  default_scene();
  const struct {
    const char *name;
    std::vector<int> list;
    int given;
    std::vector<int> want;
  } cases[] = {
      {"start-up list", {1, -1}, -1, {1}},           {"several", {4, 0, 63, -1}, -1, {4, 0, 63}},
      {"-o wins over the list", {4, 5, -1}, 9, {9}}, {"out of range skipped", {70, 2, -1}, -1, {2}},
      {"-o out of range", {1, -1}, 64, {}},          {"empty list", {-1}, -1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The list is copied with its -1 terminator into anim.cur_objects; entries after the -1 from
    // earlier cases are never read.
    std::copy(c.list.begin(), c.list.end(), anim.cur_objects);
    std::vector<int> got;
    // current_objects takes the given object when it is not -1 and the list otherwise, dropping
    // indices outside the table; an out-of-range given object yields nothing.
    for (Object *o : current_objects(c.given))
      got.push_back(int(o - objs));
    EXPECT_EQ(got, c.want);
  }
  default_scene();
}

TEST(ObjectPools, GrowByOneQuantumAndRepointBothSets)
{
  // Quanta of 4 vertices and 3 normals make each growth step visible; the guards restore them when
  // the test ends.
  QuantumGuard qv(&MAX_VERTEX, 4), qn(&MAX_NORMAL, 3);
  auto obj = make_object(1);
  ASSERT_EQ(obj->vertex_capacity, 4);

  ASSERT_TRUE(grow_vertex_pool(obj.get(), 1)); // first use: one quantum
  EXPECT_EQ(obj->vertices.size(), 4);
  ASSERT_TRUE(grow_normal_pool(obj.get(), 1));
  obj->vertex_count = 4;
  obj->normal_count = 3;
  obj->vertices[3].x = 7.0f;
  // polys2 is placed at vertex 2 and normal 1, so after each growth its pointers must be moved to
  // the same offsets in the new storage.
  object_place_polys2(obj.get(), 2, 1);

  // With 4 of 4 vertices used, room for one more adds a single quantum, giving 8; entry 3 keeps
  // its 7.0 and both sets are repointed at the new array.
  ASSERT_TRUE(grow_vertex_pool(obj.get(), 1)); // full: one more quantum, not a doubling
  EXPECT_EQ(obj->vertices.size(), 8);
  EXPECT_EQ(obj->vertex_capacity, 8);
  EXPECT_FLOAT_EQ(obj->vertices[3].x, 7.0f);
  EXPECT_EQ(obj->vertices[7].facet_list, nullptr); // new entries start empty
  EXPECT_EQ(obj->polys.vertices, obj->vertices.data());
  EXPECT_EQ(obj->polys2.vertices, obj->vertices.data() + 2);

  // Three normals are used, so 7 more need 10; quanta of 3 step 3, 6, 9, 12, and 12 is the first
  // that fits.
  ASSERT_TRUE(grow_normal_pool(obj.get(), 7)); // 10 needed: quanta until it fits
  EXPECT_EQ(obj->normal_capacity, 12);
  EXPECT_EQ(obj->polys2.normals, obj->normals.data() + 1);

  // Facets grow 5 then, with 5 used, 10; 9 index entries fit one quantum of 9; 3 lines need two
  // quanta of 2, giving 4.
  QuantumGuard qf(&MAX_FACET, 5), qi(&MAX_VERTEX_POINTERS, 9), ql(&MAX_LINES, 2);
  Polygons polys;
  // free_polygons and free_lines bring the fresh structs to their empty state before the first
  // growth.
  free_polygons(&polys);
  ASSERT_TRUE(grow_facets(&polys, 1));
  polys.facet_count = 5;
  ASSERT_TRUE(grow_facets(&polys, 1));
  EXPECT_EQ(polys.facet_capacity, 10);
  ASSERT_TRUE(grow_index(&polys, 9));
  EXPECT_EQ(polys.index_capacity, 9);
  Lines lines;
  free_lines(&lines);
  lines.count = 0;
  ASSERT_TRUE(grow_lines(&lines, 3));
  EXPECT_EQ(lines.capacity, 4);
}

TEST(ObjectPools, CornerIndices)
{
  const struct {
    int index, pool, want;
  } cases[] = {
      {-1, 5, 4},                           // the entry added last
      {-5, 5, 0},  {-6, 5, -1},             // before the pool
      {0, 5, 0},   {4, 5, 4},   {5, 5, -1}, // past the entries in use
      {-1, 0, -1},
  };
  // A negative index counts back from the end of the pool, so -1 of 5 is 4 and -5 is 0; anything
  // before the pool, at or past its end, or in an empty pool gives -1.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.pool));
    EXPECT_EQ(resolve_corner_index(c.index, c.pool), c.want);
  }
}

TEST(ObjectFree, LinkedDataLeavesSourceArrays)
{
  auto src = make_object(1);
  auto dst = make_object(1);
  src->data.ncomp = 1;
  for (int c = 0; c <= 1; c++) {
    src->data.comp_data[c] = static_cast<float *>(mem_calloc(4, sizeof(float)));
    src->data.comp_data[c][3] = float(c + 1);
  }
  src->data.coord_x = static_cast<float *>(mem_calloc(4, sizeof(float)));
  // The struct copy shares every pointer with the source; linked being nonzero is what tells
  // free_data to forget these arrays instead of freeing them.
  dst->data = src->data; // what link does: the same arrays, marked as borrowed
  dst->data.linked = 5;

  free_data(&dst->data);
  EXPECT_EQ(dst->data.linked, 0);
  EXPECT_EQ(dst->data.ncomp, 0);
  EXPECT_EQ(dst->data.comp, 1);
  EXPECT_EQ(dst->data.comp_data[1], nullptr); // no way left to reach the source's arrays
  EXPECT_EQ(dst->data.coord_x, nullptr);
  EXPECT_EQ(dst->data.plane_xy[0], -1);
  EXPECT_EQ(dst->data.axis_z[0], -1);
  EXPECT_FLOAT_EQ(src->data.comp_data[1][3], 2.0f); // still the source's, still alive

  // The source is not linked, so here free_data does release the arrays, and its pointers are
  // cleared afterwards.
  free_data(&src->data); // the owner frees them (a double free would show under ASan)
  EXPECT_EQ(src->data.comp_data[0], nullptr);
}

TEST(ObjectFree, FreeObjectKeepsSettingsAndEmptiesGeometry)
{
  auto obj = make_object(1);
  obj->smooth_angle = 25.0f;
  // A zero step count comes back as 1 after freeing, while a count of 6 survives a second free
  // unchanged.
  obj->step_count = 0;
  ASSERT_TRUE(grow_vertex_pool(obj.get(), 2));
  obj->vertex_count = 2;
  ASSERT_TRUE(vertex_add_facet(&obj->vertices[1], 0));
  ASSERT_TRUE(vertex_add_facet(&obj->vertices[1], 3));
  EXPECT_EQ(obj->vertices[1].facet_list[1], 3);
  ASSERT_TRUE(grow_facets(&obj->polys, 1));
  ASSERT_TRUE(grow_lines(&obj->lines, 1));
  obj->lines.count = 1;
  obj->data.ncomp = 1;
  obj->data.comp_data[1] = static_cast<float *>(mem_calloc(8, sizeof(float)));
  obj->data.element_count = 2;
  obj->data.elements = static_cast<Element *>(mem_calloc(2, sizeof(Element)));
  obj->data.elements[1].node_list = static_cast<int *>(mem_calloc(8, sizeof(int)));
  // cur_data shares the same arrays as data, so freeing must clear its pointers as well, or it
  // would keep pointing at freed memory.
  obj->cur_data = obj->data;
  obj->image.pixels.resize(4);
  obj->reader_buffers = std::make_shared<std::string>("step buffers");

  free_object(obj.get());
  EXPECT_EQ(obj->step_count, 1);
  EXPECT_FLOAT_EQ(obj->smooth_angle, 25.0f);
  EXPECT_TRUE(obj->vertices.empty());
  EXPECT_EQ(obj->vertex_count, 0);
  // The vertex capacity goes back to one quantum, so the next growth starts as for a new object.
  EXPECT_EQ(obj->vertex_capacity, MAX_VERTEX);
  EXPECT_TRUE(obj->polys.facets.empty());
  EXPECT_EQ(obj->polys.vertices, nullptr);
  EXPECT_EQ(obj->lines.count, 0);
  EXPECT_TRUE(obj->image.pixels.empty());
  EXPECT_EQ(obj->data.elements, nullptr);
  EXPECT_EQ(obj->cur_data.comp_data[1], nullptr); // the working copy forgets freed arrays
  EXPECT_EQ(obj->reader_buffers, nullptr);

  obj->step_count = 6;
  free_object(obj.get());
  EXPECT_EQ(obj->step_count, 6);
}

TEST(ObjectFileName, CutToTheField)
{
  auto obj = make_object(1);
  std::string longname(100, 'a');
  // A 100-character name is cut to FILE_NAME_SIZE - 1 characters, leaving room for the terminator.
  object_set_file_name(obj.get(), longname.c_str());
  EXPECT_EQ(std::strlen(obj->file_name), size_t(FILE_NAME_SIZE - 1));
  object_set_file_name(obj.get(), "grid.dat");
  EXPECT_STREQ(obj->file_name, "grid.dat");
}
