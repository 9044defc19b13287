// sound/snd_midi.cpp -- the MIDI block: note numbers from the note table, programs,
// controllers and notes per voice, and silencing every voice.
#include "sound/snd_out.h"

#include <algorithm>
#include <cmath>

namespace {

// Used for every note on and note off, and as the data byte of all-notes-off.
constexpr int VELOCITY = 88;

struct MidiVoices {
  int oldnote[SND_SLOTS];
  int oldsound[SND_SLOTS];
  bool first[SND_SLOTS];
  // Tells play_midi which voices still need a note off.
  bool sounding[SND_SLOTS]; // sounded after the previous block
  int old_nr_sounds;
};
MidiVoices mv;
bool mv_ready = false;

int data_byte(int v)
{
  return std::clamp(v, 0, 127);
}

void send(int status, int channel, int d1, int d2, int length)
{
  unsigned char msg[3];
  makemessage(msg, status, channel, d1, d2);
  snd_midi_send(msg, length);
}

void ready()
{
  if (!mv_ready)
    snd_midi_reset();
}

} // namespace

// Each slot's old note starts at 48, the note snd_midi_note gives below the table's first entry.
// Programs start at 5 for slots below 15 and 0 otherwise. Only slots below 12 send their first
// program and controller reset.
void snd_midi_reset()
{
  for (int i = 0; i < SND_SLOTS; i++) {
    mv.oldnote[i] = 48;
    mv.oldsound[i] = i < 15 ? 5 : 0;
    mv.first[i] = i < 12;
    mv.sounding[i] = false;
  }
  mv.old_nr_sounds = 0;
  mv_ready = true;
}

void makenote(unsigned char msg[3], int status, int channel, int note, int velocity)
{
  makemessage(msg, status, channel, note, velocity);
}

void makemessage(unsigned char msg[3], int status, int channel, int data1, int data2)
{
  // Status keeps its high nibble and the channel fills the low one. Data bytes are clamped to
  // 0..127, so an out-of-range volume or pan goes to its limit.
  msg[0] = static_cast<unsigned char>((status & 0xF0) | (channel & 15));
  msg[1] = static_cast<unsigned char>(data_byte(data1));
  msg[2] = static_cast<unsigned char>(data_byte(data2));
}

int snd_midi_note(int f)
{
  // j counts table entries not above f. A frequency below every entry gives 48; one at or above
  // all of them gives 48 + SND_NOTES.
  int j = 0;
  while (j < SND_NOTES && notes[j] <= f)
    j++;
  return 48 + j;
}

void play_midi(const SoundTables &t, int count)
{
  ready();
  int now_count = 0;
  for (int i = 0; i < SND_SLOTS; i++) {
    bool now = snd_voice_sounds(t, i);
    if (!now && !mv.sounding[i])
      continue;
    // Slot i and slot i + 16 share a MIDI channel.
    int ch = i & 15;
    int note = snd_midi_note(t.herz[i]);
    if (mv.first[i]) {
      mv.first[i] = false;
      // Program change is sent with length 2, so the third byte is not sent.
      send(0xC0, ch, mv.oldsound[i], 0, 2);
      send(0xB0, ch, 121, 1, 3); // reset all controllers
      mv.oldnote[i] = note;
    }
    int program = data_byte(t.soundtype[i]);
    if (program != mv.oldsound[i]) {
      send(0xC0, ch, program, 0, 2);
      mv.oldsound[i] = program;
    }
    if (now) {
      float v = t.vol[i] * 127;
      send(0xB0, ch, 7, std::isfinite(v) ? int(v) : 0, 3);
      send(0xB0, ch, 10, t.pan_pos[i], 3);
      // The old note is switched off before the new one starts, so each voice keeps at most one
      // note.
      if (mv.sounding[i])
        send(0x80, ch, mv.oldnote[i], VELOCITY, 3);
      send(0x90, ch, note, VELOCITY, 3);
      mv.oldnote[i] = note;
      now_count++;
    } else {
      // A voice that has just stopped gets only its note off.
      send(0x80, ch, mv.oldnote[i], VELOCITY, 3);
    }
    mv.sounding[i] = now;
  }
  (void)count;
  mv.old_nr_sounds = now_count;
}

void snd_midi_silence(bool always)
{
  if (!MIDIUsageOn)
    return;
  ready();
  bool any = false;
  for (bool b : mv.sounding)
    any = any || b;
  // Without `always`, nothing is sent when no voice sounds.
  if (!always && !any)
    return;
  for (int k = 0; k < SND_SLOTS; k++) {
    int ch = k & 15;
    send(0xB0, ch, 123, VELOCITY, 3); // all notes off
    // An explicit note off follows all-notes-off for each slot's last note.
    send(0x80, ch, mv.oldnote[k], VELOCITY, 3);
    mv.sounding[k] = false;
  }
  mv.old_nr_sounds = 0;
  snd_midi_block_done(0); // the file is complete with the silence in it
}

void stop_play()
{
  if (snd.pmode == 3)
    snd_midi_silence(true);
}
