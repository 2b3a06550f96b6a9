/*
 * Gives each peer its own connection table and event queue on top of a shared FMemoryNetwork.
 * Calls go down to the network as a link id and side, and the network writes back into Conns and
 * Events while it is pumped. Poll hands those events over, and either object may be destroyed
 * first.
 */
#include "engine/net/MemoryTransport.h"

#include "engine/core/Log.h"
#include "engine/net/MemoryNetwork.h"

namespace {
uint32 GClientCounter = 0;
}

FMemoryTransport::FMemoryTransport(FMemoryNetwork& InNetwork, std::string Name)
    : Network(&InNetwork), LocalAddress(Name.empty() ? "mem:client" + std::to_string(++GClientCounter) : std::move(Name)) {
  // Registered so the network's destructor can clear the pointer held here.
  Network->Transports.push_back(this);
}

FMemoryTransport::~FMemoryTransport() {
  if (!Network) return;
  // Clears this transport's end of every link, so the network keeps no pointer to it after Detach.
  for (auto& [Id, C] : Conns) Network->Disconnect(C.Link, C.Side);
  Conns.clear();
  Network->Detach(this);
}

bool FMemoryTransport::Listen(const std::string& Address) {
  // A transport takes one role: a server cannot connect out, and a client cannot start to listen.
  if (!Network || bServer || bClient || Address.empty()) {
    QB_LOG(Net, Warning, "memory transport {}: cannot listen on '{}'", LocalAddress, Address);
    return false;
  }
  if (!Network->Listen(this, Address)) {
    QB_LOG(Net, Warning, "memory transport: address '{}' is already taken", Address);
    return false;
  }
  LocalAddress = Address;
  bServer = true;
  return true;
}

FConnId FMemoryTransport::Connect(const std::string& Address) {
  if (!Network || bServer || Address.empty()) {
    QB_LOG(Net, Warning, "memory transport {}: cannot connect to '{}'", LocalAddress, Address);
    return InvalidConnId;
  }
  bClient = true;
  const FConnId Id = NextConn++;
  const uint64 Link = Network->Connect(this, Id, Address);
  // Stays unconnected, and so refuses sends, until the network delivers the Accept.
  Conns[Id] = FConn{Link, 0, false, Address, {}};
  return Id;
}

FConnId FMemoryTransport::AddConn(uint64 Link, int Side, const std::string& Remote, bool Connected) {
  const FConnId Id = NextConn++;
  Conns[Id] = FConn{Link, Side, Connected, Remote, {}};
  return Id;
}

void FMemoryTransport::Drop(FConnId Conn, const std::string& Reason) {
  // The id is erased once, so it yields at most one Disconnected event.
  if (!Conns.erase(Conn)) return;
  Events.push_back(FNetEvent::MakeDisconnected(Conn, Reason));
}

bool FMemoryTransport::Send(FConnId Conn, EChannel Channel, std::span<const uint8> Data) {
  auto It = Conns.find(Conn);
  if (!Network || It == Conns.end() || !It->second.Connected) return false;
  if (!FitsChannel(Channel, Data.size())) {
    QB_LOG(Net, Warning, "memory transport {}: refused {} packet of {} bytes to conn {}", LocalAddress,
           LexToString(Channel), Data.size(), Conn);
    return false;
  }
  It->second.Stats.BytesSent += Data.size();
  It->second.Stats.PacketsSent += 1;
  Network->Send(It->second.Link, It->second.Side, Channel, Data);
  // True means the packet was handed over, not that it will arrive.
  return true;
}

void FMemoryTransport::Disconnect(FConnId Conn, const std::string& Reason) {
  auto It = Conns.find(Conn);
  if (It == Conns.end()) return;
  // Reason goes no further than this call; the peer sees "closed by peer".
  if (Network) Network->Disconnect(It->second.Link, It->second.Side);
  Conns.erase(It);
  // A dead id must not surface from Poll any more.
  std::erase_if(Events, [Conn](const FNetEvent& E) { return E.Conn == Conn; });
}

// The wait argument is ignored, since waiting cannot make events appear without a Pump.
std::vector<FNetEvent> FMemoryTransport::Poll(uint32) {
  std::vector<FNetEvent> Out;
  Out.swap(Events);
  return Out;
}

std::string FMemoryTransport::GetRemoteAddress(FConnId Conn) const {
  auto It = Conns.find(Conn);
  return It == Conns.end() ? std::string() : It->second.Remote;
}

bool FMemoryTransport::IsConnected(FConnId Conn) const {
  auto It = Conns.find(Conn);
  return It != Conns.end() && It->second.Connected;
}

FNetConnStats FMemoryTransport::GetStats(FConnId Conn) const {
  auto It = Conns.find(Conn);
  return It == Conns.end() ? FNetConnStats{} : It->second.Stats;
}
