// sound/sound.h -- the sound probes and the value-to-sound mapping: sampling the current
// object's data at the probes, gathering the points inside an aerial probe's area, turning
// mouse motion and arrow keys into probe moves, and mapping sampled values to the pitch,
// volume and stereo position of the 24 sound slots. The tables are in core/sound_tables.h,
// the output paths in sound/snd_out.h.
//
// Nothing here draws or waits: the probe markers, the fly-map camera, the panels and the
// information panel are reached through snd_hooks, which the program fills at start-up. A
// hook left null does nothing, except the information panel, which then writes its text as
// one line on the error stream.
#pragma once

#include "core/sound_tables.h"

struct Object;

struct SoundHooks {
  // Redraws the probe markers over the scene from the tables (no scene render).
  void (*markers)() = nullptr;
  // The fly-map camera moved: redraw object `object` at frame `frame`.
  void (*flymap_update)(int object, int frame) = nullptr;
  // The information panel with its text; waits for its button.
  void (*info)(const char *text) = nullptr;
  // The current probe moved: the Soundprobe panel's sliders and position fields follow.
  void (*panel_position)() = nullptr;
  // The Soundprobe panel's Data field shows text (only while the panel is open).
  void (*panel_data)(const char *text) = nullptr;
};
extern SoundHooks snd_hooks;

// ---- probes (sound/snd_probe.cpp) -----------------------------------------------------------

// Initialises the sound subsystem once: output set-up, then the tables' defaults; clears
// SoundProbeMouseOn. Later calls do nothing.
void do_init();

// Samples every probe in obj at frame `frame` of the scene and maps the values (snd_sample,
// then define_pitch and define_vol). Returns 0 after "data not found" (tables unchanged).
int snd_sample(SoundTables *t, const Object *obj, int frame, int frame_count);
// The same on the current object and frame of anim into snd.
int get_data();

// Parent following and clamping of the point probes, their old positions, the markers, then
// get_data.
void draw_probe();
// Clamping and parent following of the aerial probes, the fly-map camera, then the area test
// when probe 0 is an aerial probe that is on. The markers follow at draw_probe.
void draw_aerial();

// Parent following of one kind of probe (1 point, 2 aerial): each probe of that kind whose
// parent is another probe 0..7 moves by the parent's displacement since that kind's last draw,
// in index order, so a loop of parents is followed once per call.
void snd_follow_parents(SoundTables *t, int kind);
// Every probe's position becomes that kind's old position.
void snd_record_positions(SoundTables *t, int kind);
// Every coordinate of every probe into -1..1 (a value that is not a number becomes 0).
void snd_clamp_probes(SoundTables *t);

// The area test of probe 0's position with the current probe's area settings over the points
// of obj (coord_x, coord_y and node_count): up to 24 inside points become voices with their
// channel values, volume and pan; slot 0's settings give their pitch. Writes the voice lines
// to the error stream and returns the number of voices (also in NrOfSounds).
int check_points(SoundTables *t, const Object *obj);

// Twist in degrees for a camera looking from `from` to `to`: the angle between the world y
// and z axes projected across the viewing direction. Writes "sin .. cos .. alpha .." to the
// error stream.
float Calculate_Twist(const float from[3], const float to[3]);

// Window position (pixels, origin lower left) to the current probe's x and y through the
// inverse of CM times the projection of anim.viewport, the probe's z kept. 0 when the window
// has no size or the matrix is singular (nothing moved).
int snd_mouse_to_probe(int x, int y, float *px, float *py);
void SoundProbeMouseControl(int x, int y);
void EditAerialProbeDirection(int x, int y);
void EditAerialProbeSize(int x, int y);
// dir 1 turns the current probe by +5 degrees or steps it 0.05 forward, 2 the other way.
void RotateAerialProbe(int dir);
void MoveAerialProbe(int dir);
// The event loop's hooks over the four above.
void snd_probe_drag(int x, int y, int dx, int dy);
void snd_size_drag(int x, int y, int dx, int dy);
void snd_turn(float degrees);
void snd_step(float distance);

// Shows channel sh_cha of probe 0 ("%.3f") in the panel's Data field.
void show_data();
// The information panel, or one line on the error stream without it.
void snd_info(const char *text);

// ---- mapping (sound/snd_map.cpp) ------------------------------------------------------------

// Pitch and volume of slots first..23 from value (slots below first are left alone). A slot
// whose channel is not valid (above fdim or outside 0..7) shows "Channel is not valid!" and
// keeps its pitch (volume).
void define_pitch(SoundTables *t, int first = 0);
void define_vol(SoundTables *t, int first = 0);
// Pitch of aerial voices 0..n-1 from aerial_value with slot 0's settings.
void define_pitch_aerial(SoundTables *t, int n);
// For each slot, the index of the first note of at least herzarray[s] Hz among 0..35, else 36.
void find_index(const int *herzarray, int *indexarray);
// The pitch of value v under the settings of slot s (scaled or continuous): a table note
// between minind and maxind, or minherz..maxherz. A value that is not a number takes the low
// bound.
int snd_pitch(const SoundTables &t, int s, float v);
// The volume of value v under slot s, kept in 0..1.
float snd_volume(const SoundTables &t, int s, float v);
// Volume and pan of an aerial point at rotated, stretched offset (xr, yr), g = xr^2 + yr^2,
// with probe p's sensitivities. A point at the centre gets direction factor 1 and pan 63.
// The pan curve: factors above 1 pull a pan position (0..127) towards the middle, below 1
// push it outwards; 1 leaves it.
int snd_pan_curve(int pan, float pf);
void snd_aerial_vol_pan(const SoundTables &t, int p, float xr, float yr, float g, float *volume,
                        int *pan);

// ---- commands (sound/snd_cmd.cpp) -----------------------------------------------------------

int fun_cmd_nap(int argc, char **argv);
int fun_cmd_probe(int argc, char **argv);
int fun_cmd_sattr(int argc, char **argv);
int fun_cmd_splay(int argc, char **argv);
int fun_cmd_splay2(int argc, char **argv);
int fun_cmd_rplay(int argc, char **argv);
int fun_cmd_rplay2(int argc, char **argv);
int fun_cmd_mplay(int argc, char **argv);
