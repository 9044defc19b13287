// fileio/protocol_test.cpp -- the bytes the client puts on the wire, and peers that misbehave.
#include "fileio/fileio.h"
#include "fileio/peer_helpers.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using fileio::_num_connection_used;

namespace {

// Puts the identifier in the high 16 bits and the code in the low 16: request(3, 1) is 0x00010003.
int32_t request(int code, int id)
{
  return int32_t(uint32_t(id) << 16 | uint32_t(code));
}

// Joins the words as four big-endian bytes each, through append_word.
std::string words(std::initializer_list<int32_t> list)
{
  std::string s;
  for (int32_t w : list)
    append_word(&s, w);
  return s;
}

// FOPEN of "f" in mode "r" as the first file of a connection, and its successful reply.
const std::string OPEN_REQUEST = words({request(FCODE_FOPEN, 1)}) + std::string("f\0r\0", 4);
// A reply word of 1 accepts the open; RefusedOpenEndsTheConnection answers with 0 instead.
const std::string OPEN_OK = words({1});
// Closing the only file sends FCLOS for identifier 1 and then CCLOS with identifier 0 to end the
// connection; each gets a zero reply word.
const std::string CLOSE_REQUESTS = words({request(FCODE_FCLOS, 1), request(FCODE_CCLOS, 0)});
const std::string CLOSE_REPLIES = words({0, 0});

class Protocol : public ::testing::Test {
protected:
  // A bounded timeout, so that a peer that stops answering fails the call instead of stalling the
  // test.
  void SetUp() override { FSetTimeout(5); }
  void TearDown() override
  {
    // Every test must leave no client connection behind.
    EXPECT_EQ(_num_connection_used, 0);
    FSetPort(0);
  }
};

TEST_F(Protocol, RequestsAreBigEndianWordsAndBytes)
{
  struct Case {
    const char *what;
    std::string reply;
    std::function<long(FILE *)> call;
    long result;
    std::string sent;
  };
  char buf[64] = {};
  int value = 0;
  // Worked cases: a read of 10 items of 4 asks for 40 bytes, and 24 returned bytes make 6 whole
  // items; the scan sends its format with the NUL (3 bytes) and parses "42 " locally, giving 1 *
  // 100 + 42; the printf text "a=7\n" goes out as a puts of 5 bytes with its NUL but counts 4;
  // SEEK_END goes out as 2; getc of 0xe9 comes back positive.
  const Case cases[] = {
      {"read asks for size times count", words({24}) + std::string(24, 'r'),
       [&](FILE *f) { return long(FRead(buf, 4, 10, f)); }, 6,
       words({request(FCODE_FREAD, 1), 40})},
      {"write sends count and bytes", words({4}),
       [&](FILE *f) { return long(FWrite("wxyz", 4, 1, f)); }, 1,
       words({request(FCODE_FWRIT, 1), 4}) + "wxyz"},
      {"seek sends offset and whence", words({0}),
       [&](FILE *f) { return long(FSeek(f, -8, SEEK_END)); }, 0,
       words({request(FCODE_FSEEK, 1), -8, 2})},
      {"gets sends the buffer size", words({6}) + std::string("hello\0", 6),
       [&](FILE *f) { return FGets(buf, 16, f) == buf && std::string(buf) == "hello" ? 1L : 0L; },
       1, words({request(FCODE_FGETS, 1), 16})},
      {"scan sends the format and scans the text", words({3}) + "42 ",
       [&](FILE *f) { return long(FScanf(f, "%d", &value)) * 100 + value; }, 142,
       words({request(FCODE_FSCAN, 1), 3}) + std::string("%d\0", 3)},
      {"printf is one puts of the formatted text", words({1}),
       [&](FILE *f) { return long(FPrintf(f, "a=%d\n", 7)); }, 4,
       words({request(FCODE_FPUTS, 1), 5}) + std::string("a=7\n\0", 5)},
      {"tell", words({1234}), [&](FILE *f) { return FTell(f); }, 1234,
       words({request(FCODE_FTELL, 1)})},
      {"eof", words({1}), [&](FILE *f) { return long(FEof(f)); }, 1,
       words({request(FCODE_FEOF, 1)})},
      {"getc", words({0xe9}), [&](FILE *f) { return long(FGetc(f)); }, 0xe9,
       words({request(FCODE_FGETC, 1)})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh peer for each case plays back the open reply, the case's reply and the two close
    // replies in that order.
    CannedPeer peer(OPEN_OK + c.reply + CLOSE_REPLIES);
    FSetPort(peer.port());
    FILE *f = FOpen("127.0.0.1:f", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.call(f), c.result);
    EXPECT_EQ(FClose(f), 0);
    // received() joins the peer thread, which ends only once the client has closed its side.
    EXPECT_EQ(peer.received(), OPEN_REQUEST + c.sent + CLOSE_REQUESTS);
  }
}

TEST_F(Protocol, RefusedOpenEndsTheConnection)
{
  // The first 0 refuses the open; the second answers the CCLOS the client sends because no file is
  // left on the connection.
  CannedPeer peer(words({0, 0}));
  FSetPort(peer.port());
  EXPECT_EQ(FOpen("127.0.0.1:f", "r"), nullptr);
  EXPECT_EQ(_num_connection_used, 0);
  EXPECT_EQ(peer.received(), OPEN_REQUEST + words({request(FCODE_CCLOS, 0)}));
}

// Whatever the peer sends, the call fails, the connection is dropped without a hang, and the
// handle can still be closed.
TEST_F(Protocol, BrokenRepliesDropTheConnection)
{
  struct Case {
    const char *what;
    std::string reply;
    std::function<long(FILE *)> call;
    long result;
    bool dropped;
  };
  // Static, so the lambdas without captures can reach it.
  static char buf[64];
  int value = -1;
  // Each case breaks a limit the client checks: a reply larger than the request, bytes cut short
  // by the hang-up, a character outside a byte, scan text of 5000 bytes, a written count above the
  // 4 bytes sent; a negative read count fails the call but keeps the connection.
  const Case cases[] = {
      {"read announces more than asked", words({100}) + std::string(100, 'x'),
       [](FILE *f) { return long(FRead(buf, 1, 40, f)); }, 0, true},
      {"read reply cut off", words({40}) + std::string(10, 'x'),
       [](FILE *f) { return long(FRead(buf, 1, 40, f)); }, 0, true},
      {"read count below zero", words({-7}), [](FILE *f) { return long(FRead(buf, 1, 40, f)); }, 0,
       false},
      {"no reply at all", "", [](FILE *f) { return long(FRead(buf, 4, 2, f)); }, 0, true},
      {"half a word", std::string("\0\0", 2), [](FILE *f) { return long(FGetc(f)); }, EOF, true},
      {"line longer than the buffer", words({100}) + std::string(100, 'x'),
       [](FILE *f) { return FGets(buf, 16, f) ? 1L : 0L; }, 0, true},
      {"line reply cut off", words({16}) + "abc",
       [](FILE *f) { return FGets(buf, 16, f) ? 1L : 0L; }, 0, true},
      {"character out of range", words({0x12345678}), [](FILE *f) { return long(FGetc(f)); }, EOF,
       true},
      {"scan text above its limit", words({5000}) + std::string(5000, '1'),
       [&](FILE *f) { return long(FScanf(f, "%d", &value)); }, EOF, true},
      {"more written than sent", words({1000}),
       [](FILE *f) { return long(FWrite("abcd", 1, 4, f)); }, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // No close replies are scripted, because a dropped connection reads nothing more.
    CannedPeer peer(OPEN_OK + c.reply);
    FSetPort(peer.port());
    FILE *f = FOpen("127.0.0.1:f", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.call(f), c.result);
    // The handle keeps its connection record after the socket is gone, so it can still be closed.
    fileio::ClientConnection *conn = check_client_fileid(f);
    ASSERT_NE(conn, nullptr);
    if (c.dropped) {
      EXPECT_EQ(conn->socket, -1);
      // Once dropped, the host has no connection slot, so the lookup gives 0.
      EXPECT_EQ(server_name_to_server_id("127.0.0.1"), 0); // a new open starts afresh
      EXPECT_EQ(FGetc(f), EOF);
    }
    FClose(f);
    EXPECT_EQ(_num_connection_used, 0);
    EXPECT_EQ(check_client_fileid(f), nullptr);
  }
  // No failing scan stored anything, so value keeps its -1.
  EXPECT_EQ(value, -1);
}

TEST_F(Protocol, SilentPeerTimesOut)
{
  // The peer answers the open and then stays silent with the connection held open.
  CannedPeer peer(OPEN_OK, false);
  FSetPort(peer.port());
  // One second, so the wait ends well inside the five-second bound checked below.
  FSetTimeout(1);
  FILE *f = FOpen("127.0.0.1:f", "r");
  ASSERT_NE(f, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FGetc(f), EOF);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A timeout drops the connection, and the close that follows reports EOF.
  EXPECT_EQ(check_client_fileid(f)->socket, -1);
  EXPECT_EQ(FClose(f), EOF);
}

TEST_F(Protocol, InterruptEndsTheWaitForASilentServerAtOnce)
{
  // A stopped server keeps the connection open and never answers: without the interrupt the
  // read would wait out the whole timeout.
  CannedPeer peer(OPEN_OK, false);
  FSetPort(peer.port());
  // Long enough that only the interrupt can end the read within three seconds.
  FSetTimeout(60);
  // Static volatile sig_atomic_t, so the lambda without captures can set it; the layer watches it
  // through the pointer given to FSetInterruptFlag.
  static volatile std::sig_atomic_t key;
  key = 0;
  FSetInterruptFlag(&key);
  FILE *f = FOpen("127.0.0.1:f", "r");
  ASSERT_NE(f, nullptr);
  std::thread press([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key = 1;
  });
  auto start = std::chrono::steady_clock::now();
  char buf[64];
  errno = 0;
  EXPECT_EQ(FRead(buf, 1, sizeof buf, f), 0u);
  // EINTR tells an interrupted read apart from a timeout or a peer error.
  EXPECT_EQ(errno, EINTR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  press.join();
  // The reply may still come: the connection is out of step and goes.
  EXPECT_EQ(check_client_fileid(f)->socket, -1);
  EXPECT_EQ(FClose(f), EOF);
  // Later tests run with no interrupt flag watched.
  FSetInterruptFlag(nullptr);
}

} // namespace
