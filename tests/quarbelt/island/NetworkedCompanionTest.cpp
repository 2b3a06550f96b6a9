// A companion spawned on the host reaches a client that joins after it got
// its tool: the client shows the same tool and draws the companion walking
// where the host had it a moment before.
#include <gtest/gtest.h>

#include <deque>

#include "content/Blueprints/AIContentClasses.h"
#include "support/NetHarness.h"

TEST(NetworkedCompanion, ALateClientGetsTheToolAndDrawsTheWalkSmoothly) {
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  UWorld* HostWorld = H.Host->GetWorld();
  auto* Axe = LoadObject<UHarvestTool>("/Game/Data/Harvest/DA_HarvestTool_Axe.DA_HarvestTool_Axe");
  ASSERT_NE(Axe, nullptr);
  auto* Host = HostWorld->SpawnActor<ABP_CompanionPawn>(nullptr, FVector(-1500, 900, 0));
  ASSERT_NE(Host, nullptr);
  Host->ServerSetHarvestTool(Axe);
  H.Step(5);

  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_NE(C, nullptr);
  H.Net.SetConditions({.Latency = 0.04f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});
  AQRBCompanionPawn* Drawn = nullptr;
  ASSERT_TRUE(H.StepUntil([&] {
    auto Found = C->GetWorld() ? C->GetWorld()->GetActorsOfClass<AQRBCompanionPawn>() : std::vector<AQRBCompanionPawn*>{};
    Drawn = Found.empty() ? nullptr : Found[0];
    return Drawn != nullptr;
  }));
  EXPECT_EQ(Drawn->GetHarvestTool(), Axe);
  EXPECT_EQ(Drawn->ToolMesh->GetSkeletalMeshAsset(), Axe->ToolMesh.Get());
  EXPECT_EQ(Drawn->GetController(), nullptr);

  std::deque<FVector> HostTrail;
  FVector Last = Drawn->GetActorLocation();
  float LongestStep = 0.f, WorstLag = 0.f;
  for (int i = 0; i < 180; ++i) {
    H.Step();
    HostTrail.push_back(Host->GetActorLocation());
    if (HostTrail.size() > 60) HostTrail.pop_front();
    const FVector Now = Drawn->GetActorLocation();
    if (i < 30) {  // the first states coming in
      Last = Now;
      continue;
    }
    LongestStep = FMath::Max(LongestStep, FVector::Dist(Now, Last));
    Last = Now;
    float Nearest = FVector::Dist(Now, HostTrail.front());
    for (const FVector& P : HostTrail) Nearest = FMath::Min(Nearest, FVector::Dist(Now, P));
    WorstLag = FMath::Max(WorstLag, Nearest);
  }
  EXPECT_GT(FVector::Dist2D(Host->GetActorLocation(), FVector(-1500, 900, 0)), 300.f) << "it walked to the players";
  // At 350 units a second a frame is about 6 units.
  EXPECT_LE(LongestStep, 14.f);
  EXPECT_LE(WorstLag, 12.f);
}
