// fileio/local_test.cpp -- the F* calls on local files and on streams over memory.
#include "fileio/fileio.h"
#include "fileio/peer_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalFiles, MemoryStreamReadsLikeAFile)
{
  const char text[] = "title line\n3 4 5\nxyz";
  // The length leaves out the closing NUL, so the stream holds 20 bytes: "title line\n" (11), "3 4
  // 5\n" (6) and "xyz" (3).
  FILE *f = FOpenMemory(text, sizeof text - 1);
  ASSERT_NE(f, nullptr);
  // A memory stream has no client connection behind it, so the lookup gives nullptr.
  EXPECT_EQ(check_client_fileid(f), nullptr);
  char line[32];
  ASSERT_NE(FGets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "title line\n");
  int a, b, c;
  EXPECT_EQ(FScanf(f, "%d %d %d", &a, &b, &c), 3);
  EXPECT_EQ(a * 100 + b * 10 + c, 345);
  // The 11 bytes of the title plus the 5 of "3 4 5" give 16, because the scan stops before the
  // newline.
  EXPECT_EQ(FTell(f), 16);
  // Skipping the newline leaves position 17, with only "xyz" left.
  ASSERT_EQ(FSeek(f, 1, SEEK_CUR), 0);
  char buf[8];
  EXPECT_EQ(FRead(buf, 2, 4, f), 1u); // three bytes left: one whole item
  EXPECT_NE(FEof(f), 0);
  // END minus 3 is position 17, the 'x'.
  EXPECT_EQ(FSeek(f, -3, SEEK_END), 0);
  EXPECT_EQ(FGetc(f), 'x');
  // A seek to before the start fails and keeps position 18, so the next character is still 'y'.
  EXPECT_EQ(FSeek(f, -100, SEEK_CUR), -1);
  EXPECT_EQ(FGetc(f), 'y');
  EXPECT_EQ(FWrite("no", 1, 2, f), 0u); // read-only
  EXPECT_EQ(FClose(f), 0);

  // An empty stream is at its end at once.
  f = FOpenMemory("", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FGetc(f), EOF);
  EXPECT_EQ(FGets(line, sizeof line, f), nullptr);
  EXPECT_EQ(FClose(f), 0);
}

TEST(LocalFiles, WriteThenReadBack)
{
  TempDir dir;
  std::string name = dir / "out";
  FILE *f = FOpen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  char buffer[BUFSIZ];
  FFsetbuf(f, buffer);
  std::string long_line(9000, 'q');
  // 9000 'q's, then '|', "42" and '\n' make 9004 bytes.
  EXPECT_EQ(FPrintf(f, "%s|%d\n", long_line.c_str(), 42), 9004);
  EXPECT_GE(FPuts("tail", f), 0);
  EXPECT_EQ(FClose(f), 0);
  // FPuts adds no newline, so the file ends in "tail".
  EXPECT_EQ(dir.read("out"), long_line + "|42\ntail");
  EXPECT_EQ(FOpen((dir / "missing").c_str(), "r"), nullptr);
}

TEST(LocalFiles, NullArgumentsFailCleanly)
{
  char buf[4];
  EXPECT_EQ(FOpen(nullptr, "r"), nullptr);
  EXPECT_EQ(FOpen("x", nullptr), nullptr);
  EXPECT_EQ(FClose(nullptr), EOF);
  EXPECT_EQ(FRead(buf, 1, 4, nullptr), 0u);
  EXPECT_EQ(FGets(buf, 4, nullptr), nullptr);
  EXPECT_EQ(FGetc(nullptr), EOF);
  EXPECT_EQ(FTell(nullptr), -1);
}

TEST(LocalFiles, PortComesFromSetterThenEnvironment)
{
  unsetenv("TAVIX_FILE_PORT");
  FSetPort(0);
  // With the setter at 0 and no environment variable, the default port applies.
  EXPECT_EQ(FGetPort(), 5575);
  setenv("TAVIX_FILE_PORT", "6001", 1);
  EXPECT_EQ(FGetPort(), 6001);
  setenv("TAVIX_FILE_PORT", "70000", 1); // not a port: ignored
  EXPECT_EQ(FGetPort(), 5575);
  // A port from the setter wins over the environment.
  FSetPort(6002);
  EXPECT_EQ(FGetPort(), 6002);
  // Clears both, so later tests start from the default.
  FSetPort(0);
  unsetenv("TAVIX_FILE_PORT");
}

} // namespace
