// sound/snd_synth.cpp -- one block of sound from the slot tables: five synthesised waveforms
// and nine recorded instruments, mixed with saturation into 16-bit mono samples.
#include "sound/snd_out.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

short sbuf[SND_BLOCK_MAX];

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int INSTRUMENTS = 9;

struct Instrument {
  const char *file;
  float gain;
};
const Instrument INSTRUMENT[INSTRUMENTS] = {
    {"FLUTE_SAMP", 10}, {"SAX_SAMP", 1},  {"STEEL_SAMP", 5},   {"GONG_SAMP", 5},  {"ORGAN_SAMP", 5},
    {"ELORG_SAMP", 10}, {"BAGP_SAMP", 5}, {"BASSOON_SAMP", 5}, {"PANFL_SAMP", 1},
};

// Loaded recordings, kept for the rest of the run.
std::unique_ptr<short[]> recordings[INSTRUMENTS];

// Accumulator of the block being mixed: whole-number contributions, saturated at the end.
int32_t mix[SND_BLOCK_MAX];

// A unit phasor turned by omega per sample; renormalised now and then so that long blocks
// keep their amplitude.
struct Phasor {
  double c = 1, s = 0, dc, ds;
  explicit Phasor(double omega) : dc(std::cos(omega)), ds(std::sin(omega)) {}
  void step()
  {
    double nc = c * dc - s * ds;
    s = s * dc + c * ds;
    c = nc;
  }
  void renormalise()
  {
    double k = 1 / std::sqrt(c * c + s * s);
    c *= k, s *= k;
  }
};

void add_sine(float a, double omega, int n, bool harmonics)
{
  Phasor p(omega);
  const double half = 65535.0 / 2;
  for (int k0 = 0; k0 < n; k0 += 1024) {
    int k1 = std::min(n, k0 + 1024);
    for (int k = k0; k < k1; k++) {
      double w = p.s;
      if (harmonics) {
        double s2 = 2 * p.s * p.c, c2 = p.c * p.c - p.s * p.s; // sin 2x, cos 2x
        w = 0.5 * p.s + 0.3 * s2 + 0.2 * (2 * s2 * c2);
      }
      mix[k] += int32_t(a * float(half * w + 0.5));
      p.step();
    }
    p.renormalise();
  }
}

// Box (square) and saw (triangle) at f Hz: the level flips every half period r / (2 f)
// samples, with the phase kept fractional; the counter starts at 0 for every block.
void add_box_saw(float a, double f, int rate, int n, bool saw)
{
  if (!(f > 0))
    return;
  double h = rate / (2 * f), c = 0;
  int level = 0;
  for (int k = 0; k < n; k++) {
    double l = level;
    if (saw)
      l = level ? 1 - c / h : c / h;
    mix[k] += int32_t(a * float(65535.0 * l / 2 + 0.5));
    c += 1;
    if (c >= h) {
      c -= h;
      level = !level;
    }
  }
}

// Noise: random() & 0x5fff per sample. The samples come from a xorshift generator seeded by
// random() once per voice, which gives the same spread of values many times faster.
void add_noise(float a, int n)
{
  uint32_t x = uint32_t(random()) | 1u;
  for (int k = 0; k < n; k++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    mix[k] += int32_t(a * float(x & 0x5fff));
  }
}

void add_recording(float a, const short *rec, int f, int rate, int n)
{
  int m = snd_note_segment(f);
  const short *seg = rec + long(m) * SND_SEGMENT;
  double step = double(SND_RECORD_RATE) / rate, p = 0;
  for (int k = 0; k < n; k++) {
    mix[k] += int32_t(a * float(seg[int(p)]));
    p += step;
    if (p >= SND_SEGMENT)
      p -= SND_SEGMENT;
  }
}

} // namespace

int snd_note_segment(int f)
{
  int best = 0;
  for (int k = 1; k < SND_NOTES; k++)
    if (std::abs(notes[k] - f) < std::abs(notes[best] - f))
      best = k;
  return best;
}

const short *snd_instrument(int soundtype)
{
  int i = soundtype - 6;
  if (i < 0 || i >= INSTRUMENTS)
    return nullptr;
  if (recordings[i])
    return recordings[i].get();
  const char *home = std::getenv("TAVIX_HOME");
  std::string path = std::string(home ? home : "") + "/sounds/" + INSTRUMENT[i].file;
  FILE *f = home ? std::fopen(path.c_str(), "rb") : nullptr;
  std::vector<unsigned char> bytes(size_t(SND_RECORDING_SAMPLES) * 2);
  size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  if (f)
    std::fclose(f);
  if (got != bytes.size()) { // missing or short: not a recording
    if (i == 2)
      std::fprintf(stderr, "Can't find %s %s\n", INSTRUMENT[i].file, path.c_str());
    else
      std::fprintf(stderr, "Can't find %s\n", INSTRUMENT[i].file);
    return nullptr;
  }
  auto rec = std::make_unique<short[]>(SND_RECORDING_SAMPLES);
  for (int k = 0; k < SND_RECORDING_SAMPLES; k++)
    rec[k] = short(uint16_t(bytes[2 * size_t(k)] << 8 | bytes[2 * size_t(k) + 1]));
  recordings[i] = std::move(rec);
  return recordings[i].get();
}

float snd_instrument_gain(int soundtype)
{
  int i = soundtype - 6;
  return i >= 0 && i < INSTRUMENTS ? INSTRUMENT[i].gain : 0.0f;
}

void snd_forget_instruments()
{
  for (auto &r : recordings)
    r.reset();
}

int snd_block_length(float seconds, int rate)
{
  float n = seconds * float(rate);
  if (!(n > 0))
    return 0;
  if (n > float(SND_BLOCK_MAX)) {
    std::fprintf(stderr, "play_sound: a block of %g s at %d Hz is longer than %d samples: cut\n",
                 double(seconds), rate, SND_BLOCK_MAX);
    return SND_BLOCK_MAX;
  }
  return int(n);
}

int snd_synthesize(const SoundTables &t, float seconds, int rate, short *out)
{
  int n = snd_block_length(seconds, rate);
  std::fill_n(mix, SND_BLOCK_MAX, 0);
  for (int s = 0; s < SND_SLOTS; s++) {
    if (!snd_voice_sounds(t, s))
      continue;
    int f = t.herz[s];
    float a = t.mvollev * t.vol[s];
    if (!std::isfinite(a))
      continue;
    switch (t.soundtype[s]) {
    case 1:
      add_sine(a, TWO_PI * f / rate, n, false);
      break;
    case 4:
      add_sine(a, TWO_PI * f / rate, n, true);
      break;
    case 2:
    case 3:
      add_box_saw(a, f, rate, n, t.soundtype[s] == 3);
      break;
    case 5:
      add_noise(a, n);
      break;
    default: {
      const short *rec = snd_instrument(t.soundtype[s]);
      if (t.soundtype[s] >= 6 && t.soundtype[s] <= 14 && !rec)
        return -1; // the whole block is abandoned; the file is tried again next time
      if (rec)
        add_recording(a * snd_instrument_gain(t.soundtype[s]), rec, f, rate, n);
      break;
    }
    }
  }
  for (int k = 0; k < n; k++)
    out[k] = short(std::clamp(mix[k], int32_t(-32768), int32_t(32767)));
  std::fill(out + n, out + SND_BLOCK_MAX, short(0));
  return n;
}
