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
  return double(z >> 11) * (1.0 / 9007199254740992.0);
}

size_t FMemoryNetwork::NumLiveLinks() const {
  size_t n = 0;
  for (const auto& [Id, L] : Links) n += L.Live;
  return n;
}

void FMemoryNetwork::Queue(uint64 Link, int To, EWhat What, double Due, EChannel Channel, std::vector<uint8> Data,
                           std::string Reason) {
  FItem I;
  I.Due = Due;
  I.Seq = NextSeq++;
  I.Link = Link;
  I.To = To;
  I.What = What;
  I.Channel = Channel;
  I.Data = std::move(Data);
  I.Reason = std::move(Reason);
  InFlight.emplace(std::make_pair(I.Due, I.Seq), std::move(I));
}

bool FMemoryNetwork::Listen(FMemoryTransport* T, const std::string& Address) {
  auto [It, Added] = Listeners.emplace(Address, T);
  return Added;
}

uint64 FMemoryNetwork::Connect(FMemoryTransport* T, FConnId Conn, const std::string& Address) {
  const uint64 Id = NextLink++;
  FLink& L = Links[Id];
  L.Ends[0] = {T, Conn};
  L.ServerAddress = Address;
  Queue(Id, 1, EWhat::Connect, Clock + Latency);
  return Id;
}

void FMemoryNetwork::Send(uint64 Link, int From, EChannel Channel, std::span<const uint8> Data) {
  auto It = Links.find(Link);
  if (It == Links.end() || !It->second.Live || It->second.Severed) return;
  FLink& L = It->second;
  const int To = 1 - From;
  double Due = Clock + Latency;
  if (Channel == EChannel::Reliable) {
    Due = std::max(Due, L.LastReliableDue[To]);
    L.LastReliableDue[To] = Due;
  } else {
    if (Loss > 0 && NextRandom() < Loss) {
      ++LostCount;
      return;
    }
    if (Jitter > 0) Due += NextRandom() * Jitter;
  }
  Queue(Link, To, EWhat::Data, Due, Channel, std::vector<uint8>(Data.begin(), Data.end()));
}

void FMemoryNetwork::Disconnect(uint64 Link, int From) {
  auto It = Links.find(Link);
  if (It == Links.end()) return;
  FLink& L = It->second;
  const int To = 1 - From;
  L.Ends[From] = {};
  // Behind every reliable packet already sent, like a graceful close.
  if (L.Live && !L.Severed) Queue(Link, To, EWhat::Close, std::max(Clock + Latency, L.LastReliableDue[To]));
}

void FMemoryNetwork::Detach(FMemoryTransport* T) {
  for (auto It = Listeners.begin(); It != Listeners.end();)
    It = It->second == T ? Listeners.erase(It) : std::next(It);
  std::erase(Transports, T);
}

FMemoryNetwork::FLink* FMemoryNetwork::FindLink(const FMemoryTransport& Side, FConnId Conn, uint64& OutId) {
  auto C = Side.Conns.find(Conn);
  if (C == Side.Conns.end()) return nullptr;
  auto It = Links.find(C->second.Link);
  if (It == Links.end() || !It->second.Live) return nullptr;
  OutId = It->first;
  return &It->second;
}

bool FMemoryNetwork::CloseLink(const FMemoryTransport& Side, FConnId Conn) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L) return false;
  L->Live = false;
  std::erase_if(InFlight, [Id](const auto& P) { return P.second.Link == Id; });
  for (int e = 0; e < 2; ++e) Queue(Id, e, EWhat::Cut, Clock, EChannel::Reliable, {}, "link closed");
  return true;
}

bool FMemoryNetwork::SeverLink(const FMemoryTransport& Side, FConnId Conn) {
  uint64 Id = 0;
  FLink* L = FindLink(Side, Conn, Id);
  if (!L || L->Severed) return false;
  L->Severed = true;
  L->SeveredAt = Clock;
  L->Live = false;
  std::erase_if(InFlight, [Id](const auto& P) { return P.second.Link == Id; });
  for (int e = 0; e < 2; ++e) Queue(Id, e, EWhat::Cut, Clock + Timeout, EChannel::Reliable, {}, "timed out");
  return true;
}

void FMemoryNetwork::Pump(float DeltaSeconds) {
  const double Until = Clock + std::max(0.0f, DeltaSeconds);
  // Deliveries can queue follow-ups (an accept after a connect), so keep going
  // while anything is due; each step runs at the item's own time.
  for (;;) {
    if (InFlight.empty() || InFlight.begin()->first.first > Until) break;
    FItem Item = std::move(InFlight.begin()->second);
    InFlight.erase(InFlight.begin());
    Clock = std::max(Clock, Item.Due);
    Deliver(Item);
  }
  Clock = Until;
  std::erase_if(Links, [](const auto& P) {
    return !P.second.Live && !P.second.Ends[0].Transport && !P.second.Ends[1].Transport;
  });
}

void FMemoryNetwork::EndLink(uint64 Link, const std::string& Reason, int SkipEnd) {
  FLink& L = Links[Link];
  L.Live = false;
  for (int e = 0; e < 2; ++e) {
    if (e == SkipEnd || !L.Ends[e].Transport) continue;
    L.Ends[e].Transport->Drop(L.Ends[e].Conn, Reason);
    L.Ends[e] = {};
  }
}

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
        Queue(Item.Link, 0, EWhat::Refuse, Clock + Latency);
        return;
      }
      FMemoryTransport* S = Server->second;
      Dest = {S, S->AddConn(Item.Link, 1, L.Ends[0].Transport->LocalAddress, true)};
      S->Events.push_back(FNetEvent::MakeConnected(Dest.Conn));
      Queue(Item.Link, 0, EWhat::Accept, Clock + Latency);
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
      if (Dest.Transport) {
        Dest.Transport->Drop(Dest.Conn, Item.Reason);
        Dest = {};
      }
      return;
  }
}
