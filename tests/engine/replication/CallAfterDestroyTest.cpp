// A multicast or a client call made on the host after its actor was
// destroyed (the object lives on until the end of that frame) is dropped: no
// client gets a copy of the actor back, whether it had the actor or never
// heard of it, and the host keeps no net id for it.
#include <gtest/gtest.h>

#include "engine/gameframework/PlayerController.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

class AAfterlifeProbe : public AActor {
 public:
  QB_CLASS(AAfterlifeProbe, AActor)
  AAfterlifeProbe() { bReplicates = true; }
  static inline int32 ClientHeard = 0;
  void MulticastEcho() { QB_REMOTE(MulticastEcho); }
  void MulticastEcho_Implementation() {
    if (!GetWorld()->IsServer()) ++ClientHeard;
  }
  void ClientEcho() { QB_REMOTE(ClientEcho); }
  void ClientEcho_Implementation() {
    if (!GetWorld()->IsServer()) ++ClientHeard;
  }
};

size_t ProbesOn(FGameMachine& M) { return M.GetWorld()->GetActorsOfClass<AAfterlifeProbe>().size(); }
}  // namespace

QB_IMPLEMENT_CLASS(AAfterlifeProbe, "/Script/Tests", CLASS_None) {
  C.Multicast("MulticastEcho", &ThisClass::MulticastEcho_Implementation);
  C.Client("ClientEcho", &ThisClass::ClientEcho_Implementation);
}

TEST(CallAfterDestroy, OpensNoCopyOnAnyClient) {
  struct FCase {
    const char* Name;
    bool bOpenedFirst;  // the clients had the actor before it went
  };
  const FCase Cases[] = {
      {"opened on the clients first", true},
      {"never opened", false},
  };
  for (const FCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    AAfterlifeProbe::ClientHeard = 0;
    FNetHarness H;
    H.Net.SetConditions({0.05f, 0.01f, 0.05f, 0.1f, 0.1f});
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    FGameMachine* A = H.AddClient();
    FGameMachine* B = H.AddClient();
    ASSERT_TRUE(A && B);
    ASSERT_TRUE(H.StepUntil([&] {
      return A->GetWorld() && B->GetWorld() && A->GetWorld()->GetFirstPlayerController() &&
             B->GetWorld()->GetFirstPlayerController() && H.Host->GetWorld()->GetPlayerControllers().size() == 3;
    }));
    UWorld* HostWorld = H.Host->GetWorld();
    UNetDriver* Driver = H.Host->GetNetDriver();
    // Owned by A's player, so the client call has somewhere to go.
    APlayerController* OwnerPC = nullptr;
    for (const auto& PC : HostWorld->GetPlayerControllers())
      if (PC.Get() && !PC->IsLocalController() && Driver->GetOwningConnection(PC.Get())) OwnerPC = PC.Get();
    ASSERT_NE(OwnerPC, nullptr);
    auto* Probe = HostWorld->SpawnActor<AAfterlifeProbe>();
    Probe->SetOwner(OwnerPC);
    if (Case.bOpenedFirst) {
      ASSERT_TRUE(H.StepUntil([&] { return ProbesOn(*A) == 1 && ProbesOn(*B) == 1; }));
    }
    TWeakObjectPtr<AAfterlifeProbe> Weak(Probe);
    Probe->Destroy();
    const int32 DroppedBefore = Driver->GetCounters().DroppedCalls;
    Probe->MulticastEcho();
    Probe->ClientEcho();
    EXPECT_EQ(Driver->GetCounters().DroppedCalls, DroppedBefore + 2);
    EXPECT_EQ(Driver->GetGUID(Probe), FNetGUID());
    H.Step(120);
    EXPECT_EQ(ProbesOn(*A), 0u);
    EXPECT_EQ(ProbesOn(*B), 0u);
    EXPECT_EQ(AAfterlifeProbe::ClientHeard, 0);
    EXPECT_TRUE(A->IsConnected());
    EXPECT_TRUE(B->IsConnected());
    EXPECT_FALSE(Weak.GetEvenIfGarbage());  // freed by now on the host too
  }
}
