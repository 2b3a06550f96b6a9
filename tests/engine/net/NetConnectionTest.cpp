/*
 * Drives endpoints over an in-memory network to check how connections open, carry messages, refuse
 * bad input and close. Time passes only when a test pumps the network and ticks the endpoints, so
 * each test decides how many exchanges happen before it looks. Hooks on the endpoints write into
 * recorders, and the tests compare those records with the captured log and the state of the
 * connections. Where a real client would never send the bytes needed, a raw peer writes packets
 * straight to its transport. A typical test lets the handshake finish, causes one event, steps
 * again and then inspects both ends.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/net/NetEndpoint.h"

namespace {
using Bytes = std::vector<uint8>;

// One delivered message. The payload is a copy, so the record does not depend on the view passed
// to the hook.
struct FReceived {
  FConnId Conn;
  ENetMessageKind Kind;
  Bytes Payload;
  EChannel Channel;
};

// Records what an endpoint's hooks saw.
struct FRecorder {
  std::vector<FReceived> Messages;
  std::vector<std::string> Closed;
  int Opened = 0;
  // Replaces the endpoint's three hooks. They capture this recorder's address, so it must not move
  // while the endpoint can still call them.
  void Attach(FNetEndpoint& E) {
    E.OnOpened = [this](FNetConnection&) { ++Opened; };
    E.OnClosed = [this](FNetConnection&, const std::string& Why) { Closed.push_back(Why); };
    E.OnMessage = [this](FNetConnection& C, const FNetMessageView& M, EChannel Ch) {
      Messages.push_back({C.GetId(), M.Kind, Bytes(M.Payload.begin(), M.Payload.end()), Ch});
    };
  }
};

// Frames the messages into one packet in the given order. A refused Add marks the test as failed
// but does not stop it, because a function that returns a value cannot use ASSERT.
Bytes Packet(std::initializer_list<std::pair<ENetMessageKind, Bytes>> Messages) {
  FNetPacketWriter W;
  for (const auto& [K, P] : Messages) EXPECT_TRUE(W.Add(K, P));
  return W.Take();
}

// Encodes one typed message and frames it alone, taking the kind from the message type so that
// kind and payload cannot disagree.
template <class M>
Bytes PacketOf(M Msg) {
  Bytes P;
  EXPECT_TRUE(EncodeNetPayload(Msg, P));
  return Packet({{M::Kind, P}});
}

// Everything a raw peer received, as decoded messages.
std::vector<std::pair<ENetMessageKind, Bytes>> Decode(const std::vector<FNetEvent>& Events) {
  std::vector<std::pair<ENetMessageKind, Bytes>> Out;
  for (const auto& E : Events) {
    // Connect and disconnect events carry no packet to decode.
    if (E.Type != ENetEventKind::Received) continue;
    std::vector<FNetMessageView> Views;
    FNetDecodeError Error;
    // Judged by the larger packet limit, since the event is not asked which channel it came on. A
    // packet that fails to decode fails the test with the decoder's reason.
    EXPECT_TRUE(DecodeNetPacket(E.Data, NetWire::MaxPacketBytes, Views, Error)) << Error.ToString();
    for (const auto& V : Views) Out.push_back({V.Kind, Bytes(V.Payload.begin(), V.Payload.end())});
  }
  return Out;
}

bool HasDisconnect(const std::vector<FNetEvent>& Events) {
  for (const auto& E : Events)
    if (E.Type == ENetEventKind::Disconnected) return true;
  return false;
}

// A server endpoint and any number of client endpoints on one memory network.
struct FWorldOfHosts {
  // The transports below are built on this network, so it is declared first: members are built in
  // this order and destroyed in reverse.
  FMemoryNetwork Net{1};
  FNetEndpoint Server{std::make_unique<FMemoryTransport>(Net, "mem:host")};
  FRecorder ServerSaw;
  // Held by pointer so that an endpoint returned by AddClient, and a recorder captured by hooks,
  // keep their addresses when these vectors grow. The same index in both vectors means the same
  // client.
  std::vector<std::unique_ptr<FNetEndpoint>> Clients;
  std::vector<std::unique_ptr<FRecorder>> ClientSaw;

  FWorldOfHosts() {
    ServerSaw.Attach(Server);
    EXPECT_TRUE(Server.Listen("mem:host", "/Game/Maps/Island"));
  }
  // Only starts the connection; the caller must Step before it opens. The recorder is attached
  // before Connect so that no event can be missed.
  FNetEndpoint& AddClient(const std::string& Name, const std::string& Options) {
    Clients.push_back(std::make_unique<FNetEndpoint>(std::make_unique<FMemoryTransport>(Net, Name)));
    ClientSaw.push_back(std::make_unique<FRecorder>());
    ClientSaw.back()->Attach(*Clients.back());
    EXPECT_NE(Clients.back()->Connect("mem:host", Options), nullptr);
    return *Clients.back();
  }
  // Each step delivers what was sent before it, lets both sides react, then flushes their output,
  // so a message travels one way per step. A handshake needs three: the link comes up and Hello
  // leaves, the server reads Hello and answers, the client reads Welcome. The default of four
  // leaves one spare.
  void Step(int Times = 4, float Dt = 0.016f) {
    for (int i = 0; i < Times; ++i) {
      Net.Pump(Dt);
      Server.Tick(Dt);
      for (auto& C : Clients) C->Tick(Dt);
      Server.Flush();
      for (auto& C : Clients) C->Flush();
    }
  }
  // Finds the server's end of a client's link by address. Returns null once the server has dropped
  // it, which tests use as proof of closure.
  FNetConnection* ServerSideOf(const std::string& Address) {
    for (FNetConnection* C : Server.GetConnections())
      if (C->GetRemoteAddress() == Address) return C;
    return nullptr;
  }
};

// A hand-driven client that speaks raw packets, for faults a real one never makes.
struct FRawClient {
  FMemoryTransport T;
  FConnId Conn = InvalidConnId;
  std::vector<FNetEvent> Seen;
  // Connects at once, so a server must already be listening. No Hello follows unless the test
  // sends one.
  FRawClient(FMemoryNetwork& Net, const std::string& Name) : T(Net, Name) { Conn = T.Connect("mem:host"); }
  // ASSERT leaves only this function on failure; the calling test carries on.
  void Send(const Bytes& P, EChannel Ch = EChannel::Reliable) { ASSERT_TRUE(T.Send(Conn, Ch, P)); }
  void Collect() {
    // Appends, so Seen keeps the whole history however often a test collects.
    auto E = T.Poll();
    Seen.insert(Seen.end(), E.begin(), E.end());
  }
};
}  // namespace

TEST(NetConnection, HandshakeOpensBothSidesWithIdsMapAndOptions) {
  FWorldOfHosts W;
  FNetEndpoint& A = W.AddClient("mem:a", "Name=Pip");
  FNetEndpoint& B = W.AddClient("mem:b", "Name=Lux");
  FNetConnection* AC = A.GetServerConnection();
  // Connect alone opens nothing; the state changes only once the handshake has gone through Step.
  EXPECT_EQ(AC->GetState(), ENetConnectionState::Pending);
  W.Step();
  EXPECT_EQ(W.ServerSaw.Opened, 2);
  ASSERT_TRUE(AC->IsOpen());
  ASSERT_TRUE(B.GetServerConnection()->IsOpen());
  EXPECT_EQ(AC->GetMap(), "/Game/Maps/Island");
  EXPECT_NE(AC->GetPlayerId(), 0u);
  EXPECT_NE(AC->GetPlayerId(), B.GetServerConnection()->GetPlayerId());
  FNetConnection* SA = W.ServerSideOf("mem:a");
  ASSERT_NE(SA, nullptr);
  EXPECT_EQ(SA->GetOptions(), "Name=Pip");
  // Both ends must hold the same player id, as the server's Welcome carries it to the client.
  EXPECT_EQ(SA->GetPlayerId(), AC->GetPlayerId());
  EXPECT_EQ(W.Server.NumOpenConnections(), 2u);
}

TEST(NetConnection, MessagesAreBatchedPerChannelAndArriveInOrder) {
  FWorldOfHosts W;
  FNetEndpoint& A = W.AddClient("mem:a", "");
  W.Step();
  FNetConnection* AC = A.GetServerConnection();
  // The handshake has already sent packets, so the count is taken as a difference from here.
  const uint64 PacketsBefore = AC->GetTransportStats().PacketsSent;
  for (uint8 i = 0; i < 10; ++i) ASSERT_TRUE(AC->SendMessage(ENetMessageKind::RemoteCall, Bytes{i}));
  ASSERT_TRUE(AC->SendMessage(ENetMessageKind::ClientMove, Bytes{99}, EChannel::Unreliable));
  // Three near-limit messages cannot share a packet: they go in order, split.
  const Bytes Big(NetWire::MaxMessageBytes - 16, 0x5A);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AC->SendMessage(ENetMessageKind::RemoteCall, Big));
  A.Flush();
  // One packet holds the ten small messages, three hold one big message each, and one holds the
  // unreliable move. Ten framed bytes-of-one take 10 * 3 = 30 bytes, more than a big message
  // leaves free, so the first big one cannot join them.
  EXPECT_EQ(AC->GetTransportStats().PacketsSent - PacketsBefore, 1u + 3u + 1u);
  W.Step(1);
  const auto& M = W.ServerSaw.Messages;
  ASSERT_EQ(M.size(), 14u);
  size_t Reliable = 0;
  // Order is checked within the reliable channel only. Where the unreliable move lands among the
  // others is left open.
  for (const auto& R : M) {
    if (R.Channel == EChannel::Unreliable) {
      EXPECT_EQ(R.Kind, ENetMessageKind::ClientMove);
      continue;
    }
    EXPECT_EQ(R.Kind, ENetMessageKind::RemoteCall);
    // The first ten payloads hold their own index, so a swapped or lost message shows up here; the
    // next three are the big ones.
    EXPECT_EQ(R.Payload, Reliable < 10 ? Bytes{uint8(Reliable)} : Big);
    ++Reliable;
  }
  EXPECT_EQ(Reliable, 13u);
  // What can never fit is refused at the sender.
  EXPECT_FALSE(AC->SendMessage(ENetMessageKind::RemoteCall, Bytes(NetWire::MaxMessageBytes + 1)));
  EXPECT_FALSE(AC->SendMessage(ENetMessageKind::ActorSpawn, Bytes{1}));  // the server's to send
  // The payload alone fills the unreliable limit of 1200 bytes. One kind byte and two length bytes
  // bring it to 1203, so it is refused.
  EXPECT_FALSE(AC->SendMessage(ENetMessageKind::ClientMove, Bytes(NetWire::MaxUnreliablePacketBytes),
                               EChannel::Unreliable));
  EXPECT_FALSE(AC->SendMessage(ENetMessageKind::Hello, Bytes{}));  // the handshake is the connection's own
}

TEST(NetConnection, ServerRefusesWrongVersionBadMagicAndLoginCheck) {
  struct FCase {
    const char* Name;
    Bytes HelloPacket;
    const char* Reason;
  };
  // A default Hello would be accepted, so each case spoils a single field and only that can cause
  // the refusal.
  FNetHello Old;
  Old.ProtocolVersion = NetWire::ProtocolVersion + 1;
  // A newer layout may not decode past the version at all.
  const Bytes NewerPayload = {'Q', 'B', 'L', 'T', uint8(NetWire::ProtocolVersion + 1), 0xFF, 0xFF};
  FNetHello Magic;
  Magic.Magic[0] = 'X';
  FNetHello Banned;
  Banned.Options = "Name=Troll";
  const FCase Cases[] = {
      {"other version", PacketOf(Old), "version mismatch"},
      {"newer layout", Packet({{ENetMessageKind::Hello, NewerPayload}}), "version mismatch"},
      {"bad magic", PacketOf(Magic), "bad magic"},
      {"login check", PacketOf(Banned), "banned"},
  };
  for (const FCase& C : Cases) {
    FWorldOfHosts W;
    // Text returned from this hook turns the client away and becomes the reason it is given.
    W.Server.OnLogin = [](FNetConnection&, const FNetHello& H) {
      return H.Options == "Name=Troll" ? std::string("banned") : std::string();
    };
    qb::log::FCapture Log;
    FRawClient Raw(W.Net, "mem:raw");
    W.Step(1);
    Raw.Collect();
    Raw.Send(C.HelloPacket);
    // The server reads the Hello in the first step, and its answer reaches the raw client in the
    // second.
    W.Step(2);
    Raw.Collect();
    auto Got = Decode(Raw.Seen);
    ASSERT_EQ(Got.size(), 1u) << C.Name;
    FNetGoodbye Bye;
    FNetDecodeError Error;
    // Decoding checks the kind as well, so this also proves that the single message received was a
    // Goodbye.
    ASSERT_TRUE(DecodeNetPayload({Got[0].first, Got[0].second}, Bye, Error)) << C.Name;
    EXPECT_EQ(Bye.Reason, C.Reason) << C.Name;
    EXPECT_TRUE(HasDisconnect(Raw.Seen)) << C.Name;
    EXPECT_EQ(W.ServerSaw.Opened, 0) << C.Name;
    // A refused client is reported as closed even though it was never reported as opened. Code
    // that pairs the two hooks must allow for that.
    ASSERT_EQ(W.ServerSaw.Closed.size(), 1u) << C.Name;
    EXPECT_EQ(W.ServerSaw.Closed[0], C.Reason) << C.Name;
    EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1u) << C.Name;
    EXPECT_TRUE(Log.Contains("mem:raw")) << C.Name;
    EXPECT_TRUE(Log.Contains(C.Reason)) << C.Name;
    EXPECT_TRUE(W.Server.GetConnections().empty()) << C.Name;
  }
}

TEST(NetConnection, ClientLearnsWhyItWasTurnedAway) {
  FWorldOfHosts W;
  // Refuses each client that gets as far as the login check.
  W.Server.OnLogin = [](FNetConnection&, const FNetHello&) { return std::string("server full"); };
  W.AddClient("mem:a", "");
  W.Step();
  EXPECT_EQ(W.ClientSaw[0]->Opened, 0);
  ASSERT_EQ(W.ClientSaw[0]->Closed.size(), 1u);
  EXPECT_EQ(W.ClientSaw[0]->Closed[0], "server full");
  // After a close the endpoint gives null, so callers must test the pointer before using it.
  EXPECT_EQ(W.Clients[0]->GetServerConnection(), nullptr);
}

TEST(NetConnection, FaultyPeerIsClosedAloneAndOthersKeepWorking) {
  const uint8 Spawn = uint8(ENetMessageKind::ActorSpawn);
  FNetGoodbye Bye;
  struct FCase {
    const char* Name;
    Bytes Data;
    EChannel Channel;
    const char* Reason;
  };
  // Each row breaks one rule and names text the log must contain. For example, the truncated spawn
  // claims 10 payload bytes but has 3, the oversized length FF FF 7F reads as 2097151, and the bad
  // Goodbye claims a 5-byte reason but holds one character. Empty data marks the two cases that
  // skip the raw transport.
  const FCase Cases[] = {
      {"unknown kind", {200, 0}, EChannel::Reliable, "unknown message kind 200"},
      {"truncated", {Spawn, 10, 1, 2, 3}, EChannel::Reliable, "truncated ActorSpawn"},
      {"oversized length", {Spawn, 0xFF, 0xFF, 0x7F}, EChannel::Reliable, "over limit"},
      {"empty packet", {}, EChannel::Reliable, "empty packet"},
      {"unreliable over its limit", {}, EChannel::Unreliable, "over limit 1200"},
      {"second Hello", PacketOf(FNetHello{}), EChannel::Reliable, "unexpected Hello while Open"},
      {"Welcome from a client", PacketOf(FNetWelcome{}), EChannel::Reliable, "Welcome is not accepted from a client"},
      {"server-only kind", Packet({{ENetMessageKind::ActorSpawn, {1}}}), EChannel::Reliable,
       "ActorSpawn is not accepted from a client"},
      {"Goodbye unreliably", PacketOf(Bye), EChannel::Unreliable, "Goodbye on the unreliable channel"},
      {"bad Goodbye", Packet({{ENetMessageKind::Goodbye, {5, 'x'}}}), EChannel::Reliable, "bad Goodbye payload"},
  };
  for (const FCase& C : Cases) {
    FWorldOfHosts W;
    FNetEndpoint& Good = W.AddClient("mem:good", "");
    FRawClient Raw(W.Net, "mem:bad");
    W.Step(1);
    // A valid Hello is enough to open the server's side, so the fault that follows hits an open
    // connection and not the handshake checks.
    Raw.Send(PacketOf(FNetHello{}));
    W.Step(2);
    FNetConnection* Bad = W.ServerSideOf("mem:bad");
    ASSERT_NE(Bad, nullptr) << C.Name;
    ASSERT_TRUE(Bad->IsOpen()) << C.Name;
    ASSERT_EQ(W.Server.NumOpenConnections(), 2u) << C.Name;

    // Capture starts after the handshake, so the single warning expected below belongs to the
    // fault.
    qb::log::FCapture Log;
    // Faults the sending transport would refuse go straight into the server's
    // connection, as a hostile sender's bytes would arrive.
    if (C.Data.empty())
      Bad->HandlePacket(C.Channel, C.Channel == EChannel::Reliable
                                       ? Bytes{}
                                       : Packet({{ENetMessageKind::ClientMove, Bytes(1200)}}));
    else
      Raw.Send(C.Data, C.Channel);
    W.Step(2);
    EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1u) << C.Name;
    EXPECT_TRUE(Log.Contains("mem:bad")) << C.Name;
    EXPECT_TRUE(Log.Contains(C.Reason)) << C.Name;
    EXPECT_EQ(W.ServerSideOf("mem:bad"), nullptr) << C.Name;
    // Exactly one close means the good client was left alone.
    ASSERT_EQ(W.ServerSaw.Closed.size(), 1u) << C.Name;
    Raw.Collect();
    EXPECT_TRUE(HasDisconnect(Raw.Seen)) << C.Name;

    ASSERT_TRUE(Good.GetServerConnection()->SendMessage(ENetMessageKind::RemoteCall, Bytes{7})) << C.Name;
    W.ServerSaw.Messages.clear();
    // SendMessage only queues. The first step flushes the message at its end, and the second
    // delivers it to the server.
    W.Step(2);
    ASSERT_EQ(W.ServerSaw.Messages.size(), 1u) << C.Name;
    EXPECT_EQ(W.ServerSaw.Messages[0].Payload, Bytes{7}) << C.Name;
    EXPECT_EQ(W.Server.NumOpenConnections(), 1u) << C.Name;
  }
}

TEST(NetConnection, NothingButTheHandshakeBeforeItAndItMustNotStall) {
  {
    FWorldOfHosts W;
    FRawClient Raw(W.Net, "mem:eager");
    W.Step(1);
    qb::log::FCapture Log;
    // A well-formed message of a kind clients may send, so only its timing is at fault.
    Raw.Send(Packet({{ENetMessageKind::RemoteCall, {1}}}));
    W.Step(2);
    EXPECT_TRUE(Log.Contains("RemoteCall before the handshake finished"));
    EXPECT_TRUE(W.Server.GetConnections().empty());
  }
  {
    FWorldOfHosts W;
    // Set before the raw client connects, so the short limit applies to it from the start.
    W.Server.HandshakeTimeoutSeconds = 1.0f;
    FRawClient Raw(W.Net, "mem:silent");
    qb::log::FCapture Log;
    W.Step(1);
    ASSERT_EQ(W.Server.GetConnections().size(), 1u);
    // Ten steps of 0.1 seconds use up the one-second limit while the client stays silent.
    W.Step(10, 0.1f);
    EXPECT_TRUE(Log.Contains("handshake timed out"));
    EXPECT_TRUE(W.Server.GetConnections().empty());
  }
}

TEST(NetConnection, ClientClosesOnAMalformedWelcome) {
  FMemoryNetwork Net;
  FMemoryTransport RawServer(Net, "mem:host");
  ASSERT_TRUE(RawServer.Listen("mem:host"));
  FNetEndpoint Client(std::make_unique<FMemoryTransport>(Net, "mem:c"));
  FRecorder Saw;
  Saw.Attach(Client);
  ASSERT_NE(Client.Connect("mem:host", "Name=Pip"), nullptr);
  Net.Pump(0);
  auto S = RawServer.Poll();
  // The only event so far is the new link; its connection id is needed to answer the client later.
  ASSERT_EQ(S.size(), 1u);
  Client.Tick(0);  // sends Hello
  // No Flush was called, so Tick itself must have handed the Hello to the transport.
  Net.Pump(0);
  auto Got = Decode(RawServer.Poll());
  ASSERT_EQ(Got.size(), 1u);
  FNetHello Hello;
  FNetDecodeError Error;
  ASSERT_TRUE(DecodeNetPayload({Got[0].first, Got[0].second}, Hello, Error));
  EXPECT_EQ(Hello.Options, "Name=Pip");

  qb::log::FCapture Log;
  // The two bytes are a correctly framed message, so the packet decodes and the fault is found
  // only when the Welcome payload is read.
  ASSERT_TRUE(RawServer.Send(S[0].Conn, EChannel::Reliable, Packet({{ENetMessageKind::Welcome, {1, 2}}})));
  Net.Pump(0);
  Client.Tick(0);
  ASSERT_EQ(Saw.Closed.size(), 1u);
  EXPECT_TRUE(Log.Contains("bad Welcome payload"));
  EXPECT_TRUE(Log.Contains("mem:host"));
  EXPECT_EQ(Saw.Opened, 0);
}

TEST(NetConnection, GoodbyeAndLostLinksReachTheHooks) {
  FWorldOfHosts W;
  W.AddClient("mem:a", "");
  W.AddClient("mem:b", "");
  W.Step();
  ASSERT_EQ(W.Server.NumOpenConnections(), 2u);
  // A lost link times out on both ends.
  ASSERT_TRUE(W.Net.SeverLink(static_cast<FMemoryTransport&>(W.Server.GetTransport()), W.ServerSideOf("mem:b")->GetId()));
  // A single long step is enough to time out the cut link, while the healthy link to the first
  // client survives it.
  W.Step(1, 6.0f);
  ASSERT_EQ(W.ClientSaw[1]->Closed.size(), 1u);
  EXPECT_EQ(W.ClientSaw[1]->Closed[0], "timed out");
  ASSERT_EQ(W.ServerSaw.Closed.size(), 1u);
  EXPECT_EQ(W.ServerSaw.Closed[0], "timed out");
  // The server closing tells the client why.
  W.Server.Shutdown("server closing");
  W.Step();
  // This client's first and only close, so the other client's timeout did not touch it.
  ASSERT_EQ(W.ClientSaw[0]->Closed.size(), 1u);
  EXPECT_EQ(W.ClientSaw[0]->Closed[0], "server closing");
  EXPECT_EQ(W.Server.NumOpenConnections(), 0u);
}

TEST(NetConnection, RefusalsAreCountedAndLoggedWithThePeer) {
  FWorldOfHosts W;
  W.AddClient("mem:a", "");
  W.Step();
  FNetConnection* C = W.ServerSideOf("mem:a");
  qb::log::FCapture Log;
  // A refused message is counted but is not a connection fault: the link stays open, unlike after
  // CloseForFault.
  for (int i = 0; i < 20; ++i) C->NoteRefused("RemoteCall ServerFire on Boat_3: not the owner");
  EXPECT_EQ(C->GetCounters().MessagesRefused, 20u);
  EXPECT_TRUE(Log.Contains("mem:a"));
  EXPECT_TRUE(Log.Contains("not the owner"));
  EXPECT_LT(Log.Count(ELogVerbosity::Warning), 20u);  // a flood is not logged in full
  EXPECT_TRUE(C->IsOpen());
}

TEST(NetConnection, AClientLearnsWhetherItWasClosedForAFaultOrTheGameEnded) {
  FWorldOfHosts W;
  FNetEndpoint& A = W.AddClient("mem:a", "");
  FNetEndpoint& B = W.AddClient("mem:b", "");
  std::vector<ENetCloseCause> Causes(2, ENetCloseCause::None);
  // Replaces the recorder's hook from AddClient, so these closes are not added to ClientSaw. The
  // cause is read inside the hook, while the connection is at hand.
  A.OnClosed = [&](FNetConnection& C, const std::string&) { Causes[0] = C.GetCloseCause(); };
  B.OnClosed = [&](FNetConnection& C, const std::string&) { Causes[1] = C.GetCloseCause(); };
  W.Step();
  W.ServerSideOf("mem:a")->CloseForFault("malformed RemoteCall message");
  W.ServerSideOf("mem:b")->Close("the host closed the game");
  W.Step();
  // The cause crosses the network: the same kind of close on the server must reach the client as a
  // fault or as a plain goodbye.
  EXPECT_EQ(Causes[0], ENetCloseCause::PeerFault);
  EXPECT_EQ(Causes[1], ENetCloseCause::PeerGoodbye);
}

TEST(NetConnection, AServerHoldsNoMoreConnectionsThanItsLimit) {
  FMemoryNetwork Net;
  FNetEndpoint Server(std::make_unique<FMemoryTransport>(Net, "mem:host"));
  // The last argument is the connection limit, one below the number of clients that try to join.
  ASSERT_TRUE(Server.Listen("mem:host", "/Game/Maps/Island", 2));
  std::vector<std::unique_ptr<FNetEndpoint>> Clients;
  for (const char* Name : {"mem:a", "mem:b", "mem:c"}) {
    Clients.push_back(std::make_unique<FNetEndpoint>(std::make_unique<FMemoryTransport>(Net, Name)));
    ASSERT_NE(Clients.back()->Connect("mem:host", ""), nullptr);
  }
  for (int i = 0; i < 8; ++i) {
    Net.Pump(0.016f);
    Server.Tick(0.016f);
    Server.Flush();
    for (auto& C : Clients) C->Tick(0.016f), C->Flush();
  }
  EXPECT_EQ(Server.NumOpenConnections(), 2u);
  // Counts connections in any state, so the client turned away must not linger as a pending one.
  EXPECT_EQ(Server.GetConnections().size(), 2u);
  size_t Open = 0;
  // The client turned away may have no server connection left, hence the null test first. Which
  // client loses is not checked.
  for (auto& C : Clients) Open += C->GetServerConnection() && C->GetServerConnection()->IsOpen();
  EXPECT_EQ(Open, 2u);
}
