/*
 * Checks the UDP transport and the endpoint built on it by running both ends of a link in one
 * thread. Nothing moves on its own: each test alternates polls or ticks of the two ends until a
 * condition holds, since an end that isn't serviced neither answers nor sees events. Events pile
 * up in vectors, and the assertions count and index into those, so tests clear the connect events
 * before looking at traffic. Ids belong to the transport that issued them and are used with that
 * transport alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/net/EnetTransport.h"
#include "engine/net/NetEndpoint.h"

// Real UDP on 127.0.0.1 only, ephemeral ports, every wait bounded.
namespace {
using Bytes = std::vector<uint8>;
using Clock = std::chrono::steady_clock;

// Shortened so a dead peer is noticed in well under a second, far inside PollUntil's five. The
// ping interval is a third of the minimum timeout, which leaves room for several pings before a
// live but idle peer could be given up.
FEnetTransport::FSettings QuickTimeouts() {
  FEnetTransport::FSettings S;
  S.TimeoutMinMs = 300;
  S.TimeoutMaxMs = 600;
  S.PingIntervalMs = 100;
  return S;
}

// Polls until Done or the deadline; true if Done.
bool PollUntil(const std::function<void()>& PollOnce, const std::function<bool()>& Done, int Seconds = 5) {
  const auto Deadline = Clock::now() + std::chrono::seconds(Seconds);
  while (Clock::now() < Deadline) {
    // Done is checked after a poll, not before, so a condition that already holds still costs one
    // round. There is no sleep here; any pause has to come from PollOnce.
    PollOnce();
    if (Done()) return true;
  }
  return false;
}

struct FEnetPair {
  FEnetTransport Server{QuickTimeouts()};
  FEnetTransport Client{QuickTimeouts()};
  std::vector<FNetEvent> ServerEvents, ClientEvents;
  FConnId ToServer = InvalidConnId, ToClient = InvalidConnId;

  // Services both ends in one round, because a handshake or an acknowledgement needs each side to
  // take its turn. New events are appended to what earlier rounds collected.
  void PollBoth() {
    for (auto& E : Server.Poll(2)) ServerEvents.push_back(std::move(E));
    for (auto& E : Client.Poll(2)) ClientEvents.push_back(std::move(E));
  }
  static size_t Count(const std::vector<FNetEvent>& Ev, ENetEventKind K) {
    return std::count_if(Ev.begin(), Ev.end(), [K](const FNetEvent& E) { return E.Type == K; });
  }
  // Returns void because the ASSERT macros return from the function they stand in. Port 0 asks the
  // system for a free port, so the real one must be read back before the client can dial it.
  void Connect() {
    ASSERT_TRUE(Server.Listen("127.0.0.1:0"));
    ASSERT_NE(Server.GetBoundPort(), 0);
    ToServer = Client.Connect("127.0.0.1:" + std::to_string(Server.GetBoundPort()));
    ASSERT_NE(ToServer, InvalidConnId);
    // Waits for both ends, as one side can report the link before the other does.
    ASSERT_TRUE(PollUntil([this] { PollBoth(); }, [this] {
      return Count(ServerEvents, ENetEventKind::Connected) == 1 && Count(ClientEvents, ENetEventKind::Connected) == 1;
    }));
    // The server learns its own id for the client only from this event, so it must be read before
    // the vectors are cleared. After that, index 0 is the first event of the test's own traffic.
    ToClient = ServerEvents[0].Conn;
    ServerEvents.clear();
    ClientEvents.clear();
  }
};
}  // namespace

TEST(EnetTransport, ParsesAddresses) {
  struct FCase {
    const char* In;
    bool Ok;
    const char* Host;
    uint16 Port;
  };
  // Port 0 parses, though Connect refuses it below. 65536 is one past what a uint16 holds, and
  // would wrap to 0 if it were not rejected.
  const FCase Cases[] = {{"127.0.0.1:7777", true, "127.0.0.1", 7777}, {"localhost:0", true, "localhost", 0},
                         {"127.0.0.1", false, "", 0},                 {":7777", false, "", 0},
                         {"host:", false, "", 0},                     {"host:65536", false, "", 0},
                         {"host:12a", false, "", 0},                  {"host:-1", false, "", 0}};
  for (const FCase& C : Cases) {
    std::string Host;
    // Starts at 1 so that the "localhost:0" row proves the parser wrote the 0.
    uint16 Port = 1;
    EXPECT_EQ(FEnetTransport::ParseAddress(C.In, Host, Port), C.Ok) << C.In;
    if (C.Ok) {
      EXPECT_EQ(Host, C.Host) << C.In;
      EXPECT_EQ(Port, C.Port) << C.In;
    }
  }
  FEnetTransport T;
  EXPECT_EQ(T.Connect("127.0.0.1"), InvalidConnId);
  EXPECT_EQ(T.Connect("127.0.0.1:0"), InvalidConnId);
}

TEST(EnetTransport, LoopbackCarriesBothChannelsThenClosesGracefully) {
  FEnetPair P;
  P.Connect();
  EXPECT_EQ(P.Client.GetRemoteAddress(P.ToServer), "127.0.0.1:" + std::to_string(P.Server.GetBoundPort()));
  EXPECT_EQ(P.Server.GetLocalAddress(), "127.0.0.1:" + std::to_string(P.Server.GetBoundPort()));
  // A reliable stream bigger than one datagram, in order, intact.
  const Bytes Big(100000, 0x3C);
  for (uint32 i = 0; i < 100; ++i) ASSERT_TRUE(P.Client.Send(P.ToServer, EChannel::Reliable, Bytes{uint8(i), 1, 2}));
  ASSERT_TRUE(P.Client.Send(P.ToServer, EChannel::Reliable, Big));
  // Refused at Send, so it never becomes an event: the server waits for 100 small packets plus the
  // big one, 101 in all.
  EXPECT_FALSE(P.Client.Send(P.ToServer, EChannel::Unreliable, Bytes(NetWire::MaxUnreliablePacketBytes + 1)));
  ASSERT_TRUE(PollUntil([&] { P.PollBoth(); },
                        [&] { return FEnetPair::Count(P.ServerEvents, ENetEventKind::Received) == 101; }));
  for (uint32 i = 0; i < 100; ++i) {
    EXPECT_EQ(P.ServerEvents[i].Channel, EChannel::Reliable);
    EXPECT_EQ(P.ServerEvents[i].Data, (Bytes{uint8(i), 1, 2}));
  }
  EXPECT_EQ(P.ServerEvents[100].Data, Big);
  // Unreliable may drop even on loopback, so offer a few.
  ASSERT_TRUE(PollUntil(
      [&] {
        // The result is ignored: a lost or refused offer is simply followed by another in the next
        // round.
        P.Server.Send(P.ToClient, EChannel::Unreliable, Bytes{42});
        P.PollBoth();
      },
      [&] { return FEnetPair::Count(P.ClientEvents, ENetEventKind::Received) > 0; }));
  EXPECT_EQ(P.ClientEvents[0].Channel, EChannel::Unreliable);
  EXPECT_EQ(P.ClientEvents[0].Data, Bytes{42});
  // 100 packets of 3 bytes plus 100000 make 100300 bytes at least. The receiver counts the big
  // packet once, however many datagrams carried it.
  EXPECT_GE(P.Client.GetStats(P.ToServer).BytesSent, 100u * 3 + Big.size());
  EXPECT_EQ(P.Server.GetStats(P.ToClient).PacketsReceived, 101u);

  // The local end is down at once and gets no event for its own disconnect. The server hears of it
  // through polling, with a fixed reason rather than the text given here.
  P.Client.Disconnect(P.ToServer, "leaving");
  EXPECT_FALSE(P.Client.IsConnected(P.ToServer));
  ASSERT_TRUE(PollUntil([&] { P.PollBoth(); },
                        [&] { return FEnetPair::Count(P.ServerEvents, ENetEventKind::Disconnected) == 1; }));
  EXPECT_EQ(P.ServerEvents.back().Reason, "closed by peer");
  EXPECT_EQ(FEnetPair::Count(P.ClientEvents, ENetEventKind::Disconnected), 0u);
}

TEST(EnetTransport, SilentPeerTimesOutAndDeadAddressFails) {
  FEnetPair P;
  P.Connect();
  // The client stops answering; the server notices within its timeout.
  ASSERT_TRUE(PollUntil([&] { for (auto& E : P.Server.Poll(5)) P.ServerEvents.push_back(std::move(E)); },
                        [&] { return FEnetPair::Count(P.ServerEvents, ENetEventKind::Disconnected) == 1; }));
  EXPECT_EQ(P.ServerEvents.back().Reason, "timed out");

  // A host that is never serviced holds its port and never answers.
  FEnetTransport Deaf;
  // Listening without ever polling keeps the port bound, so the connection request meets silence
  // instead of an unreachable port.
  ASSERT_TRUE(Deaf.Listen("127.0.0.1:0"));
  FEnetTransport Lonely(QuickTimeouts());
  const FConnId C = Lonely.Connect("127.0.0.1:" + std::to_string(Deaf.GetBoundPort()));
  std::vector<FNetEvent> Ev;
  ASSERT_TRUE(PollUntil([&] { for (auto& E : Lonely.Poll(5)) Ev.push_back(std::move(E)); },
                        [&] { return !Ev.empty(); }));
  // The link never came up, so the first event is already Disconnected, and its reason differs
  // from the "timed out" of an established link.
  EXPECT_EQ(Ev[0].Type, ENetEventKind::Disconnected);
  EXPECT_EQ(Ev[0].Conn, C);
  EXPECT_EQ(Ev[0].Reason, "connection failed");
}

TEST(EnetTransport, EndpointsHandshakeAndTalkOverUdp) {
  FNetEndpoint Server(std::make_unique<FEnetTransport>(QuickTimeouts()));
  ASSERT_TRUE(Server.Listen("127.0.0.1:0", "/Game/Maps/Lobby"));
  const std::string Address = Server.GetTransport().GetLocalAddress();
  FNetEndpoint Client(std::make_unique<FEnetTransport>(QuickTimeouts()));
  std::vector<Bytes> ServerGot, ClientGot;
  std::string ClientClosed;
  // The payload is copied out, so the tests can compare it after the callback has returned.
  Server.OnMessage = [&](FNetConnection& C, const FNetMessageView& M, EChannel) {
    ServerGot.emplace_back(M.Payload.begin(), M.Payload.end());
    C.SendMessage(ENetMessageKind::RemoteCall, M.Payload);  // echo
  };
  Client.OnMessage = [&](FNetConnection&, const FNetMessageView& M, EChannel) {
    ClientGot.emplace_back(M.Payload.begin(), M.Payload.end());
  };
  Client.OnClosed = [&](FNetConnection&, const std::string& Why) { ClientClosed = Why; };
  FNetConnection* ToServer = Client.Connect(Address, "Name=Pip");
  ASSERT_NE(ToServer, nullptr);
  // Flush follows Tick on each side, so an echo queued by OnMessage during the tick goes out in
  // the same round.
  auto TickBoth = [&] {
    Server.Tick(0.005f, 2);
    Server.Flush();
    Client.Tick(0.005f, 2);
    Client.Flush();
  };
  // Both ends must be open: the client for GetMap and SendMessage, the server so that
  // GetConnections()[0] below exists.
  ASSERT_TRUE(PollUntil(TickBoth, [&] { return ToServer->IsOpen() && Server.NumOpenConnections() == 1; }));
  EXPECT_EQ(ToServer->GetMap(), "/Game/Maps/Lobby");
  EXPECT_EQ(Server.GetConnections()[0]->GetOptions(), "Name=Pip");
  for (uint8 i = 0; i < 5; ++i) ASSERT_TRUE(ToServer->SendMessage(ENetMessageKind::RemoteCall, Bytes{i}));
  ASSERT_TRUE(PollUntil(TickBoth, [&] { return ClientGot.size() == 5; }));
  for (uint8 i = 0; i < 5; ++i) EXPECT_EQ(ClientGot[i], Bytes{i});
  EXPECT_EQ(ServerGot.size(), 5u);

  // Ticking goes on after Shutdown, as the reason still has to travel to the client and reach its
  // OnClosed.
  Server.Shutdown("server closing");
  ASSERT_TRUE(PollUntil(TickBoth, [&] { return !ClientClosed.empty(); }));
  EXPECT_EQ(ClientClosed, "server closing");
}
