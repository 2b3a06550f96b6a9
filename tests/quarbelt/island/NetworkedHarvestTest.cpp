// The harvest across a real host and a client over a link that delays,
// loses, duplicates and reorders: each walks to a node with its keys, wins it
// through the quick-time event at the keys, and the drop flies, lands on the
// navigation mesh, is picked up and stored; the stored count reaches the
// owner. What a client forges changes nothing.
#include <gtest/gtest.h>

#include "content/Blueprints/HarvestContentClasses.h"
#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "support/HarvestPlayer.h"
#include "support/IslandTestEnv.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

// One machine's player: its keys, its dinosaur and controller as it sees them.
struct FSeat {
  FGameMachine* M = nullptr;
  FScriptedInputSource* Keys = nullptr;
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoCharacter* Dino = nullptr;
  std::unique_ptr<qbtest::FHarvestPlayer> Bot;

  bool Bind(FGameMachine& Machine) {
    M = &Machine;
    PC = Cast<AIslandDinoPlayerController>(M->GetWorld()->GetFirstPlayerController());
    Dino = PC ? Cast<AIslandDinoCharacter>(PC->GetPawn()) : nullptr;
    if (!Dino) return false;
    Keys = new FScriptedInputSource;
    M->GetGameInstance()->SetLocalInputSource(std::shared_ptr<IInputSource>(Keys));
    Bot = std::make_unique<qbtest::FHarvestPlayer>(*Keys);
    return true;
  }
  template <class T = AIslandInteractible>
  T* Named(const char* Name) const {
    return Cast<T>(M->GetWorld()->FindActorByName(FName(Name)));
  }
  // The stick straight towards Goal (the camera looks along +X); true once there.
  bool WalkTowards(const FVector& Goal) { return qbtest::PushStickTowards(*Keys, Dino->GetActorLocation(), Goal, 30.f); }
  // Walking up to I until this machine has it as the nearest.
  bool Reached(const AIslandInteractible* I, const FVector& Offset) {
    const bool bThere = WalkTowards(I->GetActorLocation() + Offset);
    if (bThere && Dino->GetInteractorComp()->GetNearestInteractible() == I) {
      Keys->ReleaseAll();
      return true;
    }
    return false;
  }
  void Hold(const char* Key, bool bDown) { Keys->SetKey(Key, bDown ? 1.f : 0.f); }
  AIslandPlayerState* State() const { return PC->GetPlayerState<AIslandPlayerState>(); }
};

class NetworkedHarvest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::FLossyLink{0.05f, 0.05f}.Apply(H.Net);
    H.Net.SetSeed(11);
    ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
    FGameMachine* C = H.AddClient("?Name=Ann");
    ASSERT_NE(C, nullptr);
    ASSERT_TRUE(H.StepUntil([&] {
      auto* PC = C->GetWorld() ? C->GetWorld()->GetFirstPlayerController() : nullptr;
      return PC && PC->GetPawn() && PC->GetPlayerState<AIslandPlayerState>();
    }, 900));
    H.Step(30);
    ASSERT_TRUE(Host.Bind(*H.Host));
    ASSERT_TRUE(Ann.Bind(*C));
    AnnOnHost = Cast<AIslandDinoCharacter>(H.Host->GetNetDriver()->FindActorByGUID(C->GetNetDriver()->GetGUID(Ann.Dino)));
    ASSERT_NE(AnnOnHost, nullptr);
    AnnsServerPC = Cast<AIslandDinoPlayerController>(AnnOnHost->GetController());
    ASSERT_NE(AnnsServerPC, nullptr);
  }
  // Both walk up to their interactibles until each machine has its own as the nearest.
  bool BothReach(const char* HostGoal, const char* AnnGoal, const FVector& HostOffset, const FVector& AnnOffset) {
    bool bHost = false, bAnn = false;
    return H.StepUntil([&] {
      bHost = bHost || Host.Reached(Host.Named(HostGoal), HostOffset);
      bAnn = bAnn || Ann.Reached(Ann.Named(AnnGoal), AnnOffset);
      return bHost && bAnn;
    }, 60 * 15);
  }
  void TapBoth(const char* Key) {
    for (FSeat* S : {&Host, &Ann}) S->Hold(Key, true);
    H.Step();
    for (FSeat* S : {&Host, &Ann}) S->Hold(Key, false);
    H.Step();
  }
  // Each plays the event on its own screen until the server has ended both harvests.
  bool PlayBoth() {
    const bool bEnded = H.StepUntil([&] {
      Host.Bot->Play(Host.PC->GetCurrentQTEWidget());
      Ann.Bot->Play(Ann.PC->GetCurrentQTEWidget());
      return !Host.PC->bIsHarvesting && !AnnsServerPC->bIsHarvesting && !Ann.PC->GetCurrentQTEWidget();
    }, 60 * 30);
    Host.Keys->ReleaseAll();
    Ann.Keys->ReleaseAll();
    return bEnded;
  }
  std::vector<AIslandResourceDrop*> DropsOn(FGameMachine& M) const {
    return M.GetWorld()->GetActorsOfClass<AIslandResourceDrop>();
  }

  FNetHarness H;
  FSeat Host, Ann;
  AIslandDinoCharacter* AnnOnHost = nullptr;
  AIslandDinoPlayerController* AnnsServerPC = nullptr;
};
}  // namespace

TEST_F(NetworkedHarvest, HostAndClientEachWinANodeAndTheirDropsAreCarriedAndStored) {
  ASSERT_TRUE(BothReach("Harvestable_Stone", "Harvestable_Wood", FVector(-160, 0, 0), FVector(-160, 0, 0)));
  H.Step(10);
  TapBoth("E");
  ASSERT_TRUE(H.StepUntil([&] { return Ann.PC->GetCurrentQTEWidget() != nullptr; }, 120));
  EXPECT_TRUE(Ann.PC->GetCurrentQTEWidget()->IsA(UButtonMashingQTEWidget::StaticClass()));
  ASSERT_NE(Host.PC->GetCurrentQTEWidget(), nullptr);
  EXPECT_TRUE(Host.PC->GetCurrentQTEWidget()->IsA(UPressureGaugeQTEWidget::StaticClass()));
  // The event is on its player's screen only.
  EXPECT_EQ(AnnsServerPC->GetCurrentQTEWidget(), nullptr);
  ASSERT_TRUE(H.StepUntil([&] { return Ann.PC->bIsHarvesting; }, 120)) << "the harvest flag reaches its owner";
  ASSERT_TRUE(PlayBoth());
  EXPECT_GT(AnnsServerPC->GetAcceptedQTESteps(), 0);

  auto* StoneOnHost = Host.Named<AIslandHarvestable>("Harvestable_Stone");
  auto* WoodOnHost = Host.Named<AIslandHarvestable>("Harvestable_Wood");
  auto* WoodOnAnn = Ann.Named<AIslandHarvestable>("Harvestable_Wood");
  EXPECT_EQ(StoneOnHost->GetRemainingHarvestCount(), 2);
  EXPECT_EQ(WoodOnHost->GetRemainingHarvestCount(), 2);
  ASSERT_TRUE(H.StepUntil([&] { return WoodOnAnn->GetRemainingHarvestCount() == 2; }, 120));

  // Two drops on the host's mesh, each drawn flying on the client and landing where the host put it.
  ASSERT_EQ(DropsOn(*H.Host).size(), 2u);
  ASSERT_TRUE(H.StepUntil([&] { return DropsOn(*Ann.M).size() == 2u; }, 120));
  for (AIslandResourceDrop* D : DropsOn(*H.Host)) {
    FNavLocation Out;
    EXPECT_TRUE(UNavigationSystemV1::GetCurrent(H.Host->GetWorld())->ProjectPointToNavigation(
        D->GetActorLocation(), Out, FVector(5, 5, 60)));
  }
  H.Step(60);
  for (AIslandResourceDrop* D : DropsOn(*Ann.M)) {
    EXPECT_FALSE(D->IsSpawning());
    auto* OnHost = Cast<AIslandResourceDrop>(H.Host->GetNetDriver()->FindActorByGUID(Ann.M->GetNetDriver()->GetGUID(D)));
    ASSERT_NE(OnHost, nullptr);
    EXPECT_LT(FVector::Dist(OnHost->GetActorLocation(), D->GetActorLocation()), 1.f);
  }

  // Each picks up the drop of the node it harvested, then stores it.
  auto DropNear = [](FSeat& S, const char* Node) -> AIslandResourceDrop* {
    AIslandResourceDrop* Best = nullptr;
    const FVector At = S.Named(Node)->GetActorLocation();
    for (AIslandResourceDrop* D : S.M->GetWorld()->GetActorsOfClass<AIslandResourceDrop>())
      if (!Best || FVector::Dist(D->GetActorLocation(), At) < FVector::Dist(Best->GetActorLocation(), At)) Best = D;
    return Best;
  };
  AIslandResourceDrop* HostDrop = DropNear(Host, "Harvestable_Stone");
  AIslandResourceDrop* AnnDrop = DropNear(Ann, "Harvestable_Wood");
  ASSERT_TRUE(HostDrop && AnnDrop);
  // The nearest is chosen as ranges begin and end: each comes at its drop from
  // the side away from the node, so the drop's range begins first.
  auto Away = [](FSeat& S, AIslandResourceDrop* D, const char* Node) {
    FVector Out = D->GetActorLocation() - S.Named(Node)->GetActorLocation();
    Out.Z = 0.f;
    return D->GetActorLocation() + Out * (600.f / Out.Size());
  };
  const FVector HostFrom = Away(Host, HostDrop, "Harvestable_Stone"), AnnFrom = Away(Ann, AnnDrop, "Harvestable_Wood");
  bool bHost = false, bAnn = false, bHostOut = false, bAnnOut = false;
  ASSERT_TRUE(H.StepUntil([&] {
    bHostOut = bHostOut || Host.WalkTowards(HostFrom);
    bAnnOut = bAnnOut || Ann.WalkTowards(AnnFrom);
    bHost = bHost || (bHostOut && Host.Reached(HostDrop, FVector(0, 0, 0)));
    bAnn = bAnn || (bAnnOut && Ann.Reached(AnnDrop, FVector(0, 0, 0)));
    return bHost && bAnn;
  }, 60 * 15));
  TapBoth("E");
  ASSERT_TRUE(H.StepUntil([&] { return Ann.State()->GetCarriedResource() == std::vector<std::string>{"wood_r"}; }, 120));
  EXPECT_EQ(Host.State()->GetCarriedResource(), std::vector<std::string>{"stone_r"});
  ASSERT_TRUE(H.StepUntil([&] { return DropsOn(*Ann.M).empty(); }, 120));
  EXPECT_TRUE(DropsOn(*H.Host).empty());

  ASSERT_TRUE(BothReach("ResourceContainer", "ResourceContainer", FVector(-160, 0, 0), FVector(160, 0, 0)));
  H.Step(10);
  TapBoth("E");
  ASSERT_TRUE(H.StepUntil([&] { return Ann.State()->GetStoredResourceCount("wood_r") == 1; }, 120));
  EXPECT_TRUE(Ann.State()->GetCarriedResource().empty());
  EXPECT_EQ(Host.State()->GetStoredResourceCount("stone_r"), 1);
  EXPECT_EQ(AnnOnHost->GetPlayerState<AIslandPlayerState>()->GetStoredResourceCount("wood_r"), 1);
  EXPECT_TRUE(Ann.M->IsConnected());
}

TEST_F(NetworkedHarvest, WhatAClientForgesChangesNothing) {
  auto* WoodOnHost = Host.Named<AIslandHarvestable>("Harvestable_Wood");
  auto* WoodOnAnn = Ann.Named<AIslandHarvestable>("Harvestable_Wood");
  auto* StoneOnAnn = Ann.Named<AIslandHarvestable>("Harvestable_Stone");
  const int32 RefusedBefore = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  // A success, steps and a harvest far from the node, with no harvest under way.
  Ann.PC->ServerEndQTE(EQTEResult::qteSuccess);
  Ann.PC->ServerQTEStep();
  Ann.PC->ServerStartHarvesting(WoodOnAnn);
  Ann.PC->ServerStartHarvestingQTE(WoodOnAnn->GetHarvestQTEWidgetClass(), WoodOnAnn);
  H.Step(60);
  EXPECT_FALSE(AnnsServerPC->bIsHarvesting);
  EXPECT_EQ(AnnsServerPC->GetCurrentCompanion(), nullptr);
  EXPECT_EQ(AnnsServerPC->GetAcceptedQTESteps(), 0);
  EXPECT_EQ(WoodOnHost->GetRemainingHarvestCount(), 3);
  EXPECT_GE(H.Host->GetNetDriver()->GetCounters().RefusedCalls, RefusedBefore + 2);

  // Beside the node: a harvest starts with the key, but a success sent before
  // the event could have started changes nothing, and the harvest goes on.
  bool bThere = false;
  ASSERT_TRUE(H.StepUntil([&] { return bThere = Ann.Reached(WoodOnAnn, FVector(-160, 0, 0)); }, 60 * 15));
  Ann.Hold("E", true);
  H.Step();
  Ann.Hold("E", false);
  ASSERT_TRUE(H.StepUntil([&] { return AnnsServerPC->bIsHarvesting; }, 120));
  Ann.PC->ServerEndQTE(EQTEResult::qteSuccess);
  Ann.PC->ServerStartHarvesting(StoneOnAnn);
  H.Step(30);
  EXPECT_TRUE(AnnsServerPC->bIsHarvesting);
  EXPECT_EQ(AnnsServerPC->GetCurrentHarvestingHarvestable(), WoodOnHost);
  EXPECT_EQ(WoodOnHost->GetRemainingHarvestCount(), 3);
  EXPECT_TRUE(DropsOn(*H.Host).empty());
  EXPECT_TRUE(Ann.M->IsConnected());
}

TEST_F(NetworkedHarvest, TwoPlayersOnANodeWithOneHarvestLeftGetOneDropBetweenThem) {
  auto* WoodOnHost = Host.Named<AIslandHarvestable>("Harvestable_Wood");
  WoodOnHost->remainingHarvestCount = 1;
  TWeakObjectPtr<AIslandHarvestable> WoodRef(WoodOnHost);  // a node with nothing left is freed
  ASSERT_TRUE(BothReach("Harvestable_Wood", "Harvestable_Wood", FVector(-160, 0, 0), FVector(160, 0, 0)));
  H.Step(10);
  TapBoth("E");
  ASSERT_TRUE(H.StepUntil([&] { return AnnsServerPC->bIsHarvesting && Host.PC->bIsHarvesting; }, 120));
  ASSERT_TRUE(PlayBoth());
  EXPECT_TRUE(Ann.M->IsConnected());
  EXPECT_FALSE(WoodRef.IsValid());
  EXPECT_EQ(DropsOn(*H.Host).size(), 1u);
  ASSERT_TRUE(H.StepUntil([&] { return !Ann.Named("Harvestable_Wood"); }, 120)) << "gone on the client too";
  EXPECT_EQ(DropsOn(*Ann.M).size(), 1u);
}
