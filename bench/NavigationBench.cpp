// Navigation on the dev island (12000 x 12000, two ridges and three rocks):
// a full mesh build, the partial rebuild after an obstacle moves, a path
// across the island and a drop's random point. Goals: a full build under
// 100 ms (once, as the map loads), a rebuild after one obstacle moves under
// 10 ms (at the end of that frame), a path across under 2% of a 60 Hz frame
// (333 us), a random point under 50 us.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/MapLoader.h"

namespace {
struct FIsland {
  UWorld* World = nullptr;
  UNavigationSystemV1* Nav = nullptr;
  FIsland() {
    qb::log::SetConsoleLevel(ELogVerbosity::Error);
    FTypeRegistry::Get().ProcessPending();
    auto Map = FMapLoader::Read("DevIsland_Lvl");
    if (!Map) return;
    World = FMapLoader::CreateWorld(nullptr, *Map, ENetMode::Standalone);
    World->BeginPlay();
    Nav = UNavigationSystemV1::GetCurrent(World);
  }
  ~FIsland() {
    if (World) World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  bool Ok(benchmark::State& State) const {
    if (Nav && Nav->HasNavigationData()) return true;
    State.SkipWithError("the dev island has no navigation mesh");
    return false;
  }
};
}  // namespace

static void BM_NavMeshFullBuild(benchmark::State& State) {
  FIsland I;
  if (!I.Ok(State)) return;
  for (auto _ : State) I.Nav->Build();
  State.counters["tiles"] = double(I.Nav->GetNumTiles());
  State.counters["polys"] = double(I.Nav->GetNumPolys());
}
BENCHMARK(BM_NavMeshFullBuild)->Unit(benchmark::kMillisecond);

static void BM_NavMeshRebuildAfterARockMoves(benchmark::State& State) {
  FIsland I;
  if (!I.Ok(State)) return;
  AActor* Rock = I.World->FindActorByName(FName("Rock_North"));
  if (!Rock) return State.SkipWithError("no Rock_North");
  const FVector Home = Rock->GetActorLocation();
  bool bAway = false;
  for (auto _ : State) {
    bAway = !bAway;
    Rock->SetActorLocation(Home + FVector(bAway ? 300.f : 0.f, 0.f, 0.f));
    I.Nav->RebuildDirtyAreas();
  }
}
BENCHMARK(BM_NavMeshRebuildAfterARockMoves)->Unit(benchmark::kMillisecond);

static void BM_NavPathAcrossTheIsland(benchmark::State& State) {
  FIsland I;
  if (!I.Ok(State)) return;
  size_t Points = 0;
  int64 N = 0;
  for (auto _ : State) {
    UNavigationPath* P =
        UNavigationSystemV1::FindPathToLocationSynchronously(I.World, FVector(-5000, 0, 100), FVector(5000, 0, 100));
    Points = P ? P->PathPoints.size() : 0;
    if (P) P->MarkAsGarbage();
    if (++N % 1024 == 0) FUObjectArray::Get().CollectGarbage();
  }
  State.counters["points"] = double(Points);
}
BENCHMARK(BM_NavPathAcrossTheIsland)->Unit(benchmark::kMicrosecond);

static void BM_NavRandomPointForADrop(benchmark::State& State) {
  FIsland I;
  if (!I.Ok(State)) return;
  FSeededRandom Seeded(3);
  FScopedRandomSource Scope(Seeded);
  int64 Found = 0;
  for (auto _ : State) {
    FNavLocation L;
    Found += I.Nav->GetRandomPointInNavigableRadius(FVector(0, 2000, 100), 500.f, L);
  }
  State.counters["found"] = benchmark::Counter(double(Found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NavRandomPointForADrop)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
