// fileio/remote_test.cpp -- remote files through the real file server on loopback.
#include "fileio/fileio.h"
#include "fileio/peer_helpers.h"

#include <gtest/gtest.h>

using fileio::_client_;
using fileio::_max_connection_used;
using fileio::_num_connection_used;

namespace {

// Each test gets a new tree holding three files and its own server on a free port.
class RemoteFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    tree.write("grid", "three words here\nsecond line\n12 3.5 name\n");
    tree.write("bytes24", std::string("abcdefghijklmnopqrstuvwx"));
    tree.write("sub/inner", "inner\n");
    // Port 0 lets the server pick one; start() returns 0 when it fails.
    port = server.start(tree.path());
    ASSERT_GT(port, 0);
    FSetPort(port);
    FSetTimeout(10);
  }
  void TearDown() override
  {
    EXPECT_EQ(_num_connection_used, 0) << "a test left a connection open";
    FSetPort(0);
  }

  TempDir tree;
  // Members are destroyed in reverse order, so the server stops before its tree is removed.
  ServerProcess server;
  int port = 0;
};

TEST_F(RemoteFiles, NameSyntaxChoosesLocalOrRemote)
{
  TempDir here;
  here.write(":grid", "local with colon\n");
  here.write("grid", "local\n");
  fs::path old = fs::current_path();
  // Local names resolve against the working directory, so the test moves into here until the end.
  fs::current_path(here.path());
  const struct {
    const char *name;
    bool remote;
    const char *first_line;
  } cases[] = {
      {"grid", false, "local\n"},
      {":grid", false, "local with colon\n"}, // a colon first is part of a local name
      {"127.0.0.1:grid", true, "three words here\n"},
      {"127.0.0.1:/grid", true, "three words here\n"}, // absolute paths start at the root
      {"127.0.0.1:sub/inner", true, "inner\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FILE *f = FOpen(c.name, "r");
    ASSERT_NE(f, nullptr);
    // Only names of the form host:path get a client connection.
    EXPECT_EQ(check_client_fileid(f) != nullptr, c.remote);
    char line[64];
    ASSERT_NE(FGets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, c.first_line);
    EXPECT_EQ(FClose(f), 0);
  }
  fs::current_path(old);
}

TEST_F(RemoteFiles, FailedOpensLeaveNoConnection)
{
  // A missing file, a directory, an empty path and a host that cannot resolve (.invalid is a
  // reserved domain); none of them may leave a connection behind.
  for (const char *name :
       {"127.0.0.1:missing", "127.0.0.1:sub", "127.0.0.1:", "nohost.invalid:grid"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FOpen(name, "r"), nullptr);
    EXPECT_EQ(_num_connection_used, 0);
  }
  FSetPort(1); // nothing listens there
  EXPECT_EQ(FOpen("127.0.0.1:grid", "r"), nullptr);
}

TEST_F(RemoteFiles, FilesOnOneHostShareOneConnection)
{
  FILE *a = FOpen("127.0.0.1:grid", "r");
  FILE *b = FOpen("127.0.0.1:bytes24", "r");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(check_client_fileid(a), check_client_fileid(b));
  // Connection slots count from 1; 0 means the host has no connection, as the end of this test
  // shows.
  int n = server_name_to_server_id("127.0.0.1");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(_num_connection_used, 1);
  EXPECT_EQ(_client_[n].open_files, 2);
  // The second file on the connection gets identifier 2.
  EXPECT_EQ(_client_[n].last_file_id, 2);

  // Another name for the same machine is another connection.
  FILE *c = FOpen("localhost:grid", "r");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(check_client_fileid(c), check_client_fileid(a));
  EXPECT_EQ(_num_connection_used, 2);
  // The highest slot in use; closing c's connection brings it back to 1.
  EXPECT_EQ(_max_connection_used, 2);
  EXPECT_EQ(FClose(c), 0);
  EXPECT_EQ(_max_connection_used, 1);

  EXPECT_EQ(FGetc(b), 'a');
  EXPECT_EQ(FClose(a), 0);
  EXPECT_EQ(_num_connection_used, 1);
  // Closing identifier 1 leaves last_file_id at 2 while b still holds that identifier.
  EXPECT_EQ(_client_[n].last_file_id, 2);
  EXPECT_EQ(FGetc(b), 'b');
  EXPECT_EQ(FClose(b), 0);
  EXPECT_EQ(_num_connection_used, 0);
  EXPECT_EQ(_max_connection_used, 0);
  // The last close ends the connection, so the host has no slot again.
  EXPECT_EQ(server_name_to_server_id("127.0.0.1"), 0);
}

TEST_F(RemoteFiles, EachHostAnswersForItsOwnFiles)
{
  TempDir other;
  other.write("grid", "other host\n");
  ServerProcess second;
  // A second server on another loopback address can bind the same port number.
  ASSERT_EQ(second.start(other.path(), "127.0.0.2", port), port);
  FILE *a = FOpen("127.0.0.1:grid", "r");
  FILE *b = FOpen("127.0.0.2:grid", "r");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(_num_connection_used, 2);
  char la[64], lb[64];
  // b is read before a, so the two connections are used out of order.
  ASSERT_NE(FGets(lb, sizeof lb, b), nullptr);
  ASSERT_NE(FGets(la, sizeof la, a), nullptr);
  EXPECT_STREQ(la, "three words here\n");
  EXPECT_STREQ(lb, "other host\n");
  EXPECT_EQ(FClose(a), 0);
  // "other host\n" is 11 bytes.
  EXPECT_EQ(FTell(b), 11); // the other connection lives on
  EXPECT_EQ(FClose(b), 0);
}

TEST_F(RemoteFiles, ReadsReturnWholeItemsOfWhatIsLeft)
{
  FILE *f = FOpen("127.0.0.1:bytes24", "r");
  ASSERT_NE(f, nullptr);
  char buf[40] = {};
  // The 24 bytes fill 6 items of 4; the other 4 items asked for are not there.
  EXPECT_EQ(FRead(buf, 4, 10, f), 6u);
  EXPECT_EQ(std::string(buf, 24), "abcdefghijklmnopqrstuvwx");
  // At the end a read returns 0 items and sets end of file.
  EXPECT_EQ(FRead(buf, 1, 1, f), 0u);
  EXPECT_NE(FEof(f), 0);
  ASSERT_EQ(FSeek(f, -5, SEEK_END), 0);
  EXPECT_EQ(FRead(buf, 2, 3, f), 2u); // 5 bytes left: two whole items
  EXPECT_EQ(std::string(buf, 4), "tuvw");
  ASSERT_EQ(FSeek(f, 3, SEEK_SET), 0);
  // From position 3, going back 100 would land before the start, so the seek fails and keeps the
  // position.
  EXPECT_EQ(FSeek(f, -100, SEEK_CUR), -1);
  EXPECT_EQ(FTell(f), 3);
  EXPECT_EQ(FSeek(f, 1L << 40, SEEK_SET), -1); // past what the protocol can say
  EXPECT_EQ(FClose(f), 0);
}

TEST_F(RemoteFiles, LinesCharactersAndScans)
{
  FILE *f = FOpen("127.0.0.1:grid", "r");
  ASSERT_NE(f, nullptr);
  char line[8];
  ASSERT_NE(FGets(line, sizeof line, f), nullptr); // a long line comes in buffer-sized parts
  EXPECT_STREQ(line, "three w");
  // The next character after "three w" is the 'o'.
  EXPECT_EQ(FGetc(f), 'o');
  char big[64];
  ASSERT_NE(FGets(big, sizeof big, f), nullptr);
  EXPECT_STREQ(big, "rds here\n");
  // Skips "second line\n" to reach the line with the scan.
  ASSERT_NE(FGets(big, sizeof big, f), nullptr);
  int i = 0;
  float x = 0;
  char word[16] = {};
  EXPECT_EQ(FScanf(f, "%d %f %15s", &i, &x, word), 3);
  EXPECT_EQ(i, 12);
  EXPECT_FLOAT_EQ(x, 3.5f);
  EXPECT_STREQ(word, "name");
  EXPECT_EQ(FGetc(f), '\n'); // the scan took exactly what it used
  // Nothing is left after the last newline.
  EXPECT_EQ(FGets(big, sizeof big, f), nullptr);
  EXPECT_EQ(FGetc(f), EOF);
  EXPECT_EQ(FScanf(f, "%d", &i), EOF);
  EXPECT_EQ(FClose(f), 0);
}

TEST_F(RemoteFiles, ReadOnlyServerRefusesWriting)
{
  // The server runs without -w, so the open fails in each of these modes and the file stays as it
  // was.
  for (const char *mode : {"w", "a", "r+", "x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(FOpen("127.0.0.1:grid", mode), nullptr);
  }
  EXPECT_EQ(tree.read("grid"), "three words here\nsecond line\n12 3.5 name\n");
}

TEST_F(RemoteFiles, PathsStayBelowTheRoot)
{
  TempDir outside;
  outside.write("secret", "secret\n");
  // escape points at a file outside the root, alias at a file inside, and door at a directory
  // outside.
  fs::create_symlink(outside / "secret", tree / "escape");
  fs::create_symlink("grid", tree / "alias");
  fs::create_symlink(outside.path(), tree / "door");
  const struct {
    const char *name;
    bool opens;
  } cases[] = {
      {"127.0.0.1:alias", true}, // a link that stays inside is fine
      {"127.0.0.1:escape", false},      {"127.0.0.1:door/secret", false},
      {"127.0.0.1:../secret", false},   {"127.0.0.1:sub/../grid", false},
      {"127.0.0.1:/etc/passwd", false},
  };
  // "sub/../grid" must fail too, even though it would resolve to grid inside the root.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FILE *f = FOpen(c.name, "r");
    EXPECT_EQ(f != nullptr, c.opens);
    if (f)
      FClose(f);
  }
}

TEST_F(RemoteFiles, IdentifiersRunOutAtTheLimit)
{
  std::vector<FILE *> open;
  // Fills every identifier on one connection with the same file.
  for (int i = 0; i < MAX_FILE_IDS; i++) {
    FILE *f = FOpen("127.0.0.1:grid", "r");
    ASSERT_NE(f, nullptr) << i;
    open.push_back(f);
  }
  // One open more than MAX_FILE_IDS fails.
  EXPECT_EQ(FOpen("127.0.0.1:grid", "r"), nullptr);
  int n = server_name_to_server_id("127.0.0.1");
  // A freed identifier below the highest is not handed out again until the top is free.
  EXPECT_EQ(FClose(open[10]), 0);
  EXPECT_EQ(FOpen("127.0.0.1:grid", "r"), nullptr);
  EXPECT_EQ(FClose(open[MAX_FILE_IDS - 1]), 0);
  // Closing the highest file lowers last_file_id by one, so the next open can take that identifier
  // again.
  EXPECT_EQ(_client_[n].last_file_id, MAX_FILE_IDS - 1);
  FILE *again = FOpen("127.0.0.1:grid", "r");
  ASSERT_EQ(again, open[MAX_FILE_IDS - 1]); // handles are reused by identifier
  // The reopened file starts at its beginning, the 't' of "three".
  EXPECT_EQ(FGetc(again), 't');
  open[MAX_FILE_IDS - 1] = again;
  // open[10] is already closed, so it is taken out of the list before the final closes.
  open.erase(open.begin() + 10);
  for (FILE *f : open)
    EXPECT_EQ(FClose(f), 0);
}

TEST_F(RemoteFiles, ClosedHandlesAreRefused)
{
  FILE *f = FOpen("127.0.0.1:grid", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FClose(f), 0);
  char buf[8];
  // A second close of the same handle is refused.
  EXPECT_EQ(FClose(f), EOF);
  EXPECT_EQ(FRead(buf, 1, 8, f), 0u);
  EXPECT_EQ(FGets(buf, 8, f), nullptr);
  EXPECT_EQ(FPrintf(f, "x"), -1);
  EXPECT_EQ(FClose(nullptr), EOF);
}

class WritableFiles : public RemoteFiles {
protected:
  // Replaces the base SetUp: the server allows writing (-w), the base's files are not written, and
  // the timeout is left as it was.
  void SetUp() override
  {
    port = server.start(tree.path(), "127.0.0.1", 0, true);
    ASSERT_GT(port, 0);
    FSetPort(port);
  }
};

TEST_F(WritableFiles, WritesArriveWhole)
{
  // A ".." component is refused for writing too.
  FILE *f = FOpen("127.0.0.1:out/../x", "w");
  EXPECT_EQ(f, nullptr);
  f = FOpen("127.0.0.1:made", "w");
  ASSERT_NE(f, nullptr);
  // "nx 4 ny 5\n" is 10 bytes.
  EXPECT_EQ(FPrintf(f, "nx %d ny %d\n", 4, 5), 10);
  std::string long_line(10000, 'z'); // longer than the layer's format buffer
  // 10000 'z's plus the newline make 10001.
  EXPECT_EQ(FPrintf(f, "%s\n", long_line.c_str()), 10001);
  EXPECT_GE(FPuts("end\n", f), 0);
  const float values[3] = {1, 2, 3};
  // The floats arrive as their raw bytes in host order, as the expected text below builds them.
  EXPECT_EQ(FWrite(values, sizeof(float), 3, f), 3u);
  EXPECT_EQ(FClose(f), 0);
  std::string expect = "nx 4 ny 5\n" + long_line + "\nend\n";
  expect.append(reinterpret_cast<const char *>(values), sizeof values);
  EXPECT_EQ(tree.read("made"), expect);

  // Append mode adds "more" after what is already there.
  f = FOpen("127.0.0.1:made", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FPuts("more", f), 1);
  EXPECT_EQ(FClose(f), 0);
  EXPECT_EQ(tree.read("made"), expect + "more");
}

} // namespace
