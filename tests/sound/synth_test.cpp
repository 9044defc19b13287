// Synthesis of one block against the formulas: length, peak, saturation, the pitch of the
// waveforms, repeatable blocks, and the recorded instruments' segments and files.
#include "sound/snd_out.h"
#include "sound/sound_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Synthesis : public SoundTest {
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    snd.son[0] = 1;
    snd.vol[0] = 1;
    snd.herz[0] = 441;
  }
  int block(float seconds = 1, int rate = 44100)
  {
    return snd_synthesize(snd, seconds, rate, sbuf);
  }
};

// Sign changes of the block (each period has two).
int crossings(int n)
{
  int c = 0;
  for (int k = 1; k < n; k++)
    if ((sbuf[k - 1] < 0) != (sbuf[k] < 0))
      c++;
  return c;
}

// Level flips of a two-level block.
int flips(int n)
{
  int c = 0;
  for (int k = 1; k < n; k++)
    if (sbuf[k] != sbuf[k - 1])
      c++;
  return c;
}

TEST_F(Synthesis, SineBlockLengthAndPeak)
{
  ASSERT_EQ(block(), 44100);
  short peak = 0;
  for (int k = 0; k < 44100; k++)
    peak = std::max(peak, sbuf[k]);
  EXPECT_EQ(peak, 4915); // 0.15 * (32767.5 + 0.5)
  EXPECT_NEAR(crossings(44100), 2 * 441, 2);
  EXPECT_EQ(block(0.1f), 4410);
  EXPECT_EQ(sbuf[4410], 0); // the rest of the buffer is cleared
  EXPECT_EQ(block(0), 0);
}

TEST_F(Synthesis, LoudSlotsSaturateInsteadOfWrapping)
{
  snd.mvollev = 1;
  snd.son[1] = 1, snd.vol[1] = 1, snd.herz[1] = 441;
  ASSERT_EQ(block(0.1f), 4410);
  short top = -32768, bottom = 32767;
  for (int k = 0; k < 4410; k++)
    top = std::max(top, sbuf[k]), bottom = std::min(bottom, sbuf[k]);
  EXPECT_EQ(top, 32767);
  EXPECT_LE(bottom, -32767);
  // Around a positive peak the sum stays at the top, never jumps to negative values.
  for (int k = 22; k < 28; k++)
    EXPECT_GT(sbuf[k], 0) << k;
}

TEST_F(Synthesis, BoxAndSawSoundAtTheirPitch)
{
  const struct {
    int type, herz, rate;
  } cases[] = {{2, 441, 44100}, {3, 441, 44100}, {2, 300, 44100}, {2, 441, 22050}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.herz << " Hz at " << c.rate);
    snd.soundtype[0] = c.type;
    snd.herz[0] = c.herz;
    int n = block(1, c.rate);
    ASSERT_EQ(n, c.rate);
    if (c.type == 2) {
      EXPECT_NEAR(flips(n), 2 * c.herz, 2); // two flips a period, not the old 848 Hz
    } else {
      short top = 0;
      for (int k = 0; k < n; k++)
        top = std::max(top, sbuf[k]);
      int turns = 0; // a triangle turns twice a period
      for (int k = 2; k < n; k++)
        if ((sbuf[k] - sbuf[k - 1] > 0) != (sbuf[k - 1] - sbuf[k - 2] > 0) &&
            sbuf[k] != sbuf[k - 1] && sbuf[k - 1] != sbuf[k - 2])
          turns++;
      EXPECT_NEAR(turns, 2 * c.herz, 4);
      EXPECT_GE(top, 4900);
    }
    // The phase starts at 0 in every block: a repeat is the same block.
    std::vector<short> first(sbuf, sbuf + n);
    block(1, c.rate);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sbuf));
  }
}

TEST_F(Synthesis, SilentSlotsAndNoiseLevels)
{
  snd.son[0] = 0;
  ASSERT_EQ(block(0.1f), 4410);
  for (int k = 0; k < 4410; k++)
    ASSERT_EQ(sbuf[k], 0);
  snd.son[0] = 1, snd.soundtype[0] = 5;
  block(0.1f);
  short top = 0;
  for (int k = 0; k < 4410; k++) {
    ASSERT_GE(sbuf[k], 0);
    top = std::max(top, sbuf[k]);
  }
  EXPECT_LE(top, short(0.15f * 0x5fff) + 1);
  EXPECT_GT(top, 1000);
}

// A home whose recordings hold the constant k + 1 in segment k; SAX_SAMP is one sample short.
class Recordings : public Synthesis {
protected:
  std::string home;
  void SetUp() override
  {
    Synthesis::SetUp();
    char dir[] = "/tmp/tavix_sounds_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    std::string sounds = home + "/sounds";
    mkdir(sounds.c_str(), 0755);
    for (const char *name : {"FLUTE_SAMP", "SAX_SAMP"}) {
      FILE *f = std::fopen((sounds + "/" + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      long count = SND_RECORDING_SAMPLES - (std::string(name) == "SAX_SAMP" ? 1 : 0);
      for (long i = 0; i < count; i++) {
        int v = int(i / SND_SEGMENT) + 1;
        std::fputc(v >> 8, f), std::fputc(v & 255, f);
      }
      std::fclose(f);
    }
    old_home_ = std::getenv("TAVIX_HOME") ? std::getenv("TAVIX_HOME") : "";
    setenv("TAVIX_HOME", home.c_str(), 1);
    snd_forget_instruments();
  }
  void TearDown() override
  {
    setenv("TAVIX_HOME", old_home_.c_str(), 1);
    snd_forget_instruments();
    std::system(("rm -rf " + home).c_str());
  }

private:
  std::string old_home_;
};

TEST_F(Recordings, NearestTableNotePicksTheSegment)
{
  snd.soundtype[0] = 6; // flute, gain 10
  snd.mvollev = 1;
  snd.vol[0] = 0.1f; // a * gain = 1: the samples come through as they are
  const struct {
    int herz, segment;
  } cases[] = {{440, 21}, {441, 21}, {131, 0}, {1046, 36}, {5000, 36}, {0, 0}, {-7, 0}, {205, 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.herz);
    snd.herz[0] = c.herz;
    ASSERT_EQ(block(0.1f), 4410);
    EXPECT_EQ(sbuf[0], c.segment + 1);
    EXPECT_EQ(sbuf[4409], c.segment + 1);
  }
}

TEST_F(Recordings, ShortOrMissingFileAbandonsTheBlock)
{
  for (int type : {7, 8}) { // sax is short, steel is missing
    SCOPED_TRACE(type);
    snd.soundtype[0] = type;
    testing::internal::CaptureStderr();
    EXPECT_EQ(block(0.1f), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, type == 7 ? std::string("Can't find SAX_SAMP\n")
                             : "Can't find STEEL_SAMP " + home + "/sounds/STEEL_SAMP\n");
  }
}

TEST(Instruments, GeneratedFilesHoldEachNoteAtItsPitch)
{
  const char *home = std::getenv("TAVIX_HOME");
  std::string path = std::string(home ? home : "") + "/sounds/FLUTE_SAMP";
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    GTEST_SKIP() << "no recorded instruments in " << path;
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 1631700L);
  std::fclose(f);
  snd_forget_instruments();
  const short *rec = snd_instrument(6);
  ASSERT_NE(rec, nullptr);
  // Strongest frequency of each half-second segment, searched around its table note.
  for (int k : {0, 8, 9, 20, 21, 32, 36}) {
    const short *seg = rec + long(k) * SND_SEGMENT;
    double best = 0, best_f = 0;
    for (double fr = notes[k] * 0.9; fr <= notes[k] * 1.1; fr += 0.5) {
      double re = 0, im = 0, w = 2 * M_PI * fr / SND_RECORD_RATE;
      for (int i = 4410; i < SND_SEGMENT; i++)
        re += seg[i] * std::cos(w * i), im += seg[i] * std::sin(w * i);
      if (re * re + im * im > best)
        best = re * re + im * im, best_f = fr;
    }
    EXPECT_NEAR(best_f, notes[k], notes[k] * 0.01) << "segment " << k;
  }
}

} // namespace
