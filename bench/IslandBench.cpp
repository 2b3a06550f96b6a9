// The island server's frame with a party of four walking among the island's
// interactibles: harvest nodes, drops lying on the ground and loot crates, a
// third of each, spread over the middle of the dev island. The host and three
// clients run on the in-memory network; only the host's tick is timed, in
// processor time of its thread. Every player steers in a slow circle of its
// own, so trigger zones keep beginning and ending overlaps and the nearest
// interactible keeps being chosen again.
// Goal: 100 interactibles under 1% of a 60 Hz frame; 400 no more than five
// times 100.
#include <benchmark/benchmark.h>

#include <cmath>

#include <time.h>

#include "content/Blueprints/HarvestContentClasses.h"
#include "engine/core/Log.h"
#include "engine/runtime/EngineBoot.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "tests/support/NetHarness.h"

namespace {
constexpr float Dt = 1.f / 60.f;
constexpr int Players = 4;

double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

AIslandDinoCharacter* PawnOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<AIslandDinoCharacter>(PC->GetPawn()) : nullptr;
}

struct FIslandParty {
  qbtest::FNetHarness H;
  int64 Frame = 0;

  bool Assemble(std::string& Why) {
    FEngineBoot::Start();
    if (!H.StartHost("DevIsland_Lvl")) return Why = "host did not start", false;
    for (int i = 1; i < Players; ++i) {
      const std::string Name = "Dino" + std::to_string(i);
      if (!H.AddClient("?Name=" + Name, [&](FGameMachine& M) {
            M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Name);
          }))
        return Why = "a client did not join", false;
    }
    const bool bIn = H.StepUntil([&] {
      if (H.Host->GetWorld()->GetPlayerControllers().size() != size_t(Players)) return false;
      for (auto& C : H.Clients)
        if (!PawnOf(*C)) return false;
      return true;
    }, 60 * 60);
    return bIn || (Why = "the party did not assemble", false);
  }

  // Count interactibles on a grid over the island's middle, a third of each kind.
  void Spawn(int Count) {
    UWorld* W = H.Host->GetWorld();
    const int Side = int(std::ceil(std::sqrt(double(Count))));
    for (int i = 0; i < Count; ++i) {
      const FVector At(-2400.f + 4800.f * float(i % Side) / float(Side), -2400.f + 4800.f * float(i / Side) / float(Side),
                       0.f);
      switch (i % 3) {
        case 0: {
          auto* N = W->SpawnActorDeferred<ABP_Harvestable>(nullptr, FTransform(FRotator(), At));
          N->DroppedResourceClass = ABP_ResourceDrop_Wood::StaticClass();
          W->FinishSpawning(N);
          break;
        }
        case 1: W->SpawnActor<ABP_ResourceDrop_Stone>(nullptr, At); break;
        default: {
          auto* C = W->SpawnActor<ABP_LootCrate>(nullptr, At);
          C->AvailableLoots = {{ABP_ResourceDrop_Iron::StaticClass(), 2}};
        }
      }
    }
  }

  // One frame for everybody; the host's processor seconds.
  double Step() {
    int Index = 0;
    for (FGameMachine* M : Machines()) {
      if (AIslandDinoCharacter* D = PawnOf(*M)) {
        const float A = float(Frame) * 0.01f + float(Index) * 1.7f;
        D->AddMovementInput(FVector(std::cos(A), std::sin(A), 0.f));
      }
      ++Index;
    }
    const double Start = ThreadSeconds();
    H.Host->Tick(Dt);
    const double HostSeconds = ThreadSeconds() - Start;
    for (auto& C : H.Clients) C->Tick(Dt);
    H.Net.Pump(Dt);
    ++Frame;
    return HostSeconds;
  }

  std::vector<FGameMachine*> Machines() {
    std::vector<FGameMachine*> Out{H.Host.get()};
    for (auto& C : H.Clients) Out.push_back(C.get());
    return Out;
  }
};
}  // namespace

// Argument: interactibles. Each iteration is one second of play (60 frames);
// the reported time is the host's mean frame.
static void BM_IslandServerFrame(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FIslandParty P;
  std::string Why;
  if (!P.Assemble(Why)) return State.SkipWithError(Why.c_str());
  P.Spawn(int(State.range(0)));
  for (int i = 0; i < 3 * 60; ++i) P.Step();  // the mesh rebuilt round the nodes, everything opened on the clients
  double Total = 0;
  int64 Frames = 0;
  for (auto _ : State) {
    double Second = 0;
    for (int i = 0; i < 60; ++i) Second += P.Step();
    State.SetIterationTime(Second / 60.0);
    Total += Second;
    Frames += 60;
  }
  const double Mean = Total / double(Frames);
  State.counters["frame_us"] = Mean * 1e6;
  State.counters["budget_pct"] = 100.0 * Mean * 60.0;
  State.counters["interactibles"] = double(State.range(0));
}
BENCHMARK(BM_IslandServerFrame)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

BENCHMARK_MAIN();
