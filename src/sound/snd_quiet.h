// sound/snd_quiet.h -- the audio and MIDI libraries talk on the error stream while they look
// for devices (ALSA, JACK): while one of these lives, the error stream goes nowhere.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

class SndQuietStderr {
public:
  SndQuietStderr()
  {
    std::fflush(stderr);
    saved_ = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~SndQuietStderr()
  {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  SndQuietStderr(const SndQuietStderr &) = delete;
  SndQuietStderr &operator=(const SndQuietStderr &) = delete;

private:
  int saved_;
};
