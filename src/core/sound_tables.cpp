// core/sound_tables.cpp -- the sound tables and their defaults.
#include "core/sound_tables.h"

#include <algorithm>

// The one table set every module reads. As a static it starts zeroed until init_arrays and
// init_vars fill it; neither of them sets fdim or init_done.
SoundTables snd;

void init_arrays(SoundTables *t)
{
  // Each slot starts off and silent (vol 0), with a pitch range of 220..880 Hz and note indices
  // spanning the whole table, 0..36.
  for (int s = 0; s < SND_SLOTS; s++) {
    t->son[s] = 0;
    t->soundtype[s] = 1;
    t->herz[s] = 220;
    t->minherz[s] = 220;
    t->maxherz[s] = 880;
    t->minind[s] = 0;
    t->maxind[s] = SND_NOTES - 1;
    t->cha[s] = 0;
    t->probe[s] = 0;
    t->minv[s] = 0.0f;
    t->maxv[s] = 1.0f;
    t->minvol[s] = 1.0f;
    t->maxvol[s] = 1.0f;
    t->vol[s] = 0.0f;
    t->pan_pos[s] = 63;
    std::fill_n(t->aerial_value[s], SND_CHANNELS, 0.0f);
  }
  // After the loop, only slot 0 is switched on.
  t->son[0] = 1;
  for (int p = 0; p < SND_PROBES; p++) {
    std::fill_n(t->pprobe[p], 3, 0.0f);
    t->pon[p] = 0;
    t->pdon[p] = 0;
    // -1: no parent, so no probe follows another at start.
    t->probe_parent[p] = -1;
    t->pr_type[p] = 1;
    t->aerial_pr_type[p] = 1;
    t->sensit_type[p] = 1;
    t->dir_pr_type[p] = 1;
    t->sensit_fact[p] = 1.0f;
    t->pan_fact[p] = 1.0f;
    t->angle[p] = 0;
    t->factor[p] = t->ofactor[p] = 2.0f;
    t->rad[p] = t->orad[p] = 0.2f;
    t->oldx[p] = t->oldy[p] = t->oldz[p] = 0.0f;
    t->aoldx[p] = t->aoldy[p] = t->aoldz[p] = 0.0f;
    std::fill_n(t->value[p], SND_CHANNELS, 0.0f);
  }
  // Only probe 0 starts on.
  t->pon[0] = 1;
}

void init_vars(SoundTables *t)
{
  t->pmode = 0;
  t->scaltype = 1;
  t->mvollev = 0.15f;
  t->sec = 1.0f;
  // Repeats the enabling of slot 0 and probe 0, so a call to init_vars alone leaves them on as
  // well.
  t->son[0] = 1;
  t->pon[0] = 1;
  t->sh_cha = 0;
  std::fill_n(t->pprobe[0], 3, 0.0f);
  t->probe_nr = 0;
  t->NrOfSounds = 1;
}

int snd_aerial_active(const SoundTables &t)
{
  return t.pon[0] && t.pr_type[0] == 2;
}

int snd_voice_sounds(const SoundTables &t, int v)
{
  // An index outside 0..23 answers 0 before any array is read.
  if (v < 0 || v >= SND_SLOTS)
    return 0;
  // Here son is ignored: with NrOfSounds 3, voices 0, 1 and 2 sound and voice 3 does not, even
  // with son[3] set.
  if (snd_aerial_active(t))
    return v < t.NrOfSounds;
  return t.son[v] != 0;
}
