// The remote players: both requests decoded by a peer on 127.0.0.1, field by field and
// big-endian; a closed port, a peer that never answers and a peer that goes away.
#include "sound/snd_out.h"
#include "sound/sound_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer as a child process; its output lines are read as they come.
class Peer {
public:
  explicit Peer(const std::string &args)
  {
    std::string cmd = "exec /usr/bin/python3 " TAVIX_REMOTE_PEER " " + args;
    out_ = popen(cmd.c_str(), "r");
    char line[64];
    if (out_ && std::fgets(line, sizeof line, out_))
      port_ = std::atoi(line);
  }
  ~Peer()
  {
    snd_remote_close(); // the peer sees the end of its connection and ends
    if (out_)
      pclose(out_);
  }
  int port() const { return port_; }
  std::string line()
  {
    char buf[256];
    return out_ && std::fgets(buf, sizeof buf, out_) ? std::string(buf) : std::string();
  }

private:
  FILE *out_ = nullptr;
  int port_ = 0;
};

class Remote : public SoundTest {
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    snd_remote_close();
    unsetenv("TAVIX_RPLAY_START");
    unsetenv("TAVIX_RMIDI_START");
    snd.son[2] = 1;
    snd.herz[0] = 440, snd.herz[1] = 262;
    snd.vol[0] = 0.5f;
    snd.soundtype[0] = 7;
  }
  void TearDown() override { snd_remote_close(); }
  void point_at(int port)
  {
    setenv("TAVIX_SOUND_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  }
};

TEST_F(Remote, PeerDecodesBothRequests)
{
  {
    Peer peer("reply");
    ASSERT_GT(peer.port(), 0);
    point_at(peer.port());
    testing::internal::CaptureStderr();
    snd_remote_play(snd, 2, 0.3f, 0);
    snd_remote_play(snd, 2, 0.1f, 0); // the same kept connection
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("nope"), std::string::npos) << err;
    EXPECT_NE(err.find("socketfd : "), std::string::npos);
    EXPECT_EQ(peer.line(), "2 1 7 440 262 0.5 0.15 0.3\n");
    EXPECT_EQ(peer.line(), "2 1 7 440 262 0.5 0.15 0.1\n");
  }
  Peer peer("reply midi");
  point_at(peer.port());
  snd.NrOfSounds = 3;
  testing::internal::CaptureStderr();
  snd_remote_play(snd, 4, 0.1f, snd.NrOfSounds);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("nope"), std::string::npos);
  EXPECT_EQ(peer.line(), "2 1 7 440 262 0.5 0.15 0.1 3\n");
}

TEST_F(Remote, ClosedPortSilentPeerAndPeerGone)
{
  // A port nothing listens on: bound, then let go.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  close(s);
  point_at(ntohs(a.sin_port));
  testing::internal::CaptureStderr();
  snd_remote_play(snd, 2, 0.1f, 0);
  snd_remote_play(snd, 2, 0.1f, 0); // not tried again
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't connect server\nsocketfd : -1\n");

  {
    Peer peer("silent");
    point_at(peer.port());
    snd_remote_close();
    auto t0 = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    snd_remote_play(snd, 2, 0.1f, 0);
    std::string err = testing::internal::GetCapturedStderr();
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_NE(err.find("rnope\n"), std::string::npos) << err;
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(8));
  }

  Peer peer("close");
  point_at(peer.port());
  snd_remote_close();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) // the peer goes after the first: no signal ends this process
    snd_remote_play(snd, 2, 0.1f, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nope"), std::string::npos) << err;
}

} // namespace
