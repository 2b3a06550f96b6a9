// Server frame cost of the ski race with 8 racers on GlaglaSki_Lvl while
// the track is laid ahead and taken away behind them (platforms, obstacles
// and pins spawned and destroyed as they go, racers ranked every frame).
// Goal: under 1% of a 60 Hz frame (167 us).
#include <benchmark/benchmark.h>

#include "content/Blueprints/GlaglaSkiContentClasses.h"
#include "engine/core/Log.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"

namespace {
constexpr float Dt = 1.f / 60.f;
constexpr int32 NumRacers = 8;

struct FRace {
  FGameMachine M;
  UWorld* W = nullptr;
  ABP_GlaglaSkiGameMode* GM = nullptr;
  std::vector<ABowlingCharacter*> Racers;
  int64 Spawned = 0, Destroyed = 0;

  bool Start() {
    FEngineBoot::Start();
    // A track that never ends and play that the clock does not stop.
    nlohmann::json& D = ABP_GlaglaSkiGameMode::StaticClass()->ContentDefaults();
    if (!D.is_object()) D = nlohmann::json::object();
    D.update({{"nbPlateform", 1 << 30}, {"gameTimer", 0}, {"waitingTimer", 0.1}, {"setupTimer", 0.1}});
    if (!M.OpenStandalone("GlaglaSki_Lvl")) return false;
    W = M.GetWorld();
    GM = Cast<ABP_GlaglaSkiGameMode>(W->GetAuthGameMode());
    auto* GS = Cast<ABowling_GS>(W->GetGameState());
    if (!GM || !GS) return false;
    if (auto* Own = W->GetFirstPlayerController()->GetPawn<ABowlingCharacter>()) Racers.push_back(Own);
    // The other seats, spread across the slope.
    for (int32 i = int32(Racers.size()); i < NumRacers; ++i) {
      auto* R = W->SpawnActor<ABP_SkiRacer>(nullptr, FVector(-600, -1050.f + 300.f * float(i), 100), FRotator());
      auto* C = W->SpawnActor<AController>();
      C->InitPlayerState();
      GS->AddPlayerState(C->GetPlayerState());
      C->Possess(R);
      Racers.push_back(R);
    }
    W->OnActorSpawned.AddLambda([this](AActor* A) { Spawned += Cast<APlatFormGlagla>(A) != nullptr; });
    W->OnActorDestroyed.AddLambda([this](AActor* A) { Destroyed += Cast<APlatFormGlagla>(A) != nullptr; });
    for (int i = 0; i < 60 && GS->GetGameStep() != EGameStep::IN_GAME; ++i) M.Tick(Dt);
    return GS->GetGameStep() == EGameStep::IN_GAME;
  }
  void Frame() {
    // The own racer's controller steers it; the others go straight.
    for (size_t i = 1; i < Racers.size(); ++i)
      if (!Racers[i]->GetIsStun()) Racers[i]->AddMovementInput(FVector(1, 0, 0));
    M.Tick(Dt);
  }
};
}  // namespace

static void BM_GlaglaSkiServerFrame(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FSeededRandom Random(7);
  FScopedRandomSource Scope(Random);
  FRace Race;
  if (!Race.Start()) {
    State.SkipWithError("the race did not start");
    return;
  }
  for (int i = 0; i < 120; ++i) Race.Frame();  // under way
  const int64 Spawned0 = Race.Spawned, Destroyed0 = Race.Destroyed;
  for (auto _ : State) Race.Frame();
  const double Seconds = double(State.iterations()) * Dt;
  State.counters["racers"] = benchmark::Counter(double(Race.GM->GetPlayerCharacters().size()));
  State.counters["platforms_spawned_per_s"] = benchmark::Counter(double(Race.Spawned - Spawned0) / Seconds);
  State.counters["platforms_destroyed_per_s"] = benchmark::Counter(double(Race.Destroyed - Destroyed0) / Seconds);
  // Fraction of a 60 Hz frame one server frame takes (0.01 is the 1% goal).
  State.counters["frame_fraction_60hz"] =
      benchmark::Counter(double(State.iterations()) * Dt, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlaglaSkiServerFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
