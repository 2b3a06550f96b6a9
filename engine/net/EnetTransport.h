#pragma once
// UDP transport on ENet. Channel 0 carries the reliable ordered stream,
// channel 1 unsequenced unreliable packets. Addresses are "host:port"
// (IPv4 or a resolvable name); a server on port 0 gets an ephemeral port,
// which GetLocalAddress reports.
//
// Against strangers: every datagram that is ready is served each Poll, a bad
// one (oversized, malformed) is dropped, counted and logged at a bounded rate;
// a connection attempt that does not finish its handshake is forgotten after
// HalfOpenTimeoutMs; one address holds at most MaxPeersPerAddress peers.
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/NetTransport.h"

struct _ENetHost;
struct _ENetPeer;

class FEnetTransport : public INetTransport {
 public:
  struct FSettings {
    // Peers held at once, handshakes in progress included (SetMaxConnections replaces it).
    uint32 MaxPeers = 64;
    // Peers, open or half-open, one IP address may hold.
    uint32 MaxPeersPerAddress = 4;
    // A connection attempt that does not complete the transport handshake in this long is dropped.
    uint32 HalfOpenTimeoutMs = 3000;
    // At most one line about dropped datagrams this often.
    uint32 DropLogIntervalMs = 5000;
    // A peer that stops answering is dropped after TimeoutMinMs..TimeoutMaxMs.
    uint32 TimeoutMinMs = 2000;
    uint32 TimeoutMaxMs = 4000;
    // A peer that has heard nothing for this long sends a ping (which is
    // acknowledged), so a quiet link still notices a dead peer. At one a
    // second, a keep-alive costs each way about 40 bytes a second on the wire;
    // on a busy link the ping rides in a datagram that goes anyway (Flush).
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
  void SetMaxConnections(uint32 Max) override;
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
  // Datagrams dropped since Listen, by why.
  struct FDropCounts {
    uint64 Oversized = 0;  // larger than the receive buffer
    uint64 Malformed = 0;  // no peer could take it (too short, unknown peer, wrong sender)
    uint64 HalfOpen = 0;   // connection attempts forgotten for not finishing the handshake
  };
  const FDropCounts& GetDropCounts() const { return Drops; }
  // Peers in the transport's hands, open or half-open.
  uint32 NumBusyPeers() const;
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
  // Called by ENet for every datagram before it parses it.
  static int Intercept(struct _ENetHost* Host, struct _ENetEvent* Event);
  bool IsMalformed() const;
  void ForgetStaleHalfOpen();
  void ReportDrops(bool bForce);

  using FClock = std::chrono::steady_clock;
  struct FHalfOpen {
    uint32 ConnectId = 0;
    FClock::time_point Since;
  };

  FSettings Settings;
  _ENetHost* Host = nullptr;
  bool bServer = false;
  std::string LocalAddress;
  uint16 BoundPort = 0;
  FConnId NextConn = 1;
  uint32 MaxConnections = 0;
  std::unordered_map<FConnId, FConn> Conns;
  std::vector<FHalfOpen> HalfOpen;  // by peer index
  FDropCounts Drops;
  uint64 DropsLogged = 0;
  FClock::time_point LastDropLog;
};
