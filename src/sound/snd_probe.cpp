// sound/snd_probe.cpp -- the sound probes: sampling the current object at every probe, parent
// following and clamping, the area test of an aerial probe, the fly-map camera, and probe
// moves from the mouse and the arrow keys.
#include "sound/snd_out.h"
#include "sound/sound.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Every hook starts null from its member default; each caller below checks a hook before calling
// it, so an unset hook is simply skipped.
SoundHooks snd_hooks;

namespace {

constexpr double PI = 3.14159265358979323846;
// Aerial sizes below this are refused by the edits: the stretch would divide by (nearly) 0.
constexpr float MIN_AERIAL_SIZE = 0.001f;

// Maps a coordinate in -1..1 to a cell index 0..n-1. With n = 10, x = 0 gives f = 5, cell 5; x = 1
// gives f = 10, which the final clamp turns into cell 9; a value that is not finite lands in cell
// 0.
int grid_index(float x, int n)
{
  float f = (x / 2 + 0.5f) * float(n);
  // The float is clamped into -1..n before the int conversion, because converting a float outside
  // int's range is undefined behaviour.
  int i = std::isfinite(f) ? int(std::clamp(f, -1.0f, float(n))) : 0;
  return std::clamp(i, 0, n - 1);
}

// Whether obj holds a grid the probes can sample at step range 0..step_count-1.
bool sampleable(const Object *obj)
{
  if (!obj || obj->must_load)
    return false;
  const DataSet &d = obj->data;
  if (d.is_pfile || d.file_kind == 1 || d.nx < 1 || d.ny < 1 || d.nz < 1 || !d.comp_data[0])
    return false;
  return obj->step_count >= 1;
}

const Object *current_object()
{
  // Only the first current object is sampled; an index outside 0..MAX_OBJECTS-1, such as a
  // negative one, gives null.
  int o = anim.cur_objects[0];
  return o >= 0 && o < MAX_OBJECTS ? &objs[o] : nullptr;
}

void clamp_coordinate(float *c)
{
  *c = std::isfinite(*c) ? std::clamp(*c, -1.0f, 1.0f) : 0.0f;
}

void redraw_markers()
{
  if (snd_hooks.markers)
    snd_hooks.markers();
}

// Places the camera of the first current frame at aerial probe 0, looking along its direction.
void flymap_camera()
{
  int f = anim.cur_frames[0];
  if (f < 0 || f >= anim.frame_count || f >= anim.cam_from[0].size() || f >= anim.cam_to[0].size())
    return;
  double a = snd.angle[0] * PI / 180;
  float x0 = snd.pprobe[0][0], y0 = snd.pprobe[0][1];
  // The camera sits 0.05 above probe 0 and looks at a point one unit away along its angle at
  // height 0: with angle 90 and the probe at (0, 0), to is (0, 1, 0).
  float from[3] = {x0, y0, 0.05f};
  float to[3] = {x0 + float(std::cos(a)), y0 + float(std::sin(a)), 0.0f};
  for (int k = 0; k < 3; k++) {
    anim.cam_from[k][f] = from[k];
    anim.cam_to[k][f] = to[k];
  }
  anim.twist = Calculate_Twist(from, to);
  if (snd_hooks.flymap_update)
    snd_hooks.flymap_update(anim.cur_objects[0], f);
}

void normalise(double v[3])
{
  // A zero vector is left as it is rather than divided by zero.
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0)
    for (int k = 0; k < 3; k++)
      v[k] /= n;
}

// The current probe's area after an edit, when both sizes stay usable.
void set_area(int p, float r, float f)
{
  // Written with negations so that a NaN size fails the test and leaves both sizes unchanged.
  if (!(r >= MIN_AERIAL_SIZE) || !(f >= MIN_AERIAL_SIZE) || !std::isfinite(r) || !std::isfinite(f))
    return;
  snd.rad[p] = r;
  snd.factor[p] = f;
}

// Records the probe's position and area as the base of the next edit, since
// EditAerialProbeDirection divides by orad and EditAerialProbeSize reads ofactor and orad.
void after_edit(int p)
{
  snd.oldx[p] = snd.pprobe[p][0];
  snd.oldy[p] = snd.pprobe[p][1];
  snd.oldz[p] = snd.pprobe[p][2];
  snd.orad[p] = snd.rad[p];
  snd.ofactor[p] = snd.factor[p];
  draw_aerial();
  draw_probe();
}

int current_probe()
{
  return std::clamp(snd.probe_nr, 0, SND_PROBES - 1);
}

} // namespace

void snd_info(const char *text)
{
  if (snd_hooks.info)
    snd_hooks.info(text);
  else
    std::fprintf(stderr, "%s\n", text);
}

void do_init()
{
  if (snd.init_done)
    return;
  init_play();
  init_arrays(&snd);
  init_vars(&snd);
  snd.init_done = 1;
  SoundProbeMouseOn = 0;
}

int snd_sample(SoundTables *t, const Object *obj, int frame, int frame_count)
{
  // A frame past the end is read as the last one; with frame_count 0, fr becomes -1 and the call
  // is refused.
  int fr = std::min(frame, frame_count - 1);
  if (!sampleable(obj) || fr < 0 || fr >= obj->frame_time.size()) {
    std::fputs("data not found\n", stderr);
    return 0;
  }
  const DataSet &d = obj->data;
  t->fdim = d.ncomp;
  int nx = d.nx, ny = d.ny, nz = d.nz;
  int last = obj->step_count - 1;
  float tau = obj->frame_time[fr];
  if (!std::isfinite(tau))
    tau = 0;
  tau = std::clamp(tau, 0.0f, float(last)); // never between steps that are not stored
  // u is the stored step at or below tau, u2 the next one (the same at the last step) and w the
  // weight between them: tau = 2.25 reads steps 2 and 3 and gives a + 0.25 (b - a). The 0.0001
  // lets a time just under a whole step read that step.
  int u = std::clamp(int(tau + 0.0001f), 0, last);
  int u2 = std::min(u + 1, last);
  float w = tau - float(u);
  // The components hold step_count grids one after another, each nx*ny*nz values long, with x
  // varying fastest, then y, then z.
  long step = long(nx) * ny * nz;
  for (int p = 0; p < SND_PROBES; p++) {
    int ix = grid_index(t->pprobe[p][0], nx);
    int iy = grid_index(t->pprobe[p][1], ny);
    int iz = grid_index(t->pprobe[p][2], nz);
    long at = ix + long(nx) * (iy + long(ny) * iz);
    // Channels 0..fdim are filled, capped at SND_CHANNELS; a missing component leaves that
    // channel's old value.
    for (int c = 0; c <= t->fdim && c < SND_CHANNELS; c++) {
      const float *comp = d.comp_data[c];
      if (!comp)
        continue;
      float a = comp[at + step * u], b = comp[at + step * u2];
      t->value[p][c] = a + (b - a) * w;
    }
  }
  // While the area test owns the first voices, the point pass leaves them alone.
  int first = snd_aerial_active(*t) ? t->NrOfSounds : 0;
  define_pitch(t, first);
  define_vol(t, first);
  return 1;
}

int get_data()
{
  return snd_sample(&snd, current_object(), anim.cur_frames[0], anim.frame_count);
}

void snd_follow_parents(SoundTables *t, int kind)
{
  // kind 1 reads the point probes' old positions, any other kind the aerial ones.
  const float *ox = kind == 1 ? t->oldx : t->aoldx, *oy = kind == 1 ? t->oldy : t->aoldy,
              *oz = kind == 1 ? t->oldz : t->aoldz;
  for (int i = 0; i < SND_PROBES; i++) {
    int a = t->probe_parent[i];
    // Probes with no valid parent, probes that are their own parent, and probes of the other kind
    // stay put.
    if (a < 0 || a >= SND_PROBES || a == i || t->pr_type[i] != kind)
      continue;
    // Index order matters: a parent with a lower index has already moved in this call, so its
    // child also takes the parent's inherited move; a parent with a higher index passes on only
    // its own move so far.
    t->pprobe[i][0] += t->pprobe[a][0] - ox[a];
    t->pprobe[i][1] += t->pprobe[a][1] - oy[a];
    t->pprobe[i][2] += t->pprobe[a][2] - oz[a];
  }
}

void snd_record_positions(SoundTables *t, int kind)
{
  float *ox = kind == 1 ? t->oldx : t->aoldx, *oy = kind == 1 ? t->oldy : t->aoldy,
        *oz = kind == 1 ? t->oldz : t->aoldz;
  for (int i = 0; i < SND_PROBES; i++) {
    ox[i] = t->pprobe[i][0];
    oy[i] = t->pprobe[i][1];
    oz[i] = t->pprobe[i][2];
  }
}

void snd_clamp_probes(SoundTables *t)
{
  for (auto &p : t->pprobe)
    for (float &c : p)
      clamp_coordinate(&c);
}

void draw_probe()
{
  // Following comes before clamping, so the recorded old positions are the clamped ones that the
  // next draw measures from.
  snd_follow_parents(&snd, 1);
  snd_clamp_probes(&snd);
  // Every probe's position is recorded, drawn or not: a hidden parent's move is passed on
  // once, not again at every draw.
  snd_record_positions(&snd, 1);
  redraw_markers();
  get_data();
}

void draw_aerial()
{
  // Clamped before following so that parent displacements are measured from in-range positions,
  // and again after, since a follow can push a child out of -1..1.
  snd_clamp_probes(&snd);
  snd_follow_parents(&snd, 2);
  snd_clamp_probes(&snd);
  snd_record_positions(&snd, 2);
  if (FlyMapMode)
    flymap_camera();
  // The area test runs here, before the sampling in draw_probe, which reads NrOfSounds to keep
  // these voices.
  if (snd_aerial_active(snd))
    check_points(&snd, current_object());
}

int check_points(SoundTables *t, const Object *obj)
{
  int n = 0;
  const DataSet *d = obj ? &obj->data : nullptr;
  if (!d || !d->coord_x || !d->coord_y || d->node_count < 1 || !d->comp_data[0] || obj->must_load) {
    std::fputs("aerial probe: the object has no point coordinates, no voice sounds\n", stderr);
    t->NrOfSounds = 0;
    return 0;
  }
  // The centre is always probe 0, while the angle, size, stretch and shape come from the current
  // probe.
  int p = std::clamp(t->probe_nr, 0, SND_PROBES - 1);
  t->fdim = d->ncomp;
  float x0 = t->pprobe[0][0], y0 = t->pprobe[0][1];
  float phi = float(-t->angle[p] * PI / 180);
  float cs = std::cos(phi), sn = std::sin(phi);
  float r = t->rad[p], f = t->factor[p];
  bool ellipse = t->aerial_pr_type[p] == 1;
  int inside = 0;
  for (int j = 0; j < d->node_count; j++) {
    float dx = d->coord_x[j] - x0, dy = d->coord_y[j] - y0;
    // Each point is rotated by minus the angle, so xr runs along the probe's direction, then xr is
    // divided by the stretch f. With angle 0, f 2, r 0.1 and a point 0.15 ahead, xr is 0.075 and g
    // 0.005625, inside the ellipse.
    float xr = (dx * cs - dy * sn) / f, yr = dx * sn + dy * cs;
    float g = xr * xr + yr * yr;
    // Any aerial_pr_type other than 1 is tested as a square of half-width r, strictly inside.
    bool in = ellipse ? g <= r * r : (-r < xr && xr < r && -r < yr && yr < r);
    if (!in)
      continue;
    inside++;
    // Points beyond SND_SLOTS are counted for the message but get no voice.
    if (n >= SND_SLOTS)
      continue;
    for (int c = 0; c <= t->fdim && c < SND_CHANNELS; c++)
      if (d->comp_data[c])
        t->aerial_value[n][c] = d->comp_data[c][j];
    snd_aerial_vol_pan(*t, p, xr, yr, g, &t->vol[n], &t->pan_pos[n]);
    n++;
  }
  if (inside > SND_SLOTS)
    std::fprintf(stderr, "aerial probe: %d points inside, %d sound\n", inside, SND_SLOTS);
  define_pitch_aerial(t, n);
  for (int v = 0; v < n; v++)
    std::fprintf(stderr,
                 "point = %d, herz = %d, dv1 = %g, dv2 = %g, dv3 = %g \n volume = %g, pan pos = "
                 "%d\n",
                 v, t->herz[v], double(t->aerial_value[v][0]), double(t->aerial_value[v][1]),
                 double(t->aerial_value[v][2]), double(t->vol[v]), t->pan_pos[v]);
  std::fputs("\n\n", stderr);
  t->NrOfSounds = n;
  return n;
}

float Calculate_Twist(const float from[3], const float to[3])
{
  double dv[3] = {double(to[0]) - from[0], double(to[1]) - from[1], double(to[2]) - from[2]};
  normalise(dv);
  double yd = dv[1], zd = dv[2];
  // A and B are the world y and z axes with their parts along the viewing direction removed; the
  // twist is the signed angle between them. Looking along +x, A = (0, 1, 0), B = (0, 0, 1), cs = 0
  // and C = (1, 0, 0) points along the view, so sn = -1 and alpha = -90.
  double A[3] = {-yd * dv[0], 1 - yd * dv[1], -yd * dv[2]};
  double B[3] = {-zd * dv[0], -zd * dv[1], 1 - zd * dv[2]};
  // Looking straight along y makes A zero; normalise leaves it so, cs and sn become 0 and alpha is
  // 0.
  normalise(A);
  normalise(B);
  double cs = A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
  double C[3] = {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
  double sn = std::sqrt(C[0] * C[0] + C[1] * C[1] + C[2] * C[2]);
  if (dv[0] * C[0] + dv[1] * C[1] + dv[2] * C[2] > 0)
    sn = -sn;
  double alpha = std::atan2(sn, cs) * 180 / PI;
  std::fprintf(stderr, "sin %g cos %g alpha %g\n", sn, cs, alpha);
  return float(alpha);
}

int snd_mouse_to_probe(int x, int y, float *px, float *py)
{
  // The probe's z stands in the place of the depth, as the window has none to give.
  const UtlViewport &vp = anim.viewport;
  int p = current_probe();
  float wx, wy, wz;
  // x and y are shifted by the viewport origin before the inverse projection; a result that is not
  // finite is refused as well.
  if (!utl_screen_to_world(float(x + vp.origin_x), float(y + vp.origin_y), snd.pprobe[p][2], &wx,
                           &wy, &wz) ||
      !std::isfinite(wx) || !std::isfinite(wy))
    return 0;
  *px = wx;
  *py = wy;
  return 1;
}

void show_data()
{
  if (!snd_hooks.panel_data)
    return;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                double(snd.value[0][std::clamp(snd.sh_cha, 0, SND_CHANNELS - 1)]));
  snd_hooks.panel_data(text);
}

void SoundProbeMouseControl(int x, int y)
{
  int p = current_probe();
  if (!snd_mouse_to_probe(x, y, &snd.pprobe[p][0], &snd.pprobe[p][1]))
    return;
  if (snd_hooks.panel_position)
    snd_hooks.panel_position();
  // The aerial pass runs first so that the sampling in draw_probe sees the new NrOfSounds and
  // leaves the area voices alone.
  draw_aerial();
  draw_probe();
  show_data();
  std::fprintf(stderr, "son = %d, st = %d, hz = %d, vol = %g \n", snd.son[0], snd.soundtype[0],
               snd.herz[0], double(snd.vol[0]));
  // Play modes 1, 3 and 4 sound while dragging; the arrow-key moves below sound only in mode 3.
  if (snd.pmode == 1 || snd.pmode == 3 || snd.pmode == 4)
    snd_play_current();
}

void EditAerialProbeDirection(int x, int y)
{
  int p = current_probe();
  float mx, my;
  if (!snd_mouse_to_probe(x, y, &mx, &my))
    return;
  float dx = mx - snd.pprobe[p][0], dy = my - snd.pprobe[p][1];
  // The stretch is the mouse distance over the area's base size: with orad 0.1 and the mouse 0.2
  // away at 45 degrees, f becomes 2 and the angle 45, truncated to whole degrees.
  float f = std::sqrt(dx * dx + dy * dy) / snd.orad[p];
  // Nothing changes when the mouse is on the probe, where atan2 would give no direction; the base
  // is still recorded.
  if (std::sqrt(dx * dx + dy * dy) >= MIN_AERIAL_SIZE && f >= MIN_AERIAL_SIZE) {
    set_area(p, snd.rad[p], f);
    snd.angle[p] = int(std::atan2(dy, dx) * 180 / PI);
  }
  after_edit(p);
}

void EditAerialProbeSize(int x, int y)
{
  int p = current_probe();
  float mx, my;
  if (!snd_mouse_to_probe(x, y, &mx, &my))
    return;
  float dx = mx - snd.pprobe[p][0], dy = my - snd.pprobe[p][1];
  float r = std::sqrt(dx * dx + dy * dy);
  // The new stretch keeps rad times factor at its old product: orad 0.1 and ofactor 2 give 0.2, so
  // dragging to r = 0.05 sets factor 4. r = 0 gives an infinite factor, which set_area refuses.
  set_area(p, r, snd.ofactor[p] * snd.orad[p] / r);
  after_edit(p);
}

void RotateAerialProbe(int dir)
{
  int p = current_probe();
  // Any dir other than 1 turns by -5 degrees.
  snd.angle[p] += dir == 1 ? 5 : -5;
  draw_aerial();
  draw_probe();
  if (snd.pmode == 3)
    snd_play_current();
}

void MoveAerialProbe(int dir)
{
  int p = current_probe();
  // A step is 0.05 along the current angle: at 90 degrees it adds 0.05 to y only.
  double a = snd.angle[p] * PI / 180, step = dir == 1 ? 0.05 : -0.05;
  snd.pprobe[p][0] += float(step * std::cos(a));
  snd.pprobe[p][1] += float(step * std::sin(a));
  draw_aerial();
  draw_probe();
  if (snd.pmode == 3)
    snd_play_current();
}

// The mouse deltas are unused; the absolute position drives both edits.
void snd_probe_drag(int x, int y, int, int)
{
  if (AerialProbeEditOn)
    EditAerialProbeDirection(x, y);
  else
    SoundProbeMouseControl(x, y);
}

void snd_size_drag(int x, int y, int, int)
{
  EditAerialProbeSize(x, y);
}

void snd_turn(float degrees)
{
  // Only the sign counts: any positive angle turns +5 degrees, zero or negative -5.
  RotateAerialProbe(degrees > 0 ? 1 : 2);
}

void snd_step(float distance)
{
  // A distance of 0 or below steps backwards.
  MoveAerialProbe(distance > 0 ? 1 : 2);
}
