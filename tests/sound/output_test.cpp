// The output paths without a device: MIDI note numbers, stop_play only in MIDI mode, the FLAC
// sink read back with libsndfile, and the "no device" message once per block.
#include "sound/snd_out.h"
#include "sound/sound_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>

namespace {

TEST(MidiNotes, CountOfTableNotesNotAbove)
{
  // One row per frequency, paired with the expected note below.
  const int hz[] = {0, 130, 131, 132, 440, 1045, 1046, 5000};
  // The note is 48 plus the number of table notes at or below the frequency, so 131 gives 49 and
  // 1046, the 37th note, gives 85.
  const int note[] = {48, 48, 49, 49, 70, 84, 85, 85};
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(snd_midi_note(hz[i]), note[i]) << hz[i];
  unsigned char msg[3];
  makemessage(msg, 0xB0, 17, 300, -4); // channel & 15, data bytes kept in 0..127
  // 17 & 15 = 1, which is OR'd into 0xB0.
  EXPECT_EQ(msg[0], 0xB1);
  EXPECT_EQ(msg[1], 127);
  EXPECT_EQ(msg[2], 0);
}

std::string temp_path(const char *name)
{
  // Files land in the build's test directory, where the test can read them back.
  return std::string(TAVIX_TEST_BINARY_DIR) + "/" + name;
}

long file_size(const std::string &path)
{
  struct stat st;
  // -1 means the file does not exist or cannot be read.
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

TEST_F(SoundTest, StopPlayActsOnlyInMidiMode)
{
  std::string mid = temp_path("stop_play.mid");
  // The MIDI output goes to this file, so its size shows what was sent.
  setenv("TAVIX_MIDI_FILE", mid.c_str(), 1);
  std::string why;
  ASSERT_TRUE(snd_midi_open(&why)) << why;
  MIDIUsageOn = 1;
  snd_midi_reset();
  snd.NrOfSounds = 1;
  play_midi(snd, 1);
  snd_midi_block_done(0.1f);
  // The size after one finished block is the baseline for both stop calls.
  long after_block = file_size(mid);
  snd.pmode = 1;
  stop_play();
  EXPECT_EQ(file_size(mid), after_block); // nothing sent
  snd.pmode = 3;
  stop_play();
  // Mode 3 must add more than six bytes for each of the 24 slots.
  EXPECT_GT(file_size(mid), after_block + 24 * 6);
  snd_midi_close();
  MIDIUsageOn = 0;
  unsetenv("TAVIX_MIDI_FILE");
}

TEST_F(SoundTest, FlacSinkReadsBack)
{
  std::string flac = temp_path("sink.flac");
  setenv("TAVIX_AUDIO_FILE", flac.c_str(), 1);
  ASSERT_EQ(snd_audio_file_open(44100), 1);
  snd.vol[0] = 1, snd.herz[0] = 523;
  // Half a second at 44100 Hz gives n = 22050 samples.
  int n = snd_synthesize(snd, 0.5f, 44100, sbuf);
  ASSERT_TRUE(snd_audio_file_write(sbuf, n));
  ASSERT_TRUE(snd_audio_file_write(sbuf, n));
  snd_audio_file_close();
  unsetenv("TAVIX_AUDIO_FILE");
  SF_INFO info{};
  SNDFILE *f = sf_open(flac.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  // Two blocks were written, so 44100 frames are expected.
  EXPECT_EQ(info.frames, 2 * 22050);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  std::vector<short> back(size_t(info.frames));
  EXPECT_EQ(sf_read_short(f, back.data(), info.frames), info.frames);
  sf_close(f);
  // Only the first block is compared; the second is the same buffer written again.
  EXPECT_TRUE(std::equal(sbuf, sbuf + n, back.begin())); // lossless
  int crossings = 0;
  for (size_t k = 1; k < back.size(); k++)
    crossings += (back[k - 1] < 0) != (back[k] < 0);
  // The file holds one second of 523 Hz, which has two sign changes per period.
  EXPECT_NEAR(crossings, 2 * 523, 3);
}

TEST_F(SoundTest, NoDeviceSaysSoForEveryBlock)
{
  AudioUsageOn = 0;
  snd.pmode = 0;
  testing::internal::CaptureStderr();
  play_sound(snd, 0.1f);
  play_sound(snd, 0.1f);
  // Each call prints its own line; the message is not printed once and then suppressed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Better get Indigo!!\nBetter get Indigo!!\n");
}

} // namespace
