#pragma once
// An in-process network for tests and for several machines in one process.
// Nothing moves until Pump: a send only queues, and Pump advances a simulated
// clock and delivers whatever is due by then into each transport's events.
//
// Debug switches, all off by default: one-way latency (both channels; the
// reliable stream stays ordered), jitter and a seeded loss ratio for the
// unreliable channel, and per-link close / sever.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/NetTransport.h"

class FMemoryTransport;

class FMemoryNetwork {
 public:
  explicit FMemoryNetwork(uint64 Seed = 1);
  ~FMemoryNetwork();
  FMemoryNetwork(const FMemoryNetwork&) = delete;
  FMemoryNetwork& operator=(const FMemoryNetwork&) = delete;

  // Advances the clock by DeltaSeconds and delivers everything due, in order.
  void Pump(float DeltaSeconds);
  double Now() const { return Clock; }

  void SetLatency(float Seconds) { Latency = Seconds > 0 ? Seconds : 0; }
  // Unreliable packets get an extra delay up to this, so they may reorder.
  void SetUnreliableJitter(float Seconds) { Jitter = Seconds > 0 ? Seconds : 0; }
  // Share of unreliable packets lost, 0..1; reliable ones are never lost.
  void SetUnreliableLoss(float Ratio) { Loss = Ratio < 0 ? 0 : (Ratio > 1 ? 1 : Ratio); }
  // How long a severed link takes to time out.
  void SetTimeout(float Seconds) { Timeout = Seconds; }
  void SetSeed(uint64 Seed) { Rng = Seed; }

  // Both ends see Disconnected("link closed") at the next pump; packets in
  // flight are lost. False if the connection is not on a live link.
  bool CloseLink(const FMemoryTransport& Side, FConnId Conn);
  // From now on the link swallows everything; both ends see
  // Disconnected("timed out") once the timeout has passed.
  bool SeverLink(const FMemoryTransport& Side, FConnId Conn);

  uint64 UnreliableLost() const { return LostCount; }
  size_t NumLiveLinks() const;

 private:
  friend class FMemoryTransport;
  enum class EWhat : uint8 { Connect, Accept, Refuse, Data, Close, Cut };
  struct FEnd {
    FMemoryTransport* Transport = nullptr;
    FConnId Conn = InvalidConnId;
  };
  struct FLink {
    FEnd Ends[2];  // 0: the connecting client, 1: the server
    std::string ServerAddress;
    bool Live = true;
    bool Severed = false;
    double SeveredAt = 0;
    double LastReliableDue[2] = {0, 0};
  };
  struct FItem {
    double Due = 0;
    uint64 Seq = 0;
    uint64 Link = 0;
    int To = 0;  // end index that receives it
    EWhat What = EWhat::Data;
    EChannel Channel = EChannel::Reliable;
    std::vector<uint8> Data;
    std::string Reason;
  };

  bool Listen(FMemoryTransport* T, const std::string& Address);
  uint64 Connect(FMemoryTransport* T, FConnId Conn, const std::string& Address);
  void Send(uint64 Link, int From, EChannel Channel, std::span<const uint8> Data);
  void Disconnect(uint64 Link, int From);
  void Detach(FMemoryTransport* T);
  void Queue(uint64 Link, int To, EWhat What, double Due, EChannel Channel = EChannel::Reliable,
             std::vector<uint8> Data = {}, std::string Reason = {});
  void Deliver(FItem& Item);
  void EndLink(uint64 Link, const std::string& Reason, int SkipEnd);
  FLink* FindLink(const FMemoryTransport& Side, FConnId Conn, uint64& OutId);
  double NextRandom();

  double Clock = 0;
  float Latency = 0, Jitter = 0, Loss = 0, Timeout = 5;
  uint64 Rng;
  uint64 NextSeq = 1, NextLink = 1, LostCount = 0;
  std::map<std::string, FMemoryTransport*> Listeners;
  std::unordered_map<uint64, FLink> Links;
  std::map<std::pair<double, uint64>, FItem> InFlight;  // by (due, seq)
  std::vector<FMemoryTransport*> Transports;
};
