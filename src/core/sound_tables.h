// core/sound_tables.h -- the sound probes' and sound slots' tables: where the eight probes
// are, which of them are on or shown, their aerial areas, what each of the 24 slots (voices)
// listens to and how it maps values to pitch and volume, and the values last sampled.
//
// The tables live in the model so that every module can read them: sound/ owns the behaviour
// (sampling, mapping, playing), render/ draws the probe markers from them and the panels edit
// them. Kept out of the chief header: short field names would be shadowed by locals elsewhere.
#ifndef CORE_SOUND_TABLES_H
#define CORE_SOUND_TABLES_H

constexpr int SND_PROBES = 8;   // probes 0..7
constexpr int SND_SLOTS = 24;   // sound slots (voices) 0..23
constexpr int SND_CHANNELS = 8; // sampled channels per probe (channel 0 the magnitude)
constexpr int SND_NOTES = 37;   // entries of the note table

// The note table: semitone steps from 131 to 1046 Hz. Entries 8, 20 and 32 are 202, 404 and
// 808 Hz, off the tempered scale; the recorded instruments and the MIDI note numbers follow
// the table as it stands.
constexpr int notes[SND_NOTES] = {131, 139, 147, 156, 165, 175, 185, 196, 202, 220, 233, 247, 262,
                                  278, 294, 312, 330, 349, 370, 392, 404, 440, 466, 494, 523, 556,
                                  588, 624, 660, 698, 740, 784, 808, 880, 932, 988, 1046};

struct SoundTables {
  // Per probe.
  float pprobe[SND_PROBES][3];    // position, each coordinate -1..1 over the object's grid
  int pon[SND_PROBES];            // on: marker red; probe 0 on also enables the area test
  int pdon[SND_PROBES];           // marker shown (green) while off
  int probe_parent[SND_PROBES];   // parent probe, -1 none: follows the parent's moves
  int pr_type[SND_PROBES];        // 1 point probe, 2 aerial probe
  int aerial_pr_type[SND_PROBES]; // area shape: 1 ellipse, 2 rectangle, 3 region (as 2)
  int sensit_type[SND_PROBES];    // distance sensitivity: 1 constant, 2 linear, 3 as 2
  int dir_pr_type[SND_PROBES];    // 1 directional, 2 bidirectional, 3 omnidirectional
  float sensit_fact[SND_PROBES];  // exponent of the directional volume
  float pan_fact[SND_PROBES];     // exponent of the pan curve
  int angle[SND_PROBES];          // aerial direction, degrees counter-clockwise from +x
  float factor[SND_PROBES];       // stretch of the area along its direction
  float rad[SND_PROBES];          // half-size of the area across its direction
  float ofactor[SND_PROBES], orad[SND_PROBES];                   // factor and rad at the last edit
  float oldx[SND_PROBES], oldy[SND_PROBES], oldz[SND_PROBES];    // at the last point draw
  float aoldx[SND_PROBES], aoldy[SND_PROBES], aoldz[SND_PROBES]; // at the last aerial draw

  // Per sound slot.
  int son[SND_SLOTS];       // sound on
  int soundtype[SND_SLOTS]; // 1..5 synthesised, 6..14 recordings; the program in MIDI modes
  int herz[SND_SLOTS];      // pitch, Hz
  int minherz[SND_SLOTS], maxherz[SND_SLOTS];
  int minind[SND_SLOTS], maxind[SND_SLOTS]; // note-index bounds of the scaled pitch
  int cha[SND_SLOTS];                       // channel listened to
  int probe[SND_SLOTS];                     // probe listened to
  float minv[SND_SLOTS], maxv[SND_SLOTS];   // data value range
  float minvol[SND_SLOTS], maxvol[SND_SLOTS];
  float vol[SND_SLOTS];   // 0..1
  int pan_pos[SND_SLOTS]; // 0..127, 63 the middle

  // The values of the aerial voices, one row of channels per voice.
  float aerial_value[SND_SLOTS][SND_CHANNELS];

  // Scalars.
  int probe_nr;   // current probe
  int pmode;      // play mode: 0 non-continuous, 1 continuous, 2 remote, 3 MIDI, 4 RMIDI
  int scaltype;   // 0 continuous pitch, 1 scaled to the note table
  float mvollev;  // master volume
  float sec;      // block length, seconds
  int sh_cha;     // channel shown in the panel
  int NrOfSounds; // voices of the area test
  int fdim;       // component count of the object last sampled
  int init_done;  // the sound subsystem has been initialised

  float value[SND_PROBES][SND_CHANNELS]; // sampled data: row probe, column channel
};

extern SoundTables snd;

// The per-slot and per-probe defaults; value zeroed; vol 0 so nothing sounds before the first
// mapping.
void init_arrays(SoundTables *t);
// The scalars' defaults, slot 0 and probe 0 on, probe 0 at the centre.
void init_vars(SoundTables *t);

// Whether voice v (0..23) sounds. While probe 0 is an aerial probe that is on, the area test
// owns voices 0..NrOfSounds-1 and nothing else sounds; otherwise the slots with son set sound.
// Every output path asks this.
int snd_voice_sounds(const SoundTables &t, int v);
// 1 while probe 0 is an aerial probe that is on.
int snd_aerial_active(const SoundTables &t);

#endif
