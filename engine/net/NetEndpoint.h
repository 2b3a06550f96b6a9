#pragma once
// A machine's end of the network: owns a transport and the connections on it.
// A server accepts clients up to its limit and assigns player ids; a client has
// one connection, to its server. Free of world and actor knowledge: the layers
// above see opened/closed connections and decoded messages through the hooks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/NetConnection.h"
#include "engine/net/NetTransport.h"

class FNetEndpoint {
 public:
  explicit FNetEndpoint(std::unique_ptr<INetTransport> Transport);
  // Says goodbye to every peer, without calling the hooks.
  ~FNetEndpoint();
  FNetEndpoint(const FNetEndpoint&) = delete;
  FNetEndpoint& operator=(const FNetEndpoint&) = delete;

  // Server: accept clients on Address; they are told to load Map. With
  // MaxConnections, at most that many peers are held at once, handshakes in
  // progress included; the rest are turned away at the door.
  bool Listen(const std::string& Address, const std::string& Map, uint32 MaxConnections = 0);
  // Client: connect; the Hello carries Options (e.g. "Name=Pip").
  FNetConnection* Connect(const std::string& Address, const std::string& Options);

  // Hooks. A connection pointer stays valid until the end of the Tick in
  // which it closed.
  std::function<void(FNetConnection&)> OnOpened;
  std::function<void(FNetConnection&, const std::string& Reason)> OnClosed;
  FNetConnection::FMessageHandler OnMessage;
  // Server: a refusal reason turns a client away ("server full"); "" admits.
  std::function<std::string(FNetConnection&, const FNetHello&)> OnLogin;

  // Polls the transport (blocking up to MaxWaitMs for a real one), feeds the
  // connections, ages handshakes and forgets closed connections.
  void Tick(float DeltaSeconds, uint32 MaxWaitMs = 0);
  // Sends every connection's queued messages.
  void Flush();
  // Closes every connection with Reason.
  void Shutdown(const std::string& Reason);

  bool IsServer() const { return Transport->IsServer(); }
  const std::string& GetMap() const { return Map; }
  // Server: the map later clients are sent to (travel).
  void SetMap(const std::string& InMap) { Map = InMap; }
  // Given to each new connection (see FNetConnection).
  float HandshakeTimeoutSeconds = 5.0f;
  float IdleTimeoutSeconds = 10.0f;

  FNetConnection* FindConnection(FConnId Id) const;
  // Client: its connection, until that closes.
  FNetConnection* GetServerConnection() const;
  std::vector<FNetConnection*> GetConnections() const;
  size_t NumOpenConnections() const;
  INetTransport& GetTransport() const { return *Transport; }

 private:
  FNetConnection& Add(FConnId Id, bool bServerSide);
  void Sweep();

  std::unique_ptr<INetTransport> Transport;
  std::map<FConnId, std::unique_ptr<FNetConnection>> Connections;
  std::string Map;
  uint32 NextPlayerId = 1;
  uint32 MaxConnections = 0;
};
