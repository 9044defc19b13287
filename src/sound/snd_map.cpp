// sound/snd_map.cpp -- values to sound: pitch (continuous or on the note table) and volume of
// each slot, the pitch of aerial voices, and the volume and pan of a point inside an area.
// Single precision throughout, as the players expect the same figures on every path.
#include "sound/sound.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI_F = 3.14159265358979f;

int note_index(int k)
{
  return std::clamp(k, 0, SND_NOTES - 1);
}

// The slot's channel is a sampled channel of the current object: 0..min(fdim, 7).
bool channel_valid(const SoundTables &t, int c)
{
  return c >= 0 && c < SND_CHANNELS && c <= t.fdim;
}

float slot_value(const SoundTables &t, int s)
{
  int p = std::clamp(t.probe[s], 0, SND_PROBES - 1);
  return t.value[p][t.cha[s]];
}

} // namespace

int snd_pitch(const SoundTables &t, int s, float v)
{
  float lo = t.minv[s], hi = t.maxv[s];
  if (t.scaltype == 1) {
    int a = note_index(t.minind[s]), b = note_index(t.maxind[s]);
    if (!(v > lo)) // a value that is not a number takes the low bound too
      return notes[a];
    if (v > hi)
      return notes[b];
    float k = float(a) + (v - lo) / ((hi - lo) / float(b - a));
    // Reversed index bounds run the table downwards; keep the index between them.
    if (!std::isfinite(k))
      return notes[a];
    int i = std::clamp(int(k), std::min(a, b), std::max(a, b));
    return notes[i];
  }
  int fmin = t.minherz[s], fmax = t.maxherz[s];
  if (!(v > lo))
    return fmin;
  if (v > hi)
    return fmax;
  float f = float(fmin) + float(fmax - fmin) * ((v - lo) / (hi - lo));
  if (!std::isfinite(f))
    return fmin;
  return std::clamp(int(f), std::min(fmin, fmax), std::max(fmin, fmax));
}

float snd_volume(const SoundTables &t, int s, float v)
{
  float lo = t.minv[s], hi = t.maxv[s];
  float lowest = t.minvol[s], loudest = t.maxvol[s];
  float out;
  if (!(v >= lo)) // below the range, or not a number
    out = lowest;
  else if (v > hi)
    out = loudest;
  else
    out = lowest + (loudest - lowest) * ((v - lo) / (hi - lo));
  if (!std::isfinite(out)) // v = lo = hi gives 0/0: the low bound
    out = lowest;
  if (!std::isfinite(out))
    return 0.0f;
  return std::clamp(out, 0.0f, 1.0f);
}

void define_pitch(SoundTables *t, int first)
{
  for (int s = std::max(first, 0); s < SND_SLOTS; s++) {
    if (!channel_valid(*t, t->cha[s])) {
      snd_info("Channel is not valid!");
      continue;
    }
    t->herz[s] = snd_pitch(*t, s, slot_value(*t, s));
  }
}

void define_vol(SoundTables *t, int first)
{
  for (int s = std::max(first, 0); s < SND_SLOTS; s++) {
    if (!channel_valid(*t, t->cha[s])) {
      snd_info("Channel is not valid!");
      continue;
    }
    t->vol[s] = snd_volume(*t, s, slot_value(*t, s));
  }
}

void define_pitch_aerial(SoundTables *t, int n)
{
  int c = t->cha[0];
  for (int v = 0; v < n && v < SND_SLOTS; v++) {
    if (!channel_valid(*t, c)) {
      snd_info("Channel is not valid!");
      continue;
    }
    t->herz[v] = snd_pitch(*t, 0, t->aerial_value[v][c]);
  }
}

void find_index(const int *herzarray, int *indexarray)
{
  for (int s = 0; s < SND_SLOTS; s++) {
    int k = 0;
    while (k < SND_NOTES - 1 && notes[k] < herzarray[s])
      k++;
    indexarray[s] = k;
  }
}

void snd_aerial_vol_pan(const SoundTables &t, int p, float xr, float yr, float g, float *volume,
                        int *pan)
{
  p = std::clamp(p, 0, SND_PROBES - 1);
  float r = std::sqrt(g);
  float v = 1.0f;
  if (t.sensit_type[p] != 1)
    v = (t.rad[p] - r) / t.rad[p];
  if (t.dir_pr_type[p] == 1) {
    float c = r > 0 ? xr / r : 1.0f; // the centre counts as straight ahead
    v = std::pow(v * 0.5f * (c + 1.0f), t.sensit_fact[p]);
  }
  *volume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;

  int pn = 63;
  if (r > 0) {
    float theta = std::atan2(yr, xr);
    pn = int(63.0f - theta * 127.0f / PI_F);
    if (pn < 0)
      pn = -pn;
    if (pn >= 128)
      pn = 254 - pn;
  }
  *pan = snd_pan_curve(std::clamp(pn, 0, 127), t.pan_fact[p]);
}

int snd_pan_curve(int pan, float pf)
{
  if (pf == 1.0f)
    return pan;
  float curved = pan < 63 ? std::pow(float(pan) / 63.0f, pf) * 63.0f
                          : 127.0f - std::pow(float(127 - pan) / 63.0f, pf) * 63.0f;
  return std::isfinite(curved) ? int(std::clamp(curved, 0.0f, 127.0f)) : 63;
}
