/*
 * Carries connections over one ENet host, which either listens for many peers or connects out to
 * one. Listen or Connect creates the host; Send only queues, Flush puts the queue on the socket,
 * and Poll services ENet and turns its events into FNetEvents. Each ENet peer stores a connection
 * id in its data pointer, and Conns maps that id back to the peer, so an event whose id is no
 * longer in Conns is ignored. While Poll runs, Intercept sees each datagram first and drops those
 * no peer could take.
 */
#include "engine/net/EnetTransport.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/Log.h"

namespace {
// Sent with a graceful disconnect; a timeout arrives with 0.
constexpr enet_uint32 GracefulCode = 1;
// How early a ping may go with other traffic: a little over the 20 Hz send
// interval, so the last datagram before it is due carries it.
constexpr enet_uint32 PingLeadMs = 60;
constexpr size_t ChannelCount = 2;
constexpr uint32 ShutdownLingerMs = 250;

// The first result stands for the whole process: a failed start is not tried again, and the
// matching deinitialise is registered only after a success.
bool InitEnetOnce() {
  static std::once_flag Once;
  static bool Ok = false;
  std::call_once(Once, [] {
    Ok = enet_initialize() == 0;
    if (Ok)
      std::atexit(enet_deinitialize);
    else
      QB_LOG(Net, Error, "enet: initialisation failed");
  });
  return Ok;
}

std::string Describe(const ENetAddress& A) {
  char Buf[64] = {};
  if (enet_address_get_host_ip(&A, Buf, sizeof(Buf)) != 0) return "?:" + std::to_string(A.port);
  return std::string(Buf) + ":" + std::to_string(A.port);
}

// The data pointer holds the id itself, not an address, and must not be dereferenced.
FConnId IdOf(const ENetPeer* Peer) { return FConnId(reinterpret_cast<uintptr_t>(Peer->data)); }
void SetId(ENetPeer* Peer, FConnId Id) { Peer->data = reinterpret_cast<void*>(uintptr_t(Id)); }

// What a person should read for a failed bind.
std::string DescribeBindError(int Err) {
  switch (Err) {
    case EADDRINUSE: return "the port is already in use (is another host using it?)";
    case EACCES: return "permission denied (ports below 1024 need privileges)";
    case EADDRNOTAVAIL: return "the address is not one of this machine's";
    default: return std::strerror(Err);
  }
}

// The states a peer passes through after its connection request is taken and before the connect
// event is handed out. The state of an outgoing attempt still waiting for its first answer is not
// among them.
bool IsHalfOpen(const ENetPeer& P) {
  return P.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || P.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         P.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

// ENet hands its intercept hook no user pointer; servicing happens on the
// owner's thread, inside Poll or Shutdown, so the owner says who it is there.
thread_local FEnetTransport* GServicing = nullptr;
// Clears the pointer on every way out of the scope. It resets to null rather than to the previous
// owner, so scopes must not be nested.
struct FServicing {
  explicit FServicing(FEnetTransport* T) { GServicing = T; }
  ~FServicing() { GServicing = nullptr; }
};
}  // namespace

FEnetTransport::FEnetTransport() : FEnetTransport(FSettings{}) {}
FEnetTransport::FEnetTransport(const FSettings& InSettings) : Settings(InSettings) {}
FEnetTransport::~FEnetTransport() { Shutdown(); }

bool FEnetTransport::ParseAddress(const std::string& Address, std::string& OutHost, uint16& OutPort) {
  const size_t Colon = Address.rfind(':');
  if (Colon == std::string::npos || Colon == 0 || Colon + 1 >= Address.size() || Address.size() - Colon - 1 > 5)
    return false;
  uint32 Port = 0;
  for (size_t i = Colon + 1; i < Address.size(); ++i) {
    if (Address[i] < '0' || Address[i] > '9') return false;
    Port = Port * 10 + uint32(Address[i] - '0');
  }
  if (Port > 65535) return false;
  OutHost = Address.substr(0, Colon);
  OutPort = uint16(Port);
  return true;
}

bool FEnetTransport::Listen(const std::string& Address) {
  auto Fail = [&](std::string Why) {
    LastError = std::move(Why);
    QB_LOG(Net, Warning, "enet: cannot listen on '{}': {}", Address, LastError);
    return false;
  };
  std::string HostName;
  uint16 Port = 0;
  // A host made by Connect blocks listening too.
  if (Host) return Fail("already listening or connecting");
  if (!ParseAddress(Address, HostName, Port)) return Fail("not an address (expected host:port)");
  if (!InitEnetOnce()) return Fail("the network library did not start");
  ENetAddress A{};
  A.port = Port;
  if (HostName == "*" || HostName == "0.0.0.0") {
    A.host = ENET_HOST_ANY;
  } else if (enet_address_set_host(&A, HostName.c_str()) != 0) {
    return Fail("cannot resolve '" + HostName + "'");
  }
  // Created unbound and bound here, so the socket's own error reaches the person.
  const uint32 Peers = std::min<uint32>(MaxConnections ? MaxConnections : Settings.MaxPeers, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  // The two zeros leave the bandwidth unlimited in both directions.
  Host = enet_host_create(nullptr, Peers, ChannelCount, 0, 0);
  if (!Host) return Fail("cannot create a socket");
  if (enet_socket_bind(Host->socket, &A) != 0) {
    // Copied before the host is destroyed, since closing the socket may overwrite errno.
    const int Err = errno;
    enet_host_destroy(Host);
    Host = nullptr;
    return Fail(DescribeBindError(Err));
  }
  Host->maximumPacketSize = NetWire::MaxPacketBytes;
  // At least 1, because ENet would refuse every connection with a limit of zero.
  Host->duplicatePeers = std::max<uint32>(1, Settings.MaxPeersPerAddress);
  Host->intercept = &FEnetTransport::Intercept;
  ENetAddress Bound{};
  if (enet_socket_get_address(Host->socket, &Bound) == 0) Host->address = Bound;
  // With port 0 the system picks the port, so the number is read back from the socket; the
  // requested one is the fallback.
  BoundPort = Bound.port ? Bound.port : Port;
  LocalAddress = HostName + ":" + std::to_string(BoundPort);
  bServer = true;
  // One entry per peer slot, under the same index as Host->peers.
  HalfOpen.assign(Host->peerCount, FHalfOpen{});
  Drops = {};
  DropsLogged = 0;
  LastError.clear();
  QB_LOG(Net, Log, "enet: listening on {} for up to {} peers", LocalAddress, Peers);
  return true;
}

void FEnetTransport::SetMaxConnections(uint32 Max) {
  // ENet allocates its peer slots when the host is created, so a later limit could not take
  // effect.
  if (Host) {
    QB_LOG(Net, Warning, "enet: the connection limit is set before listening");
    return;
  }
  MaxConnections = Max;
}

FConnId FEnetTransport::Connect(const std::string& Address) {
  std::string HostName;
  uint16 Port = 0;
  if (bServer || !ParseAddress(Address, HostName, Port) || Port == 0 || !InitEnetOnce()) {
    LastError = "not an address (expected host:port, port 1-65535)";
    QB_LOG(Net, Warning, "enet: cannot connect to '{}'", Address);
    return InvalidConnId;
  }
  ENetAddress A{};
  A.port = Port;
  if (enet_address_set_host(&A, HostName.c_str()) != 0) {
    LastError = "cannot resolve '" + HostName + "'";
    QB_LOG(Net, Warning, "enet: cannot resolve '{}'", HostName);
    return InvalidConnId;
  }
  if (!Host) {
    // A single slot: while it is in use, another Connect finds no free peer and returns
    // InvalidConnId. The host itself is kept and serves later attempts.
    Host = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
    if (!Host) {
      LastError = "cannot create a socket";
      QB_LOG(Net, Warning, "enet: cannot create a client host");
      return InvalidConnId;
    }
    Host->maximumPacketSize = NetWire::MaxPacketBytes;
    Host->intercept = &FEnetTransport::Intercept;
  }
  // Only starts the attempt. The outcome arrives through Poll, as a connected or a disconnected
  // event.
  ENetPeer* Peer = enet_host_connect(Host, &A, ChannelCount, 0);
  if (!Peer) {
    QB_LOG(Net, Warning, "enet: no free peer to connect to {}", Address);
    return InvalidConnId;
  }
  Configure(Peer);
  ENetAddress Local{};
  if (enet_socket_get_address(Host->socket, &Local) == 0) LocalAddress = Describe(Local);
  return Track(Peer, false);
}

// ENet restores its own timeouts and ping interval when it resets a peer, so this runs for each
// new connection, not once per slot.
void FEnetTransport::Configure(ENetPeer* Peer) {
  enet_peer_timeout(Peer, ENET_PEER_TIMEOUT_LIMIT, Settings.TimeoutMinMs, Settings.TimeoutMaxMs);
  enet_peer_ping_interval(Peer, Settings.PingIntervalMs);
}

FConnId FEnetTransport::Track(ENetPeer* Peer, bool Connected) {
  // Ids count up and are not handed out again, so an id kept from a closed connection cannot name
  // a newer one.
  const FConnId Id = NextConn++;
  SetId(Peer, Id);
  Conns[Id] = FConn{Peer, Connected, Describe(Peer->address), {}};
  return Id;
}

// The pointer survives insertions into Conns but not the erasing of its own entry.
FEnetTransport::FConn* FEnetTransport::Find(FConnId Conn) {
  auto It = Conns.find(Conn);
  return It == Conns.end() ? nullptr : &It->second;
}
const FEnetTransport::FConn* FEnetTransport::Find(FConnId Conn) const {
  auto It = Conns.find(Conn);
  return It == Conns.end() ? nullptr : &It->second;
}

bool FEnetTransport::Send(FConnId Conn, EChannel Channel, std::span<const uint8> Data) {
  FConn* C = Find(Conn);
  // Data for a connection still being set up is refused, not held back until it opens.
  if (!C || !C->Connected) return false;
  if (!FitsChannel(Channel, Data.size())) {
    QB_LOG(Net, Warning, "enet: refused {} packet of {} bytes to {}", LexToString(Channel), Data.size(), C->Remote);
    return false;
  }
  const enet_uint32 Flags = Channel == EChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
  ENetPacket* P = enet_packet_create(Data.data(), Data.size(), Flags);
  if (!P) return false;
  if (enet_peer_send(C->Peer, enet_uint8(Channel), P) != 0) {
    // ENet takes over the packet only when the send succeeds; after a failure it is still ours to
    // free.
    enet_packet_destroy(P);
    return false;
  }
  // Counts payload when it is queued. Headers, acknowledgements and resends show up only in
  // GetSocketTotals.
  C->Stats.BytesSent += Data.size();
  C->Stats.PacketsSent += 1;
  return true;
}

void FEnetTransport::Disconnect(FConnId Conn, const std::string& Reason) {
  FConn* C = Find(Conn);
  if (!C) return;
  SetId(C->Peer, InvalidConnId);  // its late disconnect event is ours, not news
  // ENet sends what is already queued for the peer before it disconnects.
  enet_peer_disconnect_later(C->Peer, GracefulCode);
  Conns.erase(Conn);
}

std::vector<FNetEvent> FEnetTransport::Poll(uint32 MaxWaitMs) {
  std::vector<FNetEvent> Out;
  if (!Host) return Out;
  FServicing Servicing(this);
  ENetEvent E;
  for (uint32 n = 0; n < Settings.MaxEventsPerPoll; ++n) {
    // Only the first call may wait, so a Poll waits at most MaxWaitMs and then drains what is
    // ready. A failed read uses up a turn as well, which keeps the loop bounded.
    const int r = enet_host_service(Host, &E, n == 0 ? MaxWaitMs : 0);
    if (r < 0) {
      // A datagram that could not be read whole (larger than any peer may
      // send) was taken off the socket; what is behind it still waits.
      ++Drops.Oversized;
      continue;
    }
    if (r == 0) break;
    switch (E.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        FConnId Id = IdOf(E.peer);
        // An outgoing connection was tracked by Connect and is only marked open here. On a server
        // this event is the first news of a peer, so it is configured and tracked now.
        if (FConn* C = Find(Id)) {
          C->Connected = true;
        } else if (bServer) {
          Configure(E.peer);
          Id = Track(E.peer, true);
        } else {
          break;
        }
        Out.push_back(FNetEvent::MakeConnected(Id));
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        FConn* C = Find(IdOf(E.peer));
        if (C) {
          C->Stats.BytesReceived += E.packet->dataLength;
          C->Stats.PacketsReceived += 1;
          Out.push_back(FNetEvent::MakeReceived(IdOf(E.peer),
                                                E.channelID == 0 ? EChannel::Reliable : EChannel::Unreliable,
                                                {E.packet->data, E.packet->data + E.packet->dataLength}));
        }
        // The receiver owns the packet, so it is freed even when its connection is no longer
        // known.
        enet_packet_destroy(E.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const FConnId Id = IdOf(E.peer);
        FConn* C = Find(Id);
        if (!C) break;
        // Built before the entry is erased, since C->Connected separates the two cases without the
        // graceful code: an open link "timed out", while an attempt nobody answered ends as
        // "connection failed".
        Out.push_back(FNetEvent::MakeDisconnected(
            Id, E.data == GracefulCode ? "closed by peer" : C->Connected ? "timed out" : "connection failed"));
        SetId(E.peer, InvalidConnId);
        Conns.erase(Id);
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // Runs after the events, so a handshake completed in this Poll is already tracked and is not
  // taken for a stale one.
  if (bServer) ForgetStaleHalfOpen();
  ReportDrops(false);
  return Out;
}

int FEnetTransport::Intercept(ENetHost* Host, ENetEvent*) {
  FEnetTransport* Self = GServicing;
  // Returning 0 passes the datagram on to ENet's own parsing.
  if (!Self || Self->Host != Host || !Self->IsMalformed()) return 0;
  ++Self->Drops.Malformed;
  return 1;  // taken: ENet skips it
}

// The first checks ENet itself makes, so what no peer could take is counted
// rather than dropped unseen.
bool FEnetTransport::IsMalformed() const {
  const size_t Length = Host->receivedDataLength;
  const uint8* Data = Host->receivedData;
  if (Length < 2) return true;
  // The first two bytes, high byte first, pack flags, a session number and the peer number. Bytes
  // 80 03 (hex) mean the sent-time flag and peer 3; 8F FF means the same flag with the number
  // reserved for senders that have no peer yet, which then needs a 4-byte header and a 4-byte
  // command header.
  const uint16 RawPeer = uint16((Data[0] << 8) | Data[1]);
  const uint16 Flags = RawPeer & ENET_PROTOCOL_HEADER_FLAG_MASK;
  const uint16 PeerId = RawPeer & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  if (Flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return true;  // no compressor is set up
  const size_t HeaderBytes = (Flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
  if (PeerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    // No peer yet: only a connection request can start one.
    return Length < HeaderBytes + sizeof(ENetProtocolCommandHeader) ||
           (Data[HeaderBytes] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT;
  }
  // Must come before the lookup below, which would otherwise read past the peer array.
  if (PeerId >= Host->peerCount) return true;
  const ENetPeer& P = Host->peers[PeerId];
  if (P.state == ENET_PEER_STATE_DISCONNECTED || P.state == ENET_PEER_STATE_ZOMBIE) return true;
  if (P.address.host == ENET_HOST_BROADCAST) return false;  // a peer found by broadcast answers from anywhere
  // A peer number counts only when it comes from the address and port that peer is known by.
  return P.address.host != Host->receivedAddress.host || P.address.port != Host->receivedAddress.port;
}

void FEnetTransport::ForgetStaleHalfOpen() {
  const auto Now = FClock::now();
  const auto Limit = std::chrono::milliseconds(Settings.HalfOpenTimeoutMs);
  for (size_t i = 0; i < Host->peerCount && i < HalfOpen.size(); ++i) {
    ENetPeer& P = Host->peers[i];
    FHalfOpen& H = HalfOpen[i];
    if (!IsHalfOpen(P) || Find(IdOf(&P))) {
      H = FHalfOpen{};
      continue;
    }
    // The clock starts at the first Poll that sees the attempt. A different connectID means a new
    // attempt took over the slot, so it gets its full time. With 3000 ms the attempt goes at the
    // first Poll later than that.
    if (H.Since == FClock::time_point() || H.ConnectId != P.connectID) {
      H = FHalfOpen{P.connectID, Now};
    } else if (Now - H.Since > Limit) {
      // Never told anyone about it, so it goes without an event.
      enet_peer_reset(&P);
      H = FHalfOpen{};
      ++Drops.HalfOpen;
    }
  }
}

// The first drop after Listen is logged at once, later ones at most once per interval. The counts
// are running totals, so nothing held back is lost: one drop, then 500 more within the interval,
// give a line with 1 and later a line with 501.
void FEnetTransport::ReportDrops(bool bForce) {
  const uint64 Total = Drops.Oversized + Drops.Malformed + Drops.HalfOpen;
  if (Total == DropsLogged) return;
  const auto Now = FClock::now();
  if (!bForce && DropsLogged != 0 && Now - LastDropLog < std::chrono::milliseconds(Settings.DropLogIntervalMs)) return;
  QB_LOG(Net, Warning,
         "enet: {} has turned away {} oversized and {} malformed datagrams and {} unfinished connection attempts "
         "so far",
         LocalAddress, Drops.Oversized, Drops.Malformed, Drops.HalfOpen);
  DropsLogged = Total;
  LastDropLog = Now;
}

// Peers still closing after Disconnect count too, so this can exceed the number of entries in
// Conns.
uint32 FEnetTransport::NumBusyPeers() const {
  uint32 n = 0;
  if (Host)
    for (size_t i = 0; i < Host->peerCount; ++i) n += Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
  return n;
}

void FEnetTransport::Flush() {
  if (!Host) return;
  // A ping due before the next datagram is likely rides in this one instead
  // of going alone: ENet pings a peer it has heard no acknowledgement from
  // for PingIntervalMs, which on a link of unreliable traffic is every time.
  const enet_uint32 Now = enet_time_get();
  for (auto& [Id, C] : Conns) {
    ENetPeer* P = C.Peer;
    // Skips peers with nothing queued for the ping to ride with, and those with a reliable command
    // in flight, whose acknowledgement already proves the link.
    if (!C.Connected || P->state != ENET_PEER_STATE_CONNECTED || enet_list_empty(&P->outgoingCommands) ||
        !enet_list_empty(&P->sentReliableCommands))
      continue;
    // With an interval of 1000 and a lead of 60, the ping joins once 940 ms have passed. It is
    // only queued here; the flush below sends it.
    if (ENET_TIME_DIFFERENCE(Now, P->lastReceiveTime) + PingLeadMs >= P->pingInterval) enet_peer_ping(P);
  }
  enet_host_flush(Host);
}

void FEnetTransport::Shutdown() {
  if (!Host) return;
  ReportDrops(true);
  for (auto& [Id, C] : Conns) {
    SetId(C.Peer, InvalidConnId);
    enet_peer_disconnect_later(C.Peer, GracefulCode);
  }
  // From here on nothing is reported; the loop below only lets ENet finish and frees packets that
  // still arrive.
  Conns.clear();
  // Give queued packets and the disconnects a moment to be acknowledged.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ShutdownLingerMs);
  auto AnyLeft = [this] {
    for (size_t i = 0; i < Host->peerCount; ++i)
      if (Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
    return false;
  };
  ENetEvent E;
  while (AnyLeft() && std::chrono::steady_clock::now() < Deadline) {
    if (enet_host_service(Host, &E, 10) > 0 && E.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(E.packet);
  }
  // Peers that did not finish in time get one last notice, sent without waiting for an answer.
  for (size_t i = 0; i < Host->peerCount; ++i)
    if (Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&Host->peers[i], GracefulCode);
  enet_host_flush(Host);
  enet_host_destroy(Host);
  Host = nullptr;
}

FNetConnStats FEnetTransport::GetSocketTotals() const {
  if (!Host) return {};
  return {Host->totalSentData, Host->totalReceivedData, Host->totalSentPackets, Host->totalReceivedPackets};
}

std::string FEnetTransport::GetRemoteAddress(FConnId Conn) const {
  const FConn* C = Find(Conn);
  return C ? C->Remote : std::string();
}

bool FEnetTransport::IsConnected(FConnId Conn) const {
  const FConn* C = Find(Conn);
  return C && C->Connected;
}

// Poll erases a connection as it creates the disconnected event, so by the time the caller reads
// that event the counters for its id are already zero.
FNetConnStats FEnetTransport::GetStats(FConnId Conn) const {
  const FConn* C = Find(Conn);
  return C ? C->Stats : FNetConnStats{};
}
