// Others' movement across a real host and two clients over bad links: the
// states go as changes against what each client acknowledged, and the
// observing client must find every base, draw the server's path and, once
// the bodies stop, rest where the server has them while the server goes quiet.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/gameframework/Character.h"
#include "engine/net/MemoryTransport.h"
#include "engine/net/NetMessage.h"
#include "engine/replication/NetDriver.h"
#include "support/NetHarness.h"
#include "support/ServerPath.h"

namespace {
using qbtest::FLossyLink;
using qbtest::FNetHarness;

ACharacter* PawnOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<ACharacter>(PC->GetPawn()) : nullptr;
}
// The same actor on another machine.
ACharacter* On(FGameMachine& M, FGameMachine& From, AActor* A) {
  return Cast<ACharacter>(M.GetNetDriver()->FindActorByGUID(From.GetNetDriver()->GetGUID(A)));
}

using FPath = qbtest::FServerPath;

// What the host sent one client of the others' movement, read from the
// host's own record of the states it sent (by update), and which updates the
// client took, read from its acknowledgements as it sends them: behaviour,
// not the states' encoding.
class FMoveWatch {
 public:
  FMoveWatch(FGameMachine& Host, FGameMachine& Client) : HostDriver(Host.GetNetDriver()), ClientDriver(Client.GetNetDriver()) {
    Conn = HostDriver->GetOwningConnection(On(Host, Client, PawnOf(Client)));
    Inner = ClientDriver->SendHook;
    ClientDriver->SendHook = [this](int32 Id, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
      if (Kind == ENetMessageKind::PropsAck) {
        FArchive Ar(Payload);
        FPropsAckMessage M;
        if (M.Serialize(Ar)) {
          Taken.insert(M.Newest);
          for (uint32 i = 0; i < 32 && M.Newest > i + 1; ++i)
            if (!(M.Missed >> i & 1)) Taken.insert(M.Newest - 1 - i);
        }
      }
      Inner(Id, Kind, std::move(Payload), bReliable);
    };
  }
  ~FMoveWatch() { ClientDriver->SendHook = Inner; }
  bool Valid() const { return Conn != nullptr; }
  // After each frame: the states sent since, for each character watched.
  void Poll() {
    for (auto& [G, Entries] : Sent) {
      auto It = Conn->OpenActors.find(G);
      if (It == Conn->OpenActors.end()) continue;
      const FKnownMoves& K = It->second.SentMoves;
      for (size_t k = K.Count; k >= 1; --k) {
        const FKnownMoves::FEntry& E = K.Ring[(K.Next + FKnownMoves::Capacity - k) % FKnownMoves::Capacity];
        if (Entries.empty() || E.Update > Entries.back().Update) Entries.push_back(E);
      }
    }
  }
  void Watch(FNetGUID G) { Sent[G]; }
  bool Took(uint32 Update) const { return Taken.contains(Update); }
  // The host has heard that the client has a repeat of the body's state:
  // the newest state it knows the client took is one.
  bool Quiet(FNetGUID G) const {
    const std::vector<FKnownMoves::FEntry>& E = Sent.at(G);
    for (size_t i = E.size(); i-- > 0;)
      if (Conn->IsAcked(E[i].Update)) return E[i].bRepeat;
    return false;
  }
  // Server time from a state sent at or after FromMs to the next one the client
  // took; the worst over every state sent in [FromMs, ToMs].
  uint32 WorstWait(FNetGUID G, uint32 FromMs, uint32 ToMs) const {
    const std::vector<FKnownMoves::FEntry>& E = Sent.at(G);
    uint32 Worst = 0;
    for (size_t i = 0; i < E.size(); ++i) {
      if (E[i].Ms < FromMs || E[i].Ms > ToMs) continue;
      size_t j = i;
      while (j < E.size() && !Took(E[j].Update)) ++j;
      Worst = std::max(Worst, j < E.size() ? E[j].Ms - E[i].Ms : ~0u);
    }
    return Worst;
  }
  size_t Untaken(FNetGUID G) const {
    size_t N = 0;
    for (const auto& E : Sent.at(G)) N += !Took(E.Update);
    return N;
  }
  UNetDriver* HostDriver;
  UNetDriver* ClientDriver;
  UNetConnection* Conn = nullptr;
  std::map<FNetGUID, std::vector<FKnownMoves::FEntry>> Sent;

 private:
  decltype(UNetDriver::SendHook) Inner;
  std::set<uint32> Taken;
};

// A host and two clients on the arena: the host's own dinosaur and Ann's,
// both drawn on Bob's machine.
class OthersMovement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    Ann = Join("Ann");
    Bob = Join("Bob");
    ASSERT_TRUE(Ann && Bob);
    H.Step(60);  // everyone lands on the floor
    HostPawn = PawnOf(*H.Host);
    AnnPawn = PawnOf(*Ann);
    ASSERT_TRUE(HostPawn && AnnPawn);
    AnnOnHost = On(*H.Host, *Ann, AnnPawn);
    ASSERT_NE(AnnOnHost, nullptr);
    // Out in the open, away from each other.
    HostPawn->SetActorLocation(FVector(-2000.f, -2000.f, HostPawn->GetActorLocation().Z));
    H.Step(30);
    Watch = std::make_unique<FMoveWatch>(*H.Host, *Bob);
    ASSERT_TRUE(Watch->Valid());
    for (AActor* A : {static_cast<AActor*>(HostPawn), static_cast<AActor*>(AnnOnHost)}) Watch->Watch(Guid(A));
  }
  void TearDown() override { Watch.reset(); }
  FGameMachine* Join(const std::string& Name) {
    FGameMachine* C = H.AddClient("?Name=" + Name);
    EXPECT_TRUE(C && H.StepUntil([&] { return PawnOf(*C) != nullptr; }));
    return C;
  }
  FNetGUID Guid(AActor* OnHost) const { return H.Host->GetNetDriver()->GetGUID(OnHost); }
  uint32 HostMs() const { return uint32(std::llround(H.Host->GetNetDriver()->GetNetTime() * 1000.0)); }
  ACharacter* SeenByBob(AActor* OnHost) { return On(*Bob, *H.Host, OnHost); }
  void Step() {
    H.Step();
    Watch->Poll();
  }
  int32 MissingBases() const { return Bob->GetNetDriver()->GetCounters().MissingMoveBases; }

  FNetHarness H;
  FGameMachine* Ann = nullptr;
  FGameMachine* Bob = nullptr;
  ACharacter* HostPawn = nullptr;
  ACharacter* AnnPawn = nullptr;
  ACharacter* AnnOnHost = nullptr;
  std::unique_ptr<FMoveWatch> Watch;
};

// Both characters walk a curve, one after the other stops; what Bob draws
// of each, against where the server had it.
struct FBody {
  ACharacter* Server;
  ACharacter* Seen;
  FPath Path;
  std::vector<std::pair<double, FVector>> Drawn;
};
}  // namespace

// One chosen state lost: the datagram carrying the MoveCorrect with the host
// body's state in mid-walk never reaches Bob. His drawing goes on without a
// jump, and every change after it stands on a state he has.
TEST_F(OthersMovement, OneLostStateLeavesNoJumpAndTheNextChangesStandOnStatesBobHas) {
  H.Net.SetConditions({.Latency = 0.05f});
  const FNetGUID G = Guid(HostPawn);
  ACharacter* Seen = SeenByBob(HostPawn);
  ASSERT_NE(Seen, nullptr);
  for (int i = 0; i < 60; ++i) Step();
  // Armed, it loses the first datagram to Bob whose MoveCorrect carries a
  // state of the host's body (the host has just recorded sending it).
  bool bArmed = false;
  uint32 Dropped = 0;
  auto* Transport = static_cast<FMemoryTransport*>(&Bob->GetEndpoint()->GetTransport());
  const auto BobLink = Bob->GetEndpoint()->GetServerConnection()->GetId();
  // The filter reads this frame's locals: gone with them, before the harness says goodbye.
  struct FFilterOff {
    FMemoryNetwork& Net;
    const FMemoryTransport& Side;
    FConnId Conn;
    ~FFilterOff() { Net.SetLinkFilter(Side, Conn, ELinkDirection::ToClient, {}); }
  } FilterOff{H.Net, *Transport, BobLink};
  ASSERT_TRUE(H.Net.SetLinkFilter(*Transport, BobLink, ELinkDirection::ToClient,
                                  [&](EChannel Channel, std::span<const uint8> Packet) {
                                    if (!bArmed || Channel != EChannel::Unreliable) return false;
                                    std::vector<FNetMessageView> Views;
                                    FNetDecodeError Error;
                                    if (!DecodeNetPacket(Packet, NetWire::MaxUnreliablePacketBytes, Views, Error)) return false;
                                    Watch->Poll();
                                    for (const FNetMessageView& V : Views) {
                                      if (V.Kind != ENetMessageKind::MoveCorrect) continue;
                                      FArchive Ar(V.Payload);
                                      FMoveStatesHeader Hd;
                                      if (!Hd.Serialize(Ar)) continue;
                                      for (const FKnownMoves::FEntry& E : Watch->Sent[G])
                                        if (E.Update == Hd.Update) {
                                          Dropped = Hd.Update;
                                          bArmed = false;
                                          return true;
                                        }
                                    }
                                    return false;
                                  }));
  const int32 MissingBefore = MissingBases();
  FPath Path;
  std::vector<std::pair<double, FVector>> Drawn;
  for (int i = 0; i < 150; ++i) {
    const float Angle = float(i) * 0.03f;
    if (i < 120) HostPawn->AddMovementInput(FVector(std::cos(Angle), std::sin(Angle), 0.f));
    bArmed = bArmed || i == 60;
    Step();
    Path.Points.emplace_back(H.Host->GetNetDriver()->GetNetTime(), HostPawn->GetActorLocation());
    Drawn.emplace_back(Bob->GetNetDriver()->GetRemoteDrawTime(), Seen->GetActorLocation());
  }
  ASSERT_NE(Dropped, 0u);
  EXPECT_EQ(H.Net.GetCounters(EChannel::Unreliable, ELinkDirection::ToClient).Lost, 1u);
  EXPECT_FALSE(Watch->Took(Dropped));
  // Every state after it was taken: its base was one Bob had.
  size_t After = 0;
  for (const FKnownMoves::FEntry& E : Watch->Sent[G]) {
    if (E.Update <= Dropped) continue;
    ++After;
    EXPECT_TRUE(Watch->Took(E.Update)) << E.Update;
  }
  EXPECT_GT(After, 10u);
  EXPECT_EQ(MissingBases(), MissingBefore);
  // No step longer than the server's own, and on its path all along.
  float MaxStep = 0.f, WorstStep = 0.f, Worst = 0.f;
  for (size_t i = 1; i < Path.Points.size(); ++i)
    MaxStep = FMath::Max(MaxStep, FVector::Dist(Path.Points[i].second, Path.Points[i - 1].second));
  for (size_t i = 1; i < Drawn.size(); ++i) {
    WorstStep = FMath::Max(WorstStep, FVector::Dist(Drawn[i].second, Drawn[i - 1].second));
    FVector Truth;
    if (Path.At(Drawn[i].first, Truth)) Worst = FMath::Max(Worst, FVector::Dist(Truth, Drawn[i].second));
  }
  EXPECT_LE(WorstStep, MaxStep * 1.2f);
  EXPECT_LT(Worst, 5.f);
}

// The link is bad from the start, so the drawing clock starts on it.
class OthersMovementOverLinks : public OthersMovement, public ::testing::WithParamInterface<FLossyLink> {
 protected:
  OthersMovementOverLinks() {
    GetParam().Apply(H.Net);
    H.Net.SetSeed(23);
  }
};

TEST_P(OthersMovementOverLinks, EveryBaseIsFoundThePathIsKeptAndAStoppedBodyRestsWhereTheServerHasIt) {
  const FLossyLink L = GetParam();
  FBody Bodies[] = {{HostPawn, SeenByBob(HostPawn), {}, {}}, {AnnOnHost, SeenByBob(AnnOnHost), {}, {}}};
  for (const FBody& B : Bodies) ASSERT_NE(B.Seen, nullptr);
  const int32 MissingBefore = MissingBases();
  const uint32 StartMs = HostMs();
  uint32 StopMs = 0;
  for (int i = 0; i < 240; ++i) {
    // Steady, turning, then still: the host's dinosaur stops first.
    const float Angle = float(i) * 0.02f;
    if (i < 150) HostPawn->AddMovementInput(FVector(std::cos(Angle), std::sin(Angle), 0.f));
    if (i < 180) AnnPawn->AddMovementInput(FVector(-std::sin(Angle), std::cos(Angle), 0.f));
    if (i == 180) StopMs = HostMs();
    Step();
    for (FBody& B : Bodies) {
      B.Path.Points.emplace_back(H.Host->GetNetDriver()->GetNetTime(), B.Server->GetActorLocation());
      B.Drawn.emplace_back(Bob->GetNetDriver()->GetRemoteDrawTime(), B.Seen->GetActorLocation());
    }
  }
  // Until the host knows Bob has each body's last state twice.
  ASSERT_TRUE(H.StepUntil([&] {
    Watch->Poll();
    return Watch->Quiet(Guid(HostPawn)) && Watch->Quiet(Guid(AnnOnHost));
  }, 300)) << L.Name();

  // Past the drawing's delay, a copy the link holds back arrives after the
  // drawing passed its time: it is dropped as stale and the drawing goes on
  // from the state before, as after a loss.
  const bool bLate = L.Latency > UNetDriver::InterpolationDelay;
  for (const FBody& B : Bodies) {
    const FNetGUID G = Guid(B.Server);
    const std::string What = L.Name() + (B.Server == HostPawn ? ", the host's" : ", Ann's");
    // (a) Every state it drew from was a change against a state it had; a
    // lost one is followed by a kept one within a few send intervals.
    if (L.Loss == 0.f && !bLate) {
      EXPECT_EQ(Watch->Untaken(G), 0u) << What;
    } else {
      EXPECT_LE(Watch->WorstWait(G, StartMs, StopMs), 4u * 50u) << What;
    }
    // (b) On the server's path at the same server time; nothing jumps.
    float MaxStep = 0.f;
    for (size_t i = 1; i < B.Path.Points.size(); ++i)
      MaxStep = FMath::Max(MaxStep, FVector::Dist(B.Path.Points[i].second, B.Path.Points[i - 1].second));
    float Worst = 0.f, WorstStep = 0.f;
    int Compared = 0;
    for (size_t i = 0; i < B.Drawn.size(); ++i) {
      if (i > 0) WorstStep = FMath::Max(WorstStep, FVector::Dist(B.Drawn[i].second, B.Drawn[i - 1].second));
      FVector Truth;
      if (!B.Path.At(B.Drawn[i].first, Truth)) continue;
      Worst = FMath::Max(Worst, FVector::Dist(Truth, B.Drawn[i].second));
      ++Compared;
    }
    EXPECT_GT(Compared, 180) << What;
    EXPECT_LE(WorstStep, MaxStep * 1.2f) << What;
    // The host's own body moves every frame; Ann's moves reach the server a
    // few frames at a time, so its path there steps by up to its largest step.
    const float HostBound = bLate ? 20.f : L.Loss > 0.f ? 10.f : 5.f;
    EXPECT_LT(Worst, B.Server == HostPawn ? HostBound : MaxStep) << What;
  }
  EXPECT_EQ(MissingBases(), MissingBefore) << L.Name();

  // (c) At rest where the server has each, and nothing more goes for them.
  std::map<FNetGUID, size_t> SentSoFar;
  for (const FBody& B : Bodies) SentSoFar[Guid(B.Server)] = Watch->Sent[Guid(B.Server)].size();
  for (int i = 0; i < 60; ++i) Step();
  for (const FBody& B : Bodies) {
    EXPECT_TRUE(B.Seen->GetActorLocation().Equals(B.Server->GetActorLocation(), 0.1f)) << L.Name();
    EXPECT_EQ(Watch->Sent[Guid(B.Server)].size(), SentSoFar[Guid(B.Server)]) << L.Name();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, OthersMovementOverLinks, ::testing::ValuesIn(FLossyLink::Table()),
                         [](const ::testing::TestParamInfo<FLossyLink>& I) {
                           return "L" + std::to_string(int(I.param.Latency * 1000 + 0.5f)) + "ms" +
                                  std::to_string(int(I.param.Loss * 100 + 0.5f)) + "pc";
                         });
