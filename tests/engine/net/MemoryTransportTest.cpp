#include <gtest/gtest.h>

#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"

namespace {
using Bytes = std::vector<uint8>;

// A server and one connected client on a fresh network.
struct FPair {
  FMemoryNetwork Net{42};
  FMemoryTransport Server{Net};
  FMemoryTransport Client{Net, "mem:pip"};
  FConnId ClientConn = InvalidConnId;  // the client's id for the server
  FConnId ServerConn = InvalidConnId;  // the server's id for the client

  void Connect() {
    ASSERT_TRUE(Server.Listen("mem:host"));
    ServerConn = Client.Connect("mem:host");
    ASSERT_NE(ServerConn, InvalidConnId);
    Net.Pump(0);
    auto S = Server.Poll();
    auto C = Client.Poll();
    ASSERT_EQ(S.size(), 1u);
    ASSERT_EQ(S[0].Type, ENetEventKind::Connected);
    ASSERT_EQ(C.size(), 1u);
    ASSERT_EQ(C[0].Type, ENetEventKind::Connected);
    ClientConn = S[0].Conn;
  }
};

std::vector<uint8> Received(const std::vector<FNetEvent>& Events, EChannel Channel) {
  std::vector<uint8> Firsts;
  for (const auto& E : Events)
    if (E.Type == ENetEventKind::Received && E.Channel == Channel) Firsts.push_back(E.Data.at(0));
  return Firsts;
}
}  // namespace

TEST(MemoryTransport, NothingMovesUntilPumpedAndBothWaysDeliver) {
  FPair P;
  ASSERT_TRUE(P.Server.Listen("mem:host"));
  P.ServerConn = P.Client.Connect("mem:host");
  EXPECT_TRUE(P.Server.Poll().empty());
  EXPECT_FALSE(P.Client.IsConnected(P.ServerConn));
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1}));  // link not up yet
  P.Net.Pump(0);
  auto S = P.Server.Poll();
  ASSERT_EQ(S.size(), 1u);
  const FConnId C = S[0].Conn;
  EXPECT_EQ(P.Server.GetRemoteAddress(C), "mem:pip");
  EXPECT_EQ(P.Client.GetRemoteAddress(P.ServerConn), "mem:host");
  ASSERT_EQ(P.Client.Poll().size(), 1u);

  ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1, 2, 3}));
  ASSERT_TRUE(P.Server.Send(C, EChannel::Unreliable, Bytes{4}));
  EXPECT_TRUE(P.Server.Poll().empty());
  EXPECT_TRUE(P.Client.Poll().empty());
  P.Net.Pump(0);
  S = P.Server.Poll();
  ASSERT_EQ(S.size(), 1u);
  EXPECT_EQ(S[0].Type, ENetEventKind::Received);
  EXPECT_EQ(S[0].Channel, EChannel::Reliable);
  EXPECT_EQ(S[0].Data, (Bytes{1, 2, 3}));
  auto Cl = P.Client.Poll();
  ASSERT_EQ(Cl.size(), 1u);
  EXPECT_EQ(Cl[0].Channel, EChannel::Unreliable);
  EXPECT_EQ(P.Client.GetStats(P.ServerConn).BytesSent, 3u);
  EXPECT_EQ(P.Server.GetStats(C).BytesReceived, 3u);
  EXPECT_EQ(P.Server.GetStats(C).PacketsSent, 1u);
}

TEST(MemoryTransport, LatencyDelaysBothChannelsAndReliableStaysOrdered) {
  FPair P;
  P.Connect();
  P.Net.SetLatency(0.1f);
  P.Net.SetUnreliableJitter(0.2f);
  for (uint8 i = 0; i < 50; ++i) {
    ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{i}));
    ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes{i}));
    P.Net.Pump(0.001f);
  }
  std::vector<FNetEvent> All = P.Server.Poll();
  EXPECT_TRUE(Received(All, EChannel::Reliable).size() < 50);  // latency holds some back
  P.Net.Pump(0.05f);
  auto Early = P.Server.Poll();
  All.insert(All.end(), Early.begin(), Early.end());
  EXPECT_LT(Received(All, EChannel::Reliable).size(), 50u);
  P.Net.Pump(1.0f);
  auto Rest = P.Server.Poll();
  All.insert(All.end(), Rest.begin(), Rest.end());
  Bytes Expected(50);
  for (uint8 i = 0; i < 50; ++i) Expected[i] = i;
  EXPECT_EQ(Received(All, EChannel::Reliable), Expected);
  Bytes Unrel = Received(All, EChannel::Unreliable);
  EXPECT_NE(Unrel, Expected);  // jitter reorders them ...
  std::sort(Unrel.begin(), Unrel.end());
  EXPECT_EQ(Unrel, Expected);  // ... but loses none
}

TEST(MemoryTransport, LossDropsOnlyUnreliableAndRepeatsForASeed) {
  auto Run = [](uint64 Seed) {
    FPair P;
    P.Net.SetSeed(Seed);
    P.Connect();
    P.Net.SetUnreliableLoss(0.5f);
    for (uint8 i = 0; i < 200; ++i) {
      EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{i}));
      EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes{i}));
    }
    P.Net.Pump(0);
    auto Events = P.Server.Poll();
    EXPECT_EQ(Received(Events, EChannel::Reliable).size(), 200u);
    EXPECT_EQ(P.Net.UnreliableLost() + Received(Events, EChannel::Unreliable).size(), 200u);
    return Received(Events, EChannel::Unreliable);
  };
  const Bytes A = Run(7), B = Run(7), C = Run(8);
  EXPECT_GT(A.size(), 60u);
  EXPECT_LT(A.size(), 140u);
  EXPECT_EQ(A, B);
  EXPECT_NE(A, C);
}

TEST(MemoryTransport, DisconnectDeliversWhatWasSentThenCloses) {
  FPair P;
  P.Connect();
  P.Net.SetLatency(0.05f);
  ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1}));
  P.Client.Disconnect(P.ServerConn, "bye");
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{2}));
  P.Net.Pump(0.1f);
  EXPECT_TRUE(P.Client.Poll().empty());  // no event for a local disconnect
  auto S = P.Server.Poll();
  ASSERT_EQ(S.size(), 2u);
  EXPECT_EQ(S[0].Type, ENetEventKind::Received);
  EXPECT_EQ(S[1].Type, ENetEventKind::Disconnected);
  EXPECT_EQ(S[1].Reason, "closed by peer");
  EXPECT_FALSE(P.Server.IsConnected(P.ClientConn));
  EXPECT_EQ(P.Net.NumLiveLinks(), 0u);
}

TEST(MemoryTransport, LinkSwitchesCloseOrTimeOut) {
  {
    FPair P;
    P.Connect();
    ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1}));  // lost with the link
    ASSERT_TRUE(P.Net.CloseLink(P.Client, P.ServerConn));
    P.Net.Pump(0);
    auto S = P.Server.Poll();
    auto C = P.Client.Poll();
    ASSERT_EQ(S.size(), 1u);
    EXPECT_EQ(S[0].Reason, "link closed");
    ASSERT_EQ(C.size(), 1u);
    EXPECT_EQ(C[0].Reason, "link closed");
  }
  {
    FPair P;
    P.Connect();
    P.Net.SetTimeout(3.0f);
    ASSERT_TRUE(P.Net.SeverLink(P.Server, P.ClientConn));
    EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1}));  // swallowed
    P.Net.Pump(2.9f);
    EXPECT_TRUE(P.Server.Poll().empty());
    EXPECT_TRUE(P.Client.Poll().empty());
    P.Net.Pump(0.2f);
    auto S = P.Server.Poll();
    auto C = P.Client.Poll();
    ASSERT_EQ(S.size(), 1u);
    EXPECT_EQ(S[0].Reason, "timed out");
    ASSERT_EQ(C.size(), 1u);
    EXPECT_EQ(C[0].Reason, "timed out");
  }
}

TEST(MemoryTransport, RefusedConnectAndShutdownOfAHost) {
  FMemoryNetwork Net;
  FMemoryTransport Client(Net);
  const FConnId Nowhere = Client.Connect("mem:nobody");
  Net.Pump(0);
  auto C = Client.Poll();
  ASSERT_EQ(C.size(), 1u);
  EXPECT_EQ(C[0].Conn, Nowhere);
  EXPECT_EQ(C[0].Reason, "connection refused");

  auto Server = std::make_unique<FMemoryTransport>(Net);
  ASSERT_TRUE(Server->Listen("mem:host"));
  FMemoryTransport Other(Net);
  EXPECT_FALSE(Other.Listen("mem:host"));  // taken
  const FConnId Conn = Client.Connect("mem:host");
  Net.Pump(0);
  ASSERT_EQ(Client.Poll().size(), 1u);
  Server.reset();
  Net.Pump(0);
  C = Client.Poll();
  ASSERT_EQ(C.size(), 1u);
  EXPECT_EQ(C[0].Conn, Conn);
  EXPECT_EQ(C[0].Reason, "closed by peer");
}

TEST(MemoryTransport, SendRefusesEmptyAndOversizedPackets) {
  FPair P;
  P.Connect();
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Reliable, {}));
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes(NetWire::MaxUnreliablePacketBytes + 1)));
  EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes(NetWire::MaxUnreliablePacketBytes)));
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes(NetWire::MaxPacketBytes + 1)));
  EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes(NetWire::MaxPacketBytes)));
  EXPECT_FALSE(P.Client.Send(P.ServerConn + 100, EChannel::Reliable, Bytes{1}));
}
