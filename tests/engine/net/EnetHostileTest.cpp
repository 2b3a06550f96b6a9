// Strangers against the UDP transport and endpoint, on loopback only: every
// datagram goes to 127.0.0.1, from 127.0.0.1 or 127.0.0.2; every loop is
// bounded in count and time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/Log.h"
#include "engine/net/EnetTransport.h"
#include "engine/net/NetEndpoint.h"

namespace {
using Bytes = std::vector<uint8>;
using Clock = std::chrono::steady_clock;

// Runs Frame at about 60 Hz, as the game loop does, until Done or Seconds pass.
bool RunFrames(double Seconds, const std::function<void()>& Frame, const std::function<bool()>& Done = nullptr) {
  const auto End = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
  while (Clock::now() < End) {
    Frame();
    if (Done && Done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return false;
}

// A plain UDP socket on a loopback address, for datagrams no ENet peer would send.
class FRawUdp {
 public:
  explicit FRawUdp(const char* From) {
    Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    ::inet_pton(AF_INET, From, &A.sin_addr);
    bOk = Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0;
  }
  ~FRawUdp() {
    if (Fd >= 0) ::close(Fd);
  }
  bool IsOk() const { return bOk; }
  void SendTo(uint16 Port, const Bytes& Data) {
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(Port);
    ::inet_pton(AF_INET, "127.0.0.1", &To.sin_addr);
    ::sendto(Fd, Data.data(), Data.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof(To));
  }

 private:
  int Fd = -1;
  bool bOk = false;
};

size_t CountDisconnects(const std::vector<FNetEvent>& Events) {
  size_t n = 0;
  for (const FNetEvent& E : Events) n += E.Type == ENetEventKind::Disconnected;
  return n;
}
}  // namespace

TEST(HostileUdp, AStreamOfOversizedAndMalformedDatagramsDoesNotCutOffAConnectedClient) {
  FEnetTransport Server, Client;
  ASSERT_TRUE(Server.Listen("127.0.0.1:0"));
  const FConnId ToServer = Client.Connect("127.0.0.1:" + std::to_string(Server.GetBoundPort()));
  ASSERT_NE(ToServer, InvalidConnId);
  std::vector<FNetEvent> ServerEvents, ClientEvents;
  auto PollBoth = [&] {
    for (auto& E : Server.Poll(0)) ServerEvents.push_back(std::move(E));
    for (auto& E : Client.Poll(0)) ClientEvents.push_back(std::move(E));
  };
  ASSERT_TRUE(RunFrames(5, PollBoth, [&] { return Client.IsConnected(ToServer) && !ServerEvents.empty(); }));
  ServerEvents.clear();

  FRawUdp Flooder("127.0.0.2");
  ASSERT_TRUE(Flooder.IsOk());
  qb::log::FCapture Log;
  // 20 bad datagrams a frame (1,200 a second) for 4 seconds, beside one reliable message a frame from the client.
  const Bytes Oversized(4200, 0xAB);
  const Bytes NotAConnect = {0x0F, 0xFF, 0x01, 0x00, 0x00, 0x00};  // no peer, and no connection request
  uint32 Sent = 0, Flooded = 0;
  RunFrames(4, [&] {
    for (int i = 0; i < 20; ++i, ++Flooded) Flooder.SendTo(Server.GetBoundPort(), i % 5 ? Oversized : NotAConnect);
    ASSERT_TRUE(Client.Send(ToServer, EChannel::Reliable, Bytes{uint8(Sent), uint8(Sent >> 8)}));
    ++Sent;
    PollBoth();
  });
  // Then what is still on its way arrives.
  auto Received = [&] {
    size_t n = 0;
    for (const FNetEvent& E : ServerEvents) n += E.Type == ENetEventKind::Received;
    return n;
  };
  RunFrames(5, PollBoth, [&] { return Received() == Sent; });

  EXPECT_EQ(CountDisconnects(ServerEvents), 0u);
  EXPECT_EQ(CountDisconnects(ClientEvents), 0u);
  EXPECT_TRUE(Client.IsConnected(ToServer));
  ASSERT_EQ(Received(), Sent);
  for (uint32 i = 0; i < Sent; ++i) EXPECT_EQ(ServerEvents[i].Data, (Bytes{uint8(i), uint8(i >> 8)})) << i;
  // Counted (the kernel may have dropped some before they reached us), and reported in a few lines, not thousands.
  const auto& Drops = Server.GetDropCounts();
  EXPECT_GT(Drops.Oversized, 0u);
  EXPECT_GT(Drops.Malformed, 0u);
  EXPECT_LE(Drops.Oversized + Drops.Malformed, Flooded);
  EXPECT_TRUE(Log.Contains("oversized"));
  EXPECT_LT(Log.Count(ELogVerbosity::Warning), 5u);
}

TEST(HostileUdp, PeersThatSayNothingAreClosedWhileAQuietOneStays) {
  FNetEndpoint Server(std::make_unique<FEnetTransport>());
  Server.HandshakeTimeoutSeconds = 1.0f;
  Server.IdleTimeoutSeconds = 1.5f;
  ASSERT_TRUE(Server.Listen("127.0.0.1:0", "DevArena_Lvl"));
  std::vector<std::string> Closed;
  Server.OnClosed = [&](FNetConnection&, const std::string& Why) { Closed.push_back(Why); };
  const std::string Address = Server.GetTransport().GetLocalAddress();

  // Mute: links up and never says hello. Silent: says hello, then nothing.
  // Both keep servicing their link, so only the game's own timeouts can tell.
  FEnetTransport Mute, Silent;
  const FConnId MuteConn = Mute.Connect(Address);
  const FConnId SilentConn = Silent.Connect(Address);
  bool bHelloSent = false;
  std::vector<FNetEvent> SilentSaw;
  // Quiet: a real client with nothing to say.
  FNetEndpoint Quiet(std::make_unique<FEnetTransport>());
  FNetConnection* QuietConn = Quiet.Connect(Address, "Name=Pip");
  ASSERT_NE(QuietConn, nullptr);

  auto Frame = [&] {
    Server.Tick(1.f / 60, 0);
    Server.Flush();
    Mute.Poll(0);
    for (auto& E : Silent.Poll(0)) SilentSaw.push_back(std::move(E));
    if (!bHelloSent && Silent.IsConnected(SilentConn)) {
      FNetHello Hello;
      Bytes Payload;
      FNetPacketWriter W;
      ASSERT_TRUE(EncodeNetPayload(Hello, Payload));
      ASSERT_TRUE(W.Add(FNetHello::Kind, Payload));
      ASSERT_TRUE(Silent.Send(SilentConn, EChannel::Reliable, W.Take()));
      bHelloSent = true;
    }
    Quiet.Tick(1.f / 60, 0);
    Quiet.Flush();
  };
  RunFrames(4, Frame, [&] { return Closed.size() == 2 && Server.NumOpenConnections() == 1; });
  // Well past both timeouts, the quiet client is still in.
  RunFrames(1, Frame);

  ASSERT_EQ(Closed.size(), 2u);
  EXPECT_EQ(Closed[0], "handshake timed out");
  EXPECT_EQ(Closed[1].rfind("silent for", 0), 0u) << Closed[1];
  EXPECT_TRUE(QuietConn->IsOpen());
  EXPECT_EQ(Server.NumOpenConnections(), 1u);
  EXPECT_EQ(Server.GetConnections().size(), 1u);
  // The silent peer was told why before its link closed.
  bool bToldWhy = false;
  for (const FNetEvent& E : SilentSaw) {
    std::vector<FNetMessageView> Views;
    FNetDecodeError Error;
    if (E.Type == ENetEventKind::Received && DecodeNetPacket(E.Data, NetWire::MaxPacketBytes, Views, Error))
      for (const FNetMessageView& V : Views) bToldWhy |= V.Kind == ENetMessageKind::Fault;
  }
  EXPECT_TRUE(bToldWhy);
  EXPECT_FALSE(Mute.IsConnected(MuteConn));
}
