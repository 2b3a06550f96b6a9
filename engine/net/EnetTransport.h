#pragma once
// UDP transport on ENet. Channel 0 carries the reliable ordered stream,
// channel 1 unsequenced unreliable packets. Addresses are "host:port"
// (IPv4 or a resolvable name); a server on port 0 gets an ephemeral port,
// which GetLocalAddress reports.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/NetTransport.h"

struct _ENetHost;
struct _ENetPeer;

class FEnetTransport : public INetTransport {
 public:
  struct FSettings {
    uint32 MaxPeers = 64;
    // A peer that stops answering is dropped after TimeoutMinMs..TimeoutMaxMs.
    uint32 TimeoutMinMs = 2000;
    uint32 TimeoutMaxMs = 4000;
    // A peer that has heard nothing for this long sends a ping (which is
    // acknowledged), so a quiet link still notices a dead peer. At one a
    // second, a keep-alive costs each way about 40 bytes a second on the wire.
    uint32 PingIntervalMs = 1000;
    // Caps each Poll so a flood cannot keep the game thread here.
    uint32 MaxEventsPerPoll = 4096;
  };
  FEnetTransport();
  explicit FEnetTransport(const FSettings& Settings);
  // Disconnects every peer, flushes and destroys the host.
  ~FEnetTransport() override;
  FEnetTransport(const FEnetTransport&) = delete;
  FEnetTransport& operator=(const FEnetTransport&) = delete;

  bool Listen(const std::string& Address) override;
  FConnId Connect(const std::string& Address) override;
  bool Send(FConnId Conn, EChannel Channel, std::span<const uint8> Data) override;
  void Disconnect(FConnId Conn, const std::string& Reason) override;
  std::vector<FNetEvent> Poll(uint32 MaxWaitMs = 0) override;
  void Flush() override;
  bool IsServer() const override { return bServer; }
  std::string GetLocalAddress() const override { return LocalAddress; }
  std::string GetRemoteAddress(FConnId Conn) const override;
  bool IsConnected(FConnId Conn) const override;
  FNetConnStats GetStats(FConnId Conn) const override;

  uint16 GetBoundPort() const { return BoundPort; }
  // Everything this host put on and took off the socket: whole datagrams with
  // ENet's own headers, acknowledgements and pings (UDP/IP headers not included).
  FNetConnStats GetSocketTotals() const;
  // Splits "host:port"; false on a missing host or a bad port.
  static bool ParseAddress(const std::string& Address, std::string& Host, uint16& Port);

 private:
  struct FConn {
    _ENetPeer* Peer = nullptr;
    bool Connected = false;
    std::string Remote;
    FNetConnStats Stats;
  };
  FConnId Track(_ENetPeer* Peer, bool Connected);
  FConn* Find(FConnId Conn);
  const FConn* Find(FConnId Conn) const;
  void Configure(_ENetPeer* Peer);
  void Shutdown();

  FSettings Settings;
  _ENetHost* Host = nullptr;
  bool bServer = false;
  std::string LocalAddress;
  uint16 BoundPort = 0;
  FConnId NextConn = 1;
  std::unordered_map<FConnId, FConn> Conns;
};
