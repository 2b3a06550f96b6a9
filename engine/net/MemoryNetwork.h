#pragma once
// An in-process network for tests and for several machines in one process.
// Nothing moves until Pump: a send only queues, and Pump advances a simulated
// clock and delivers whatever is due by then into each transport's events.
//
// Debug switches, all off by default, so a test can play over a bad internet
// link: FLinkConditions per direction, for the whole network or one link,
// a per-link filter that loses chosen packets, plus per-link close / sever. The reliable stream behaves as a reliable
// layer over a lossy wire would: every packet arrives once and in order, a
// lost one after its resend, and everything behind it waits for it.
// Unreliable packets are lost, duplicated and reordered as configured; a
// duplicate costs its trip and is dropped on arrival, as the UDP transport does.
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/NetTransport.h"

class FMemoryTransport;

// What a link does to the packets crossing it in one direction. Ratios are
// 0..1 and seconds at least 0; anything else is clamped, NaN reads as 0.
struct FLinkConditions {
  float Latency = 0;    // one way, both channels
  float Jitter = 0;     // up to this much more, drawn per packet
  float Loss = 0;       // share of copies lost; a lost reliable one is resent
  float Duplicate = 0;  // share of packets sent twice; the repeat is dropped on arrival
  float Reorder = 0;    // share of packets that arrive well before or after their neighbours
  // Wait before resending a lost reliable packet, doubled each time the
  // resend is lost too. 0: one round trip on this link, at least 50 ms.
  float ResendDelay = 0;
  bool operator==(const FLinkConditions&) const = default;
};

enum class ELinkDirection : uint8 { ToClient = 0, ToServer = 1 };

// What the conditions did, counted per channel.
struct FLinkCounters {
  uint64 Lost = 0;        // copies that never arrived
  uint64 Duplicated = 0;  // extra copies sent
  uint64 Reordered = 0;   // copies moved ahead or behind
  uint64 Resent = 0;      // reliable copies sent again after a loss
};

class FMemoryNetwork {
 public:
  explicit FMemoryNetwork(uint64 Seed = 1);
  ~FMemoryNetwork();
  FMemoryNetwork(const FMemoryNetwork&) = delete;
  FMemoryNetwork& operator=(const FMemoryNetwork&) = delete;

  // Advances the clock by DeltaSeconds and delivers everything due, in order.
  void Pump(float DeltaSeconds);
  double Now() const { return Clock; }

  // Every link, both directions (a link with its own conditions keeps them).
  void SetConditions(const FLinkConditions& C);
  void SetConditions(ELinkDirection Dir, const FLinkConditions& C);
  const FLinkConditions& GetConditions(ELinkDirection Dir) const { return Defaults[size_t(Dir)]; }
  // One link's own conditions in one direction, over the network's. False if
  // the connection is not on a live link.
  bool SetLinkConditions(const FMemoryTransport& Side, FConnId Conn, ELinkDirection Dir, const FLinkConditions& C);
  bool ClearLinkConditions(const FMemoryTransport& Side, FConnId Conn);
  // Loses chosen packets: asked about each data packet about to cross one
  // link in one direction, after the conditions' own losses; true loses it
  // as a loss would (counted; a reliable one is resent and asked about again).
  // An empty filter removes it. False if the connection is not on a live link.
  using FPacketFilter = std::function<bool(EChannel Channel, std::span<const uint8> Packet)>;
  bool SetLinkFilter(const FMemoryTransport& Side, FConnId Conn, ELinkDirection Dir, FPacketFilter Filter);

  // Shorthands kept from before the conditions: latency everywhere, and
  // jitter and loss at least this high on the unreliable channel only.
  void SetLatency(float Seconds);
  void SetUnreliableJitter(float Seconds);
  void SetUnreliableLoss(float Ratio);
  // How long a severed link takes to time out; a reliable packet still not
  // across after this long times its link out at its next resend.
  void SetTimeout(float Seconds) { Timeout = Seconds; }
  void SetSeed(uint64 Seed) { Rng = Seed; }

  // Both ends see Disconnected("link closed") at the next pump; packets in
  // flight are lost. False if the connection is not on a live link.
  bool CloseLink(const FMemoryTransport& Side, FConnId Conn);
  // From now on the link swallows everything; both ends see
  // Disconnected("timed out") once the timeout has passed.
  bool SeverLink(const FMemoryTransport& Side, FConnId Conn);

  const FLinkCounters& GetCounters(EChannel Channel, ELinkDirection Dir) const {
    return Counters[size_t(Dir)][size_t(Channel)];
  }
  FLinkCounters GetCounters(EChannel Channel) const;
  uint64 UnreliableLost() const { return GetCounters(EChannel::Unreliable).Lost; }
  size_t NumLiveLinks() const;

 private:
  friend class FMemoryTransport;
  enum class EWhat : uint8 { Connect, Accept, Refuse, Data, Close, Cut };
  struct FEnd {
    FMemoryTransport* Transport = nullptr;
    FConnId Conn = InvalidConnId;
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
    // Reliable only: place in the stream, when it was first sent, and the
    // wait before the next resend. A resend item fires at the sender.
    uint64 StreamSeq = 0;
    double FirstSent = 0;
    double ResendWait = 0;
    bool bResend = false;
  };
  // The receiving side of one direction's reliable stream.
  struct FStream {
    uint64 NextToSend = 0;
    uint64 NextToDeliver = 0;
    std::map<uint64, FItem> Held;  // arrived ahead of a missing one
    // Unreliable: ids handed over lately, so a repeat is dropped as the UDP
    // transport's window drops it.
    uint64 NextUnreliableId = 0;
    std::set<uint64> SeenUnreliable;
  };
  struct FLink {
    uint64 Id = 0;
    FEnd Ends[2];  // 0: the connecting client, 1: the server
    std::string ServerAddress;
    bool Live = true;
    bool Severed = false;
    FStream Streams[2];  // by receiving end
    std::optional<FLinkConditions> Own[2];
    FPacketFilter Filter[2];  // by receiving end
  };

  bool Listen(FMemoryTransport* T, const std::string& Address);
  uint64 Connect(FMemoryTransport* T, FConnId Conn, const std::string& Address);
  void Send(uint64 Link, int From, EChannel Channel, std::span<const uint8> Data);
  void Disconnect(uint64 Link, int From);
  void Detach(FMemoryTransport* T);

  const FLinkConditions& ConditionsOf(const FLink& L, int To) const;
  // Puts a control message or reliable packet on the link's ordered stream.
  void SendReliable(FLink& L, int To, EWhat What, std::vector<uint8> Data = {});
  void SendUnreliable(FLink& L, int To, std::vector<uint8> Data);
  // One try at getting a reliable item across; schedules its resend if lost.
  void TryReliable(FLink& L, FItem Item);
  // The copy, and maybe a duplicate, each with its own delay.
  void SendCopies(const FLinkConditions& C, float Jitter, FLinkCounters& Count, FItem Item);
  double DrawDelay(const FLinkConditions& C, float Jitter, FLinkCounters& Count);
  double ResendDelayOf(const FLink& L, int To) const;
  void Schedule(FItem Item, double Due);
  void Arrive(FItem& Item);
  void Deliver(FItem& Item);
  void CutLink(FLink& L, double After, const std::string& Reason);
  void EndLink(uint64 Link, const std::string& Reason, int SkipEnd);
  FLink* FindLink(const FMemoryTransport& Side, FConnId Conn, uint64& OutId);
  bool Chance(float Ratio);
  static bool Filtered(const FLink& L, int To, EChannel Channel, std::span<const uint8> Data);
  double NextRandom();

  double Clock = 0;
  FLinkConditions Defaults[2];
  float UnreliableJitter = 0, UnreliableLoss = 0, Timeout = 5;
  uint64 Rng;
  uint64 NextSeq = 1, NextLink = 1;
  FLinkCounters Counters[2][2];  // by direction, then channel
  std::map<std::string, FMemoryTransport*> Listeners;
  std::unordered_map<uint64, FLink> Links;
  std::map<std::pair<double, uint64>, FItem> InFlight;  // by (due, seq)
  std::vector<FMemoryTransport*> Transports;
};
