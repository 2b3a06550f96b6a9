// A day's delivery tasks from resource catalogues of growing size, and a
// thousand claim checks. Generation reads the catalogue once per task and
// shuffles its ids, so its cost should grow linearly with the catalogue.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
// Swaps in a resource table of N kinds for the benchmark's life.
struct FCatalogueOfSize {
  UResourceElementManagerSubsystem* Resources;
  TObjectPtr<UDataTable> Old;
  explicit FCatalogueOfSize(int64 N) {
    FEngineBoot::Start();
    Resources = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
    Old = Resources->ElementResourceIdsDataTable;
    nlohmann::json Rows = nlohmann::json::array();
    for (int64 i = 0; i < N; ++i)
      Rows.push_back({{"Name", "r" + std::to_string(i)}, {"Id", "Res_" + std::to_string(i)},
                      {"ResourceElement", "/Game/Data/Resources/DA_Wood_R.DA_Wood_R"}});
    auto* T = NewObject<UDataTable>(GetTransientPackage());
    T->SetRowStruct(FResourceElementReferenceId::StaticStruct());
    T->AddRowsFromJson(Rows, "bench");
    Resources->ElementResourceIdsDataTable = T;
  }
  ~FCatalogueOfSize() { Resources->ElementResourceIdsDataTable = Old; }
};

void BM_GenerateDayTasks(benchmark::State& State) {
  FCatalogueOfSize Catalogue(State.range(0));
  FSeededRandom R(11);
  FScopedRandomSource Src(R);
  auto* Factory = NewObject<UDefaultIslandDeliveryTaskFactory>(GetTransientPackage());
  for (auto _ : State) benchmark::DoNotOptimize(IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Factory));
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_GenerateDayTasks)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

void BM_ThousandClaimChecks(benchmark::State& State) {
  FCatalogueOfSize Catalogue(State.range(0));
  FSeededRandom R(5);
  FScopedRandomSource Src(R);
  FGameMachine Machine;
  if (!Machine.OpenStandalone("DevIsland_Lvl")) {
    State.SkipWithError("no island map");
    return;
  }
  auto* GS = Cast<AIslandGameState>(Machine.GetWorld()->GetGameState());
  auto* PS = Machine.GetWorld()->GetFirstPlayerController()->GetPlayerState<AIslandPlayerState>();
  auto* Factory = NewObject<UDefaultIslandDeliveryTaskFactory>(GetTransientPackage());
  std::vector<FDeliveryTask> Tasks = IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Factory);
  GS->SetTasks(Tasks);
  for (const FDeliveryTask& T : Tasks)
    for (const FResourceCount& C : T.ResourcesAsked) PS->ServerAddResourceById(C.ResourceElementId, 1);
  for (auto _ : State) {
    int OK = 0;
    for (int i = 0; i < 1000; ++i) OK += GS->CheckClaimTask(Tasks[i % Tasks.size()].Id, PS) == EClaimTaskResult::OK;
    benchmark::DoNotOptimize(OK);
  }
  State.SetComplexityN(State.range(0));
}
// Claims scan the day's tasks and the player's stores, not the catalogue.
BENCHMARK(BM_ThousandClaimChecks)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::o1);
}  // namespace

BENCHMARK_MAIN();
