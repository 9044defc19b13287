// render/gra_scene.cpp -- the render pass: lights, camera, object hierarchy, regeneration of
// changed objects with time interpolation, drawing by display type, overlays and recording.
#include "render/gra_maps.h"
#include "render/render.h"

#include "core/overlay.h"
#include "core/tavix.h"
#include "fileio/fileio.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

// Set for each drawn object to the whole-step part of its time.
int TIME;
// Table of optional generators and drawers. A null entry makes gra_dtype_available report that
// display type as missing, and the render pass skips that step.
GraGenerators gra_generators;

namespace {

// Returns the frame's value, or fallback when the frame lies outside the track (an empty track
// included). A 3-value track asked for frame 5 gives the fallback.
float track(const MemArray<float> &t, int frame, float fallback)
{
  return frame >= 0 && frame < t.size() ? t[frame] : fallback;
}

void apply_object_transform(Object *o, int f)
{
  // Missing tracks give 0 for translation and rotation and 1 for scale, which is the identity
  // transform.
  trans(track(o->frame_trans[0], f, 0), track(o->frame_trans[1], f, 0),
        track(o->frame_trans[2], f, 0), track(o->frame_rot[0], f, 0), track(o->frame_rot[1], f, 0),
        track(o->frame_rot[2], f, 0), track(o->frame_scale[0], f, 1),
        track(o->frame_scale[1], f, 1), track(o->frame_scale[2], f, 1));
}

void setup_lights()
{
  Gfx *g = gfx_current();
  // With lighting off, backface culling is switched off as well.
  if (!anim.lights_on) {
    g->set_lighting(false);
    g->set_cull_backfaces(false);
    return;
  }
  // Lights are defined in eye coordinates: they move with the viewer.
  g->push_matrix();
  // The identity matrix keeps the camera transform off the light positions; push/pop give the
  // caller its matrix back.
  g->load_matrix(Identity);
  // All MAX_LIGHTS slots are sent on every pass, including lights that are off, so a light
  // switched off by command goes dark in the backend too.
  for (int k = 0; k < MAX_LIGHTS; k++) {
    const Light &l = anim.lights[k];
    GfxLight gl;
    std::copy_n(l.colour, 3, gl.color);
    std::copy_n(l.position, 4, gl.position);
    gl.on = l.on != 0;
    g->set_light(k, gl);
  }
  g->pop_matrix();
  g->set_lighting(true);
  g->set_cull_backfaces(true);
}

// Points the working copy's components at step s, or at arrays interpolated between steps s
// and s + 1 when time lies strictly between them.
void make_working_copy(Object *obj, float time)
{
  // cur_data starts as a copy of data; only its comp_data pointers are redirected below. The
  // interpolated buffers are rebuilt on every call.
  obj->interpolated.clear();
  obj->cur_data = obj->data;
  DataSet &cd = obj->cur_data;
  // Polygon-file data hold node_count values per step, however many vertices the pools hold
  // now (an isosurface refills them).
  long n = cd.is_pfile ? cd.node_count : long(cd.nx) * cd.ny * cd.nz;
  if (n < 1 || cd.ncomp < 1)
    return;
  int last = std::max(obj->step_count - 1, 0);
  // The 0.0001 absorbs float error: time 2.4 gives step 2, while 2.99995 gives int(3.00005) = 3.
  // The result is clamped to 0..last.
  int s = std::clamp(int(time + 0.0001f), 0, last);
  // A byte volume keeps the pointers copied from data.
  if (cd.file_kind == 1) // a byte volume holds one step of bytes
    return;
  // Example: with time 2.4 and last 5, steps 2 and 3 are blended with weight 0.4. Time 2.0, or s
  // == last, takes the step-s pointers below.
  if (time > float(s) && s < last) {
    auto &arrays = obj->interpolated;
    // One buffer is made for each component 0..ncomp (ncomp+1 of them), capped at MAX_SLOTS.
    arrays.resize(size_t(std::min(cd.ncomp + 1, MAX_SLOTS)));
    for (int c = 0; c <= cd.ncomp && c < MAX_SLOTS; c++) {
      const float *base = obj->data.comp_data[c];
      if (!base)
        continue;
      arrays[c].resize(size_t(n));
      // Steps are stored one after another, n values each, so step s starts at base + n*s.
      time_intp(base + n * s, base + n * (s + 1), arrays[c].data(), n, time - float(s));
      cd.comp_data[c] = arrays[c].data();
    }
    return;
  }
  for (int c = 0; c <= cd.ncomp && c < MAX_SLOTS; c++)
    if (obj->data.comp_data[c])
      cd.comp_data[c] = obj->data.comp_data[c] + n * s;
}

void empty_polygons(Polygons *p)
{
  // Only the counts and grid blocks are reset; the pools' storage stays.
  p->vertex_count = p->normal_count = p->facet_count = p->index_used = 0;
  p->grid_blocks.clear();
}

// The pools and main polygon set of polygon-file data while an isosurface uses the object.
struct KeptPolys {
  // These fields mirror the object's pools and main polygon set. set_vertices and set_normals take
  // polys.vertex_count and polys.normal_count.
  MemArray<Vertex> vertices;
  MemArray<Vector> normals;
  int vertex_count = 0, normal_count = 0, vertex_capacity = 0, normal_capacity = 0;
  MemArray<Facet> facets;
  MemArray<int> index;
  int facet_count = 0, index_used = 0, facet_capacity = 0, index_capacity = 0;
  int set_vertices = 0, set_normals = 0;
};

// Moves the pools between the object and a kept set; the object's side is left empty.
void swap_pools(Object *obj, KeptPolys *k)
{
  std::swap(obj->vertices, k->vertices);
  std::swap(obj->normals, k->normals);
  std::swap(obj->vertex_count, k->vertex_count);
  std::swap(obj->normal_count, k->normal_count);
  std::swap(obj->vertex_capacity, k->vertex_capacity);
  std::swap(obj->normal_capacity, k->normal_capacity);
  Polygons &p = obj->polys;
  std::swap(p.facets, k->facets);
  std::swap(p.index, k->index);
  std::swap(p.facet_count, k->facet_count);
  std::swap(p.index_used, k->index_used);
  std::swap(p.facet_capacity, k->facet_capacity);
  std::swap(p.index_capacity, k->index_capacity);
  std::swap(p.vertex_count, k->set_vertices);
  std::swap(p.normal_count, k->set_normals);
  // Both sets lose their pointers into the old pools. Only the main set is pointed again, at the
  // arrays the object now holds.
  for (Polygons *set : {&obj->polys, &obj->polys2}) {
    set->vertices = nullptr;
    set->normals = nullptr;
  }
  obj->polys.vertices = obj->vertices.data();
  obj->polys.normals = obj->normals.data();
}

// Polygon-file geometry survives an isosurface: the loaded set is put aside while the
// isosurface fills the pools, and comes back when another display type is regenerated.
void keep_or_restore_loaded(Object *obj)
{
  // There are three paths. An isosurface that already has a kept set only frees the previous
  // isosurface's facet lists. A first isosurface swaps in a fresh set, so the object gets empty
  // arrays carrying the MAX_* capacities and the loaded geometry moves aside. Any other type that
  // has a kept set frees the isosurface lists, swaps the loaded geometry back and drops the kept
  // set.
  auto *kept = static_cast<KeptPolys *>(obj->kept_polys.get());
  if (obj->dtype == DTYPE_ISOSURFACE) {
    if (kept) {
      free_facet_lists(obj); // the last isosurface's
    } else {
      auto fresh = std::make_shared<KeptPolys>();
      fresh->vertex_capacity = MAX_VERTEX;
      fresh->normal_capacity = MAX_NORMAL;
      fresh->facet_capacity = MAX_FACET;
      fresh->index_capacity = MAX_VERTEX_POINTERS;
      swap_pools(obj, fresh.get());
      obj->kept_polys = fresh;
    }
    empty_polygons(&obj->polys);
  } else if (kept) {
    free_facet_lists(obj);
    swap_pools(obj, kept);
    obj->kept_polys.reset();
  }
}

void generate_planes(Object *obj)
{
  const GraGenerators &gen = gra_generators;
  const DataSet &d = obj->cur_data;
  // For 2-D data, the flat axis picks the plane kind, in the same order as planes below (xy 0, xz
  // 1, yz 2). nx < 2 gives 2, ny < 2 gives 1, anything else gives 0.
  if (d.is_pfile) {
    if (gen.gen_poly)
      gen.gen_poly(obj);
  } else if (d.nz < 2) {
    if (gen.gen_2D)
      gen.gen_2D(obj, d.nx < 2 ? 2 : d.ny < 2 ? 1 : 0);
  } else if (gen.gen_2D) {
    // For 3-D data, every plane kind whose first selection entry is 0 or more is generated; a
    // negative first entry means none of that kind is selected.
    const int *planes[3] = {d.plane_xy, d.plane_xz, d.plane_yz};
    for (int k = 0; k < 3 && !sig_intr; k++)
      if (planes[k][0] >= 0)
        gen.gen_2D(obj, k);
  }
}

void regenerate(Object *obj, float time)
{
  const GraGenerators &gen = gra_generators;
  // Counts regenerations; gra_geometry_serial exposes it so that other code can see when new
  // geometry was made.
  obj->geometry_serial++;
  make_working_copy(obj, time);
  // The generators may set level_materials; the isosurface case tests it afterwards.
  obj->polys.level_materials = obj->polys2.level_materials = 0;
  if (obj->data.is_pfile)
    keep_or_restore_loaded(obj);
  else
    empty_polygons(&obj->polys);
  // Lines survive only for particles in mode 1; every other case starts with none.
  if (!(obj->dtype == DTYPE_PARTICLES && obj->particles.mode == 1))
    obj->lines.count = 0;
  empty_polygons(&obj->polys2);
  // Drawing uses the main set unless the contour areas below switch it to polys2.
  obj->cur_polys = &obj->polys;
  // Taken after keep_or_restore_loaded, so polygon-file data start from the counts of the loaded
  // set.
  obj->vertex_count = obj->polys.vertex_count;
  obj->normal_count = obj->polys.normal_count;
  bool has_data = obj->cur_data.ncomp > 0;
  switch (obj->dtype) {
  case DTYPE_SURFACE:
  case DTYPE_CONTOURS:
    generate_planes(obj);
    object_place_polys2(obj, obj->vertex_count, obj->normal_count);
    if (has_data && obj->dtype == DTYPE_CONTOURS && gen.gen_cont_lines)
      gen.gen_cont_lines(obj);
    // Filled contour areas need at least two levels and no band texture (gra_band_texels returns
    // 0). They are then drawn from polys2 instead of the surface.
    if (has_data && obj->dtype == DTYPE_SURFACE && obj->cur_contours->count >= 2 &&
        gra_band_texels(obj) == 0 && gen.gen_cont_areas) {
      gen.gen_cont_areas(obj);
      obj->cur_polys = &obj->polys2;
    }
    break;
  case DTYPE_ISOSURFACE:
    if (gen.gen_3D)
      gen.gen_3D(obj);
    object_place_polys2(obj, obj->vertex_count, obj->normal_count);
    // When a generator set level_materials, the contours of the display record stay in use.
    if (!obj->polys.level_materials) {
      obj->cur_contours = &obj->surface.contours; // the surface levels colour isosurfaces
      if (gra_band_texels(obj) == 0 && gen.gen_cont_areas) {
        gen.gen_cont_areas(obj);
        obj->cur_polys = &obj->polys2;
      }
    }
    break;
  case DTYPE_VECTORS:
    if (gen.gen_vect)
      gen.gen_vect(obj);
    break;
  case DTYPE_BALLS:
    if (gen.gen_balls)
      gen.gen_balls(obj);
    break;
  default: // particles, volumes and images generate while drawing
    break;
  }
  // Normals are generated only when normals_scale is nonzero.
  if (obj->normals_scale != 0 && gen.gen_polygon_normals)
    gen.gen_polygon_normals(obj);
  // Grid lines need facets and an active grid record; surfaces on grid data skip this step.
  if ((obj->dtype != DTYPE_SURFACE || obj->data.is_pfile) && obj->cur_polys->facet_count > 0 &&
      obj->cur_sgrid->on && gen.gen_grid_lines)
    gen.gen_grid_lines(obj);
}

bool bad_channel(int channel, int ncomp, const char *message)
{
  // A channel is checked only when the data have components. Channels 0..ncomp pass, because
  // component 0 counts.
  if (ncomp > 0 && channel > ncomp) {
    std::fputs(message, stderr);
    return true;
  }
  return false;
}

void draw_by_type(Object *obj, float time, int frame)
{
  const GraGenerators &gen = gra_generators;
  // Grid, box and graph are drawn first, under the object's transform already loaded.
  if (obj->grid_on)
    grid(obj);
  if (obj->box_on)
    box();
  // A graph generator in the table overrides the built-in graph.
  if (obj->graph_on)
    (gen.graph ? gen.graph : graph)(obj);
  switch (obj->dtype) {
  case DTYPE_ISOSURFACE:
    // set_working_fields resets cur_contours to the display record on every draw, so the rule used
    // in regenerate has to be applied again here.
    if (!obj->polys.level_materials)
      obj->cur_contours = &obj->surface.contours;
    [[fallthrough]];
  case DTYPE_SURFACE:
    // Nothing is drawn without facets or without at least one contour level.
    if (obj->cur_polys->facet_count > 0 && obj->cur_contours->count >= 1)
      draw_polys(obj);
    break;
  case DTYPE_PARTICLES:
    if (gen.draw_particles)
      gen.draw_particles(obj, time);
    break;
  case DTYPE_VOLUME:
    if (gen.vlm_draw_volume)
      gen.vlm_draw_volume(obj, frame);
    break;
  case DTYPE_BALLS:
    draw_balls(obj);
    break;
  case DTYPE_IMAGE:
    if (!obj->cur_data.is_pfile && gen.img_gen_image) {
      // 3-D data show the first plane kind whose selection is on; with none on, no new
      // picture is built and the last one (if any) is drawn again.
      const DataSet &d = obj->cur_data;
      if (d.nz < 2) {
        gen.img_gen_image(obj, d.nx < 2 ? 2 : d.ny < 2 ? 1 : 0);
      } else {
        const int *planes[3] = {d.plane_xy, d.plane_xz, d.plane_yz};
        for (int k = 0; k < 3 && !sig_intr; k++)
          if (planes[k][0] >= 0) {
            gen.img_gen_image(obj, k);
            break;
          }
      }
    }
    // The image is drawn even when no new picture was built.
    if (!obj->cur_data.is_pfile && gen.gra_draw_image)
      gen.gra_draw_image(obj);
    break;
  default:
    break;
  }
  if (obj->lines.count > 0)
    draw_lines(obj);
  if (obj->measure_value != 0)
    utl_measure(obj->measure_value);
  if (PickPointsN > 0 && gen.img_draw_picks)
    gen.img_draw_picks();
  object_external(obj, time, frame);
}

void write_particle_file(int index, Object *obj, float time)
{
  char name[64];
  // For example, object 3 at video frame 12 is written to PART.O3.00012.
  std::snprintf(name, sizeof name, "PART.O%d.%05d", index, anim.video_frame);
  FILE *f = FOpen(name, "w");
  if (!f) {
    std::fprintf(stderr, "scene_ex: cannot write %s\n", name);
    return;
  }
  const ParticleParams &p = obj->particles;
  // The count is capped by the shortest coordinate array: with p.count 100 and 80 z values, 80
  // particles are written.
  int n = std::min<int>(p.count, int(std::min({p.x.size(), p.y.size(), p.z.size()})));
  // The header line holds the particle count and the time; one x y z line per particle follows.
  FPrintf(f, "%d %g\n", n, double(time));
  for (int k = 0; k < n; k++)
    FPrintf(f, "%g %g %g\n", double(p.x[size_t(k)]), double(p.y[size_t(k)]),
            double(p.z[size_t(k)]));
  FClose(f);
}

void record_frame(int f)
{
  // Bit 4 of video_flags saves the window as im.NNNN.jpg.
  if (anim.video_flags & 4) {
    char name[32];
    std::snprintf(name, sizeof name, "im.%04d.jpg", anim.video_frame);
    FILE *out = FOpen(name, "w");
    if (!out) {
      std::fprintf(stderr, "scene_ex: cannot write %s\n", name);
    } else {
      sv_save_window(out, SV_PICTURE_JPEG, 0);
      FClose(out);
    }
  }
  // The time printed comes from object 1's track. video_frame advances even when the picture could
  // not be written.
  std::fprintf(stderr, "Time:, Frame: %g %d\n", double(track(objs[1].frame_time, f, 0)),
               anim.video_frame);
  anim.video_frame += anim.video_increment;
}

// Draws the objects of frame f under the camera already loaded.
void draw_frame_objects(Object *objects, int first, int f, int step, bool record)
{
  Gfx *g = gfx_current();
  // Object 0 is never drawn as an object; only its box is, under its own transform.
  if (objects[0].box_on) {
    g->push_matrix();
    apply_object_transform(&objects[0], f);
    box();
    g->pop_matrix();
  }
  for (int i = 1; i < MAX_OBJECTS; i++) {
    Object *o = &objects[i];
    if (!o->display_on)
      continue;
    // alloc_object is called with anim.frame_count before the object's tracks are read for frame
    // f.
    if (o->frame_count <= f)
      alloc_object(o, anim.frame_count);
    float ft = track(o->frame_time, f, 0);
    if (!std::isfinite(ft))
      ft = 0;
    // A NaN time becomes 0, and the time is capped at the last step: with step_count 4 and ft 5.5,
    // t is 3.
    float t = std::min(float(std::max(o->step_count - 1, 0)), ft);
    TIME = int(t);
    g->push_matrix();
    // chain holds the ancestors, nearest first. It is applied from the end, so the root goes
    // first. For example, with parent 2 whose parent is 5, the order is 5, then 2, then the
    // object. The walk also stops at a negative or out-of-range parent, at the object itself, or
    // when the chain is full.
    int chain[MAX_OBJECTS], n = 0;
    // A loop of parent links (which the parent command refuses) ends the chain where it
    // closes, so every ancestor is applied once.
    for (int p = o->parent; p >= 0 && p < MAX_OBJECTS && p != i && n < MAX_OBJECTS;
         p = objects[p].parent) {
      if (std::find(chain, chain + n, p) != chain + n)
        break;
      chain[n++] = p;
    }
    while (n > 0)
      apply_object_transform(&objects[chain[--n]], f);
    apply_object_transform(o, f);
    // The backend's projection is read into anim.viewport.view while this object's transform is
    // loaded.
    g->get_projection(anim.viewport.view);
    // The time is compared with the one at the previously drawn frame f - step. A missing value
    // counts as unchanged, and the first frame is never marked.
    if (f != first && ft != track(o->frame_time, f - step, ft))
      o->changed = 1; // the time step moved: derived geometry must follow
    drawobject(o, t, f);
    g->pop_matrix();
    // Particle files are written only when recording with video flags set.
    if (record && anim.video_flags && o->dtype == DTYPE_PARTICLES)
      write_particle_file(i, o, t);
    if (sig_intr)
      break;
  }
}

} // namespace

// Linear blend: t = 0 gives a and t = 1 gives b. With a = 2, b = 6 and t = 0.25 the result is 3.
void time_intp(const float *a, const float *b, float *out, long n, float t)
{
  for (long i = 0; i < n; i++)
    out[i] = a[i] + t * (b[i] - a[i]);
}

// Rotation about x, y and z and then the scale go onto the current matrix. The translation is
// added afterwards along the parent's axes (rows 0..2 of the saved matrix), so this object's own
// rotation and scale do not affect it. The result stays in CM and is loaded. With an identity
// parent, tx = 1 adds 1 to CM[3][0].
void trans(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy, float sz)
{
  Gfx *g = gfx_current();
  float parent[4][4];
  g->get_matrix(parent);
  g->rotate(rx, 'x');
  g->rotate(ry, 'y');
  g->rotate(rz, 'z');
  g->scale(sx, sy, sz);
  g->get_matrix(CM);
  for (int k = 0; k < 4; k++)
    CM[3][k] += tx * parent[0][k] + ty * parent[1][k] + tz * parent[2][k];
  g->load_matrix(CM);
}

// A hook that does nothing; it is called after each object is drawn.
void object_external(Object *, float, int) {}

int gra_dtype_available(int type)
{
  const GraGenerators &g = gra_generators;
  switch (type) {
  // Surfaces and contours both depend on gen_2D, and images depend only on gra_draw_image.
  case DTYPE_SURFACE:
  case DTYPE_CONTOURS:
    return g.gen_2D != nullptr;
  case DTYPE_ISOSURFACE:
    return g.gen_3D != nullptr;
  case DTYPE_VECTORS:
    return g.gen_vect != nullptr;
  case DTYPE_PARTICLES:
    return g.draw_particles != nullptr;
  case DTYPE_VOLUME:
    return g.vlm_draw_volume != nullptr;
  case DTYPE_BALLS:
    return g.gen_balls != nullptr;
  case DTYPE_IMAGE:
    return g.gra_draw_image != nullptr;
  default:
    return 0;
  }
}

unsigned gra_geometry_serial(const Object *obj)
{
  return obj->geometry_serial;
}

namespace {

// Points the working fields at the display type's record; false (after a message for a bad
// channel) when the object cannot be drawn.
bool set_working_fields(Object *obj)
{
  // Objects still waiting for their files are not drawn.
  if (obj->must_load)
    return false;
  // dtype is clamped so that an out-of-range value cannot index past dtype_params.
  int dt = std::clamp(obj->dtype, 0, DTYPE_COUNT - 1);
  DisplayParams *dp = obj->dtype_params[dt];
  if (!dp)
    return false;
  // Channels, material, contours and grid come from the display type's record on every call, so a
  // change of display type takes effect at the next draw.
  obj->dchannel = dp->dchannel;
  obj->cchannel = dp->cchannel;
  obj->ochannel = dp->ochannel;
  obj->cur_material = &dp->material;
  obj->cur_contours = &dp->contours;
  obj->cur_sgrid = &dp->sgrid;
  int ncomp = obj->data.ncomp;
  if (bad_channel(obj->dchannel, ncomp, "bad value for dchannel.\n") ||
      bad_channel(obj->cchannel, ncomp, "bad value for cchannel.\n") ||
      bad_channel(obj->ochannel, ncomp, "bad value for ochannel.\n"))
    return false;
  if (!obj->cur_polys)
    obj->cur_polys = &obj->polys;
  return true;
}

} // namespace

void drawobject(Object *obj, float time, int frame)
{
  // A NaN time is drawn as time 0.
  if (!std::isfinite(time))
    time = 0;
  if (!set_working_fields(obj))
    return;
  if (obj->changed)
    regenerate(obj, time);
  draw_by_type(obj, time, frame);
  // Both flags are cleared only after the object has been drawn.
  obj->changed = 0;
  obj->redraw_value = 0;
}

int gra_update_geometry(Object *obj)
{
  if (!set_working_fields(obj))
    return 0;
  if (obj->changed) {
    // Regenerates at the time of the first current frame (a negative frame counts as 0), capped at
    // the last step as draw_frame_objects does.
    int f = std::max(anim.cur_frames[0], 0);
    float ft = track(obj->frame_time, f, 0);
    float t = std::isfinite(ft) ? std::min(float(std::max(obj->step_count - 1, 0)), ft) : 0.0f;
    regenerate(obj, t);
    obj->changed = 0;
    GlobalRedrawFlag = 1; // a window shows the new geometry at the next turn
  }
  return 1;
}

int gra_update_geometry_at(Object *obj, float time)
{
  if (!set_working_fields(obj))
    return 0;
  // Regenerates even when the object is not marked changed.
  regenerate(obj, std::isfinite(time) ? time : 0.0f);
  // What is shown follows the frame's time again at the next draw.
  obj->changed = 1;
  GlobalRedrawFlag = 1;
  return 1;
}

void scene_ex(Object *objects, int first, int last, int step, int stereo, float offset)
{
  gra_editor_apply(); // every frame shows the newest maps the editors sent
  Gfx *g = gfx_current();
  // With no graphics mode nothing is drawn, but the editor maps have already been applied.
  if (g->mode() == GfxMode::none)
    return;
  // step 0 draws without recording and is then treated as 1; play always passes 1 or more.
  bool record = step != 0;
  first = std::max(first, 0);
  step = std::max(step, 1);
  if (stereo == 1)
    stereo = 0; // no split-screen stereo on this display: one mono pass
  gra_set_cursor(1);
  setup_lights();
  // Frames go to the front buffer when video flag 2 or 4 is set or screen clearing is off. In that
  // mode no swap happens.
  gra_state.front_buffer = (anim.video_flags & 6) || !anim.clear_screen;
  g->set_front_buffer(gra_state.front_buffer != 0);
  second();
  // The range stops at the last frame that exists.
  int end = std::min(last, anim.frame_count - 1);
  for (int f = first; f <= end; f += step) {
    // Stereo draws two passes per frame, and StereoPass tells the drawing code which pass is
    // running.
    int passes = stereo ? 2 : 1;
    for (int p = 0; p < passes; p++) {
      StereoPass = p;
      // The camera fallbacks for frames without track values are ratio 1, near 0.05, far 20, eye
      // at (0, 0, 7) and target at the origin.
      float ratio = track(anim.cam_ratio, f, 1), near_ = track(anim.cam_near, f, 0.05f),
            far_ = track(anim.cam_far, f, 20);
      if (stereo)
        gra_set_projection(anim.perspective, ratio, near_, far_, p + 1, offset);
      // In stereo modes 2 and 3, the second pass draws over the first without clearing.
      if (!(p == 1 && (stereo == 2 || stereo == 3)))
        gra_initscreen(anim.clear_screen);
      if (!stereo)
        gra_set_projection(anim.perspective, ratio, near_, far_, 0, 0);
      g->push_matrix();
      g->load_matrix(Identity);
      float from[3] = {track(anim.cam_from[0], f, 0), track(anim.cam_from[1], f, 0),
                       track(anim.cam_from[2], f, 7)};
      float to[3] = {track(anim.cam_to[0], f, 0), track(anim.cam_to[1], f, 0),
                     track(anim.cam_to[2], f, 0)};
      g->lookat(from, to, anim.twist);
      draw_frame_objects(objects, first, f, step, record);
      g->pop_matrix();
      // Annotations 1..tc-1 are drawn, capped at ANNOTATIONS_MAX.
      for (int e = 1; e < tc && e < ANNOTATIONS_MAX; e++)
        gra_text(e, 0, 0);
      for (int i = 1; i < MAX_OBJECTS; i++)
        if (objects[i].display_on && objects[i].colscale.box_count > 0)
          colscale(&objects[i]);
      if (!stereo || p == 1)
        sv_frame_complete();
      // The swap happens only in back-buffer mode and after the last pass, with the probe markers
      // drawn over the scene first.
      if (!gra_state.front_buffer && (!stereo || p == 1)) {
        gra_probe_markers_over_scene(record || stereo);
        g->swap();
      }
    }
    // Recording happens once per frame, after all of its passes.
    if (record && anim.video_flags)
      record_frame(f);
    if (sig_intr)
      break;
  }
  // Both settings are reset, so later drawing starts from a mono pass into the back buffer.
  StereoPass = 0;
  if (gra_state.front_buffer) {
    gra_state.front_buffer = 0;
    g->set_front_buffer(false);
  }
  gra_set_cursor(0);
}
