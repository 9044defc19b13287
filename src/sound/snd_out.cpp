// sound/snd_out.cpp -- first-use set-up of the outputs and one block in the current play mode.
#include "sound/snd_out.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int AudioUsageOn, MIDIUsageOn;

namespace {

int rate = SND_RATE;
int audio_to_file = 0; // the audio file takes the blocks instead of the player
int last_mode = 0;

} // namespace

int snd_rate()
{
  return rate;
}

void init_play()
{
  if (!std::getenv("TAVIX_HOME"))
    std::fputs("Environment variable TAVIX_HOME not set \n", stderr); // no recordings then
  std::string why;
  MIDIUsageOn = snd_midi_open(&why);
  if (!MIDIUsageOn)
    std::fprintf(stderr, "MIopen: %s\n", why.c_str());
  snd_midi_reset();

  AudioUsageOn = 0;
  audio_to_file = snd_audio_file_open(SND_RATE) == 1;
  if (audio_to_file) {
    rate = SND_RATE;
    AudioUsageOn = 1;
  } else if (snd_player_start(&rate, &why)) {
    AudioUsageOn = 1;
  } else {
    std::fprintf(stderr, "%s\n", why.c_str());
    return;
  }
  std::fprintf(stderr, "init play : rate = %d\n", rate);
  std::atexit(snd_out_close);
}

void play_sound(const SoundTables &t, float seconds)
{
  int mode = t.pmode;
  if (last_mode == 3 && mode != 3)
    snd_midi_silence(); // no note may hang once MIDI is left
  last_mode = mode;
  switch (mode) {
  case 0:
  case 1: {
    if (!AudioUsageOn) {
      snd_info("Better get Indigo!!");
      return;
    }
    int n = snd_synthesize(t, seconds, rate, sbuf);
    if (n < 0)
      return;
    if (audio_to_file)
      snd_audio_file_write(sbuf, n);
    else
      snd_player_send(mode, sbuf, n);
    return;
  }
  case 2:
  case 4:
    if (snd_player_running())
      snd_player_send(mode, nullptr, 0); // the player stops repeating
    snd_remote_play(t, mode, seconds, t.NrOfSounds);
    return;
  case 3:
    if (snd_player_running())
      snd_player_send(mode, nullptr, 0);
    play_midi(t, t.NrOfSounds);
    snd_midi_block_done(seconds);
    return;
  default:
    return;
  }
}

void snd_play_current()
{
  play_sound(snd, snd.sec);
}

void snd_out_close()
{
  snd_midi_silence();
  snd_midi_close();
  snd_audio_file_close();
  snd_player_stop();
  snd_remote_close();
}
