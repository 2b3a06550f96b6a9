#include "engine/net/EnetTransport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "engine/core/Log.h"

namespace {
// Sent with a graceful disconnect; a timeout arrives with 0.
constexpr enet_uint32 GracefulCode = 1;
constexpr size_t ChannelCount = 2;
constexpr uint32 ShutdownLingerMs = 250;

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

FConnId IdOf(const ENetPeer* Peer) { return FConnId(reinterpret_cast<uintptr_t>(Peer->data)); }
void SetId(ENetPeer* Peer, FConnId Id) { Peer->data = reinterpret_cast<void*>(uintptr_t(Id)); }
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
  std::string HostName;
  uint16 Port = 0;
  if (Host || !ParseAddress(Address, HostName, Port) || !InitEnetOnce()) {
    QB_LOG(Net, Warning, "enet: cannot listen on '{}'", Address);
    return false;
  }
  ENetAddress A{};
  A.port = Port;
  if (HostName == "*" || HostName == "0.0.0.0") {
    A.host = ENET_HOST_ANY;
  } else if (enet_address_set_host(&A, HostName.c_str()) != 0) {
    QB_LOG(Net, Warning, "enet: cannot resolve '{}'", HostName);
    return false;
  }
  Host = enet_host_create(&A, Settings.MaxPeers, ChannelCount, 0, 0);
  if (!Host) {
    QB_LOG(Net, Warning, "enet: cannot bind {}", Address);
    return false;
  }
  Host->maximumPacketSize = NetWire::MaxPacketBytes;
  ENetAddress Bound{};
  BoundPort = enet_socket_get_address(Host->socket, &Bound) == 0 ? Bound.port : Port;
  LocalAddress = HostName + ":" + std::to_string(BoundPort);
  bServer = true;
  QB_LOG(Net, Log, "enet: listening on {}", LocalAddress);
  return true;
}

FConnId FEnetTransport::Connect(const std::string& Address) {
  std::string HostName;
  uint16 Port = 0;
  if (bServer || !ParseAddress(Address, HostName, Port) || Port == 0 || !InitEnetOnce()) {
    QB_LOG(Net, Warning, "enet: cannot connect to '{}'", Address);
    return InvalidConnId;
  }
  ENetAddress A{};
  A.port = Port;
  if (enet_address_set_host(&A, HostName.c_str()) != 0) {
    QB_LOG(Net, Warning, "enet: cannot resolve '{}'", HostName);
    return InvalidConnId;
  }
  if (!Host) {
    Host = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
    if (!Host) {
      QB_LOG(Net, Warning, "enet: cannot create a client host");
      return InvalidConnId;
    }
    Host->maximumPacketSize = NetWire::MaxPacketBytes;
  }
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

void FEnetTransport::Configure(ENetPeer* Peer) {
  enet_peer_timeout(Peer, ENET_PEER_TIMEOUT_LIMIT, Settings.TimeoutMinMs, Settings.TimeoutMaxMs);
  enet_peer_ping_interval(Peer, Settings.PingIntervalMs);
}

FConnId FEnetTransport::Track(ENetPeer* Peer, bool Connected) {
  const FConnId Id = NextConn++;
  SetId(Peer, Id);
  Conns[Id] = FConn{Peer, Connected, Describe(Peer->address), {}};
  return Id;
}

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
  if (!C || !C->Connected) return false;
  if (!FitsChannel(Channel, Data.size())) {
    QB_LOG(Net, Warning, "enet: refused {} packet of {} bytes to {}", LexToString(Channel), Data.size(), C->Remote);
    return false;
  }
  const enet_uint32 Flags = Channel == EChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
  ENetPacket* P = enet_packet_create(Data.data(), Data.size(), Flags);
  if (!P) return false;
  if (enet_peer_send(C->Peer, enet_uint8(Channel), P) != 0) {
    enet_packet_destroy(P);
    return false;
  }
  C->Stats.BytesSent += Data.size();
  C->Stats.PacketsSent += 1;
  return true;
}

void FEnetTransport::Disconnect(FConnId Conn, const std::string& Reason) {
  FConn* C = Find(Conn);
  if (!C) return;
  SetId(C->Peer, InvalidConnId);  // its late disconnect event is ours, not news
  enet_peer_disconnect_later(C->Peer, GracefulCode);
  Conns.erase(Conn);
}

std::vector<FNetEvent> FEnetTransport::Poll(uint32 MaxWaitMs) {
  std::vector<FNetEvent> Out;
  if (!Host) return Out;
  ENetEvent E;
  for (uint32 n = 0; n < Settings.MaxEventsPerPoll; ++n) {
    const int r = enet_host_service(Host, &E, n == 0 ? MaxWaitMs : 0);
    if (r < 0) {
      QB_LOG(Net, Warning, "enet: service failed on {}", LocalAddress);
      break;
    }
    if (r == 0) break;
    switch (E.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        FConnId Id = IdOf(E.peer);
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
        enet_packet_destroy(E.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const FConnId Id = IdOf(E.peer);
        FConn* C = Find(Id);
        if (!C) break;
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
  return Out;
}

void FEnetTransport::Flush() {
  if (Host) enet_host_flush(Host);
}

void FEnetTransport::Shutdown() {
  if (!Host) return;
  for (auto& [Id, C] : Conns) {
    SetId(C.Peer, InvalidConnId);
    enet_peer_disconnect_later(C.Peer, GracefulCode);
  }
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

FNetConnStats FEnetTransport::GetStats(FConnId Conn) const {
  const FConn* C = Find(Conn);
  return C ? C->Stats : FNetConnStats{};
}
