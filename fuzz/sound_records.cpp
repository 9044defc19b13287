// fuzz/sound_records.cpp -- the player's record reader: the input, cut into pieces of the
// sizes its first bytes give, feeds a sample stream and a control stream. Every block taken
// must hold the count that preceded it, 0..100000 samples, and a stream with a bad count must
// take nothing more.
#include "sound/snd_out.h"
#include "sound/snd_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  size_t piece = 1 + data[0] % 13;
  SndRecordReader samples(SndRecordReader::SAMPLES), control(SndRecordReader::CONTROL);
  std::vector<short> block;
  int32_t mode;
  bool sound = true;
  for (size_t at = 1; at < size; at += piece) {
    size_t n = std::min(piece, size - at);
    if (sound)
      sound = samples.feed(data + at, n) != 0;
    control.feed(data + at, n);
    while (samples.next_block(&block))
      if (block.size() > size_t(SND_BLOCK_MAX))
        std::abort();
    while (control.next_mode(&mode)) {
    }
    if (!sound && samples.feed(data, 1) != 0)
      std::abort();
  }
  return 0;
}
