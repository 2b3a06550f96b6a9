// A host builds its map's navigation mesh from the placed actors as play
// begins; a client loading the same map builds none (paths are the server's).
#include <gtest/gtest.h>

#include "engine/gameframework/PlayerStart.h"
#include "engine/navigation/NavigationSystem.h"
#include "support/NetHarness.h"

namespace {
// Whether segment a-b passes through the box's footprint.
bool Crosses(const AStaticBoxActor* B, const FVector& A, const FVector& C) {
  // Looks at X and Y alone, so height plays no part, and only points strictly inside count, so
  // running along an edge is no crossing. There are 201 samples with both ends included: a segment
  // of 1000 units is tested every 5.
  const FVector Lo = B->GetActorLocation() - B->BoxExtent, Hi = B->GetActorLocation() + B->BoxExtent;
  constexpr int Steps = 200;
  for (int i = 0; i <= Steps; ++i) {
    const FVector P = A + (C - A) * (float(i) / Steps);
    if (P.X > Lo.X && P.X < Hi.X && P.Y > Lo.Y && P.Y < Hi.Y) return true;
  }
  return false;
}
}  // namespace

TEST(MapNavigation, TheHostsIslandMeshWindsAPathRoundItsObstacles) {
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* Client = H.AddClient();
  ASSERT_NE(Client, nullptr);
  // Joining takes a number of frames, and the checks on the client below need its world to exist.
  ASSERT_TRUE(H.StepUntil([&] { return Client->GetWorld() && Client->GetWorld()->GetFirstPlayerController(); }));

  UWorld* World = H.Host->GetWorld();
  UNavigationSystemV1* Nav = UNavigationSystemV1::FindExisting(World);
  ASSERT_NE(Nav, nullptr);
  EXPECT_GT(Nav->GetNumTiles(), 0);
  EXPECT_EQ(UNavigationSystemV1::FindExisting(Client->GetWorld()), nullptr);
  EXPECT_EQ(UNavigationSystemV1::GetCurrent(Client->GetWorld()), nullptr);

  for (APlayerStart* Start : World->GetActorsOfClass<APlayerStart>()) {
    FNavLocation L;
    EXPECT_TRUE(Nav->ProjectPointToNavigation(Start->GetActorLocation(), L)) << Start->GetName();
  }

  const FVector West(-5000, 0, 100), East(5000, 0, 100);
  UNavigationPath* P = UNavigationSystemV1::FindPathToLocationSynchronously(World, West, East);
  ASSERT_NE(P, nullptr);
  ASSERT_TRUE(P->IsValid());
  std::vector<AStaticBoxActor*> Obstacles;
  // The ground is a box of the same class, and the path runs over it, so it is left out by name;
  // otherwise walking on it would count as a crossing.
  for (AStaticBoxActor* B : World->GetActorsOfClass<AStaticBoxActor>())
    if (B->GetFName() != FName("IslandGround")) Obstacles.push_back(B);
  // With no obstacles the loops below would pass without testing anything.
  ASSERT_FALSE(Obstacles.empty());
  for (size_t i = 1; i < P->PathPoints.size(); ++i)
    for (const AStaticBoxActor* B : Obstacles)
      EXPECT_FALSE(Crosses(B, P->PathPoints[i - 1], P->PathPoints[i])) << B->GetName() << ", segment " << i;
  // The straight line is 10000 units long, so the path must exceed 10500, which a route straight
  // through would not.
  EXPECT_GT(P->GetPathLength(), 1.05f * FVector::Dist(West, East));
}

TEST(MapNavigation, AMapWithoutFloorHasAnEmptyMeshThatAnswersNo) {
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("Lobby_Lvl"));
  H.Step();
  UNavigationSystemV1* Nav = UNavigationSystemV1::FindExisting(H.Host->GetWorld());
  // The system exists even when there is nothing to walk on, so a caller has to ask for the data
  // and not just check for null.
  ASSERT_NE(Nav, nullptr);
  EXPECT_FALSE(Nav->HasNavigationData());
  EXPECT_EQ(UNavigationSystemV1::FindPathToLocationSynchronously(H.Host->GetWorld(), FVector(), FVector(500, 0, 0)),
            nullptr);
  FNavLocation L;
  EXPECT_FALSE(Nav->GetRandomPointInNavigableRadius(FVector(), 500.f, L));
}
