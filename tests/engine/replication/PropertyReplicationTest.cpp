// Replicated properties between a real host and clients over the in-memory
// network: the newest value wins over a lossy, slow link, nothing goes for
// what did not change, each actor at its own rate, and relevancy and
// ownership decide who gets what.
#include <gtest/gtest.h>

#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

class ARepProbe : public AActor {
 public:
  QB_CLASS(ARepProbe, AActor)
  ARepProbe() { bReplicates = true; }
  int32 Counter = 0;
  int32 Twin = 0;    // set with Counter on the server, so a client must always see them equal
  int32 Secret = 0;  // for the owner only
  std::vector<int32> Notified;  // Counter at each of its notifications
  int32 TwinBehind = 0;         // notifications that ran before Twin was in
  void OnRep_Counter() {
    Notified.push_back(Counter);
    if (Twin != Counter) ++TwinBehind;
  }
  std::vector<int32> Calls;
  void MulticastNumber(int32 N) { QB_REMOTE(MulticastNumber, N); }
  void MulticastNumber_Implementation(int32 N) { Calls.push_back(N); }
  void ServerNumber(int32 N) { QB_REMOTE(ServerNumber, N); }
  void ServerNumber_Implementation(int32 N) { Calls.push_back(N); }
};

// A link like a player's over the internet. Loss, duplication and reordering
// of the reliable stream belong here too, once the memory network has them.
void UseInternetLink(FMemoryNetwork& Net, float Loss = 0.05f) {
  Net.SetLatency(0.1f);
  Net.SetUnreliableJitter(0.03f);
  Net.SetUnreliableLoss(Loss);
  Net.SetSeed(11);
}

APlayerController* RemoteController(FGameMachine& Host, int Nth) {
  for (auto& P : Host.GetWorld()->GetPlayerControllers())
    if (P.Get() && !P->IsLocalController() && Nth-- == 0) return P.Get();
  return nullptr;
}

// The copy of a host actor on a client, if it has one.
ARepProbe* On(FGameMachine& M, FGameMachine& Host, AActor* A) {
  return Cast<ARepProbe>(M.GetNetDriver()->FindActorByGUID(Host.GetNetDriver()->GetGUID(A)));
}

class PropertyReplication : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    for (int i = 0; i < 2; ++i) {
      FGameMachine* C = H.AddClient();
      ASSERT_NE(C, nullptr);
      Clients.push_back(C);
    }
    ASSERT_TRUE(H.StepUntil([&] {
      for (FGameMachine* C : Clients)
        if (!C->GetWorld() || !C->GetWorld()->GetFirstPlayerController()) return false;
      return true;
    }));
  }
  ARepProbe* Spawn(APlayerController* Owner = nullptr, float Frequency = 100.f) {
    auto* P = H.Host->GetWorld()->SpawnActor<ARepProbe>();
    P->SetOwner(Owner);
    P->NetUpdateFrequency = Frequency;
    return P;
  }
  bool SeenByAll(AActor* A) {
    return H.StepUntil([&] {
      for (FGameMachine* C : Clients)
        if (!On(*C, *H.Host, A)) return false;
      return true;
    });
  }
  std::vector<UNetConnection*> Connections() const { return H.Host->GetNetDriver()->GetClientConnections(); }
  FNetHarness H;
  std::vector<FGameMachine*> Clients;
};
}  // namespace

QB_IMPLEMENT_CLASS(ARepProbe, "/Script/Tests", CLASS_None) {
  C.Replicated("Counter", &ThisClass::Counter, ERepCondition::None, "OnRep_Counter", &ThisClass::OnRep_Counter);
  C.Replicated("Twin", &ThisClass::Twin);
  C.Replicated("Secret", &ThisClass::Secret, ERepCondition::OwnerOnly);
  C.Multicast("MulticastNumber", &ThisClass::MulticastNumber_Implementation);
  C.Server("ServerNumber", &ThisClass::ServerNumber_Implementation);
}

TEST_F(PropertyReplication, OverALossySlowLinkTheNewestValueWinsAndReliableCallsArriveOnceInOrder) {
  ARepProbe* Shared = Spawn();
  ARepProbe* Owned = Spawn(RemoteController(*H.Host, 0));
  ASSERT_TRUE(SeenByAll(Shared) && SeenByAll(Owned));
  ARepProbe* OwnedThere = On(*Clients[0], *H.Host, Owned);
  ASSERT_EQ(OwnedThere->GetLocalRole(), ENetRole::AutonomousProxy);
  UseInternetLink(H.Net);

  // One more is born on the bad link and one dies there.
  ARepProbe* Newcomer = nullptr;
  ARepProbe* Doomed = Spawn();
  ASSERT_TRUE(SeenByAll(Doomed));
  const FNetGUID DoomedId = H.Host->GetNetDriver()->GetGUID(Doomed);
  std::vector<int32> Expected;
  std::vector<int32> LastSeen(Clients.size(), 0), NewcomerSeen(Clients.size(), 0);
  int Regressions = 0;
  for (int32 Frame = 1; Frame <= 360; ++Frame) {
    Shared->Counter = Shared->Twin = Frame;
    if (Newcomer) Newcomer->Counter = Newcomer->Twin = Frame;
    if (Frame < 240) Doomed->Counter = Frame;
    if (Frame == 120) Newcomer = Spawn();
    if (Frame == 240) Doomed->Destroy();
    if (Frame % 12 == 0) {
      Expected.push_back(Frame);
      Shared->MulticastNumber(Frame);
      OwnedThere->ServerNumber(Frame);
    }
    H.Step();
    for (size_t c = 0; c < Clients.size(); ++c) {
      const int32 Now = On(*Clients[c], *H.Host, Shared)->Counter;
      Regressions += Now < LastSeen[c];
      LastSeen[c] = Now;
      if (ARepProbe* New = Newcomer ? On(*Clients[c], *H.Host, Newcomer) : nullptr) {
        Regressions += New->Counter < NewcomerSeen[c];
        NewcomerSeen[c] = New->Counter;
      }
    }
  }
  H.Step(120);  // the link goes quiet: what was lost last must still come

  EXPECT_EQ(Regressions, 0);
  for (FGameMachine* C : Clients) {
    for (ARepProbe* P : {Shared, Newcomer}) {
      ARepProbe* There = On(*C, *H.Host, P);
      ASSERT_NE(There, nullptr);
      EXPECT_EQ(There->Counter, 360);
      EXPECT_EQ(There->Twin, 360);
      EXPECT_EQ(There->TwinBehind, 0);
      EXPECT_TRUE(std::is_sorted(There->Notified.begin(), There->Notified.end()));
    }
    EXPECT_EQ(On(*C, *H.Host, Shared)->Calls, Expected);
    // Gone for good: nothing late brought it back.
    EXPECT_EQ(C->GetNetDriver()->FindActorByGUID(DoomedId), nullptr);
    EXPECT_EQ(C->GetWorld()->GetActorsOfClass<ARepProbe>().size(), 3u);
  }
  EXPECT_EQ(Owned->Calls, Expected);
  int32 Lost = 0;
  for (UNetConnection* C : Connections()) Lost += C->PropertyUpdatesLost;
  EXPECT_GT(Lost, 0);  // the link did lose some, and they were made good
  EXPECT_GT(H.Net.UnreliableLost(), 0u);
}

TEST_F(PropertyReplication, UpdatesThatOvertakeTheirActorsSpawnAreNotLost) {
  // The reliable stream stalls, as behind a lost packet, while updates go on.
  UNetDriver* Server = H.Host->GetNetDriver();
  auto Inner = Server->SendHook;
  bool bStalled = true;
  std::vector<std::tuple<int32, ENetMessageKind, std::vector<uint8>>> Held;
  Server->SendHook = [&](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (bReliable && bStalled)
      Held.emplace_back(Conn, Kind, std::move(Payload));
    else
      Inner(Conn, Kind, std::move(Payload), bReliable);
  };
  ARepProbe* P = Spawn();
  for (int32 Frame = 1; Frame <= 30; ++Frame) {
    P->Counter = P->Twin = Frame;
    H.Step();
  }
  H.Step(10);
  for (FGameMachine* C : Clients) EXPECT_EQ(On(*C, *H.Host, P), nullptr);
  bStalled = false;
  for (auto& [Conn, Kind, Payload] : Held) Inner(Conn, Kind, std::move(Payload), true);
  H.Step(60);
  Server->SendHook = Inner;
  for (FGameMachine* C : Clients) {
    ARepProbe* There = On(*C, *H.Host, P);
    ASSERT_NE(There, nullptr);
    EXPECT_EQ(There->Counter, 30);
    EXPECT_EQ(There->Twin, 30);
  }
}

TEST_F(PropertyReplication, AOneOffChangeLostOnTheWayIsSentAgainUntilItArrives) {
  ARepProbe* P = Spawn();
  ASSERT_TRUE(SeenByAll(P));
  UseInternetLink(H.Net, 0.5f);
  for (int32 Value = 1; Value <= 12; ++Value) {
    P->Counter = P->Twin = Value;
    EXPECT_TRUE(H.StepUntil([&] {
      for (FGameMachine* C : Clients)
        if (On(*C, *H.Host, P)->Counter != Value) return false;
      return true;
    }, 240)) << Value;
  }
  int32 Lost = 0;
  for (UNetConnection* C : Connections()) Lost += C->PropertyUpdatesLost;
  EXPECT_GT(Lost, 0);
  for (FGameMachine* C : Clients) {
    // Each value notified once, however often it came.
    std::vector<int32> Once{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(On(*C, *H.Host, P)->Notified, Once);
  }
}

TEST_F(PropertyReplication, AStillWorldSendsNoPropertiesAndOneChangeSendsOneUpdate) {
  ARepProbe* P = Spawn();
  ASSERT_TRUE(SeenByAll(P));
  H.Step(120);  // the joins' own traffic settles
  auto Totals = [&] {
    std::vector<std::pair<uint64, int32>> Out;
    for (UNetConnection* C : Connections()) Out.emplace_back(C->PropertyBytesSent, C->PropertyUpdatesSent);
    return Out;
  };
  const auto Before = Totals();
  H.Step(300);
  EXPECT_EQ(Totals(), Before);

  P->Counter = 5;
  H.Step(60);
  const auto After = Totals();
  for (size_t i = 0; i < After.size(); ++i) {
    EXPECT_EQ(After[i].second, Before[i].second + 1);
    EXPECT_GT(After[i].first, Before[i].first);
  }
  for (FGameMachine* C : Clients) EXPECT_EQ(On(*C, *H.Host, P)->Counter, 5);
}

TEST_F(PropertyReplication, AnActorIsUpdatedNoMoreOftenThanItsNetUpdateFrequency) {
  struct FCase {
    float Frequency;
    int Expected;  // over three seconds of 60 frames, a change every frame
  };
  const FCase Cases[] = {{100.f, 180}, {30.f, 90}, {10.f, 30}, {1.f, 3}};
  std::vector<ARepProbe*> Probes;
  for (const FCase& Case : Cases) Probes.push_back(Spawn(nullptr, Case.Frequency));
  for (ARepProbe* P : Probes) ASSERT_TRUE(SeenByAll(P));
  H.Step(60);
  std::vector<size_t> Start;
  for (ARepProbe* P : Probes) Start.push_back(On(*Clients[0], *H.Host, P)->Notified.size());
  for (int32 Frame = 1; Frame <= 180; ++Frame) {
    for (ARepProbe* P : Probes) P->Counter = Frame;
    H.Step();
  }
  for (size_t i = 0; i < Probes.size(); ++i) {
    const int Updates = int(On(*Clients[0], *H.Host, Probes[i])->Notified.size() - Start[i]);
    EXPECT_NEAR(Updates, Cases[i].Expected, 1) << Cases[i].Frequency;
  }
  // However slow, the last value arrives.
  H.Step(60);
  for (ARepProbe* P : Probes) EXPECT_EQ(On(*Clients[0], *H.Host, P)->Counter, 180);
}

TEST_F(PropertyReplication, ALateJoinerGetsTheCurrentValuesOfASlowActor) {
  ARepProbe* P = Spawn(nullptr, 1.f);
  ASSERT_TRUE(SeenByAll(P));
  FGameMachine* Late = H.AddClient();
  ASSERT_NE(Late, nullptr);
  int32 AtArrival = -1, Sent = -1;
  for (int32 Frame = 1; Frame <= 600 && AtArrival < 0; ++Frame) {
    P->Counter = P->Twin = Frame;
    H.Step();
    if (ARepProbe* There = On(*Late, *H.Host, P)) {
      AtArrival = There->Counter;
      Sent = Frame - 1;  // the host sent at the end of the last frame; the client read it in this one
    }
  }
  // Not the value of the actor's last turn, up to a second old: the one it had then.
  EXPECT_GT(AtArrival, 0);
  EXPECT_EQ(AtArrival, Sent);
  EXPECT_EQ(On(*Late, *H.Host, P)->Twin, Sent);
}

TEST_F(PropertyReplication, RelevancyAndOwnershipDecideWhoGetsWhat) {
  struct FCase {
    bool bOnlyOwner, bAlways;
    bool bOtherHasIt;
  };
  for (const FCase& Case : {FCase{false, false, true}, FCase{true, false, false}, FCase{true, true, true}}) {
    ARepProbe* P = Spawn(RemoteController(*H.Host, 0));
    P->bOnlyRelevantToOwner = Case.bOnlyOwner;
    P->bAlwaysRelevant = Case.bAlways;
    P->Secret = 9;
    P->Counter = 4;
    H.Step(30);
    ARepProbe* AtOwner = On(*Clients[0], *H.Host, P);
    ARepProbe* AtOther = On(*Clients[1], *H.Host, P);
    ASSERT_NE(AtOwner, nullptr);
    EXPECT_EQ(AtOwner->Secret, 9);
    EXPECT_EQ(AtOther != nullptr, Case.bOtherHasIt) << Case.bOnlyOwner << Case.bAlways;
    if (AtOther) {
      EXPECT_EQ(AtOther->Secret, 0);
    }
    P->Destroy();
    H.Step(10);
  }

  // A change of owner hands the owner-only value to the new owner, unchanged.
  ARepProbe* P = Spawn(RemoteController(*H.Host, 0));
  P->Secret = 3;
  ASSERT_TRUE(SeenByAll(P));
  P->SetOwner(RemoteController(*H.Host, 1));
  H.Step(30);
  EXPECT_EQ(On(*Clients[1], *H.Host, P)->Secret, 3);
  EXPECT_EQ(On(*Clients[1], *H.Host, P)->GetLocalRole(), ENetRole::AutonomousProxy);
  P->Secret = 4;
  H.Step(30);
  EXPECT_EQ(On(*Clients[1], *H.Host, P)->Secret, 4);
  EXPECT_EQ(On(*Clients[0], *H.Host, P)->Secret, 3);  // no longer its business
}

TEST_F(PropertyReplication, AnActorOpenedAgainNeverTakesAnUpdateOlderThanItsOpening) {
  // Only its owner has it: handing it to the other player and back closes and
  // reopens it there, while updates sent before the close are still on the way.
  ARepProbe* P = Spawn(RemoteController(*H.Host, 0));
  P->bOnlyRelevantToOwner = true;
  ASSERT_TRUE(H.StepUntil([&] { return On(*Clients[0], *H.Host, P) != nullptr; }));
  H.Net.SetLatency(0.02f);
  H.Net.SetUnreliableJitter(0.4f);  // updates may come up to 24 frames late
  H.Net.SetSeed(5);
  TWeakObjectPtr<ARepProbe> Copy;
  int32 Last = 0, Regressions = 0, Reopened = 0;
  for (int32 Frame = 1; Frame <= 240; ++Frame) {
    P->Counter = Frame;
    if (Frame % 60 == 20) P->SetOwner(RemoteController(*H.Host, 1));
    if (Frame % 60 == 22) P->SetOwner(RemoteController(*H.Host, 0));
    H.Step();
    ARepProbe* Now = On(*Clients[0], *H.Host, P);
    if (Now != Copy.Get()) {
      Copy = Now;
      Last = 0;
      Reopened += Now != nullptr;
    }
    if (!Now) continue;
    Regressions += Now->Counter < Last;
    Last = Now->Counter;
  }
  EXPECT_GE(Reopened, 4);
  EXPECT_EQ(Regressions, 0);
}
