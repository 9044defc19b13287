// tavix_player -- the sound player process: owns the audio output and plays the blocks that
// tavix sends. Samples arrive on standard input (a count, then the samples), the play mode on
// descriptor 3. Once the device is open it writes "ok <rate>" on standard output (or why it
// failed, and ends). In mode 1 the newest block repeats until the next arrives; a block that
// comes in mode 0 plays once. It ends, with status 1, at the end of its standard input.
#include "sound/snd_out.h"
#include "sound/snd_quiet.h"
#include "sound/snd_records.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Samples between this loop and the device callback: one writer, one reader.
class Ring {
public:
  explicit Ring(size_t capacity) : buf_(capacity) {}
  size_t filled() const { return head_.load() - tail_.load(); }
  size_t free_space() const { return buf_.size() - filled(); }
  void push(const short *s, size_t n)
  {
    size_t h = head_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < n; i++)
      buf_[(h + i) % buf_.size()] = s[i];
    head_.store(h + n, std::memory_order_release);
  }
  // Fills out with n samples; silence where nothing is queued.
  void pull(short *out, size_t n)
  {
    size_t t = tail_.load(std::memory_order_relaxed), h = head_.load(std::memory_order_acquire);
    size_t k = std::min(n, h - t);
    for (size_t i = 0; i < k; i++)
      out[i] = buf_[(t + i) % buf_.size()];
    std::fill(out + k, out + n, short(0));
    tail_.store(t + k, std::memory_order_release);
  }

private:
  std::vector<short> buf_;
  std::atomic<size_t> head_{0}, tail_{0};
};

Ring ring(4 * SND_BLOCK_MAX);

int play_callback(const void *, void *output, unsigned long frames,
                  const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *)
{
  ring.pull(static_cast<short *>(output), frames);
  return paContinue;
}

std::string lower(std::string s)
{
  for (char &c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The device named (in part, any case) by TAVIX_AUDIO_DEVICE as "host API: device", else the
// default output.
PaDeviceIndex choose_device()
{
  const char *want = std::getenv("TAVIX_AUDIO_DEVICE");
  if (want && *want) {
    for (PaDeviceIndex d = 0; d < Pa_GetDeviceCount(); d++) {
      const PaDeviceInfo *info = Pa_GetDeviceInfo(d);
      if (!info || info->maxOutputChannels < 1)
        continue;
      const PaHostApiInfo *api = Pa_GetHostApiInfo(info->hostApi);
      std::string name = std::string(api ? api->name : "") + ": " + info->name;
      if (lower(name).find(lower(want)) != std::string::npos)
        return d;
    }
  }
  return Pa_GetDefaultOutputDevice();
}

PaStream *open_output(int *rate, const char **why)
{
  if (Pa_Initialize() != paNoError) {
    *why = "probe: can't  config audio...(hehehe)";
    return nullptr;
  }
  PaDeviceIndex dev = choose_device();
  if (dev == paNoDevice) {
    *why = "probe: can't  config audio...(hehehe)";
    return nullptr;
  }
  const PaDeviceInfo *info = Pa_GetDeviceInfo(dev);
  PaStreamParameters out{};
  out.device = dev;
  out.channelCount = 1;
  out.sampleFormat = paInt16;
  out.suggestedLatency = info->defaultLowOutputLatency;
  double r = SND_RATE;
  if (Pa_IsFormatSupported(nullptr, &out, r) != paFormatIsSupported)
    r = info->defaultSampleRate; // the device's own rate; tavix synthesises at it
  PaStream *stream = nullptr;
  if (Pa_OpenStream(&stream, nullptr, &out, r, paFramesPerBufferUnspecified, paNoFlag,
                    play_callback, nullptr) != paNoError ||
      Pa_StartStream(stream) != paNoError) {
    *why = "probe: failed to open audio write port";
    return nullptr;
  }
  *rate = int(r);
  return stream;
}

// The error stream for this program's own messages; the libraries' stream goes nowhere.
int own_stderr = 2;

void set_nonblocking(int fd)
{
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is waiting on fd into reader. 1 while the stream is open and sound, 0 at its end
// or after a bad record.
int drain(int fd, SndRecordReader *reader)
{
  unsigned char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      if (!reader->feed(buf, size_t(got))) {
        dprintf(own_stderr, "tavix_player: a block count outside 0..%d\n", SND_BLOCK_MAX);
        return 0;
      }
      continue;
    }
    if (got == 0)
      return 0;
    return errno == EAGAIN || errno == EINTR ? 1 : 0;
  }
}

} // namespace

int main()
{
  // ALSA and JACK talk on the error stream while devices are looked for and as the server
  // comes and goes: all of it stays off the stream tavix shares with its user.
  own_stderr = dup(2);
  SndQuietStderr quiet;
  int rate = SND_RATE;
  const char *why = nullptr;
  PaStream *stream = open_output(&rate, &why);
  if (!stream) {
    std::printf("%s\n", why);
    std::fflush(stdout);
    return 1;
  }
  std::printf("ok %d\n", rate);
  std::fflush(stdout);

  SndRecordReader samples(SndRecordReader::SAMPLES), control(SndRecordReader::CONTROL);
  set_nonblocking(0);
  bool control_open = fcntl(3, F_GETFD) != -1;
  if (control_open)
    set_nonblocking(3);
  int32_t mode = 1;
  std::vector<short> current, block;
  std::vector<std::vector<short>> once; // blocks to play once, in order
  for (;;) {
    bool repeating = mode == 1 && !current.empty();
    bool busy = repeating || !once.empty();
    pollfd fds[2] = {{0, POLLIN, 0}, {control_open ? 3 : -1, POLLIN, 0}};
    if (poll(fds, 2, busy ? 10 : -1) < 0 && errno != EINTR)
      break;
    // The control word comes before its block: read it first.
    if (control_open && (fds[1].revents & (POLLIN | POLLHUP)))
      control_open = drain(3, &control) != 0;
    int32_t m;
    while (control.next_mode(&m)) {
      mode = m;
      if (mode != 1)
        current.clear();
    }
    bool input_open = true;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
      input_open = drain(0, &samples) != 0;
    while (samples.next_block(&block)) {
      while (control.next_mode(&m))
        mode = m;
      if (mode == 1)
        current = block;
      else
        once.push_back(block);
    }
    while (!once.empty() && ring.free_space() >= once.front().size()) {
      ring.push(once.front().data(), once.front().size());
      once.erase(once.begin());
    }
    // Refill while less than one block is queued: repeats follow without a gap, and a new
    // block takes over within one block.
    if (mode == 1 && !current.empty() && ring.filled() < current.size() &&
        ring.free_space() >= current.size())
      ring.push(current.data(), current.size());
    if (!input_open)
      break;
  }
  Pa_StopStream(stream);
  Pa_CloseStream(stream);
  Pa_Terminate();
  return 1;
}
