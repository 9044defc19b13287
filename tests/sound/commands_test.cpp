// The sound commands through the interpreter: what sattr stores and leaves, the bounds of
// the command table, probe numbers that name no probe, and a pending interrupt.
#include "sound/sound_fixture.h"
#include "zel/zel_test_util.h"

#include <chrono>

namespace {

// Runs the sound commands nap, probe and sattr through the interpreter and checks the global sound
// tables snd against what each line should change. Most tests copy snd first and compare it byte
// for byte with memcmp afterwards, so a write to any field outside the expected ones fails. The
// fixture opens the interpreter once per suite and calls each of the three handlers with no
// arguments before any test runs. The tests share the globals snd, SoundProbeMouseOn and sig_intr.
class SoundCommands : public SoundTest {
protected:
  static void SetUpTestSuite()
  {
    zel_test_open();
    for (ZelHandler h : {fun_cmd_nap, fun_cmd_probe, fun_cmd_sattr})
      h(0, nullptr);
  }
};

TEST_F(SoundCommands, SattrChangesOnlyWhatIsGiven)
{
  SoundTables before = snd;
  ZelRun r = zel_test_run("sattr -s 3 -t 7 -c 2 -o 1 -A 0.5 -h 300");
  EXPECT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(snd.soundtype[3], 7);
  EXPECT_EQ(snd.cha[3], 2);
  EXPECT_EQ(snd.son[3], 1);
  EXPECT_FLOAT_EQ(snd.maxv[3], 0.5f);
  EXPECT_EQ(snd.minherz[3], 300);
  EXPECT_EQ(snd.minind[3], 0); // the note-index bounds are left to the panel
  // Putting back the five fields sattr set leaves every other byte as it was, so the memcmp below
  // catches any other field the command wrote.
  snd.soundtype[3] = before.soundtype[3], snd.cha[3] = before.cha[3];
  snd.son[3] = before.son[3], snd.maxv[3] = before.maxv[3], snd.minherz[3] = before.minherz[3];
  EXPECT_EQ(std::memcmp(&snd, &before, sizeof snd), 0) << "something else changed";

  // Per-slot options without -s do nothing; -P acts with -p alone; globals need no slot.
  r = zel_test_run("sattr -t 9 -c 1 -p 4 -P 1 -S 0 -m 0.5");
  EXPECT_EQ(r.rc, 1) << r.text;
  EXPECT_EQ(snd.soundtype[0], 1);
  EXPECT_EQ(snd.cha[0], 0);
  EXPECT_EQ(snd.probe[0], 0);
  EXPECT_EQ(snd.pon[4], 1);
  EXPECT_EQ(snd.scaltype, 0);
  EXPECT_FLOAT_EQ(snd.mvollev, 0.5f);
  // The sentinels are "not given".
  r = zel_test_run("sattr -s 1 -a -1.1 -v -1 -o -1");
  EXPECT_EQ(r.rc, 1);
  EXPECT_FLOAT_EQ(snd.minv[1], 0.0f);
  EXPECT_FLOAT_EQ(snd.minvol[1], 1.0f);
  EXPECT_EQ(snd.son[1], 0);
}

TEST_F(SoundCommands, BoundsComeFromTheCommandTable)
{
  SoundTables before = snd;
  // Each line carries one value outside the range the command table allows, or nan, so each must
  // fail with a message and leave snd unchanged.
  for (const char *line :
       {"sattr -s 8", "sattr -s 1 -p 8", "sattr -s 1 -c 8", "sattr -m 1.5", "sattr -s 1 -h 1301",
        "sattr -s 1 -t 101", "probe 2 0 0 1", "probe 0 0 0 9", "nap 1001", "sattr -s 1 -a nan"}) {
    SCOPED_TRACE(line);
    ZelRun r = zel_test_run(line);
    EXPECT_NE(r.rc, 1);
    EXPECT_FALSE(r.text.empty());
  }
  EXPECT_EQ(std::memcmp(&snd, &before, sizeof snd), 0);
}

TEST_F(SoundCommands, ProbeMovesOnlyANamedProbe)
{
  make_grid(4, 4, 4, 1, 1, [](int, int i, int, int, int) { return 0.25f * float(i); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_test_run("probe 0.5 0.5 0.5 3").rc, 1);
  EXPECT_FLOAT_EQ(snd.pprobe[3][0], 0.5f);
  EXPECT_FLOAT_EQ(snd.value[3][1], 0.75f); // sampled
  // A missing probe number, -1 or 8 names no probe; the line still succeeds but moves nothing, as
  // the loop below checks.
  for (const char *line : {"probe 0.1 0.1 0.1", "probe 0.1 0.1 0.1 -1", "probe 0.1 0.1 0.1 8"})
    EXPECT_EQ(zel_test_run(line).rc, 1) << line;
  testing::internal::GetCapturedStderr();
  for (int p = 0; p < SND_PROBES; p++)
    EXPECT_FLOAT_EQ(snd.pprobe[p][0], p == 3 ? 0.5f : 0.0f) << p;
}

TEST_F(SoundCommands, FirstUseInitialises)
{
  // Zeroing snd clears init_done, so the next command runs the first-use setup before its own
  // options.
  snd = SoundTables{};
  SoundProbeMouseOn = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_test_run("sattr -S 0").rc, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(snd.init_done, 1);
  EXPECT_EQ(SoundProbeMouseOn, 0);
  EXPECT_EQ(snd.son[0], 1);
  EXPECT_EQ(snd.maxherz[5], 880);
  EXPECT_EQ(snd.scaltype, 0); // applied after the defaults
}

TEST_F(SoundCommands, PendingInterruptDoesNothing)
{
  SoundTables before = snd;
  // With an interrupt pending, all three commands return without acting, so nap 500 must not sleep
  // and snd must not change.
  sig_intr = 1;
  auto t0 = std::chrono::steady_clock::now();
  for (const char *line : {"probe 0.5 0 0 1", "sattr -S 0", "nap 500"})
    zel_test_run(line);
  sig_intr = 0;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(std::memcmp(&snd, &before, sizeof snd), 0);
  t0 = std::chrono::steady_clock::now();
  // Once the interrupt is cleared, nap really waits, which the lower bound on elapsed time shows.
  EXPECT_EQ(zel_test_run("nap 5").rc, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
}

} // namespace
