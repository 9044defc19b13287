// sound/snd_device.cpp -- the MIDI port (RtMidi), the Standard MIDI File writer and the audio
// file (libsndfile). Both files are complete after every block, so a run that is killed
// leaves files that read.
#include "sound/snd_out.h"
#include "sound/snd_quiet.h"

#include <rtmidi/RtMidi.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Standard MIDI File: format 0, one track, 1000 ticks per quarter at 1,000,000 us per
// quarter, so a tick is 1 ms. After every block the track ends with End of Track at the
// block's end and its length is written; the next block writes over the End of Track.
class MidiFile {
public:
  // Writes the fixed header with a zero track length and starts the track with the tempo event at
  // delta 0. finish() then fills in the length and End of Track, so even a run with no notes
  // leaves a file that reads. Returns 0 with *why set when fopen fails.
  int open(const char *path, std::string *why)
  {
    f_ = std::fopen(path, "wb");
    if (!f_) {
      *why = std::string(path) + ": " + std::strerror(errno);
      return 0;
    }
    const unsigned char header[] = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                    1,   0x03, 0xE8, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    std::fwrite(header, 1, sizeof header, f_);
    const unsigned char tempo[] = {0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40};
    track_.assign(tempo, tempo + sizeof tempo);
    finish();
    return 1;
  }
  bool is_open() const { return f_ != nullptr; }
  // Event times are the block clock in whole milliseconds, written as a delta from the previous
  // event. For example, clock_ 0.25 s and last_ 100 give now 250 and a delta of 150. Events stay
  // in track_ and reach the disk at the next finish().
  void event(const unsigned char *msg, int length)
  {
    long now = std::lround(clock_ * 1000);
    delta(now - last_);
    last_ = now;
    track_.insert(track_.end(), msg, msg + length);
  }
  // A non-finite or non-positive length leaves the clock where it is but still rewrites the file.
  // snd_midi_silence relies on this when it passes 0.
  void advance(float seconds)
  {
    if (std::isfinite(seconds) && seconds > 0)
      clock_ += seconds;
    finish();
  }
  void close()
  {
    if (f_)
      std::fclose(f_);
    f_ = nullptr;
  }

private:
  FILE *f_ = nullptr;
  std::vector<unsigned char> track_; // events written, End of Track not included
  // Seconds summed over every advance() call.
  double clock_ = 0;
  // Tick of the latest event, so each new delta is relative to it.
  long last_ = 0;
  // Variable-length quantity: seven bits per byte, most significant group first, with the high bit
  // set on all but the last byte. 150 ticks gives v = {0x16, 0x81}, which is written as 0x81 0x16.
  // A negative delta is written as 0.
  void delta(long ticks, std::vector<unsigned char> *out = nullptr)
  {
    if (!out)
      out = &track_;
    unsigned char v[5];
    int n = 0;
    unsigned long t = static_cast<unsigned long>(std::max(ticks, 0L));
    v[n++] = t & 0x7F;
    while ((t >>= 7) != 0)
      v[n++] = static_cast<unsigned char>(0x80 | (t & 0x7F));
    while (n > 0)
      out->push_back(v[--n]);
  }
  // Works on a copy so track_ never holds End of Track. The tail adds the delta up to the clock's
  // end before End of Track, so the file's length matches the time played.
  void finish()
  {
    if (!f_)
      return;
    std::vector<unsigned char> tail = track_;
    delta(std::lround(clock_ * 1000) - last_, &tail);
    tail.insert(tail.end(), {0xFF, 0x2F, 0});
    unsigned long len = tail.size();
    unsigned char size[4] = {static_cast<unsigned char>(len >> 24),
                             static_cast<unsigned char>(len >> 16),
                             static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    // 18 is the offset of the four length bytes that follow "MTrk" in the header written by open.
    // The track is rewritten from just after them.
    std::fseek(f_, 18, SEEK_SET);
    std::fwrite(size, 1, 4, f_);
    std::fwrite(tail.data(), 1, tail.size(), f_);
    std::fflush(f_);
  }
};

// Open only when TAVIX_MIDI_FILE is set. While it is open, it takes every message instead of the
// port.
MidiFile midi_file;
std::unique_ptr<RtMidiOut> midi_port;

// RtMidi reports warnings through this instead of the error stream.
void midi_quiet(RtMidiError::Type, const std::string &, void *) {}

// Compares byte-wise in lower case. An empty needle matches any name.
bool contains_nocase(const std::string &hay, const std::string &needle)
{
  auto lower = [](std::string s) {
    for (char &c : s)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(hay).find(lower(needle)) != std::string::npos;
}

// Null when no audio file is open.
SNDFILE *audio_file = nullptr;

} // namespace

int snd_midi_open(std::string *why)
{
  const char *file = std::getenv("TAVIX_MIDI_FILE");
  if (file && *file)
    return midi_file.open(file, why);
  SndQuietStderr quiet;
  try {
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, "tavix");
    out->setErrorCallback(midi_quiet, nullptr);
    const char *want = std::getenv("TAVIX_MIDI_PORT");
    // chosen == n means no port has been picked yet. The loop stops at the first match.
    unsigned n = out->getPortCount(), chosen = n;
    for (unsigned i = 0; i < n && chosen == n; i++) {
      std::string name = out->getPortName(i);
      // A requested name picks the first port containing it. Otherwise the first port whose name
      // lacks "Through" is picked.
      if (want && *want ? contains_nocase(name, want) : !contains_nocase(name, "Through"))
        chosen = i;
    }
    if (chosen < n) {
      out->openPort(chosen, "tavix");
    } else {
      // A named port that is not found is an error; there is no fallback to a virtual port.
      if (want && *want) {
        *why = std::string("no MIDI port named ") + want;
        return 0;
      }
      out->openVirtualPort("tavix");
    }
    if (!out->isPortOpen() && chosen < n) {
      *why = "the MIDI port did not open";
      return 0;
    }
    // midi_port is set only on success.
    midi_port = std::move(out);
    return 1;
  } catch (const RtMidiError &e) {
    *why = e.getMessage();
    return 0;
  }
}

void snd_midi_send(const unsigned char *msg, int length)
{
  if (midi_file.is_open()) {
    midi_file.event(msg, length);
    return;
  }
  // With neither file nor port open, messages are dropped.
  if (!midi_port)
    return;
  try {
    midi_port->sendMessage(msg, size_t(length));
  } catch (const RtMidiError &) {
    // A port that went away takes no further messages; the block goes on.
  }
}

void snd_midi_block_done(float seconds)
{
  midi_file.advance(seconds);
}

void snd_midi_close()
{
  midi_file.close();
  midi_port.reset();
}

int snd_audio_file_open(int rate)
{
  const char *path = std::getenv("TAVIX_AUDIO_FILE");
  if (!path || !*path)
    return 0;
  std::string p(path);
  size_t dot = p.rfind('.');
  // The extension is whatever follows the last dot, in lower case: "OUT.WAV" gives "wav". A path
  // with no dot gives an empty extension and returns -1.
  std::string ext = dot == std::string::npos ? "" : p.substr(dot + 1);
  for (char &c : ext)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  if (ext == "wav")
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  else if (ext == "flac")
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else {
    std::fprintf(stderr, "init_play: TAVIX_AUDIO_FILE %s: not a .wav or .flac name\n", path);
    return -1;
  }
  audio_file = sf_open(path, SFM_WRITE, &info);
  if (!audio_file) {
    std::fprintf(stderr, "init_play: TAVIX_AUDIO_FILE %s: %s\n", path, sf_strerror(nullptr));
    return -1;
  }
  // The header is updated on every write, so the file stays readable after each block.
  sf_command(audio_file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return 1;
}

int snd_audio_file_write(const short *samples, int n)
{
  if (!audio_file)
    return 0;
  // A short write returns 0. On success the data is synced at once.
  if (sf_write_short(audio_file, samples, n) != n)
    return 0;
  sf_write_sync(audio_file);
  return 1;
}

void snd_audio_file_close()
{
  if (audio_file)
    sf_close(audio_file);
  audio_file = nullptr;
}
