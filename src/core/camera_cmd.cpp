// core/camera_cmd.cpp -- the camera command: eye and reference points, clipping planes and
// field of view of the current frames; projection, twist, stereo and the fly-mode increments
// of the scene; and the listing of the first current frame's camera.
#include "core/scene.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Its enter and leave members are called only when set, so stereo switching still updates the
// aspect without them.
SceneStereoHooks scene_stereo_hooks;

namespace {

// Defaults for the enum parameters: projection index 1 (on, perspective) and stereo index 0 (off).
int zero_i = 0, one_i = 1;
// Range and default that the parser applies to the perspective ratio.
double ratio_min = 0, ratio_max = 10, ratio_def = 1;

// The window as it was before split-screen stereo took the whole screen.
struct SavedWindow {
  // Viewport origin and size plus the screen aspect, handed back to the leave hook.
  int x = 0, y = 0, width = 0, height = 0;
  float aspect = 1.25f;
} saved_window;

constexpr float STEREO_ASPECT = 1.25f; // 25:20

// Must run only when entering split screen from another mode. Calling it again would overwrite the
// saved window with the stereo one, so the command checks StereoMode first.
void enter_split_stereo()
{
  saved_window.x = anim.viewport.origin_x;
  saved_window.y = anim.viewport.origin_y;
  saved_window.width = anim.viewport.width;
  saved_window.height = anim.viewport.height;
  saved_window.aspect = CurrentScreenAspect;
  if (scene_stereo_hooks.enter)
    scene_stereo_hooks.enter(STEREO_ASPECT);
  CurrentScreenAspect = STEREO_ASPECT;
}

// Hands the window saved on entry back to the hook and restores the screen aspect.
void leave_split_stereo()
{
  if (scene_stereo_hooks.leave)
    scene_stereo_hooks.leave(saved_window.x, saved_window.y, saved_window.width,
                             saved_window.height, saved_window.aspect);
  CurrentScreenAspect = saved_window.aspect;
}

void list_camera(int f)
{
  // A frame beyond a track's length prints 0 rather than reading past the track.
  auto at = [f](const MemArray<float> &t) { return f < t.size() ? double(t[f]) : 0.0; };
  std::printf("\nCAMERA PARAMETER SETTTINGS:\n\n");
  std::printf("\tprojection: %s\n", anim.perspective ? "PERSPECTIVE" : "ORTHOGRAPHIC");
  std::printf("\tperspective ratio: %g\n", at(anim.cam_ratio));
  std::printf("\tView from: %g %g %g\n", at(anim.cam_from[0]), at(anim.cam_from[1]),
              at(anim.cam_from[2]));
  std::printf("\tView to: %g %g %g\n", at(anim.cam_to[0]), at(anim.cam_to[1]), at(anim.cam_to[2]));
  std::printf("\tClipping planes: %g (near), %g (far)\n", at(anim.cam_near), at(anim.cam_far));
  std::printf("\tIncrements: %g (angle), %g (step)\n", double(anim.angle_inc),
              double(anim.step_inc));
  std::printf("\tTwist: %g \n\n", double(anim.twist));
  std::fflush(stdout);
}

} // namespace

// The first call only registers the command and its parameter table, then returns. Later calls run
// it on the values the parser wrote into the static arrays below. Given numbers, the eye distance
// and the clipping planes are all checked before any camera value is set, so a refused command
// changes no setting.
int fun_cmd_camera(int, char **)
{
  // Static because the registered parameter table keeps pointers to these arrays between calls.
  static int called = 0, perspective = 0, stereo = 0, list = 0;
  static double from[3], to[3], near_[1], far_[1], twist[1], ratio[1], eye_width[1], eye_dist[1],
      angle_inc[1], step_inc[1];
  if (!called) {
    called = 1;
    static const char *const off_on[] = {"off", "on", nullptr};
    static const char *const stereo_names[] = {"off", "on", "red-green", "red-blue", nullptr};
    static const char *const help_f[] = {"eye point x y z", nullptr};
    static const char *const help_t[] = {"reference point x y z", nullptr};
    static const char *const help_n[] = {"near clipping plane", nullptr};
    static const char *const help_F[] = {"far clipping plane", nullptr};
    static const char *const help_T[] = {"twist about the line of sight, degrees", nullptr};
    static const char *const help_r[] = {"field of view as a ratio of 30 degrees", nullptr};
    static const char *const help_p[] = {"perspective (on) or orthographic (off) projection",
                                         nullptr};
    static const char *const help_s[] = {
        "stereo: on (split screen), red-green or red-blue (anaglyph), off", nullptr};
    static const char *const help_w[] = {"stereo eye offset", nullptr};
    static const char *const help_d[] = {"stereo convergence distance", nullptr};
    static const char *const help_a[] = {"fly-mode turn increment", nullptr};
    static const char *const help_i[] = {"fly-mode step increment", nullptr};
    static const char *const help_l[] = {"list the camera of the first current frame", nullptr};
    static const char *const help[] = {
        "camera settings",
        "Eye point, reference point, clipping planes and field of view are set on every",
        "current frame; projection, twist, stereo and increments for the whole scene.", nullptr};
    // Registers a double parameter with n values, no range and no default.
    auto real = [](const char *name, const char *const *h, int n, double *v) {
      return zel_exe_param(name, ZEL_DOUBLE, h, nullptr, n, v, nullptr, nullptr, nullptr);
    };
    ZelParam *opts = zel_exe_link_param(
        real("-ffrom[x,y,z]", help_f, 3, from), real("-tto[x,y,z]", help_t, 3, to),
        real("-Nnear", help_n, 1, near_), real("-Ffar", help_F, 1, far_),
        real("-Ttwist", help_T, 1, twist),
        zel_exe_param("-rperspective_ratio", ZEL_DOUBLE, help_r, nullptr, 1, ratio, &ratio_min,
                      &ratio_max, &ratio_def),
        zel_exe_param("-ponoff", ZEL_ENUM, help_p, nullptr, 1, &perspective, off_on, &one_i),
        zel_exe_param("-sonoff", ZEL_ENUM, help_s, nullptr, 1, &stereo, stereo_names, &zero_i),
        real("-wstereo-eye-width", help_w, 1, eye_width),
        real("-dstereo-eye-dist", help_d, 1, eye_dist), real("-aangle-inc", help_a, 1, angle_inc),
        real("-istep-inc", help_i, 1, step_inc),
        zel_exe_param("-llist", ZEL_BOOLEAN, help_l, nullptr, 1, &list), nullptr);
    return zel_exe_add("camera:trans", fun_cmd_camera, opts, nullptr, help);
  }
  // Maps each option letter to its values so one loop can check them all.
  const struct {
    char letter;
    const double *v;
    int n;
  } reals[] = {{'f', from, 3},      {'t', to, 3},      {'N', near_, 1},     {'F', far_, 1},
               {'T', twist, 1},     {'r', ratio, 1},   {'w', eye_width, 1}, {'d', eye_dist, 1},
               {'a', angle_inc, 1}, {'i', step_inc, 1}};
  for (const auto &r : reals)
    if (zel_exe_given(r.letter) && !gra_all_finite(r.v, r.n))
      return zel_out(0, 1, "camera: the value of -%c must be a number", r.letter);
  // A stereo convergence distance of 0 is refused.
  if (zel_exe_given('d') && eye_dist[0] == 0)
    return zel_out(0, 1, "camera: the stereo eye distance must not be 0");
  std::vector<int> frames = gra_current_frames();
  // Grows the camera tracks to the scene's length so that every current frame can be indexed
  // below.
  if (anim.cam_ratio.size() < anim.frame_count)
    alloc_camera(&anim, anim.frame_count, anim.cam_ratio.size());
  for (int f : frames) { // both planes checked on every frame before any is set
    // An option not given falls back to the frame's stored plane. For example, "-N 5" on a frame
    // whose far plane is already 5 is refused.
    float n = zel_exe_given('N') ? float(near_[0]) : anim.cam_near[f];
    float fa = zel_exe_given('F') ? float(far_[0]) : anim.cam_far[f];
    if (n == fa)
      return zel_out(0, 1, "camera: near and far clipping planes must differ (frame %d: %g)", f,
                     double(n));
  }
  // Eye point, reference point, planes and ratio are per frame; the settings after this loop apply
  // to the whole scene.
  for (int f : frames) {
    for (int a = 0; a < 3; a++) {
      if (zel_exe_given('t'))
        anim.cam_to[a][f] = float(to[a]);
      if (zel_exe_given('f'))
        anim.cam_from[a][f] = float(from[a]);
    }
    if (zel_exe_given('N'))
      anim.cam_near[f] = float(near_[0]);
    if (zel_exe_given('F'))
      anim.cam_far[f] = float(far_[0]);
    if (zel_exe_given('r'))
      anim.cam_ratio[f] = float(ratio[0]);
  }
  if (zel_exe_given('T'))
    anim.twist = float(twist[0]);
  if (zel_exe_given('a'))
    anim.angle_inc = float(angle_inc[0]);
  if (zel_exe_given('i'))
    anim.step_inc = float(step_inc[0]);
  if (zel_exe_given('p'))
    anim.perspective = perspective;
  if (zel_exe_given('w'))
    anim.stereoeyepos = float(eye_width[0]);
  if (zel_exe_given('d'))
    anim.stereoeyedist = float(eye_dist[0]);
  // Only a move into mode 1 (split screen) saves the window, and only a move out of it restores
  // it. Switching between the anaglyph modes, or repeating the current mode, touches no window.
  if (zel_exe_given('s')) {
    if (stereo == 1 && StereoMode != 1)
      enter_split_stereo();
    else if (stereo != 1 && StereoMode == 1)
      leave_split_stereo();
    StereoMode = stereo;
  }
  // The listing shows the first current frame only when that frame exists.
  if (list && anim.cur_frames[0] >= 0 && anim.cur_frames[0] < anim.frame_count)
    list_camera(anim.cur_frames[0]);
  // Every successful run asks for a redraw, even when no option was given.
  GlobalRedrawFlag = 1;
  return 1;
}
