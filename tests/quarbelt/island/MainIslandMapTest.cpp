// The campaign's island as a host loads it: four named starts, a node of
// every resource kind at least twice, each landmark once, and a walk on the
// navigation mesh from every start to everything a player must reach.
#include <gtest/gtest.h>

#include <map>

#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandHarvestable.h"
#include "quarbelt/island/IslandPlayerStart.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/IslandResourceContainer.h"
#include "quarbelt/island/IslandTaskComputer.h"
#include "quarbelt/island/NavigationTrail.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/NetHarness.h"

namespace {
// Starts a host on the campaign map and checks what the level has placed against where players
// begin. SetUp fills World and Starts for each test, and the tests then look actors up by class.
// ShortBy turns a walk on the navigation mesh into one number, the gap left at its end, and
// ExpectReachedFromEveryStart holds that number against a reach chosen for the goal. A failed walk
// gives a huge distance, so it fails the same comparison as a gap that is too wide.
class MainIslandMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("MainIsland_Lvl"));
    H.Step();
    World = H.Host->GetWorld();
    ASSERT_NE(World, nullptr);
    Starts = World->GetActorsOfClass<AIslandPlayerStart>();
  }
  // How far short of Goal a walk from Start on the mesh ends: to the mesh's
  // nearest point to Goal, which must be reached itself.
  float ShortBy(const AActor* Start, const AActor* Goal) const {
    UNavigationSystemV1* Nav = UNavigationSystemV1::FindExisting(World);
    FNavLocation Near;
    // The box around Goal spans 400 to each side and 200 up and down. With no mesh inside it the
    // answer is 1e9, which exceeds the 150 and 300 the tests allow.
    if (!Nav || !Nav->ProjectPointToNavigation(Goal->GetActorLocation(), Near, FVector(400.f, 400.f, 200.f))) return 1e9f;
    UNavigationPath* P = UNavigationSystemV1::FindPathToLocationSynchronously(World, Start->GetActorLocation(),
                                                                             Near.Location);
    // A path can be valid and still be partial, ending where the mesh does, so its last point must
    // also lie within 50 of the projected goal.
    if (!P || !P->IsValid() || FVector::Dist(P->PathPoints.back(), Near.Location) > 50.f) return 1e9f;
    FVector To = Goal->GetActorLocation(), At = Near.Location;
    // Height is dropped so that a tall or raised actor is not counted as far away: a mesh point
    // 300 to the side and 150 below gives 300, not 335.
    To.Z = At.Z = 0.f;
    return FVector::Dist(At, To);
  }
  // Every start walks to within Reach of Goal (a node's own ground is off the mesh).
  void ExpectReachedFromEveryStart(const AActor* Goal, float Reach) const {
    for (const AIslandPlayerStart* S : Starts)
      EXPECT_LE(ShortBy(S, Goal), Reach) << S->GetName() << " -> " << Goal->GetName();
  }
  qbtest::FNetHarness H;
  UWorld* World = nullptr;
  std::vector<AIslandPlayerStart*> Starts;
};
}  // namespace

TEST_F(MainIslandMap, HasFourNamedIslandStartsAndEachLandmarkOnce) {
  std::vector<std::string> Names;
  for (const AIslandPlayerStart* S : Starts) Names.push_back(S->GetName());
  // Sorted because the world's order of actors is not part of what is checked.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"PlayerStart_1", "PlayerStart_2", "PlayerStart_3", "PlayerStart_4"}));
  std::vector<FVector> Landmarks;
  for (eNavRefPoint R : {eNavRefPoint::SPAWN, eNavRefPoint::VOLCANO, eNavRefPoint::ICE, eNavRefPoint::FOREST}) {
    const auto Found = World->GetActorsOfClass<ANavigationRefPoint>(ANavigationRefPoint::ClassFor(R));
    ASSERT_EQ(Found.size(), 1u) << int(R);
    Landmarks.push_back(Found[0]->GetActorLocation());
  }
  // Starting j at i + 1 compares each of the six pairs once and no landmark with itself.
  for (size_t i = 0; i < Landmarks.size(); ++i)
    for (size_t j = i + 1; j < Landmarks.size(); ++j) EXPECT_GT(FVector::Dist(Landmarks[i], Landmarks[j]), 3000.f);
}

TEST_F(MainIslandMap, EveryResourceKindGrowsTwiceAndEveryNodeIsWalkableFromEveryStart) {
  // Fatal, because the reach checks loop over Starts and would pass with none.
  ASSERT_EQ(Starts.size(), 4u);
  std::map<std::string, int> NodesOfKind;
  for (AIslandHarvestable* N : World->GetActorsOfClass<AIslandHarvestable>()) {
    ASSERT_TRUE(N->DroppedResourceClass.Get() && N->GetHarvestTool() && N->GetHarvestQTEWidgetClass()) << N->GetName();
    ++NodesOfKind[N->DroppedResourceClass.Get()->GetName()];
    ExpectReachedFromEveryStart(N, 300.f);
  }
  const size_t Kinds = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>()->GetAllResourceElementsIds().size();
  // A kind without a node has no entry in the map, so only this count notices it; the loop below
  // sees just the kinds found at least once.
  EXPECT_EQ(NodesOfKind.size(), Kinds);
  for (const auto& [Kind, Count] : NodesOfKind) EXPECT_GE(Count, 2) << Kind;
}

TEST_F(MainIslandMap, TheContainerTaskComputerCratesAndEveryRocketAreThere) {
  const auto Containers = World->GetActorsOfClass<AIslandResourceContainer>();
  ASSERT_EQ(Containers.size(), 1u);
  ExpectReachedFromEveryStart(Containers[0], 150.f);
  // A straight line to one start, on top of the walk from all of them.
  EXPECT_LT(FVector::Dist(Containers[0]->GetActorLocation(), Starts[0]->GetActorLocation()), 1500.f);
  const auto Computers = World->GetActorsOfClass<AIslandTaskComputer>();
  ASSERT_EQ(Computers.size(), 1u);
  ExpectReachedFromEveryStart(Computers[0], 150.f);
  EXPECT_EQ(World->GetActorsOfClass<ATutorialDisplayerInteractible>().size(), 2u);
  EXPECT_FALSE(World->GetActorsOfClass<AResourceLootCrate>().empty());
  const auto Ends = World->GetActorsOfClass<ACinematicEndActor>();
  ASSERT_EQ(Ends.size(), 1u);
  // Fatal, since the loop below indexes up to MaxRockets.
  ASSERT_EQ(Ends[0]->StartRockets.size(), size_t(ACinematicEndActor::MaxRockets));
  for (int32 i = 0; i < ACinematicEndActor::MaxRockets; ++i) EXPECT_TRUE(IsValid(Ends[0]->StartRockets[i].Get())) << i;
  EXPECT_NE(Ends[0]->LaunchingCamera.Get(), nullptr);
}
