#pragma once
// The bottom of the net stack: a machine is a listening server or a client,
// exchanging whole packets with its peers on two channels. Implementations:
// FMemoryTransport (in-process, pumped by hand) and FEnetTransport (UDP).
//
// Rules every transport keeps:
// - Reliable packets arrive once, intact and in send order, or the connection
//   closes. Unreliable packets arrive intact or not at all, in any order; the
//   memory network, like the UDP transport, never hands one over twice.
// - Reliable packets are at most NetWire::MaxPacketBytes, unreliable ones at
//   most NetWire::MaxUnreliablePacketBytes; Send refuses bigger ones.
// - Events come out of Poll in arrival order. A Disconnected event is raised
//   only when the peer or the link ended the connection, never for a local
//   Disconnect call; after either, the id is dead and never reused.
#include <span>
#include <string>
#include <vector>

#include "engine/core/CoreTypes.h"
#include "engine/net/NetMessage.h"

using FConnId = uint32;
inline constexpr FConnId InvalidConnId = 0;

enum class EChannel : uint8 { Reliable = 0, Unreliable = 1 };
inline const char* LexToString(EChannel C) { return C == EChannel::Reliable ? "reliable" : "unreliable"; }

enum class ENetEventKind : uint8 { Connected, Disconnected, Received };

struct FNetEvent {
  ENetEventKind Type = ENetEventKind::Received;
  FConnId Conn = InvalidConnId;
  EChannel Channel = EChannel::Reliable;  // Received only
  std::vector<uint8> Data;                // Received only
  std::string Reason;                     // Disconnected only: "closed by peer", "timed out", ...

  static FNetEvent MakeConnected(FConnId Conn) { return Make(ENetEventKind::Connected, Conn); }
  static FNetEvent MakeDisconnected(FConnId Conn, std::string Reason) {
    FNetEvent E = Make(ENetEventKind::Disconnected, Conn);
    E.Reason = std::move(Reason);
    return E;
  }
  static FNetEvent MakeReceived(FConnId Conn, EChannel Channel, std::vector<uint8> Data) {
    FNetEvent E = Make(ENetEventKind::Received, Conn);
    E.Channel = Channel;
    E.Data = std::move(Data);
    return E;
  }

 private:
  static FNetEvent Make(ENetEventKind Type, FConnId Conn) {
    FNetEvent E;
    E.Type = Type;
    E.Conn = Conn;
    return E;
  }
};

// Counters for benchmarks and debugging displays.
struct FNetConnStats {
  uint64 BytesSent = 0;
  uint64 BytesReceived = 0;
  uint64 PacketsSent = 0;
  uint64 PacketsReceived = 0;
};

class INetTransport {
 public:
  virtual ~INetTransport() = default;

  // Server: start accepting peers on Address. False (and logged) on failure,
  // with the reason in GetLastError.
  virtual bool Listen(const std::string& Address) = 0;
  // Server, before Listen: hold at most Max peers at once, handshakes in
  // progress included (0: the transport's own limit). A transport that cannot
  // keep it leaves it to FNetEndpoint, which turns the extra ones away.
  virtual void SetMaxConnections(uint32 Max) {}
  // Client: start connecting. The id is valid at once; Connected or
  // Disconnected follows from Poll. InvalidConnId on a bad address.
  virtual FConnId Connect(const std::string& Address) = 0;

  // Queues a packet. False if the connection is unknown or closed, or the
  // packet is empty or over the channel's limit.
  virtual bool Send(FConnId Conn, EChannel Channel, std::span<const uint8> Data) = 0;
  // Sends what is queued, then closes; the peer sees Disconnected.
  virtual void Disconnect(FConnId Conn, const std::string& Reason) = 0;

  // Events since the last call. MaxWaitMs bounds how long a real transport may
  // block waiting for the first one; the in-memory transport never blocks.
  virtual std::vector<FNetEvent> Poll(uint32 MaxWaitMs = 0) = 0;
  // Pushes queued packets out now rather than at the next Poll.
  virtual void Flush() {}

  virtual bool IsServer() const = 0;
  // The address peers reach this machine at, with the bound port for a server.
  virtual std::string GetLocalAddress() const = 0;
  // The peer's address, for log lines; empty for an unknown id.
  virtual std::string GetRemoteAddress(FConnId Conn) const = 0;
  virtual bool IsConnected(FConnId Conn) const = 0;
  // Zeroes for an unknown id.
  virtual FNetConnStats GetStats(FConnId Conn) const = 0;

  // Why the last Listen or Connect failed, for a person ("the port is already in use").
  const std::string& GetLastError() const { return LastError; }

  // Refusal rule shared by implementations.
  static bool FitsChannel(EChannel Channel, size_t Bytes) {
    return Bytes > 0 && Bytes <= (Channel == EChannel::Reliable ? NetWire::MaxPacketBytes
                                                                : NetWire::MaxUnreliablePacketBytes);
  }

 protected:
  std::string LastError;
};
