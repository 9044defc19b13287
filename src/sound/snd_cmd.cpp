// sound/snd_cmd.cpp -- the probe, sattr and nap commands: placing probes, storing sound
// attributes, and sleeping in ticks.
#include "sound/snd_out.h"
#include "sound/sound.h"

#include "core/tavix.h"
#include "zel/zel.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

// Returns false if any of the first n values is NaN or infinite.
bool finite_all(const double *v, int n)
{
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]))
      return false;
  return true;
}

} // namespace

// The first call only registers the command and returns what zel_exe_add returns. Later calls
// sleep, reading the parsed tick count from stime.
int fun_cmd_nap(int, char **)
{
  // The statics outlive the call because their addresses are handed to zel at registration, and
  // later calls read stime[0] from there.
  static int called = 0, stime[1], stime_min = 0, stime_max = 1000, stime_def = 1;
  if (!called) {
    called = 1;
    static const char *const help_t[] = {"ticks of 1/100 second to sleep", nullptr};
    static const char *const help[] = {
        "sleep a number of ticks",
        "Sleeps stime hundredths of a second; an interrupt ends the sleep early.", nullptr};
    ZelParam *pars = zel_exe_param("stime", ZEL_INTEGER, help_t, nullptr, 1, stime, &stime_min,
                                   &stime_max, &stime_def);
    return zel_exe_add("nap:general", fun_cmd_nap, nullptr, pars, help);
  }
  // One tick is 10 ms, so 150 ticks is 1.5 s. The loop ends early once sig_intr is set.
  for (int i = 0; i < stime[0] && !sig_intr; i++) {
    timespec tick = {0, 10000000L};
    // nanosleep writes the time still left back into tick, so a tick cut short by a signal resumes
    // for the rest unless sig_intr is set.
    while (nanosleep(&tick, &tick) != 0 && errno == EINTR && !sig_intr) {
    }
  }
  // 0 when the sleep was interrupted, 1 when it ran to the end.
  return sig_intr ? 0 : 1;
}

// Registers x, y, z and pnumber, in that order, on the first call; later calls place a probe.
int fun_cmd_probe(int, char **)
{
  // pnumber's range is -1..8, so -1 and 8 pass the parameter check and then move no probe.
  static int called = 0, pnumber[1], pn_min = -1, pn_max = 8, pn_def = -1;
  static double pos[3], pos_min = -1, pos_max = 1, pos_def = 0;
  if (!called) {
    called = 1;
    static const char *const help_x[] = {"x in the object's grid, -1..1", nullptr};
    static const char *const help_y[] = {"y in the object's grid, -1..1", nullptr};
    static const char *const help_z[] = {"z in the object's grid, -1..1", nullptr};
    static const char *const help_p[] = {"probe number 0..7; any other leaves every probe",
                                         nullptr};
    static const char *const help[] = {
        "place a sound probe",
        "Sets probe pnumber to (x, y, z), redraws the probe markers and samples the data",
        "of the current object at every probe; nothing is played.", nullptr};
    ZelParam *pars = zel_exe_link_param(zel_exe_param("xvalue", ZEL_DOUBLE, help_x, nullptr, 1,
                                                      &pos[0], &pos_min, &pos_max, &pos_def),
                                        zel_exe_param("yvalue", ZEL_DOUBLE, help_y, nullptr, 1,
                                                      &pos[1], &pos_min, &pos_max, &pos_def),
                                        zel_exe_param("zvalue", ZEL_DOUBLE, help_z, nullptr, 1,
                                                      &pos[2], &pos_min, &pos_max, &pos_def),
                                        zel_exe_param("pnumber", ZEL_INTEGER, help_p, nullptr, 1,
                                                      pnumber, &pn_min, &pn_max, &pn_def),
                                        nullptr);
    return zel_exe_add("probe:sound", fun_cmd_probe, nullptr, pars, help);
  }
  if (sig_intr)
    return 0;
  // Non-finite coordinates are rejected before any sound state changes.
  if (!finite_all(pos, 3))
    return zel_out(0, 1, "probe: coordinates must be numbers");
  do_init();
  int p = pnumber[0];
  // Only 0..SND_PROBES-1 is stored; the markers are redrawn in every case.
  if (p >= 0 && p < SND_PROBES)
    for (int k = 0; k < 3; k++)
      snd.pprobe[p][k] = float(pos[k]);
  draw_probe();
  return 1;
}

// Every option defaults to a negative value that means leave as is. On later calls, only the
// options that are not negative change snd.
int fun_cmd_sattr(int, char **)
{
  static int called = 0;
  static int scal[1], slot[1], stype[1], prb[1], ponoff[1], chan[1], sonoff[1], minh[1], maxh[1];
  static double mvol[1], minval[1], maxval[1], minvol[1], maxvol[1];
  static int i_none = -1, i_one = 1, i_seven = 7, i_hundred = 100, i_herz = 1300;
  // Negative defaults: -1.1 for the master volume and the value range, -1.0 for the volumes.
  static double d_none = -1.1, d_vnone = -1.0, d_one = 1.0;
  if (!called) {
    called = 1;
    static const char *const help_S[] = {"pitch scale: 0 continuous, 1 the note table", nullptr};
    static const char *const help_m[] = {"master volume 0..1", nullptr};
    static const char *const help_s[] = {"slot 0..7 that the options below change", nullptr};
    static const char *const help_t[] = {"sound type of the slot", nullptr};
    static const char *const help_p[] = {"probe 0..7 the slot listens to (-P: that probe)",
                                         nullptr};
    static const char *const help_P[] = {"probe named by -p off (0) or on (1)", nullptr};
    static const char *const help_c[] = {"channel 0..7 the slot listens to", nullptr};
    static const char *const help_o[] = {"slot off (0) or on (1)", nullptr};
    static const char *const help_a[] = {"lowest data value of the slot's range", nullptr};
    static const char *const help_A[] = {"highest data value of the slot's range", nullptr};
    static const char *const help_v[] = {"volume at the lowest value", nullptr};
    static const char *const help_V[] = {"volume at the highest value", nullptr};
    static const char *const help_h[] = {"lowest pitch, Hz", nullptr};
    static const char *const help_H[] = {"highest pitch, Hz", nullptr};
    static const char *const help[] = {
        "set sound attributes",
        "Stores the attributes given; an option left out (or given a negative value) changes",
        "nothing. Per-slot options act only with -s. Nothing is sampled or played, and the",
        "note-index bounds are not recomputed from -h and -H.", nullptr};
    ZelParam *opts = zel_exe_link_param(
        zel_exe_param("-Sscaltype", ZEL_INTEGER, help_S, nullptr, 1, scal, &i_none, &i_one,
                      &i_none),
        zel_exe_param("-mmvol", ZEL_DOUBLE, help_m, nullptr, 1, mvol, &d_none, &d_one, &d_none),
        zel_exe_param("-ssound", ZEL_INTEGER, help_s, nullptr, 1, slot, &i_none, &i_seven, &i_none),
        zel_exe_param("-tsoundtype", ZEL_INTEGER, help_t, nullptr, 1, stype, &i_none, &i_hundred,
                      &i_none),
        zel_exe_param("-pprobe", ZEL_INTEGER, help_p, nullptr, 1, prb, &i_none, &i_seven, &i_none),
        zel_exe_param("-Pponoff", ZEL_INTEGER, help_P, nullptr, 1, ponoff, &i_none, &i_one,
                      &i_none),
        zel_exe_param("-cchannel", ZEL_INTEGER, help_c, nullptr, 1, chan, &i_none, &i_seven,
                      &i_none),
        zel_exe_param("-osonoff", ZEL_INTEGER, help_o, nullptr, 1, sonoff, &i_none, &i_one,
                      &i_none),
        zel_exe_param("-aminval", ZEL_DOUBLE, help_a, nullptr, 1, minval, &d_none, &d_one, &d_none),
        zel_exe_param("-Amaxval", ZEL_DOUBLE, help_A, nullptr, 1, maxval, &d_none, &d_one, &d_none),
        zel_exe_param("-vminvol", ZEL_DOUBLE, help_v, nullptr, 1, minvol, &d_vnone, &d_one,
                      &d_vnone),
        zel_exe_param("-Vmaxvol", ZEL_DOUBLE, help_V, nullptr, 1, maxvol, &d_vnone, &d_one,
                      &d_vnone),
        zel_exe_param("-hminh", ZEL_INTEGER, help_h, nullptr, 1, minh, &i_none, &i_herz, &i_none),
        zel_exe_param("-Hmaxh", ZEL_INTEGER, help_H, nullptr, 1, maxh, &i_none, &i_herz, &i_none),
        nullptr);
    return zel_exe_add("sattr:sound", fun_cmd_sattr, opts, nullptr, help);
  }
  if (sig_intr)
    return 0;
  const double reals[] = {mvol[0], minval[0], maxval[0], minvol[0], maxvol[0]};
  // NaN or infinity in any real option stops the command before do_init and before any field
  // changes.
  if (!finite_all(reals, 5))
    return zel_out(0, 1, "sattr: values must be numbers");
  do_init();
  if (scal[0] >= 0)
    snd.scaltype = scal[0];
  if (mvol[0] >= 0)
    snd.mvollev = float(mvol[0]);
  // Switching a probe on or off needs both -p and -P. -p also sets the slot's probe below when -s
  // is given.
  if (prb[0] >= 0 && ponoff[0] >= 0)
    snd.pon[prb[0]] = ponoff[0];
  int s = slot[0];
  // Without a slot, the per-slot options are ignored.
  if (s < 0)
    return 1;
  if (stype[0] >= 0)
    snd.soundtype[s] = stype[0];
  if (prb[0] >= 0)
    snd.probe[s] = prb[0];
  if (chan[0] >= 0)
    snd.cha[s] = chan[0];
  if (sonoff[0] >= 0)
    snd.son[s] = sonoff[0];
  // A value below 0 counts as left out, so a negative lowest or highest value never gets stored,
  // though the range allows it.
  if (minval[0] >= 0)
    snd.minv[s] = float(minval[0]);
  if (maxval[0] >= 0)
    snd.maxv[s] = float(maxval[0]);
  if (minvol[0] >= 0)
    snd.minvol[s] = float(minvol[0]);
  if (maxvol[0] >= 0)
    snd.maxvol[s] = float(maxvol[0]);
  // Pitches are stored as given; the help text says the note-index bounds are not recomputed from
  // them.
  if (minh[0] >= 0)
    snd.minherz[s] = minh[0];
  if (maxh[0] >= 0)
    snd.maxherz[s] = maxh[0];
  return 1;
}

namespace {

// The block-length parameter shared by the play commands.
ZelParam *slength_param(double *slength)
{
  // The statics are shared by every command built on this parameter: 0..2 seconds, default 1.
  static double lmin = 0, lmax = 2, ldef = 1;
  static const char *const help_l[] = {"block length in seconds, 0..2", nullptr};
  return zel_exe_param("slength", ZEL_DOUBLE, help_l, nullptr, 1, slength, &lmin, &lmax, &ldef);
}

// The coordinates of splay and rplay: accepted, but they move no probe.
ZelParam *position_params(double *pos, ZelParam *last)
{
  // Chains x, y and z in front of last. The values are stored in pos and not read by the play
  // commands.
  static double pmin = -1, pmax = 1, pdef = 0;
  static const char *const help_x[] = {"x (accepted; moves no probe)", nullptr};
  static const char *const help_y[] = {"y (accepted; moves no probe)", nullptr};
  static const char *const help_z[] = {"z (accepted; moves no probe)", nullptr};
  return zel_exe_link_param(
      zel_exe_param("xvalue", ZEL_DOUBLE, help_x, nullptr, 1, &pos[0], &pmin, &pmax, &pdef),
      zel_exe_param("yvalue", ZEL_DOUBLE, help_y, nullptr, 1, &pos[1], &pmin, &pmax, &pdef),
      zel_exe_param("zvalue", ZEL_DOUBLE, help_z, nullptr, 1, &pos[2], &pmin, &pmax, &pdef), last,
      nullptr);
}

// Samples, maps and plays one block of `seconds` in `mode`.
int play_block(int mode, double seconds, bool data_field)
{
  // mode becomes snd.pmode. The callers pass 0 for splay and splay2, 2 for the rplay pair and 3
  // for mplay. The data field is shown only for splay.
  if (sig_intr)
    return 0;
  if (!std::isfinite(seconds))
    return zel_out(0, 1, "the block length must be a number");
  do_init();
  snd.pmode = mode;
  // Samples at the probes first, so play_sound works on this call's data.
  get_data();
  play_sound(snd, float(seconds));
  if (data_field)
    show_data();
  return 1;
}

} // namespace

int fun_cmd_splay(int, char **)
{
  static int called = 0;
  static double pos[3], slength[1];
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "sample and play one block",
        "Sets the play mode to non-continuous, samples the data at the probes, maps the",
        "values and plays one block of slength seconds.", nullptr};
    return zel_exe_add("splay:sound", fun_cmd_splay, nullptr,
                       position_params(pos, slength_param(slength)), help);
  }
  // Mode 0, and only splay shows the data field afterwards.
  return play_block(0, slength[0], true);
}

int fun_cmd_splay2(int, char **)
{
  static int called = 0;
  static double slength[1];
  if (!called) {
    called = 1;
    static const char *const help[] = {"sample and play one block",
                                       "As splay, without coordinates.", nullptr};
    return zel_exe_add("splay2:sound", fun_cmd_splay2, nullptr, slength_param(slength), help);
  }
  // Same as splay but without coordinates or the data field.
  return play_block(0, slength[0], false);
}

int fun_cmd_rplay(int, char **)
{
  static int called = 0;
  static double pos[3], slength[1];
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "sample and play one block on the remote sample player",
        "Samples and maps, sets the play mode to remote and sends the slot tables for one",
        "block of slength seconds to the sample player on the sound host",
        "(TAVIX_SOUND_HOST, host or host:port, default localhost:5576).", nullptr};
    return zel_exe_add("rplay:sound", fun_cmd_rplay, nullptr,
                       position_params(pos, slength_param(slength)), help);
  }
  // Mode 2; the coordinates are accepted but unused.
  return play_block(2, slength[0], false);
}

int fun_cmd_rplay2(int, char **)
{
  static int called = 0;
  static double slength[1];
  if (!called) {
    called = 1;
    static const char *const help[] = {"sample and play one block on the remote sample player",
                                       "As rplay, without coordinates.", nullptr};
    return zel_exe_add("rplay2:sound", fun_cmd_rplay2, nullptr, slength_param(slength), help);
  }
  // Same as rplay but without coordinates.
  return play_block(2, slength[0], false);
}

int fun_cmd_mplay(int, char **)
{
  static int called = 0;
  static double slength[1];
  if (!called) {
    called = 1;
    static const char *const help[] = {
        "sample and play one MIDI block",
        "Samples and maps, sets the play mode to MIDI and sends one block of notes of",
        "slength seconds to the MIDI port (or to the file named by TAVIX_MIDI_FILE).", nullptr};
    return zel_exe_add("mplay:sound", fun_cmd_mplay, nullptr, slength_param(slength), help);
  }
  // Mode 3, with the block length only.
  return play_block(3, slength[0], false);
}
