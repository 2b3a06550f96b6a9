// Navigation over a small world: a floor with its top at z = 0, and a wall
// across its middle that leaves a way round at either end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/config/ConfigCache.h"
#include "engine/core/Random.h"
#include "engine/navigation/NavModifierComponent.h"
#include "engine/navigation/NavigationSystem.h"
#include "support/WorldTestEnv.h"

namespace {
// The modifier is not the root and is left unattached: it follows the actor.
class AModifierActor : public AActor {
 public:
  QB_CLASS(AModifierActor, AActor)
  AModifierActor() {
    SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
    Modifier = CreateDefaultSubobject<UNavModifierComponent>("Modifier");
  }
  UNavModifierComponent* Modifier = nullptr;
};

// Obstacle areas cost the same as open ground.
class UCheapObstacleFilter : public UNavigationQueryFilter {
 public:
  QB_CLASS(UCheapObstacleFilter, UNavigationQueryFilter)
  UCheapObstacleFilter() {
    FNavigationFilterArea A;
    A.AreaClass = UNavArea_Obstacle::StaticClass();
    A.bOverrideTravelCost = true;
    A.TravelCostOverride = 1.f;
    Areas.push_back(A);
  }
};

// Obstacle areas are shut out.
class UNoObstacleFilter : public UNavigationQueryFilter {
 public:
  QB_CLASS(UNoObstacleFilter, UNavigationQueryFilter)
  UNoObstacleFilter() {
    FNavigationFilterArea A;
    A.AreaClass = UNavArea_Obstacle::StaticClass();
    A.bIsExcluded = true;
    Areas.push_back(A);
  }
};

struct FBox2D {
  float MinX, MinY, MaxX, MaxY;
  bool Contains(const FVector& P, float Margin = 0.f) const {
    return P.X > MinX + Margin && P.X < MaxX - Margin && P.Y > MinY + Margin && P.Y < MaxY - Margin;
  }
  // Whether the segment a-b passes through the box (slab test).
  bool Crosses(const FVector& A, const FVector& B) const {
    float T0 = 0.f, T1 = 1.f;
    const float Lo[2] = {MinX, MinY}, Hi[2] = {MaxX, MaxY}, P[2] = {A.X, A.Y}, D[2] = {B.X - A.X, B.Y - A.Y};
    for (int k = 0; k < 2; ++k) {
      if (std::fabs(D[k]) < 1.e-6f) {
        if (P[k] <= Lo[k] || P[k] >= Hi[k]) return false;
        continue;
      }
      float Ta = (Lo[k] - P[k]) / D[k], Tb = (Hi[k] - P[k]) / D[k];
      if (Ta > Tb) std::swap(Ta, Tb);
      T0 = std::max(T0, Ta);
      T1 = std::min(T1, Tb);
      if (T0 >= T1) return false;
    }
    return true;
  }
};

// The wall and its box on the floor.
constexpr FBox2D WallBox{-50.f, -600.f, 50.f, 600.f};
const FVector Start(-500.f, 0.f, 90.f), Goal(500.f, 0.f, 90.f);
}  // namespace

QB_IMPLEMENT_CLASS(AModifierActor, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UCheapObstacleFilter, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UNoObstacleFilter, "/Script/Tests", CLASS_None) {}

class NavigationTest : public qbtest::FWorldTest {
 public:
  void FloorAndWall() {
    Box(FVector(0, 0, -50), FVector(1000, 1000, 50));
    Wall = Box(FVector(0, 0, 100), FVector(50, 600, 100));
  }
  AModifierActor* Modifier(const FVector& At, const FVector& Extent, UClass* Area) {
    auto* M = World->SpawnActorDeferred<AModifierActor>(nullptr, FTransform(At));
    M->Modifier->BoxExtent = Extent;
    M->Modifier->AreaClass = Area;
    World->FinishSpawning(M);
    return M;
  }
  UNavigationSystemV1* Nav() const { return UNavigationSystemV1::GetCurrent(World); }
  UNavigationPath* Path(const FVector& From, const FVector& To, UClass* Filter = nullptr) const {
    return UNavigationSystemV1::FindPathToLocationSynchronously(World, From, To, nullptr, Filter);
  }
  bool OnMesh(const FVector& P) const {
    FNavLocation L;
    return Nav()->ProjectPointToNavigation(P, L, FVector(5, 5, 20));
  }
  // The sign of the side (in Y) on which a path rounds the wall.
  static float SideOf(const UNavigationPath* P) {
    float Far = 0.f;
    for (const FVector& V : P->PathPoints)
      if (std::fabs(V.Y) > std::fabs(Far)) Far = V.Y;
    return Far > 0.f ? 1.f : (Far < 0.f ? -1.f : 0.f);
  }
  AStaticBoxActor* Wall = nullptr;
};

TEST_F(NavigationTest, APathGoesRoundTheWall) {
  FloorAndWall();
  UNavigationPath* P = Path(Start, Goal);
  ASSERT_NE(P, nullptr);
  ASSERT_TRUE(P->IsValid());
  const auto& Pts = P->PathPoints;
  ASSERT_GE(Pts.size(), 3u);
  // Both ends are projected on the floor under the query points.
  EXPECT_NEAR(Pts.front().X, Start.X, 1.f);
  EXPECT_NEAR(Pts.front().Y, Start.Y, 1.f);
  EXPECT_NEAR(Pts.back().X, Goal.X, 1.f);
  EXPECT_NEAR(Pts.back().Y, Goal.Y, 1.f);
  for (const FVector& V : Pts) EXPECT_NEAR(V.Z, 0.f, 15.f);
  // Corners keep about the agent's radius from the wall.
  const float Clear = Nav()->GetBuildSettings().AgentRadius * 0.5f;
  const FBox2D Kept{WallBox.MinX - Clear, WallBox.MinY - Clear, WallBox.MaxX + Clear, WallBox.MaxY + Clear};
  for (size_t i = 1; i < Pts.size(); ++i)
    EXPECT_FALSE(Kept.Crosses(Pts[i - 1], Pts[i])) << "segment " << i;
  // Round the end of the wall: at least the two legs to a corner beyond it.
  EXPECT_GT(P->GetPathLength(), 2.f * std::hypot(500.f, 600.f));
}

TEST_F(NavigationTest, NoPathToAGoalBeyondAGapOrOffTheMesh) {
  FloorAndWall();
  Box(FVector(1600, 0, -50), FVector(300, 1000, 50));  // across a 300 gap
  struct FCase {
    const char* Name;
    FVector Goal;
  };
  const FCase Cases[] = {{"BeyondTheGap", FVector(1600, 0, 90)},
                         {"HighAboveTheFloor", FVector(0, 0, 3000)},
                         {"OutsideTheFloor", FVector(0, 3000, 90)}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    UNavigationPath* P = Path(Start, C.Goal);
    ASSERT_NE(P, nullptr);  // the world has a mesh, just no way there
    EXPECT_FALSE(P->IsValid());
    EXPECT_TRUE(P->PathPoints.empty());
    EXPECT_FLOAT_EQ(P->GetPathLength(), 0.f);
  }
  // The far floor has a mesh of its own: a path on it is fine.
  UNavigationPath* There = Path(FVector(1500, -300, 90), FVector(1700, 300, 90));
  ASSERT_NE(There, nullptr);
  EXPECT_TRUE(There->IsValid());
}

TEST_F(NavigationTest, RandomPointsLieOnTheFloorInsideTheRadiusAndOutsideBlockedVolumes) {
  FloorAndWall();
  const FBox2D NullBox{200.f, -150.f, 400.f, 150.f};
  Modifier(FVector(300, 0, 0), FVector(100, 150, 100), UNavArea_Null::StaticClass());
  World->Tick(1.f / 60.f);
  FSeededRandom Seeded(7);
  FScopedRandomSource Scope(Seeded);
  const FVector Origin(150.f, 0.f, 90.f);
  constexpr float Radius = 500.f;
  for (bool bReachable : {false, true}) {
    SCOPED_TRACE(bReachable ? "reachable" : "navigable");
    int32 Found = 0, LeftOfWall = 0;
    for (int i = 0; i < 300; ++i) {
      FNavLocation L;
      const bool bOk = bReachable ? Nav()->GetRandomReachablePointInRadius(Origin, Radius, L)
                                  : Nav()->GetRandomPointInNavigableRadius(Origin, Radius, L);
      if (!bOk) continue;
      ++Found;
      const FVector& P = L.Location;
      EXPECT_LE(FVector::Dist2D(P, Origin), Radius + 0.01f);
      EXPECT_NEAR(P.Z, 0.f, 15.f);
      EXPECT_TRUE(std::fabs(P.X) <= 1000.f && std::fabs(P.Y) <= 1000.f) << P.X << ", " << P.Y;
      EXPECT_FALSE(WallBox.Contains(P)) << P.X << ", " << P.Y;
      EXPECT_FALSE(NullBox.Contains(P, 0.5f)) << P.X << ", " << P.Y;
      EXPECT_TRUE(L.HasNodeRef());
      LeftOfWall += P.X < 0.f;
    }
    EXPECT_EQ(Found, 300);
    // The circle reaches past the wall, but a walk round its end leaves the circle.
    if (bReachable)
      EXPECT_EQ(LeftOfWall, 0);
    else
      EXPECT_GT(LeftOfWall, 0);
  }
}

TEST_F(NavigationTest, ScriptedDrawsGiveExactPoints) {
  Box(FVector(0, 0, -50), FVector(1000, 1000, 50));
  Modifier(FVector(400, 0, 0), FVector(100, 100, 100), UNavArea_Null::StaticClass());
  World->Tick(1.f / 60.f);
  const FVector Origin(0.f, 0.f, 90.f);
  constexpr float Radius = 400.f;

  // Distance Radius * sqrt(draw), then angle 2 pi * draw: the first point
  // (400, 0) lies in the null box, so a second pair of draws is taken.
  FScriptedRandom Script{0x7FFF, 0, 0, 0};
  {
    FScopedRandomSource Scope(Script);
    FNavLocation L;
    ASSERT_TRUE(Nav()->GetRandomPointInNavigableRadius(Origin, Radius, L));
    EXPECT_EQ(L.Location.X, 0.f);
    EXPECT_EQ(L.Location.Y, 0.f);
    EXPECT_NEAR(L.Location.Z, 0.f, 15.f);
  }
  EXPECT_EQ(Script.Drawn(), 4);
  EXPECT_EQ(Script.Overruns(), 0);

  const int32 RawDist = FScriptedRandom::ForFraction(0.25f), RawAngle = FScriptedRandom::ForFraction(0.25f);
  FScriptedRandom Quarter{RawDist, RawAngle};
  FScopedRandomSource Scope(Quarter);
  FNavLocation L;
  ASSERT_TRUE(Nav()->GetRandomReachablePointInRadius(Origin, Radius, L));
  const float Dist = Radius * std::sqrt(float(RawDist) / 32767.f);
  const float Angle = 2.f * FMath::Pi * float(RawAngle) / 32767.f;
  EXPECT_NEAR(L.Location.X, Dist * std::cos(Angle), 0.01f);  // about (0, 200)
  EXPECT_NEAR(L.Location.Y, Dist * std::sin(Angle), 0.01f);
  EXPECT_EQ(Quarter.Drawn(), 2);
}

TEST_F(NavigationTest, AModifierChangesPathsAfterTheFrameAndUntilItLeaves) {
  FloorAndWall();
  // Nearer the +Y end of the wall, so the plain way is round that end.
  const FVector From(-500, 300, 90), To(500, 300, 90);
  struct FCase {
    const char* Name;
    UClass* Area;
    UClass* Filter;
    float Side;  // round which end the path goes with the modifier in place
  };
  const FCase Cases[] = {
      {"NullAreaBlocksTheWay", UNavArea_Null::StaticClass(), nullptr, -1.f},
      {"ObstacleAreaIsDear", UNavArea_Obstacle::StaticClass(), nullptr, -1.f},
      {"FilterMakesTheObstacleCheap", UNavArea_Obstacle::StaticClass(), UCheapObstacleFilter::StaticClass(), 1.f},
      {"FilterShutsTheObstacleOut", UNavArea_Obstacle::StaticClass(), UNoObstacleFilter::StaticClass(), -1.f},
      {"DefaultAreaChangesNothing", UNavArea_Default::StaticClass(), nullptr, 1.f},
  };
  ASSERT_EQ(SideOf(Path(From, To)), 1.f);
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Over the way round the +Y end of the wall, from the floor up.
    AModifierActor* M = Modifier(FVector(0, 800, 0), FVector(200, 200, 100), C.Area);
    EXPECT_TRUE(Nav()->IsNavigationDirty());
    EXPECT_EQ(SideOf(Path(From, To, C.Filter)), 1.f);  // the old mesh until the frame ends
    World->Tick(1.f / 60.f);
    EXPECT_FALSE(Nav()->IsNavigationDirty());
    EXPECT_EQ(SideOf(Path(From, To, C.Filter)), C.Side);
    M->Destroy();
    World->Tick(1.f / 60.f);
    EXPECT_EQ(SideOf(Path(From, To, C.Filter)), 1.f);
  }
}

TEST_F(NavigationTest, StaticGeometryChangesAreRebuiltAtTheEndOfTheFrame) {
  struct FCase {
    const char* Name;
    std::function<void(NavigationTest&)> Change;
    FVector Probe;
    bool bBefore, bAfter;
  };
  const FCase Cases[] = {
      {"ABoxIsAdded", [](NavigationTest& T) { T.Box(FVector(-600, -600, 100), FVector(100, 100, 100)); },
       FVector(-600, -600, 0), true, false},
      {"TheWallMoves", [](NavigationTest& T) { T.Wall->SetActorLocation(FVector(600, 0, 100)); },
       FVector(0, 0, 0), false, true},
      {"TheWallIsDestroyed", [](NavigationTest& T) { T.Wall->Destroy(); }, FVector(0, 0, 0), false, true},
      {"TheWallStopsBlocking",
       [](NavigationTest& T) { T.Wall->GetBox()->SetCollisionProfileName(FName("OverlapAll")); }, FVector(0, 0, 0),
       false, true},
      {"TheWallGrows", [](NavigationTest& T) { T.Wall->GetBox()->SetBoxExtent(FVector(50, 900, 100)); },
       FVector(0, 800, 0), true, false},
      {"AMobileBoxChangesNothing",
       [](NavigationTest& T) { T.Box(FVector(-600, -600, 100), FVector(100, 100, 100), "BlockAllDynamic"); },
       FVector(-600, -600, 0), true, true},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    NewWorld();
    FloorAndWall();
    ASSERT_EQ(OnMesh(C.Probe), C.bBefore);
    C.Change(*this);
    EXPECT_EQ(OnMesh(C.Probe), C.bBefore);
    World->Tick(1.f / 60.f);
    EXPECT_EQ(OnMesh(C.Probe), C.bAfter);
    EXPECT_GT(Nav()->GetNumTiles(), 0);
  }
}

TEST_F(NavigationTest, AWorldWithoutGeometryAnswersNo) {
  UNavigationSystemV1* N = Nav();
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(UNavigationSystemV1::GetCurrent(World), N);  // made once
  EXPECT_FALSE(N->HasNavigationData());
  EXPECT_EQ(Path(Start, Goal), nullptr);
  FNavLocation L;
  EXPECT_FALSE(N->GetRandomPointInNavigableRadius(FVector(), 500.f, L));
  EXPECT_FALSE(N->GetRandomReachablePointInRadius(FVector(), 500.f, L));
  EXPECT_FALSE(N->ProjectPointToNavigation(FVector(), L));
  EXPECT_EQ(UNavigationSystemV1::FindPathToLocationSynchronously(nullptr, Start, Goal), nullptr);
  EXPECT_EQ(UNavigationSystemV1::GetCurrent(nullptr), nullptr);

  // A client world gets no navigation of its own.
  UWorld* Client = NewObject<UWorld>();
  Client->SetNetMode(ENetMode::Client);
  Client->BeginPlay();
  EXPECT_EQ(UNavigationSystemV1::GetCurrent(Client), nullptr);
  EXPECT_EQ(UNavigationSystemV1::FindPathToLocationSynchronously(Client, Start, Goal), nullptr);
  // Unless the config lets clients navigate too.
  auto* Defaults = UNavigationSystemV1::StaticClass()->GetDefaultObject<UNavigationSystemV1>();
  Defaults->bAllowClientSideNavigation = true;
  EXPECT_NE(UNavigationSystemV1::GetCurrent(Client), nullptr);
  Defaults->bAllowClientSideNavigation = false;
  Client->CleanupWorld();
}

// A machine's own mesh for local queries: not the world's, built once from
// what is there then.
TEST_F(NavigationTest, ADetachedSystemFindsPathsButIsNotTheWorldsAndKeepsItsFirstBuild) {
  FloorAndWall();
  UNavigationSystemV1* Own = UNavigationSystemV1::BuildDetached(World);
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(UNavigationSystemV1::FindExisting(World), nullptr);
  UNavigationPath* P = Own->FindPath(Start, Goal);
  ASSERT_TRUE(P && P->IsValid());
  EXPECT_GT(P->GetPathLength(), 2.f * std::hypot(500.f, 600.f));  // round the wall
  Wall->Destroy();
  World->Tick(0.1f);
  P = Own->FindPath(Start, Goal);
  ASSERT_TRUE(P && P->IsValid());
  EXPECT_GT(P->GetPathLength(), 2.f * std::hypot(500.f, 600.f));
  EXPECT_EQ(UNavigationSystemV1::BuildDetached(nullptr), nullptr);
}

TEST_F(NavigationTest, BadQueriesOnABuiltMeshAnswerNo) {
  FloorAndWall();
  const float NaN = std::nanf("");
  FNavLocation L;
  EXPECT_FALSE(Nav()->GetRandomPointInNavigableRadius(FVector(NaN, 0, 0), 500.f, L));
  EXPECT_FALSE(Nav()->GetRandomPointInNavigableRadius(Start, NaN, L));
  EXPECT_FALSE(Nav()->GetRandomReachablePointInRadius(Start, -1.f, L));
  EXPECT_FALSE(Nav()->ProjectPointToNavigation(FVector(0, NaN, 0), L));
  UNavigationPath* P = Path(FVector(NaN, 0, 0), Goal);
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->PathPoints.empty());
  // A radius of nothing answers the point under the origin itself.
  ASSERT_TRUE(Nav()->GetRandomPointInNavigableRadius(Start, 0.f, L));
  EXPECT_FLOAT_EQ(L.Location.X, Start.X);
  EXPECT_FLOAT_EQ(L.Location.Y, Start.Y);
}

TEST_F(NavigationTest, AMapPlacedSettingsActorShapesTheMesh) {
  // A wall along X = 0 with a gap 200 wide in its middle.
  Box(FVector(0, 0, -50), FVector(1000, 1000, 50));
  Box(FVector(0, -550, 100), FVector(50, 450, 100));
  Box(FVector(0, 550, 100), FVector(50, 450, 100));
  const FVector Gap(0, 0, 0);
  EXPECT_EQ(Nav()->GetBuildSettings(), ARecastNavMesh::StaticClass()->GetDefaultObject<ARecastNavMesh>()->GetBuildSettings());
  EXPECT_TRUE(OnMesh(Gap));  // room for a dinosaur

  auto* Settings = World->SpawnActorDeferred<ARecastNavMesh>(nullptr, FTransform());
  Settings->AgentRadius = 150.f;
  Settings->AgentMaxSlope = std::nanf("");  // unusable: the default, with a warning
  World->FinishSpawning(Settings);
  qb::log::FCapture Log;
  Nav()->Build();
  EXPECT_FLOAT_EQ(Nav()->GetBuildSettings().AgentRadius, 150.f);
  EXPECT_FLOAT_EQ(Nav()->GetBuildSettings().AgentMaxSlope, FNavMeshBuildSettings().AgentMaxSlope);
  EXPECT_TRUE(Log.Contains("AgentMaxSlope"));
  EXPECT_FALSE(OnMesh(Gap));  // too narrow for the wide agent
}

TEST(NavigationConfig, SettingsComeFromTheEngineConfig) {
  const auto Dir = std::filesystem::temp_directory_path() / ("qb-nav-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  std::ofstream(Dir / "DefaultEngine.ini") << "[/Script/NavigationSystem.RecastNavMesh]\n"
                                              "AgentRadius=70\nTileSizeUU=2000\n"
                                              "[/Script/NavigationSystem.NavigationSystemV1]\n"
                                              "bAllowClientSideNavigation=True\n";
  FConfigCache::Get().SetConfigDir(Dir);
  auto* Settings = NewObject<ARecastNavMesh>();
  auto* Nav = NewObject<UNavigationSystemV1>();
  EXPECT_EQ(FConfigCache::Get().LoadConfig(Settings), 2);
  EXPECT_EQ(FConfigCache::Get().LoadConfig(Nav), 1);
  FConfigCache::Get().SetConfigDir({});
  std::filesystem::remove_all(Dir);
  EXPECT_FLOAT_EQ(Settings->AgentRadius, 70.f);
  EXPECT_FLOAT_EQ(Settings->TileSizeUU, 2000.f);
  EXPECT_FLOAT_EQ(Settings->AgentHeight, FNavMeshBuildSettings().AgentHeight);
  EXPECT_TRUE(Nav->bAllowClientSideNavigation);
}

TEST_F(NavigationTest, APathLivesOnlyWhileSomeoneHoldsIt) {
  FloorAndWall();
  World->AddToRoot();  // the world itself is held by nobody here
  auto& Objects = FUObjectArray::Get();
  TWeakObjectPtr<UNavigationPath> Kept(Path(Start, Goal));
  Kept->AddToRoot();
  TWeakObjectPtr<UNavigationPath> Dropped(Path(Start, Goal));
  Objects.CollectUnreachable();
  ASSERT_TRUE(Kept.IsValid());
  EXPECT_FALSE(Dropped.IsValid());
  const int32 Before = Objects.LiveCount();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Path(Start, Goal)->IsValid());
  Objects.CollectUnreachable();
  EXPECT_EQ(Objects.LiveCount(), Before);
  // The one held is still whole.
  ASSERT_TRUE(Kept.IsValid());
  EXPECT_TRUE(Kept->IsValid());
  Kept->RemoveFromRoot();
  World->RemoveFromRoot();
}
