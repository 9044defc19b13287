// sound/snd_records.h -- whole records out of the player's pipes, however the bytes arrive:
// a sample record is a 32-bit count n (native order, 0..100000) and n 16-bit samples; a
// control record is one 32-bit play mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SndRecordReader {
public:
  enum Kind { SAMPLES, CONTROL };
  explicit SndRecordReader(Kind kind) : kind_(kind) {}

  // Takes len bytes. Returns 1 while the stream is sound, 0 once a count outside 0..100000
  // has been read (the stream cannot be trusted after it; nothing more is taken).
  int feed(const unsigned char *bytes, size_t len);
  // Takes the next complete record: the samples of a sample record, or the mode of a control
  // record. Returns 0 when no whole record is waiting.
  int next_block(std::vector<short> *samples);
  int next_mode(int32_t *mode);
  // Bytes held of a record not yet complete.
  size_t pending() const { return buf_.size() - pos_; }

private:
  Kind kind_;
  std::vector<unsigned char> buf_;
  size_t pos_ = 0;
  bool bad_ = false;
  void compact();
};
