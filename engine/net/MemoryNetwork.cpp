/*
 * Simulates links between in-process transports as a queue of items ordered by due time. Each send
 * draws loss, duplication and delay from one seeded generator and puts the surviving copies in
 * InFlight. Pump takes them out, Arrive sorts out resends, repeats and gaps, and Deliver appends
 * events to the receiving transport. Connect, accept, refuse and close share the numbered reliable
 * stream with data, so they keep their place among packets. Streams, conditions and filters are
 * indexed by the receiving end, which matches the values of ELinkDirection.
 */
#include "engine/net/MemoryNetwork.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/net/MemoryTransport.h"

FMemoryNetwork::FMemoryNetwork(uint64 Seed) : Rng(Seed) {}

FMemoryNetwork::~FMemoryNetwork() {
  // Transports that outlive the network go quiet instead of dangling.
  for (FMemoryTransport* T : Transports) T->Network = nullptr;
}

double FMemoryNetwork::NextRandom() {
  // splitmix64: a fixed seed gives the same loss pattern on every run.
  uint64 z = (Rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits are what a double holds exactly, so scaling by 2^-53 gives a value from 0 up
  // to but not including 1.
  return double(z >> 11) * (1.0 / 9007199254740992.0);
}

namespace {
// Below these a resend or a reordered copy would not move past its
// neighbours at a game's frame rate.
constexpr double MinResendDelay = 0.05;
// How far behind the newest unreliable packet a late one may still arrive.
constexpr uint64 UnreliableWindow = 1024;
constexpr double MinReorderSpread = 0.05;
constexpr float MaxSeconds = 3600;

// The comparison is false for NaN, which is how NaN ends up as 0 here and in CleanRatio.
float CleanSeconds(float S) { return S > 0 ? std::min(S, MaxSeconds) : 0; }
float CleanRatio(float R) { return R > 0 ? std::min(R, 1.f) : 0; }
FLinkConditions Clean(const FLinkConditions& C) {
  FLinkConditions Out;
  Out.Latency = CleanSeconds(C.Latency);
  Out.Jitter = CleanSeconds(C.Jitter);
  Out.Loss = CleanRatio(C.Loss);
  Out.Duplicate = CleanRatio(C.Duplicate);
  Out.Reorder = CleanRatio(C.Reorder);
  Out.ResendDelay = CleanSeconds(C.ResendDelay);
  return Out;
}
}  // namespace

size_t FMemoryNetwork::NumLiveLinks() const {
  size_t n = 0;
  // Dead links stay in the map until both ends let go, so its size would count too many.
  for (const auto& [Id, L] : Links) n += L.Live;
  return n;
}

FLinkCounters FMemoryNetwork::GetCounters(EChannel Channel) const {
  FLinkCounters Sum;
  for (const auto& ByChannel : Counters) {
    const FLinkCounters& C = ByChannel[size_t(Channel)];
    Sum.Lost += C.Lost;
    Sum.Duplicated += C.Duplicated;
    Sum.Reordered += C.Reordered;
    Sum.Resent += C.Resent;
  }
  return Sum;
}

void FMemoryNetwork::SetConditions(const FLinkConditions& C) {
  Defaults[0] = Defaults[1] = Clean(C);
}

void FMemoryNetwork::SetConditions(ELinkDirection Dir, const FLinkConditions& C) { Defaults[size_t(Dir)] = Clean(C); }

bool FMemoryNetwork::SetLinkConditions(const FMemoryTransport& Side, FConnId Conn, ELinkDirection Dir,
                                       const FLinkConditions& C) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  // Only later draws see the change: copies already in flight keep their due time, while a waiting
  // resend reads the new conditions when it fires.
  if (!L) return false;
  L->Own[size_t(Dir)] = Clean(C);
  return true;
}

bool FMemoryNetwork::ClearLinkConditions(const FMemoryTransport& Side, FConnId Conn) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L) return false;
  L->Own[0].reset();
  L->Own[1].reset();
  return true;
}

bool FMemoryNetwork::SetLinkFilter(const FMemoryTransport& Side, FConnId Conn, ELinkDirection Dir, FPacketFilter Filter) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L) return false;
  L->Filter[size_t(Dir)] = std::move(Filter);
  return true;
}

bool FMemoryNetwork::Filtered(const FLink& L, int To, EChannel Channel, std::span<const uint8> Data) {
  // Calling an empty std::function throws, so the filter is tested before it is asked.
  return L.Filter[To] && L.Filter[To](Channel, Data);
}

void FMemoryNetwork::SetLatency(float Seconds) { Defaults[0].Latency = Defaults[1].Latency = CleanSeconds(Seconds); }
void FMemoryNetwork::SetUnreliableJitter(float Seconds) { UnreliableJitter = CleanSeconds(Seconds); }
void FMemoryNetwork::SetUnreliableLoss(float Ratio) { UnreliableLoss = CleanRatio(Ratio); }

const FLinkConditions& FMemoryNetwork::ConditionsOf(const FLink& L, int To) const {
  // A link's own conditions replace the defaults as a whole, so a later SetLatency does not reach
  // a link that has its own.
  return L.Own[To] ? *L.Own[To] : Defaults[To];
}

// A ratio of 0 draws nothing from the generator, so switching an effect on shifts the random
// sequence for everything after it. A ratio of 1 always hits, since NextRandom stays below 1.
bool FMemoryNetwork::Chance(float Ratio) { return Ratio > 0 && NextRandom() < Ratio; }

double FMemoryNetwork::DrawDelay(const FLinkConditions& C, float Jitter, FLinkCounters& Count) {
  double Delay = C.Latency;
  if (Jitter > 0) Delay += NextRandom() * Jitter;
  if (Chance(C.Reorder)) {
    // Moved by half to all of the usual delay, so it really passes some
    // neighbours: ahead when there is room (it cannot arrive before it
    // left), else behind.
    ++Count.Reordered;
    // With latency 0.1 and jitter 0.02 the spread is 0.12 and the shift 0.06 to 0.12. With both at
    // 0 the spread is 0.05, and the copy can only move behind because Delay is 0.
    const double Spread = std::max(double(C.Latency) + Jitter, MinReorderSpread);
    const double Shift = (0.5 + 0.5 * NextRandom()) * Spread;
    const bool bAhead = NextRandom() < 0.5 && Delay >= Shift;
    Delay += bAhead ? -Shift : Shift;
  }
  return Delay;
}

double FMemoryNetwork::ResendDelayOf(const FLink& L, int To) const {
  const FLinkConditions& Out = ConditionsOf(L, To);
  if (Out.ResendDelay > 0) return Out.ResendDelay;
  // The slowest round trip, so a copy still on its way is not resent.
  const FLinkConditions& Back = ConditionsOf(L, 1 - To);
  // Latency 0.1 and jitter 0.02 both ways give 0.24 s; a link without any delay gets the 0.05 s
  // floor.
  return std::max(MinResendDelay, double(Out.Latency) + Out.Jitter + Back.Latency + Back.Jitter);
}

void FMemoryNetwork::Schedule(FItem Item, double Due) {
  Item.Due = Due;
  // Seq breaks ties between items due at the same time, so they come out in the order they were
  // scheduled.
  Item.Seq = NextSeq++;
  InFlight.emplace(std::make_pair(Item.Due, Item.Seq), std::move(Item));
}

// Both copies carry the same StreamSeq and draw separate delays, so either may arrive first;
// Arrive keeps that one and drops the other.
void FMemoryNetwork::SendCopies(const FLinkConditions& C, float Jitter, FLinkCounters& Count, FItem Item) {
  if (Chance(C.Duplicate)) {
    ++Count.Duplicated;
    Schedule(Item, Clock + DrawDelay(C, Jitter, Count));
  }
  Schedule(std::move(Item), Clock + DrawDelay(C, Jitter, Count));
}

void FMemoryNetwork::SendReliable(FLink& L, int To, EWhat What, std::vector<uint8> Data) {
  FItem I;
  I.Link = L.Id;
  I.To = To;
  I.What = What;
  I.Channel = EChannel::Reliable;
  I.Data = std::move(Data);
  // The number is taken once and kept through every resend, which lets the receiver spot repeats
  // and gaps.
  I.StreamSeq = L.Streams[To].NextToSend++;
  I.FirstSent = Clock;
  I.ResendWait = ResendDelayOf(L, To);
  TryReliable(L, std::move(I));
}

void FMemoryNetwork::TryReliable(FLink& L, FItem Item) {
  const FLinkConditions& C = ConditionsOf(L, Item.To);
  FLinkCounters& Count = Counters[Item.To][size_t(EChannel::Reliable)];
  // Chance comes first, so the filter is asked only about copies that survived the random loss.
  // Control messages bypass the filter but can still be lost by chance.
  if (Chance(C.Loss) || (Item.What == EWhat::Data && Filtered(L, Item.To, EChannel::Reliable, Item.Data))) {
    ++Count.Lost;
    const double Wait = Item.ResendWait;
    // Starting from 0.05 s, a packet lost every time is retried 0.05, 0.15, 0.35, 0.75, 1.55, 3.15
    // and 6.35 s after the first send. With the default Timeout of 5 the last of these cuts the
    // link instead.
    Item.ResendWait *= 2;
    Item.bResend = true;
    Schedule(std::move(Item), Clock + Wait);
    return;
  }
  SendCopies(C, C.Jitter, Count, std::move(Item));
}

void FMemoryNetwork::SendUnreliable(FLink& L, int To, std::vector<uint8> Data) {
  const FLinkConditions& C = ConditionsOf(L, To);
  FLinkCounters& Count = Counters[To][size_t(EChannel::Unreliable)];
  // The larger of the two losses applies; they are not added. A lost packet returns before it
  // takes an id, so the receiver's window counts only packets that set out.
  if (Chance(std::max(C.Loss, UnreliableLoss)) || Filtered(L, To, EChannel::Unreliable, Data)) {
    ++Count.Lost;
    return;
  }
  FItem I;
  I.Link = L.Id;
  I.To = To;
  I.Channel = EChannel::Unreliable;
  I.Data = std::move(Data);
  I.StreamSeq = L.Streams[To].NextUnreliableId++;
  SendCopies(C, std::max(C.Jitter, UnreliableJitter), Count, std::move(I));
}

bool FMemoryNetwork::Listen(FMemoryTransport* T, const std::string& Address) {
  // emplace leaves an existing entry alone, so the first listener on an address keeps it.
  auto [It, Added] = Listeners.emplace(Address, T);
  return Added;
}

// The server end stays empty until the Connect item arrives, and the address is looked up only
// then. This call queues and raises no event, so the caller can record its connection afterwards.
uint64 FMemoryNetwork::Connect(FMemoryTransport* T, FConnId Conn, const std::string& Address) {
  const uint64 Id = NextLink++;
  FLink& L = Links[Id];
  L.Id = Id;
  L.Ends[0] = {T, Conn};
  L.ServerAddress = Address;
  SendReliable(L, 1, EWhat::Connect);
  return Id;
}

void FMemoryNetwork::Send(uint64 Link, int From, EChannel Channel, std::span<const uint8> Data) {
  auto It = Links.find(Link);
  // Packets for a dead or severed link vanish silently; the sender learns of the end from its
  // Disconnected event.
  if (It == Links.end() || !It->second.Live || It->second.Severed) return;
  // Delivery happens in a later Pump, so the bytes are copied out of the caller's buffer.
  std::vector<uint8> Bytes(Data.begin(), Data.end());
  if (Channel == EChannel::Reliable)
    SendReliable(It->second, 1 - From, EWhat::Data, std::move(Bytes));
  else
    SendUnreliable(It->second, 1 - From, std::move(Bytes));
}

void FMemoryNetwork::Disconnect(uint64 Link, int From) {
  auto It = Links.find(Link);
  if (It == Links.end()) return;
  FLink& L = It->second;
  // Cleared first, so nothing more is delivered to this end. If a client leaves before its Connect
  // arrives, Deliver finds no client and adds no server connection, and the Close behind it ends
  // the link.
  L.Ends[From] = {};
  // Behind every reliable packet already sent, like a graceful close.
  if (L.Live && !L.Severed) SendReliable(L, 1 - From, EWhat::Close);
}

// The transport disconnects its connections before this call, so no link end still points at it.
// Removing its listeners makes later connects to those addresses get a refusal.
void FMemoryNetwork::Detach(FMemoryTransport* T) {
  for (auto It = Listeners.begin(); It != Listeners.end();)
    It = It->second == T ? Listeners.erase(It) : std::next(It);
  std::erase(Transports, T);
}

FMemoryNetwork::FLink* FMemoryNetwork::FindLink(const FMemoryTransport& Side, FConnId Conn, uint64& OutId) {
  auto C = Side.Conns.find(Conn);
  if (C == Side.Conns.end()) return nullptr;
  auto It = Links.find(C->second.Link);
  // A link that was cut counts as not found even while its ends still wait for their Cut item.
  if (It == Links.end() || !It->second.Live) return nullptr;
  OutId = It->first;
  return &It->second;
}

void FMemoryNetwork::CutLink(FLink& L, double After, const std::string& Reason) {
  L.Live = false;
  const uint64 Id = L.Id;
  // Must run before the Cut items are queued, or it would remove them too. Pending resends go with
  // the rest.
  std::erase_if(InFlight, [Id](const auto& P) { return P.second.Link == Id; });
  for (FStream& S : L.Streams) S.Held.clear();
  for (int e = 0; e < 2; ++e) {
    FItem Cut;
    Cut.Link = Id;
    Cut.To = e;
    Cut.What = EWhat::Cut;
    Cut.Reason = Reason;
    Schedule(std::move(Cut), Clock + After);
  }
}

bool FMemoryNetwork::CloseLink(const FMemoryTransport& Side, FConnId Conn) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L) return false;
  CutLink(*L, 0, "link closed");
  return true;
}

bool FMemoryNetwork::SeverLink(const FMemoryTransport& Side, FConnId Conn) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L || L->Severed) return false;
  // Until the Cut items fall due both transports still report the connection as up and accept
  // sends, as with a real peer that went silent.
  L->Severed = true;
  CutLink(*L, Timeout, "timed out");
  return true;
}

void FMemoryNetwork::Pump(float DeltaSeconds) {
  const double Until = Clock + std::max(0.0f, DeltaSeconds);
  // Deliveries can queue follow-ups (an accept after a connect), so keep going
  // while anything is due; each step runs at the item's own time.
  for (;;) {
    if (InFlight.empty() || InFlight.begin()->first.first > Until) break;
    FItem Item = std::move(InFlight.begin()->second);
    // Removed before Arrive runs, because Arrive may add items to InFlight or erase a whole link's
    // items from it.
    InFlight.erase(InFlight.begin());
    // Follow-ups are timed from here: with 0.1 s latency each way, Pump(0.25) from 0 delivers the
    // Connect at 0.1 and its Accept at 0.2.
    Clock = std::max(Clock, Item.Due);
    Arrive(Item);
  }
  Clock = Until;
  // A dead link with an end still set has a Disconnected to deliver. Erasing waits until the loop
  // is over, since Arrive and Deliver hold references into Links.
  std::erase_if(Links, [](const auto& P) {
    return !P.second.Live && !P.second.Ends[0].Transport && !P.second.Ends[1].Transport;
  });
}

void FMemoryNetwork::EndLink(uint64 Link, const std::string& Reason, int SkipEnd) {
  FLink& L = Links[Link];
  L.Live = false;
  for (int e = 0; e < 2; ++e) {
    // An end that disconnected itself is already empty, so only the other side hears about it.
    if (e == SkipEnd || !L.Ends[e].Transport) continue;
    L.Ends[e].Transport->Drop(L.Ends[e].Conn, Reason);
    L.Ends[e] = {};
  }
}

void FMemoryNetwork::Arrive(FItem& Item) {
  auto It = Links.find(Item.Link);
  if (It == Links.end()) return;
  FLink& L = It->second;
  // CutLink marks the link dead before its Cut items arrive, so those must pass while everything
  // else is discarded.
  if (Item.What != EWhat::Cut && !L.Live) return;
  if (Item.bResend) {
    // A reliable layer gives up on a peer that never acknowledges.
    if (Clock - Item.FirstSent >= Timeout) return CutLink(L, 0, "timed out");
    ++Counters[Item.To][size_t(EChannel::Reliable)].Resent;
    Item.bResend = false;
    return TryReliable(L, std::move(Item));
  }
  // Cut items carry no place in the stream; their default StreamSeq of 0 would look like a repeat
  // once the first packet was delivered.
  if (Item.What == EWhat::Cut) return Deliver(Item);
  if (Item.Channel == EChannel::Unreliable) {
    // Like the UDP transport's window of unsequenced packets: a repeat, or a
    // packet too far behind the newest one seen, is dropped.
    FStream& S = L.Streams[Item.To];
    const uint64 Newest = S.SeenUnreliable.empty() ? 0 : *S.SeenUnreliable.rbegin();
    // The window is added on the left because subtracting it from a small Newest would wrap. With
    // Newest at 2000, id 976 is still taken and 975 is dropped.
    if (S.SeenUnreliable.contains(Item.StreamSeq) || Item.StreamSeq + UnreliableWindow < Newest) return;
    S.SeenUnreliable.insert(Item.StreamSeq);
    while (!S.SeenUnreliable.empty() && *S.SeenUnreliable.begin() + UnreliableWindow < *S.SeenUnreliable.rbegin())
      S.SeenUnreliable.erase(S.SeenUnreliable.begin());
    return Deliver(Item);
  }
  // The reliable layer drops a copy it already has, and holds what came
  // ahead of a missing packet until that one is in.
  FStream& S = L.Streams[Item.To];
  if (Item.StreamSeq < S.NextToDeliver || S.Held.contains(Item.StreamSeq)) return;
  // If 5 and 6 come while 4 is missing they wait in Held, and the arrival of 4 releases all three
  // in order.
  if (Item.StreamSeq > S.NextToDeliver) {
    S.Held.emplace(Item.StreamSeq, std::move(Item));
    return;
  }
  ++S.NextToDeliver;
  Deliver(Item);
  // A delivered Close or Refuse ends the link, and what was held behind it must not be delivered.
  while (L.Live && !S.Held.empty() && S.Held.begin()->first == S.NextToDeliver) {
    FItem Next = std::move(S.Held.begin()->second);
    S.Held.erase(S.Held.begin());
    ++S.NextToDeliver;
    Deliver(Next);
  }
}

// Only appends to event queues and connection tables, so the transports' users react after Pump,
// when they poll.
void FMemoryNetwork::Deliver(FItem& Item) {
  auto It = Links.find(Item.Link);
  if (It == Links.end()) return;
  FLink& L = It->second;
  FEnd& Dest = L.Ends[Item.To];
  switch (Item.What) {
    case EWhat::Connect: {
      if (!L.Live || !L.Ends[0].Transport) return;
      auto Server = Listeners.find(L.ServerAddress);
      if (Server == Listeners.end()) {
        // The refusal crosses the link like any packet, so it takes the return latency and may
        // need a resend.
        SendReliable(L, 0, EWhat::Refuse);
        return;
      }
      FMemoryTransport* S = Server->second;
      // The server side counts as connected at once; the client side does so only when the Accept
      // reaches it.
      Dest = {S, S->AddConn(Item.Link, 1, L.Ends[0].Transport->LocalAddress, true)};
      S->Events.push_back(FNetEvent::MakeConnected(Dest.Conn));
      SendReliable(L, 0, EWhat::Accept);
      return;
    }
    case EWhat::Accept: {
      if (!L.Live || !Dest.Transport) return;
      auto C = Dest.Transport->Conns.find(Dest.Conn);
      if (C == Dest.Transport->Conns.end()) return;
      C->second.Connected = true;
      Dest.Transport->Events.push_back(FNetEvent::MakeConnected(Dest.Conn));
      return;
    }
    case EWhat::Refuse:
      EndLink(Item.Link, "connection refused", -1);
      return;
    case EWhat::Data: {
      if (!L.Live || !Dest.Transport) return;
      auto C = Dest.Transport->Conns.find(Dest.Conn);
      if (C == Dest.Transport->Conns.end()) return;
      C->second.Stats.BytesReceived += Item.Data.size();
      C->second.Stats.PacketsReceived += 1;
      Dest.Transport->Events.push_back(FNetEvent::MakeReceived(Dest.Conn, Item.Channel, std::move(Item.Data)));
      return;
    }
    case EWhat::Close:
      EndLink(Item.Link, "closed by peer", -1);
      return;
    case EWhat::Cut:
      // The end is empty if it disconnected while the Cut was waiting.
      if (Dest.Transport) {
        Dest.Transport->Drop(Dest.Conn, Item.Reason);
        Dest = {};
      }
      return;
  }
}
