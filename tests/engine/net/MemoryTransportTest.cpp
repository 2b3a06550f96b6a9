/*
 * Checks the in-memory network and its transports on a simulated clock that moves only when a test
 * calls Pump, so latency, timeouts and resends are exact and need no real waiting. The usual path
 * is Send on one transport, Pump on the network, then Poll on the other, which also empties that
 * transport's queue. Later tests put conditions such as loss or reordering on the network, on one
 * direction or on one link, and compare what arrives with the network's own counters. Randomness
 * comes from a seed, so the statistical checks give the same result on each run. Conditions are
 * set after connecting, to leave the handshake alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"

namespace {
using Bytes = std::vector<uint8>;

// A server and one connected client on a fresh network.
struct FPair {
  // Declared before the transports, so it is built first and destroyed last; both are constructed
  // on it.
  FMemoryNetwork Net{42};
  FMemoryTransport Server{Net};
  FMemoryTransport Client{Net, "mem:pip"};
  FConnId ClientConn = InvalidConnId;  // the client's id for the server
  FConnId ServerConn = InvalidConnId;  // the server's id for the client

  // ServerConn is what Client.Connect returned, so it goes with calls on Client; ClientConn comes
  // from the server's event and goes with calls on Server. Pump(0) is enough because no latency is
  // set yet. Both Connected events are consumed here, so later polls start with the test's own
  // traffic.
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

// Reduces a poll to the first byte of each packet on one channel, in delivery order, which lets
// tests number packets by that byte and compare whole sequences. The at(0) throws on an empty
// packet.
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
  // Connect has returned an id, but neither end has an event and the link takes no data until the
  // network is pumped.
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
  // Zero latency still doesn't mean immediate: sent packets wait for the next Pump.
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
  // The 50 rounds move the clock by 0.05 s in total, half the latency. The following 0.05 s brings
  // it to about 0.1, when the first packet falls due while the last, sent at 0.049, is due at
  // about 0.149. The final second goes past latency plus jitter for all of them.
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
    // Seeded before anything is sent, so the whole run draws from the same start.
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
    // What the network counts as lost and what arrived must add up to the 200 sent; Send itself
    // returns true for a packet that is then lost.
    EXPECT_EQ(P.Net.UnreliableLost() + Received(Events, EChannel::Unreliable).size(), 200u);
    return Received(Events, EChannel::Unreliable);
  };
  const Bytes A = Run(7), B = Run(7), C = Run(8);
  // Half of 200 is 100, with a standard deviation of about 7, so 60 to 140 is a wide band around
  // it.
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
  // The local end refuses data straight after Disconnect, while the packet sent before it is still
  // in flight and must arrive ahead of the close.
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
    // Unlike Disconnect, this throws away what is in flight: the server sees the close and no
    // Received event, and both ends get an event.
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
    // A severed link looks alive at first: Send still succeeds and no event appears. The clock
    // reaches 2.9 s, just short of the 3 s timeout, and then 3.1 s, just past it, when both ends
    // are told.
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
  // An id comes back even though nobody listens there; the refusal arrives later as an event
  // carrying that id.
  const FConnId Nowhere = Client.Connect("mem:nobody");
  Net.Pump(0);
  auto C = Client.Poll();
  ASSERT_EQ(C.size(), 1u);
  EXPECT_EQ(C[0].Conn, Nowhere);
  EXPECT_EQ(C[0].Reason, "connection refused");

  // Held by pointer so the host can be destroyed in mid-test.
  auto Server = std::make_unique<FMemoryTransport>(Net);
  ASSERT_TRUE(Server->Listen("mem:host"));
  FMemoryTransport Other(Net);
  EXPECT_FALSE(Other.Listen("mem:host"));  // taken
  const FConnId Conn = Client.Connect("mem:host");
  Net.Pump(0);
  // Takes the Connected event out of the queue, so the next poll holds just the one caused by the
  // host's end.
  ASSERT_EQ(Client.Poll().size(), 1u);
  // Destroying the transport closes its links, and the client sees the same reason as for a
  // deliberate disconnect.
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
  // The limits are inclusive: exactly the maximum is accepted and one byte more is refused, with a
  // separate limit per channel.
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes(NetWire::MaxUnreliablePacketBytes + 1)));
  EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes(NetWire::MaxUnreliablePacketBytes)));
  EXPECT_FALSE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes(NetWire::MaxPacketBytes + 1)));
  EXPECT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes(NetWire::MaxPacketBytes)));
  EXPECT_FALSE(P.Client.Send(P.ServerConn + 100, EChannel::Reliable, Bytes{1}));
}

// A bad internet link: the conditions on each stream.
namespace {
constexpr float Step = 1.f / 60.f;

struct FArrival {
  uint32 Index = 0;
  double SentAt = 0;
  double At = 0;  // the clock after the pump that delivered it
};

// Low byte first, so 300 becomes {44, 1}. Two bytes hold indices up to 65535, beyond the largest
// stream here.
Bytes Numbered(uint32 i) { return Bytes{uint8(i & 0xFF), uint8(i >> 8)}; }

// Sends Count packets from one end on Channel, one per pump step (Before(i)
// runs ahead of each send and each pump), then pumps until every packet is in
// or Drain seconds have passed. Returns what the other end received.
std::vector<FArrival> Stream(FPair& P, ELinkDirection Dir, EChannel Channel, uint32 Count,
                             const std::function<void(uint32 i, bool bSending)>& Before = nullptr,
                             double Drain = 10) {
  FMemoryTransport& From = Dir == ELinkDirection::ToServer ? P.Client : P.Server;
  FMemoryTransport& To = Dir == ELinkDirection::ToServer ? P.Server : P.Client;
  const FConnId Conn = Dir == ELinkDirection::ToServer ? P.ServerConn : P.ClientConn;
  std::vector<double> SentAt(Count);
  std::vector<FArrival> Got;
  // Before runs ahead of the pump so it can change the conditions that resends inside this pump
  // will meet. A packet is stamped with the clock after the pump, so its arrival can read up to
  // one Step later than it fell due.
  auto PumpOnce = [&](uint32 i) {
    if (Before) Before(i, false);
    P.Net.Pump(Step);
    for (const FNetEvent& E : To.Poll()) {
      if (E.Type != ENetEventKind::Received || E.Channel != Channel) continue;
      // Undoes Numbered: 44 | 1 << 8 gives 300. The at() calls throw on a short packet or an index
      // that was never sent.
      const uint32 Index = E.Data.at(0) | uint32(E.Data.at(1)) << 8;
      Got.push_back({Index, SentAt.at(Index), P.Net.Now()});
    }
  };
  for (uint32 i = 0; i < Count; ++i) {
    if (Before) Before(i, true);
    // Stamped after Before and just ahead of Send; no clock movement lies between the stamp and
    // the send.
    SentAt[i] = P.Net.Now();
    EXPECT_TRUE(From.Send(Conn, Channel, Numbered(i)));
    PumpOnce(i);
  }
  // A reliable stream stops as soon as Count packets are in, with Drain as its upper bound. During
  // the drain, Before gets i equal to Count, an index no packet has.
  const double Until = P.Net.Now() + Drain;
  // Unreliable: a fixed drain, since lost packets never come.
  while (P.Net.Now() < Until && (Channel == EChannel::Unreliable || Got.size() < Count)) PumpOnce(Count);
  return Got;
}

std::vector<uint32> Indices(const std::vector<FArrival>& A) {
  std::vector<uint32> Out;
  for (const FArrival& X : A) Out.push_back(X.Index);
  return Out;
}

std::vector<uint32> Sequence(uint32 Count) {
  std::vector<uint32> Out(Count);
  for (uint32 i = 0; i < Count; ++i) Out[i] = i;
  return Out;
}

// Arrivals left out of the longest run that keeps send order: the ones that
// came out of turn.
size_t OutOfTurn(const std::vector<FArrival>& A) {
  // Tails[k] is the smallest index that can end an in-order run of k + 1 arrivals, so its size is
  // the length of the longest run. For 0, 2, 1, 3 it goes {0}, {0, 2}, {0, 1}, {0, 1, 3}: 4
  // arrivals less 3 leaves 1 out of turn. It stays sorted throughout, which upper_bound needs;
  // equal indices extend the run.
  std::vector<uint32> Tails;
  for (const FArrival& X : A) {
    auto It = std::upper_bound(Tails.begin(), Tails.end(), X.Index);
    if (It == Tails.end())
      Tails.push_back(X.Index);
    else
      *It = X.Index;
  }
  return A.size() - Tails.size();
}

// Slack for rounding, since conditions are floats while times are compared as doubles.
constexpr double Eps = 1e-6;

// Test names come from each table row's own name.
struct FCaseName {
  template <class T>
  std::string operator()(const T& Info) const {
    // GoogleTest builds the test's name from this, so rows need distinct names made of letters and
    // digits.
    return Info.param.Name;
  }
};
}  // namespace

struct FConditionsCase {
  const char* Name;
  // GoogleTest finds this through the argument's type and prints the name in place of the raw
  // bytes of the row.
  friend void PrintTo(const FConditionsCase& C, std::ostream* Os) { *Os << C.Name; }
  // Rows fill this by position, beginning with latency, jitter, loss, duplicate and reorder.
  FLinkConditions Conditions;
};

class ReliableUnderConditions : public ::testing::TestWithParam<FConditionsCase> {};

TEST_P(ReliableUnderConditions, EveryPacketArrivesOnceAndInOrder) {
  const FLinkConditions& C = GetParam().Conditions;
  FPair P;
  P.Connect();
  // Long enough that repeated losses cannot close the link before the stream is through.
  P.Net.SetTimeout(60);
  P.Net.SetConditions(C);
  constexpr uint32 Count = 300;
  const auto Got = Stream(P, ELinkDirection::ToServer, EChannel::Reliable, Count, nullptr, 60);
  EXPECT_EQ(Indices(Got), Sequence(Count));
  double Longest = 0;
  for (const FArrival& A : Got) {
    // A reordered copy may take a faster path; nothing else beats the latency.
    if (C.Reorder == 0) {
      EXPECT_GE(A.At - A.SentAt, C.Latency - Eps);
    }
    Longest = std::max(Longest, A.At - A.SentAt);
  }
  const FLinkCounters N = P.Net.GetCounters(EChannel::Reliable);
  // Comparing two booleans checks both directions: the counter must move when the condition is set
  // and stay at zero when it isn't.
  EXPECT_EQ(N.Lost > 0, C.Loss > 0);
  // With the whole stream delivered, each lost copy must have been followed by exactly one resend.
  EXPECT_EQ(N.Resent, N.Lost);
  EXPECT_EQ(N.Duplicated > 0, C.Duplicate > 0);
  EXPECT_EQ(N.Reordered > 0, C.Reorder > 0);
  // A lost packet and what queued behind it waited at least one resend.
  if (C.Loss > 0) {
    // The row with loss but no latency expects this too, so the wait before a resend cannot simply
    // be a round trip of zero.
    EXPECT_GE(Longest, C.Latency + 0.05);
  }
  if (C == FLinkConditions{}) {
    // With default conditions a packet comes out of the very next pump.
    EXPECT_LT(Longest, Step + Eps);
  }
  // The stream was the only traffic, so the other way stays untouched.
  const FLinkCounters Back = P.Net.GetCounters(EChannel::Reliable, ELinkDirection::ToClient);
  EXPECT_EQ(Back.Lost + Back.Duplicated + Back.Reordered, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReliableUnderConditions,
    ::testing::Values(FConditionsCase{"Defaults", {}}, FConditionsCase{"LatencyAndJitter", {0.1f, 0.05f}},
                      FConditionsCase{"Loss", {0.1f, 0, 0.3f}}, FConditionsCase{"LossWithoutLatency", {0, 0, 0.3f}},
                      FConditionsCase{"Duplicates", {0.1f, 0.03f, 0, 0.3f}},
                      FConditionsCase{"Reordering", {0.1f, 0, 0, 0, 0.3f}},
                      FConditionsCase{"Everything", {0.1f, 0.03f, 0.05f, 0.05f, 0.05f, 0.15f}}),
    FCaseName());

struct FResendCase {
  const char* Name;
  friend void PrintTo(const FResendCase& C, std::ostream* Os) { *Os << C.Name; }
  int LostTries;        // the first send and then this many resends minus one
  // 0 leaves the wait at its default of one round trip, which for the latency of 0.11 below is
  // 0.22 s.
  float ResendDelay;    // as set
  double FirstWait;     // as expected: what it set, or one round trip
};

class ReliableResend : public ::testing::TestWithParam<FResendCase> {};

TEST_P(ReliableResend, ALostPacketComesAResendLaterAndHoldsBackThoseBehindIt) {
  const FResendCase& Case = GetParam();
  // Off the pump step's grid, so no resend falls on a step boundary.
  constexpr float Latency = 0.11f;
  // Sending takes 150 steps, 2.5 s. With three losses packet 5 arrives about 1.8 s in, so the
  // stream holds packets from before it, packets stuck behind it and packets sent late enough not
  // to be delayed.
  constexpr uint32 Lost = 5, Count = 150;
  FPair P;
  P.Connect();
  FLinkConditions C{Latency};
  C.ResendDelay = Case.ResendDelay;
  P.Net.SetConditions(C);
  // Packet 5 and its first resends go out over a dead wire; nothing else does.
  double SentLost = 0, LastLostTry = 0;
  const auto Got = Stream(P, ELinkDirection::ToServer, EChannel::Reliable, Count, [&](uint32 i, bool bSending) {
    if (bSending && i == Lost) {
      SentLost = P.Net.Now();
      // The wait doubles after each try, so try n goes out FirstWait * (2^(n-1) - 1) after the
      // first. With three lost tries the last is at 0.23 * 3 = 0.69 s. The max keeps the shift
      // from going negative when nothing is to be lost.
      LastLostTry = SentLost + Case.FirstWait * ((1 << (std::max(Case.LostTries, 1) - 1)) - 1);
    }
    // While sending, the wire is dead for packet 5 alone, so its followers leave intact. While
    // pumping, it is dead for pumps that begin before the last try to be lost; the one that
    // crosses that moment still loses it, and the next resend gets through.
    const bool bDead = Case.LostTries > 0 && (bSending ? i == Lost : (i >= Lost && P.Net.Now() < LastLostTry));
    C.Loss = bDead ? 1 : 0;
    P.Net.SetConditions(C);
  });
  ASSERT_EQ(Indices(Got), Sequence(Count));
  // The sum of the doubling waits: 0.23 * (8 - 1) = 1.61 s for three losses, and 0 for none, which
  // leaves packet 5 on plain latency.
  const double Waited = Case.FirstWait * ((1 << Case.LostTries) - 1);
  const double LostDue = SentLost + Waited + Latency;
  for (const FArrival& A : Got) {
    // Packets ahead of the lost one are unaffected. Those behind it are released together with it,
    // unless their own latency ends later.
    const double Due = A.Index < Lost ? A.SentAt + Latency : std::max(A.SentAt + Latency, LostDue);
    EXPECT_GE(A.At, Due - Eps) << "packet " << A.Index;
    // Delivery is seen at the end of a pump, so up to one step late is still on time.
    EXPECT_LT(A.At, Due + Step + Eps) << "packet " << A.Index;
  }
  const FLinkCounters N = P.Net.GetCounters(EChannel::Reliable);
  EXPECT_EQ(N.Lost, uint64(Case.LostTries));
  EXPECT_EQ(N.Resent, uint64(Case.LostTries));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReliableResend,
                         ::testing::Values(FResendCase{"NothingLost", 0, 0.23f, 0.23},
                                           FResendCase{"LostOnce", 1, 0.23f, 0.23},
                                           FResendCase{"ResendLostToo", 2, 0.23f, 0.23},
                                           FResendCase{"LostThreeTimes", 3, 0.23f, 0.23},
                                           FResendCase{"WaitsOneRoundTripByDefault", 1, 0, 0.22}),
                         FCaseName());

class UnreliableUnderConditions : public ::testing::TestWithParam<FConditionsCase> {};

TEST_P(UnreliableUnderConditions, LosesDropsRepeatsAndReordersInProportionAndRepeatsForASeed) {
  const FLinkConditions& C = GetParam().Conditions;
  constexpr uint32 Count = 3000;
  auto Run = [&](uint64 Seed, FLinkCounters& Counted) {
    FPair P;
    P.Net.SetSeed(Seed);
    P.Connect();
    P.Net.SetConditions(C);
    // Loss means the stream may never be complete, so it drains for a fixed 2 s, well beyond the
    // largest latency in the rows.
    auto Got = Stream(P, ELinkDirection::ToClient, EChannel::Unreliable, Count, nullptr, 2);
    Counted = P.Net.GetCounters(EChannel::Unreliable);
    return Got;
  };
  FLinkCounters N, Again, Other;
  const auto Got = Run(5, N);
  std::vector<int> Copies(Count);
  size_t Ahead = 0, Behind = 0;
  for (const FArrival& A : Got) {
    ++Copies.at(A.Index);
    const double Delay = A.At - A.SentAt;
    // Earlier than the plain latency is possible only for a reordered copy, and not at all when
    // the latency is zero.
    Ahead += Delay < C.Latency - Eps;
    // Later than latency, full jitter and one pump step can explain, so again a reordered copy.
    Behind += Delay > C.Latency + C.Jitter + Step + Eps;
  }
  // Packets that arrived at least once; the rest must match the network's own count of losses.
  const size_t Distinct = Count - std::count(Copies.begin(), Copies.end(), 0);
  // A repeat travels but is never handed over twice, as on the UDP transport.
  EXPECT_EQ(*std::max_element(Copies.begin(), Copies.end()), 1);
  EXPECT_EQ(Got.size(), Distinct);
  // What arrived agrees with what the network says it did ...
  EXPECT_EQ(N.Lost, Count - Distinct);
  EXPECT_EQ(N.Resent, 0u);
  const double OutOfOrder = double(OutOfTurn(Got)) / Got.size();
  EXPECT_NEAR(OutOfOrder, double(N.Reordered) / Got.size(), 0.01);
  // ... and both follow the conditions.
  EXPECT_NEAR(double(N.Lost) / Count, C.Loss, 0.025);
  // Measured against packets that arrived, as a lost one shows no repeat. The 0.025 margin is wide
  // for 3000 packets: at a rate of 0.2 the standard deviation is about 0.007.
  EXPECT_NEAR(double(N.Duplicated) / Distinct, C.Duplicate, 0.025);
  EXPECT_NEAR(OutOfOrder, C.Reorder, 0.025);
  // Reordered copies both overtake their neighbours and fall behind them.
  EXPECT_EQ(Ahead > 0, C.Reorder > 0 && C.Latency > 0);
  EXPECT_EQ(Behind > 0, C.Reorder > 0);
  // The same seed plays the same run; another seed another one.
  const auto Same = Run(5, Again);
  EXPECT_EQ(Indices(Same), Indices(Got));
  // (Repeats alone change nothing that arrives.)
  if (C.Loss + C.Reorder + C.Jitter > 0) {
    // Rows with none of these three have nothing that could make two seeds differ in arrival
    // order, so they are left out.
    EXPECT_NE(Indices(Run(6, Other)), Indices(Got));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreliableUnderConditions,
    ::testing::Values(FConditionsCase{"Defaults", {}}, FConditionsCase{"LatencyOnly", {0.1f}},
                      FConditionsCase{"Loss", {0.1f, 0, 0.2f}}, FConditionsCase{"Duplicates", {0.1f, 0, 0, 0.2f}},
                      FConditionsCase{"Reordering", {0.1f, 0, 0, 0, 0.2f}},
                      FConditionsCase{"ReorderingWithoutLatency", {0, 0, 0, 0, 0.1f}},
                      FConditionsCase{"Everything", {0.1f, 0, 0.05f, 0.05f, 0.05f}}),
    FCaseName());

// Two clients; the conditions land on one direction, or on one client's link.
struct FWhereCase {
  const char* Name;
  friend void PrintTo(const FWhereCase& C, std::ostream* Os) { *Os << C.Name; }
  // Called once both clients are connected, with the first client and that client's own id for the
  // server, which is how a single link is picked out.
  std::function<void(FMemoryNetwork&, FMemoryTransport& ClientA, FConnId ServerOnA)> Set;
  bool Lossy[2][2];  // by client (A, B), then direction (to client, to server)
};

class ConditionsWhereSet : public ::testing::TestWithParam<FWhereCase> {};

TEST_P(ConditionsWhereSet, AffectOnlyThatDirectionOrLink) {
  FMemoryNetwork Net{3};
  FMemoryTransport Server{Net, "mem:host"};
  FMemoryTransport Clients[2] = {FMemoryTransport{Net, "mem:a"}, FMemoryTransport{Net, "mem:b"}};
  ASSERT_TRUE(Server.Listen("mem:host"));
  FConnId ToServer[2], ToClient[2];
  // Connecting one client at a time leaves a single event in the server's poll, which ties the id
  // in it to client c.
  for (int c = 0; c < 2; ++c) {
    ToServer[c] = Clients[c].Connect("mem:host");
    Net.Pump(0);
    auto S = Server.Poll();
    ASSERT_EQ(S.size(), 1u);
    ToClient[c] = S[0].Conn;
    Clients[c].Poll();
  }
  GetParam().Set(Net, Clients[0], ToServer[0]);
  constexpr int Count = 400;
  for (int i = 0; i < Count; ++i)
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(Server.Send(ToClient[c], EChannel::Unreliable, Bytes{1}));
      // The payload is the sender's index, since the server's poll mixes both clients. The tally
      // below uses it to pick the row.
      ASSERT_TRUE(Clients[c].Send(ToServer[c], EChannel::Unreliable, Bytes{uint8(c)}));
    }
  Net.Pump(0);
  int Got[2][2] = {};  // as Lossy
  for (int c = 0; c < 2; ++c) Got[c][0] = int(Received(Clients[c].Poll(), EChannel::Unreliable).size());
  for (uint8 From : Received(Server.Poll(), EChannel::Unreliable)) ++Got[From][1];
  for (int c = 0; c < 2; ++c)
    for (int d = 0; d < 2; ++d) {
      if (GetParam().Lossy[c][d]) {
        // Half of 400 is 200, give or take 50. Ways that should be untouched must deliver exactly
        // 400.
        EXPECT_NEAR(Got[c][d], Count / 2, Count / 8) << "client " << c << " direction " << d;
      } else {
        EXPECT_EQ(Got[c][d], Count) << "client " << c << " direction " << d;
      }
    }
  for (int d = 0; d < 2; ++d) {
    const bool bAny = GetParam().Lossy[0][d] || GetParam().Lossy[1][d];
    // The cast relies on d having the same meaning as in Lossy. The counter covers both clients'
    // links, so one lossy link is enough to make it move.
    EXPECT_EQ(Net.GetCounters(EChannel::Unreliable, ELinkDirection(d)).Lost > 0, bAny);
  }
}

namespace {
const FLinkConditions HalfLost{0, 0, 0.5f};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionsWhereSet,
    ::testing::Values(
        FWhereCase{"TowardTheServer",
                   [](FMemoryNetwork& N, FMemoryTransport&, FConnId) {
                     N.SetConditions(ELinkDirection::ToServer, HalfLost);
                   },
                   {{false, true}, {false, true}}},
        FWhereCase{"TowardTheClients",
                   [](FMemoryNetwork& N, FMemoryTransport&, FConnId) {
                     N.SetConditions(ELinkDirection::ToClient, HalfLost);
                   },
                   {{true, false}, {true, false}}},
        FWhereCase{"OneLinkOneWay",
                   [](FMemoryNetwork& N, FMemoryTransport& A, FConnId Conn) {
                     ASSERT_TRUE(N.SetLinkConditions(A, Conn, ELinkDirection::ToServer, HalfLost));
                   },
                   {{false, true}, {false, false}}},
        FWhereCase{"ALinkOverridesTheNetwork",
                   [](FMemoryNetwork& N, FMemoryTransport& A, FConnId Conn) {
                     N.SetConditions(HalfLost);
                     // Default conditions set on a link are still an override: A stays clean while
                     // the network around it loses half.
                     ASSERT_TRUE(N.SetLinkConditions(A, Conn, ELinkDirection::ToClient, {}));
                     ASSERT_TRUE(N.SetLinkConditions(A, Conn, ELinkDirection::ToServer, {}));
                   },
                   {{false, false}, {true, true}}},
        FWhereCase{"AClearedLinkFollowsTheNetworkAgain",
                   [](FMemoryNetwork& N, FMemoryTransport& A, FConnId Conn) {
                     // Set and then cleared, so the loss toward the server must vanish. The
                     // network's loss toward the clients, set afterwards, must reach A like any
                     // other client.
                     ASSERT_TRUE(N.SetLinkConditions(A, Conn, ELinkDirection::ToServer, HalfLost));
                     ASSERT_TRUE(N.ClearLinkConditions(A, Conn));
                     N.SetConditions(ELinkDirection::ToClient, HalfLost);
                   },
                   {{true, false}, {true, false}}}),
    FCaseName());

TEST(MemoryTransport, BadConditionsAreClampedAndAHopelessLinkTimesOut) {
  FPair P;
  P.Connect();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  // NaN and negative values become 0, and a loss of 7 becomes 1. The clamped loss is then used
  // below to lose each copy.
  P.Net.SetConditions({NaN, -1, 7, -3, NaN, -2});
  const FLinkConditions& C = P.Net.GetConditions(ELinkDirection::ToServer);
  EXPECT_EQ(C, (FLinkConditions{0, 0, 1, 0, 0, 0}));
  EXPECT_FALSE(P.Net.SetLinkConditions(P.Client, P.ServerConn + 100, ELinkDirection::ToServer, {}));
  // Every copy lost: the reliable packet is resent until the link gives up.
  P.Net.SetTimeout(2);
  ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Reliable, Bytes{1}));
  // Bounded at 60 pumps of 0.1 s, 6 s of simulated time against a 2 s timeout, so a link that
  // never gave up would fail the checks instead of hanging the test.
  for (int i = 0; i < 60 && P.Client.IsConnected(P.ServerConn); ++i) {
    P.Net.Pump(0.1f);
    auto S = P.Server.Poll();
    for (const FNetEvent& E : S) EXPECT_NE(E.Type, ENetEventKind::Received);
    if (!S.empty()) {
      EXPECT_EQ(S[0].Reason, "timed out");
    }
  }
  EXPECT_FALSE(P.Server.IsConnected(P.ClientConn));
  auto Cl = P.Client.Poll();
  ASSERT_EQ(Cl.size(), 1u);
  EXPECT_EQ(Cl[0].Reason, "timed out");
  EXPECT_GE(P.Net.Now(), 2.0);
  EXPECT_GT(P.Net.GetCounters(EChannel::Reliable).Resent, 3u);
}

TEST(MemoryTransport, ALinkFilterLosesOnlyTheChosenPacketsOfItsDirection) {
  FPair P;
  P.Connect();
  // Packets whose first byte is 2 are lost on the way to the client, once for a reliable one.
  int ReliableAsked = 0;
  ASSERT_TRUE(P.Net.SetLinkFilter(P.Client, P.ServerConn, ELinkDirection::ToClient,
                                  [&](EChannel Channel, std::span<const uint8> Packet) {
                                    // Returning true loses the packet. Reading the first byte
                                    // needs no size check, as Send refuses empty packets.
                                    if (Packet[0] != 2) return false;
                                    // For an unreliable packet the || stops before the increment,
                                    // so the counter sees reliable tries alone. The first try is
                                    // lost and the resend, which makes it 2, passes.
                                    return Channel == EChannel::Unreliable || ++ReliableAsked == 1;
                                  }));
  for (uint8 i = 1; i <= 3; ++i) {
    ASSERT_TRUE(P.Server.Send(P.ClientConn, EChannel::Unreliable, Bytes{i}));
    ASSERT_TRUE(P.Server.Send(P.ClientConn, EChannel::Reliable, Bytes{i}));
    // Goes the other way on the same link and must arrive whole, including the packet with byte 2.
    ASSERT_TRUE(P.Client.Send(P.ServerConn, EChannel::Unreliable, Bytes{i}));
  }
  P.Net.Pump(0);
  auto C = P.Client.Poll();
  EXPECT_EQ(Received(C, EChannel::Unreliable), (std::vector<uint8>{1, 3}));
  EXPECT_EQ(Received(C, EChannel::Reliable), (std::vector<uint8>{1}));  // the rest waits for the resend
  EXPECT_EQ(Received(P.Server.Poll(), EChannel::Unreliable), (std::vector<uint8>{1, 2, 3}));
  // Long enough for the resend to come through, after which 2 and the 3 held behind it are
  // delivered in order.
  P.Net.Pump(0.2f);
  EXPECT_EQ(Received(P.Client.Poll(), EChannel::Reliable), (std::vector<uint8>{2, 3}));
  EXPECT_EQ(ReliableAsked, 2);
  EXPECT_EQ(P.Net.GetCounters(EChannel::Unreliable, ELinkDirection::ToClient).Lost, 1u);
  EXPECT_EQ(P.Net.GetCounters(EChannel::Reliable, ELinkDirection::ToClient).Resent, 1u);
  // Removed, nothing more is lost; a connection not on a link is refused.
  ASSERT_TRUE(P.Net.SetLinkFilter(P.Client, P.ServerConn, ELinkDirection::ToClient, nullptr));
  // The same first byte that was lost before, so its arrival shows that the null filter took the
  // old one away.
  ASSERT_TRUE(P.Server.Send(P.ClientConn, EChannel::Unreliable, Bytes{2}));
  P.Net.Pump(0);
  EXPECT_EQ(Received(P.Client.Poll(), EChannel::Unreliable), (std::vector<uint8>{2}));
  EXPECT_FALSE(P.Net.SetLinkFilter(P.Client, P.ServerConn + 100, ELinkDirection::ToClient, nullptr));
}
