// sound/snd_records.cpp -- assembling the player's pipe records from partial reads.
#include "sound/snd_records.h"

#include "sound/snd_out.h"

#include <cstring>

namespace {

// memcpy reads the word at any alignment, in the host's byte order.
int32_t word_at(const unsigned char *p)
{
  int32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

} // namespace

void SndRecordReader::compact()
{
  // The consumed prefix is erased only once it is at least half the buffer, so each byte is moved
  // a bounded number of times.
  if (pos_ > 0 && pos_ >= buf_.size() / 2) {
    buf_.erase(buf_.begin(), buf_.begin() + long(pos_));
    pos_ = 0;
  }
}

int SndRecordReader::feed(const unsigned char *bytes, size_t len)
{
  if (bad_)
    return 0;
  buf_.insert(buf_.end(), bytes, bytes + len);
  // A sample count is checked as soon as it is whole, before its samples are waited for.
  if (kind_ == SAMPLES) {
    // p walks whole records from pos_ without consuming them, stopping at the first incomplete
    // one; a count of 3 needs 4 + 6 = 10 bytes.
    size_t p = pos_;
    while (buf_.size() - p >= 4) {
      int32_t n = word_at(&buf_[p]);
      if (n < 0 || n > SND_BLOCK_MAX) {
        // bad_ is never cleared, so every later feed returns 0 at once.
        bad_ = true;
        return 0;
      }
      size_t need = 4 + size_t(n) * 2;
      if (buf_.size() - p < need)
        break;
      p += need;
    }
  }
  return 1;
}

int SndRecordReader::next_block(std::vector<short> *samples)
{
  if (kind_ != SAMPLES || pending() < 4)
    return 0;
  int32_t n = word_at(&buf_[pos_]);
  if (n < 0 || n > SND_BLOCK_MAX)
    return 0;
  size_t need = 4 + size_t(n) * 2;
  if (pending() < need)
    return 0;
  samples->resize(size_t(n));
  if (n > 0)
    std::memcpy(samples->data(), &buf_[pos_ + 4], size_t(n) * 2);
  pos_ += need;
  compact();
  return 1;
}

int SndRecordReader::next_mode(int32_t *mode)
{
  if (kind_ != CONTROL || pending() < 4)
    return 0;
  *mode = word_at(&buf_[pos_]);
  pos_ += 4;
  compact();
  return 1;
}
