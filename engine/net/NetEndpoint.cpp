/*
 * Ties one transport to the connections living on it, held in a map keyed by connection id. Tick
 * drives everything: polled events go to the connection with that id, each connection then ages,
 * and closed ones are erased last. Client connections enter the map through Connect, server ones
 * when a Connected event arrives for an unknown id. Both go through Add, whose lambdas forward to
 * the endpoint's hooks. Shutdown closes connections but leaves them in the map until the next Tick
 * or the destructor removes them.
 */
#include "engine/net/NetEndpoint.h"

#include "engine/core/Log.h"

FNetEndpoint::FNetEndpoint(std::unique_ptr<INetTransport> InTransport) : Transport(std::move(InTransport)) {}

FNetEndpoint::~FNetEndpoint() {
  // Whoever set the hooks may already be gone.
  OnOpened = nullptr;
  OnClosed = nullptr;
  OnMessage = nullptr;
  OnLogin = nullptr;
  Shutdown("shutting down");
  // Connections were built on a reference to the transport, so they go while it still exists.
  Connections.clear();
}

bool FNetEndpoint::Listen(const std::string& Address, const std::string& InMap, uint32 InMaxConnections) {
  Map = InMap;
  MaxConnections = InMaxConnections;
  Transport->SetMaxConnections(InMaxConnections);
  return Transport->Listen(Address);
}

FNetConnection* FNetEndpoint::Connect(const std::string& Address, const std::string& Options) {
  const FConnId Id = Transport->Connect(Address);
  if (Id == InvalidConnId) return nullptr;
  FNetConnection& C = Add(Id, false);
  // Set before a later Tick can pass this connection its Connected event.
  C.SetHelloOptions(Options);
  return &C;
}

FNetConnection& FNetEndpoint::Add(FConnId Id, bool bServerSide) {
  auto Conn = std::make_unique<FNetConnection>(*Transport, Id, bServerSide);
  // Moving the unique_ptr into the map leaves the object where it is, so this reference outlives
  // the move.
  FNetConnection& C = *Conn;
  C.HandshakeTimeoutSeconds = HandshakeTimeoutSeconds;
  C.IdleTimeoutSeconds = IdleTimeoutSeconds;
  // Hooks go through the endpoint so they can be set or changed at any time.
  C.OnMessage = [this](FNetConnection& Co, const FNetMessageView& M, EChannel Ch) {
    if (OnMessage) OnMessage(Co, M, Ch);
  };
  C.OnOpened = [this](FNetConnection& Co) {
    if (OnOpened) OnOpened(Co);
  };
  C.OnClosed = [this](FNetConnection& Co, const std::string& Why) {
    if (OnClosed) OnClosed(Co, Why);
  };
  if (bServerSide) {
    C.OnLogin = [this](FNetConnection& Co, const FNetHello& Hello, FNetWelcome& Welcome, std::string& Refusal) {
      if (OnLogin) {
        std::string Why = OnLogin(Co, Hello);
        if (!Why.empty()) {
          Refusal = Why;
          return false;
        }
      }
      // A refusal returns earlier and uses up no id: if 3 is next and a login is refused, the next
      // admitted client still gets 3.
      Welcome.PlayerId = NextPlayerId++;
      // Read at login, so a SetMap call affects clients that log in afterwards.
      Welcome.Map = Map;
      return true;
    };
  }
  Connections[Id] = std::move(Conn);
  return C;
}

void FNetEndpoint::Tick(float DeltaSeconds, uint32 MaxWaitMs) {
  for (FNetEvent& E : Transport->Poll(MaxWaitMs)) {
    FNetConnection* C = FindConnection(E.Conn);
    switch (E.Type) {
      case ENetEventKind::Connected:
        if (!C && Transport->IsServer()) {
          // A transport that cannot hold the limit itself is held to it here.
          if (MaxConnections && Connections.size() >= MaxConnections) {
            QB_LOG(Net, Warning, "turning away {}: all {} connections are taken",
                   Transport->GetRemoteAddress(E.Conn), MaxConnections);
            Transport->Disconnect(E.Conn, "the server is full");
            break;
          }
          C = &Add(E.Conn, true);
        }
        if (C) C->HandleTransportConnected();
        break;
      case ENetEventKind::Received:
        // Packets for an id without a connection, such as a peer just turned away, are dropped.
        if (C) C->HandlePacket(E.Channel, E.Data);
        break;
      case ENetEventKind::Disconnected:
        if (C) C->HandleTransportDisconnected(E.Reason);
        break;
    }
  }
  // A hook that adds a connection here does not upset the loop: std::map insertion keeps iterators
  // valid, and erasing waits for Sweep.
  for (auto& [Id, C] : Connections) C->Tick(DeltaSeconds);
  Sweep();
}

void FNetEndpoint::Sweep() {
  std::erase_if(Connections, [](const auto& P) { return P.second->IsClosed(); });
}

void FNetEndpoint::Flush() {
  for (auto& [Id, C] : Connections) C->Flush();
  Transport->Flush();
}

void FNetEndpoint::Shutdown(const std::string& Reason) {
  // Close must not lead to an erase from Connections, as this loop is walking it.
  for (auto& [Id, C] : Connections) C->Close(Reason);
  Transport->Flush();
}

FNetConnection* FNetEndpoint::FindConnection(FConnId Id) const {
  auto It = Connections.find(Id);
  return It == Connections.end() ? nullptr : It->second.get();
}

FNetConnection* FNetEndpoint::GetServerConnection() const {
  if (Transport->IsServer() || Connections.empty()) return nullptr;
  // May be a connection that has closed but is not yet swept.
  return Connections.begin()->second.get();
}

std::vector<FNetConnection*> FNetEndpoint::GetConnections() const {
  std::vector<FNetConnection*> Out;
  for (const auto& [Id, C] : Connections) Out.push_back(C.get());
  return Out;
}

size_t FNetEndpoint::NumOpenConnections() const {
  size_t n = 0;
  for (const auto& [Id, C] : Connections) n += C->IsOpen();
  return n;
}
