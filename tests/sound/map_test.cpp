// Value-to-sound mapping: pitch on the note table and continuous, volume, the note-index
// search, the pan curve and the aerial volume, including bounds that meet or are reversed.
#include "sound/sound_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Quiet NaN for the cases that feed a non-number where a value is expected.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(SoundTest, PitchFollowsTheSlotSettings)
{
  // Each case sets slot 0's scale type, note-index bounds and value range, then names the expected
  // frequency in Hz.
  const struct {
    const char *what;
    int scaltype, minind, maxind;
    float lo, hi, v;
    int herz;
  } cases[] = {
      {"continuous default at 0.5", 0, 0, 36, 0, 1, 0.5f, 550},
      {"scaled, panel bounds 9..33, at 0.5", 1, 9, 33, 0, 1, 0.5f, 440},
      {"scaled, first bounds, at 1.0 is the top note", 1, 0, 36, 0, 1, 1.0f, 1046},
      {"scaled at minv", 1, 9, 33, 0.2f, 1, 0.2f, 220},
      {"continuous at minv", 0, 0, 36, 0.2f, 1, 0.2f, 220},
      {"continuous above maxv", 0, 0, 36, 0, 0.5f, 0.7f, 880},
      {"lo = hi, value at them takes the low bound", 1, 9, 33, 0.5f, 0.5f, 0.5f, 220},
      {"lo = hi, value above", 1, 9, 33, 0.5f, 0.5f, 0.6f, 880},
      {"reversed value range, above lo", 0, 0, 36, 0.8f, 0.2f, 0.9f, 880},
      {"reversed value range, between", 0, 0, 36, 0.8f, 0.2f, 0.5f, 220},
      {"reversed note bounds stay between them", 1, 33, 9, 0, 1, 0.5f, 440},
      {"reversed note bounds near the top", 1, 33, 9, 0, 1, 0.99f, 220},
      {"not a number takes the low bound (scaled)", 1, 9, 33, 0, 1, NaN, 220},
      {"not a number takes the low bound (continuous)", 0, 9, 33, 0, 1, NaN, 220},
      {"note bounds outside the table", 1, -4, 99, 0, 1, 1.0f, 1046},
  };
  // The cases write over the same slot 0 fields, so each row has to set all of them and none
  // inherits from the row before.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    snd.scaltype = c.scaltype;
    snd.minind[0] = c.minind, snd.maxind[0] = c.maxind;
    snd.minv[0] = c.lo, snd.maxv[0] = c.hi;
    // The rows fix the range: continuous mapping runs from 220 at the low bound to 880 at the high
    // bound, so 0.5 of the way gives 220 + 660 * 0.5 = 550.
    EXPECT_EQ(snd_pitch(snd, 0, c.v), c.herz);
  }
}

TEST_F(SoundTest, VolumeStaysInItsRange)
{
  // Minimum and maximum volume of slot 0, its value range, the input value and the expected
  // volume.
  const struct {
    const char *what;
    float minvol, maxvol, lo, hi, v, vol;
  } cases[] = {
      {"defaults: constant full volume", 1, 1, 0, 1, 0.3f, 1},
      {"halfway", 0.2f, 0.6f, 0, 1, 0.5f, 0.4f},
      {"below the range", 0.2f, 0.6f, 0.3f, 1, 0.1f, 0.2f},
      {"above the range", 0.2f, 0.6f, 0, 0.5f, 0.9f, 0.6f},
      {"v = lo = hi (0/0) takes the low bound", 0.2f, 0.6f, 0.5f, 0.5f, 0.5f, 0.2f},
      {"not a number takes the low bound", 0.2f, 0.6f, 0, 1, NaN, 0.2f},
      {"absurd bounds are kept in 0..1", -5, 7, 0, 1, 1.0f, 1},
  };
  // Every field of slot 0 is set again for each row.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    snd.minvol[0] = c.minvol, snd.maxvol[0] = c.maxvol;
    snd.minv[0] = c.lo, snd.maxv[0] = c.hi;
    // Halfway from 0.2 to 0.6 gives 0.4; out-of-range values clamp to the nearer volume bound.
    EXPECT_FLOAT_EQ(snd_volume(snd, 0, c.v), c.vol);
  }
}

TEST_F(SoundTest, NoteIndexIsTheFirstNoteNotBelow)
{
  // Slots 9 to SND_SLOTS-1 are left unset; only the first nine are checked.
  int hz[SND_SLOTS] = {220, 880, 300, 1300, 0, 131, 132, 1046, 1045}, ind[SND_SLOTS];
  find_index(hz, ind);
  // 132 lands on index 1 because 131 is index 0; 1300 and 1045 both stop at the top index 36, the
  // same as 1046.
  const int expect[] = {9, 33, 15, 36, 0, 0, 1, 36, 36};
  for (int s = 0; s < 9; s++)
    EXPECT_EQ(ind[s], expect[s]) << hz[s] << " Hz";
}

TEST_F(SoundTest, DefinePitchSkipsInvalidChannelsWithOneMessageEach)
{
  // With two channels, channel 2 is the highest valid one and channel 3 is out of range.
  snd.fdim = 2;
  snd.value[3][2] = 0.5f;
  snd.scaltype = 0;
  // Slot 1 reads probe 3, channel 2, whose value of 0.5 maps continuously to 550 Hz.
  snd.probe[1] = 3, snd.cha[1] = 2;
  snd.cha[2] = 3; // above fdim
  // A marker showing that the invalid slot's pitch is left as it was.
  snd.herz[2] = 777;
  testing::internal::CaptureStderr();
  define_pitch(&snd);
  std::string err = testing::internal::GetCapturedStderr();
  // Only one slot is invalid, so exactly one line is expected on stderr.
  EXPECT_EQ(snd.herz[1], 550);
  EXPECT_EQ(snd.herz[2], 777);
  EXPECT_EQ(err, "Channel is not valid!\n");
  // Slots below `first` belong to the area test.
  snd.herz[0] = 1;
  // Starting at slot 1 must leave slot 0's marker untouched.
  define_pitch(&snd, 1);
  EXPECT_EQ(snd.herz[0], 1);
}

TEST_F(SoundTest, PanCurve)
{
  // With factor 2, 31 drops to 15 while both ends, 0 and 127, stay fixed.
  const int in[] = {0, 31, 95, 127}, out[] = {0, 15, 110, 127};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(snd_pan_curve(in[i], 2.0f), out[i]) << in[i];
  // Factor 1 leaves the value unchanged.
  EXPECT_EQ(snd_pan_curve(31, 1.0f), 31);
  // NaN gives 63, the middle of the pan range.
  EXPECT_EQ(snd_pan_curve(31, NaN), 63);
}

TEST_F(SoundTest, AerialVolumeAndPanOfOnePoint)
{
  // With a radius of 0.2, a point 0.1 out lies halfway to the edge.
  snd.rad[0] = 0.2f;
  const struct {
    const char *what;
    int sensit, dir;
    float sf, xr, yr;
    float vol;
    int pan;
  } cases[] = {
      {"constant, straight ahead", 1, 1, 1, 0.1f, 0, 1.0f, 63},
      {"constant, straight behind", 1, 1, 1, -0.1f, 0, 0.0f, 64},
      {"constant, to the left", 1, 1, 1, 0, 0.1f, 0.5f, 0},
      {"constant, to the right", 1, 1, 1, 0, -0.1f, 0.5f, 126},
      {"linear, halfway out ahead", 2, 1, 1, 0.1f, 0, 0.5f, 63},
      {"linear, omnidirectional, to the left", 2, 3, 1, 0, 0.1f, 0.5f, 0},
      {"square behaves as linear, squared direction factor", 3, 1, 2, 0, 0.1f, 0.0625f, 0},
      {"the centre: full volume, middle", 2, 1, 1, 0, 0, 1.0f, 63},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    snd.sensit_type[0] = c.sensit, snd.dir_pr_type[0] = c.dir, snd.sensit_fact[0] = c.sf;
    float v;
    int pan;
    // The last-but-two argument is the squared distance, here xr² + yr².
    snd_aerial_vol_pan(snd, 0, c.xr, c.yr, c.xr * c.xr + c.yr * c.yr, &v, &pan);
    // Straight ahead pans to 63 and straight behind to 64; left gives 0 and right gives 126.
    EXPECT_NEAR(v, c.vol, 1e-6);
    EXPECT_EQ(pan, c.pan);
  }
}

} // namespace
