// snd_make_instruments -- writes the nine recorded instruments of the sound output from a
// General MIDI sound font: for each, the 37 notes of the note table, 22050 samples each at
// 44100 Hz, mono, 16-bit big-endian, scaled so that the loudest sample times the instrument's
// gain is 32767. Every note starts from a reset synthesiser and is bent to the table's exact
// frequency (202, 404 and 808 Hz lie off the tempered scale).
// Usage: snd_make_instruments soundfont.sf2 output-directory
#include "core/sound_tables.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100, SEGMENT = 22050;

struct Recording {
  const char *file;
  int program; // General MIDI, counted from 0
  float gain;  // the player multiplies the samples by this
};
const Recording RECORDINGS[] = {
    {"FLUTE_SAMP", 73, 10}, {"SAX_SAMP", 65, 1},     {"STEEL_SAMP", 114, 5},
    {"GONG_SAMP", 14, 5},   {"ORGAN_SAMP", 19, 5},   {"ELORG_SAMP", 16, 10},
    {"BAGP_SAMP", 109, 5},  {"BASSOON_SAMP", 70, 5}, {"PANFL_SAMP", 75, 1},
};

// One note of f Hz: the nearest key, bent (range 2 semitones) onto f.
void render_note(fluid_synth_t *synth, int sfont, int program, double f, float *out)
{
  fluid_synth_system_reset(synth);
  fluid_synth_program_select(synth, 0, sfont, 0, program);
  double key = 69 + 12 * std::log2(f / 440);
  int k = int(std::lround(key));
  int bend = std::clamp(int(std::lround(8192 + (key - k) / 2 * 8192)), 0, 16383);
  fluid_synth_pitch_bend(synth, 0, bend);
  fluid_synth_noteon(synth, 0, k, 100);
  std::vector<float> left(SEGMENT), right(SEGMENT);
  fluid_synth_write_float(synth, SEGMENT, left.data(), 0, 1, right.data(), 0, 1);
  fluid_synth_noteoff(synth, 0, k);
  for (int i = 0; i < SEGMENT; i++)
    out[i] = (left[size_t(i)] + right[size_t(i)]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: snd_make_instruments soundfont.sf2 output-directory\n");
    return 2;
  }
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  fluid_settings_t *settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", RATE);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t *synth = new_fluid_synth(settings);
  int sfont = fluid_synth_sfload(synth, argv[1], 1);
  if (sfont == FLUID_FAILED) {
    std::fprintf(stderr, "snd_make_instruments: cannot load %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  std::vector<float> wave(size_t(SND_NOTES) * SEGMENT);
  for (const Recording &r : RECORDINGS) {
    for (int n = 0; n < SND_NOTES; n++)
      render_note(synth, sfont, r.program, notes[n], &wave[size_t(n) * SEGMENT]);
    float peak = 0;
    for (float v : wave)
      peak = std::max(peak, std::fabs(v));
    double scale = peak > 0 ? 32767.0 / (double(peak) * r.gain) : 0;
    std::vector<unsigned char> bytes(wave.size() * 2);
    for (size_t i = 0; i < wave.size(); i++) {
      long s = std::clamp(std::lround(wave[i] * scale), -32768L, 32767L);
      bytes[2 * i] = static_cast<unsigned char>((s >> 8) & 0xFF);
      bytes[2 * i + 1] = static_cast<unsigned char>(s & 0xFF);
    }
    std::string path = std::string(argv[2]) + "/" + r.file;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "snd_make_instruments: cannot write %s\n", path.c_str());
      status = 1;
    }
    if (f)
      std::fclose(f);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return status;
}
