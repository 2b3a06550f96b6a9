// Server frame cost of rolling, bumping dinosaurs on a flat map with 500
// static obstacles. Goals: 4 dinosaurs under 2% of a 60 Hz frame (333 us);
// 64 dinosaurs no more than 20 times the cost of 4.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Log.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

namespace {
constexpr float Dt = 1.f / 60.f;

struct FArena {
  UWorld* World = nullptr;
  std::vector<AQuarbeltCharacter*> Dinos;

  explicit FArena(int32 NumDinos) {
    World = NewObject<UWorld>();
    World->BeginPlay();
    Box(FVector(0, 0, -50), FVector(20000, 20000, 50));
    // 500 obstacles on a loose grid, leaving lanes to roll along.
    for (int32 i = 0; i < 500; ++i) {
      float X = float(i % 25) * 600.f - 7200.f + float((i * 37) % 200);
      float Y = float(i / 25) * 600.f - 5700.f + float((i * 53) % 200);
      Box(FVector(X, Y, 100), FVector(40, 40, 100));
    }
    // Dinosaurs packed near the middle so they meet, bump and hit things.
    for (int32 i = 0; i < NumDinos; ++i) {
      float X = float(i % 8) * 150.f - 525.f + 300.f;
      float Y = float(i / 8) * 150.f - 525.f + 300.f;
      auto* D = World->SpawnActor<AQuarbeltCharacter>(nullptr, FVector(X, Y, 82.15f), FRotator(0, float(i * 45), 0));
      auto* M = D->GetAcceleratingMovement();
      M->RollNeedStamina = false;  // keep rolling for the whole run
      // Half roll, half walk: rollers bump walkers and hard-hit each other.
      M->InputAccelerating = i % 2 == 0;
      M->bOrientRotationToMovement = true;
      Dinos.push_back(D);
    }
  }
  ~FArena() {
    World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  void Box(const FVector& At, const FVector& Extent) {
    auto* B = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(At));
    B->BoxExtent = Extent;
    World->FinishSpawning(B);
  }
  void Frame(uint64 N) {
    for (size_t i = 0; i < Dinos.size(); ++i) {
      // Each steers in its own slow circle.
      float A = float(N) * 0.02f + float(i);
      Dinos[i]->AddMovementInput(FVector(std::cos(A), std::sin(A), 0.f));
    }
    World->Tick(Dt);
  }
};
}  // namespace

static void BM_DinoServerFrame(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FArena Arena(int32(State.range(0)));
  uint64 N = 0;
  for (int i = 0; i < 60; ++i) Arena.Frame(N++);  // settle on the floor, start rolling
  int64 Bumps = 0, HardHits = 0;
  for (auto* D : Arena.Dinos) {
    D->GetAcceleratingMovement()->OnBumped.AddLambda([&] { ++Bumps; });
    D->GetAcceleratingMovement()->OnRollHardHitCollision.AddLambda([&] { ++HardHits; });
  }
  for (auto _ : State) Arena.Frame(N++);
  State.counters["bumps"] = benchmark::Counter(double(Bumps));
  State.counters["hard_hits"] = benchmark::Counter(double(HardHits));
  // Fraction of a 60 Hz frame one server frame takes (0.02 is the 2% goal).
  State.counters["frame_fraction_60hz"] =
      benchmark::Counter(double(State.iterations()) * Dt, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DinoServerFrame)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
