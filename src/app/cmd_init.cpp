// Registration of every command, in the order of the command table. Each handler's first call
// (no arguments) declares it to the interpreter.
#include "app/app.h"
#include "core/scene.h"
#include "data/chan.h"
#include "data/data.h"
#include "data/deriv.h"
#include "data/fft.h"
#include "data/filter.h"
#ifdef TAVIX_HAVE_ELEMENTS
#include "elements/elements.h"
#endif
#ifdef TAVIX_HAVE_EXPORT
#include "core/mem.h"
#include "export/export.h"
#include "export/save.h"
#endif
#ifdef TAVIX_HAVE_GEOMETRY
#include "geometry/geometry.h"
#include "geometry/vectors.h"
#endif
#ifdef TAVIX_HAVE_RENDER
#include "render/img_image.h"
#include "render/render.h"
#include "render/vlm.h"
#endif
#ifdef TAVIX_HAVE_SOUND
#include "sound/sound.h"
#endif
#ifdef TAVIX_HAVE_TOOLS
#include "tools/tools.h"
#endif
#include "zel/zel.h"

#if defined(TAVIX_HAVE_RENDER) && defined(TAVIX_HAVE_GEOMETRY)
// The render pass regenerates changed objects through these.
static void install_generators()
{
  // The render pass reaches the geometry and volume routines only through these pointers; each
  // slot is set to the routine of the same name, and this runs from fun_cmd_init before any
  // command is declared.
  gra_generators.gen_poly = gen_poly;
  gra_generators.gen_2D = gen_2D;
  gra_generators.gen_cont_areas = gen_cont_areas;
  gra_generators.gen_cont_lines = gen_cont_lines;
  gra_generators.gen_3D = gen_3D;
  gra_generators.gen_grid_lines = gen_grid_lines;
  gra_generators.gen_polygon_normals = gen_polygon_normals;
  gra_generators.gen_balls = gen_balls;
  // gen_displace_vertices, and dtype_available below, are hook variables of their own rather than
  // slots of gra_generators, so they are set by name.
  gen_displace_vertices = displace_object;
  gra_generators.vlm_draw_volume = vlm_draw_volume;
  gra_generators.gen_vect = gen_vect;
  gra_generators.draw_particles = draw_particles;
  dtype_available = gra_dtype_available;
}
#endif

#ifdef TAVIX_HAVE_SOUND
// The sound probes draw their markers through the render pass, and the event loop hands them
// the mouse and the arrow keys while they own it.
static void install_sound_hooks()
{
#ifdef TAVIX_HAVE_RENDER
  // Set only when the render code is built in; the hooks below also need the tools code.
  snd_hooks.markers = gra_probe_markers_refresh;
#endif
#ifdef TAVIX_HAVE_TOOLS
  // The links run both ways: the sound code calls flymap_update in the tools, and the tools' event
  // loop calls the sound probe's drag, size, turn and step handlers.
  snd_hooks.flymap_update = do_flymap_update;
  tool_hooks.sound_probe_drag = snd_probe_drag;
  tool_hooks.aerial_size_drag = snd_size_drag;
  tool_hooks.aerial_turn = snd_turn;
  tool_hooks.aerial_step = snd_step;
#endif
}
#endif

#ifdef TAVIX_HAVE_ELEMENTS
// The element tables, and the element code that the readers, the operations and the render
// pass reach through hooks.
static void install_elements()
{
  // The element tables are set up before any hook that leads into them is set.
  elm_initialize();
  // The readers, node counting and the gradient, curl and divergence operations call element code
  // through these hooks; builds without TAVIX_HAVE_ELEMENTS do not set them here.
  read_polys_hook = read_polys;
  element_node_list_length = elm_node_list_length;
  elm_gradient_hook = elm_gradient;
  elm_curl_hook = elm_curl;
  elm_divergence_hook = elm_divergence;
#ifdef TAVIX_HAVE_RENDER
  // The element grid is a render generator, so it is set only when elements and render are both
  // built.
  gra_generators.element_grid = elm_grid_lines;
#endif
}
#endif

// Each program's start-up calls this after zel_open; the hooks are installed first, so they are in
// place before any command line runs.
void fun_cmd_init()
{
#if defined(TAVIX_HAVE_RENDER) && defined(TAVIX_HAVE_GEOMETRY)
  install_generators();
#endif
#ifdef TAVIX_HAVE_ELEMENTS
  install_elements();
#endif
#ifdef TAVIX_HAVE_RENDER
  img_install();
#endif
#ifdef TAVIX_HAVE_SOUND
  install_sound_hooks();
#endif
#ifdef TAVIX_HAVE_EXPORT
  // When memory runs out and the operator gives up, the scene goes to SAVE.CMD.
  mem_set_save_hook(save_anim);
#endif
  // The table's order is the order in which commands are declared; each #ifdef drops the handlers
  // of a part not built in, so the table's length depends on the build.
  static const ZelHandler table[] = {
      fun_cmd_quit,
#ifdef TAVIX_HAVE_EXPORT
      fun_cmd_save,
#endif
#ifdef TAVIX_HAVE_SOUND
      fun_cmd_nap,
#endif
      fun_cmd_dfile,      fun_cmd_bfile,      fun_cmd_pfile,
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_linesmooth, fun_cmd_window,     fun_cmd_ilevel,      fun_cmd_lights,
      fun_cmd_light,      fun_cmd_display,    fun_cmd_box,
#ifdef TAVIX_HAVE_GEOMETRY
      fun_cmd_grid,       fun_cmd_sgrid,
#endif
      fun_cmd_doubleside, fun_cmd_background, fun_cmd_clearscreen, fun_cmd_lwidth,
      fun_cmd_text,       fun_cmd_cmap,       fun_cmd_amap,        fun_cmd_colscale,
      fun_cmd_cscale,     fun_cmd_fscale,
#endif
      fun_cmd_material,
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_fog,
#endif
      fun_cmd_graph,      fun_cmd_matrix,
#ifdef TAVIX_HAVE_GEOMETRY
      fun_cmd_cartesian,
#endif
      fun_cmd_camera,     fun_cmd_parent,     fun_cmd_rotate,      fun_cmd_scale,
      fun_cmd_translate,  fun_cmd_fcopy,      fun_cmd_dtype,       fun_cmd_dchannel,
      fun_cmd_cchannel,   fun_cmd_ochannel,
#ifdef TAVIX_HAVE_GEOMETRY
      fun_cmd_contours,   fun_cmd_surface,    fun_cmd_vectors,     fun_cmd_particles,
#endif
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_image,      fun_cmd_volume,     fun_cmd_smoothshade, fun_cmd_balls,
#endif
#ifdef TAVIX_HAVE_GEOMETRY
      fun_cmd_axis,       fun_cmd_plane,      fun_cmd_weld,        fun_cmd_normals,
      fun_cmd_displace,
#endif
      fun_cmd_time,       fun_cmd_ccopy,      fun_cmd_component,   fun_cmd_abs,
      fun_cmd_gradient,   fun_cmd_curl,       fun_cmd_divergence,  fun_cmd_convolve,
      fun_cmd_correlate,  fun_cmd_link,       fun_cmd_median,      fun_cmd_fft,
      fun_cmd_ifft,       fun_cmd_filter,     fun_cmd_clamp,       fun_cmd_math,
      fun_cmd_timeav,     fun_cmd_timesteps,  fun_cmd_ifile,       fun_cmd_rgbtobw,
      fun_cmd_intp,       fun_cmd_object,     fun_cmd_frame,
#ifdef TAVIX_HAVE_RENDER
      fun_cmd_play,
#endif
#ifdef TAVIX_HAVE_EXPORT
      fun_cmd_stl,
#endif
#ifdef TAVIX_HAVE_SOUND
      fun_cmd_probe,      fun_cmd_splay,      fun_cmd_splay2,      fun_cmd_rplay,
      fun_cmd_rplay2,     fun_cmd_sattr,      fun_cmd_mplay,
#endif
  };
  // Each handler's static called flag is still 0, so a call with argc 0 and no argv only declares
  // it and returns; calling fun_cmd_init a second time would find the flags set and run the
  // commands instead, and fun_cmd_quit would then exit.
  for (ZelHandler handler : table)
    handler(0, nullptr);
}
