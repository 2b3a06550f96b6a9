#pragma once
// A transport on an FMemoryNetwork: the same packets and events as the UDP
// transport, delivered only when the network is pumped.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/NetTransport.h"

class FMemoryNetwork;

class FMemoryTransport : public INetTransport {
 public:
  // Name is a client's own address in its peers' log lines (default
  // "mem:client<N>"); a server's address is the one it listens on.
  explicit FMemoryTransport(FMemoryNetwork& Network, std::string Name = {});
  // Closes every connection the way Disconnect does.
  ~FMemoryTransport() override;

  bool Listen(const std::string& Address) override;
  FConnId Connect(const std::string& Address) override;
  bool Send(FConnId Conn, EChannel Channel, std::span<const uint8> Data) override;
  void Disconnect(FConnId Conn, const std::string& Reason) override;
  std::vector<FNetEvent> Poll(uint32 MaxWaitMs = 0) override;
  bool IsServer() const override { return bServer; }
  std::string GetLocalAddress() const override { return LocalAddress; }
  std::string GetRemoteAddress(FConnId Conn) const override;
  bool IsConnected(FConnId Conn) const override;
  FNetConnStats GetStats(FConnId Conn) const override;

 private:
  friend class FMemoryNetwork;
  struct FConn {
    uint64 Link = 0;
    int Side = 0;
    bool Connected = false;
    std::string Remote;
    FNetConnStats Stats;
  };
  FConnId AddConn(uint64 Link, int Side, const std::string& Remote, bool Connected);
  void Drop(FConnId Conn, const std::string& Reason);

  FMemoryNetwork* Network;
  std::string LocalAddress;
  bool bServer = false, bClient = false;
  FConnId NextConn = 1;
  std::unordered_map<FConnId, FConn> Conns;
  std::vector<FNetEvent> Events;
};
