// What objects cost: making N of them in the transient package (unique names
// come from a per-outer counter, so 16,000 should take about 4 times as long
// as 4,000), and one reachability pass over a host with a client playing on
// the main island (the world, its actors and components, the game instances,
// the default objects and the loaded content).
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/stats/StatModifier.h"

namespace {
void BM_MakeObjects(benchmark::State& State) {
  FEngineBoot::Start();
  const int64 N = State.range(0);
  std::vector<UObject*> Made;
  Made.reserve(size_t(N));
  for (auto _ : State) {
    for (int64 i = 0; i < N; ++i) Made.push_back(NewObject<UStatModifier>());
    State.PauseTiming();
    Made.clear();
    FUObjectArray::Get().CollectUnreachable();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK(BM_MakeObjects)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReachabilityPass(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FMemoryNetwork Net;
  FGameMachine Host, Client;
  if (!Host.Host("MainIsland_Lvl", std::make_unique<FMemoryTransport>(Net), "mem:host") ||
      !Client.Join("mem:host", std::make_unique<FMemoryTransport>(Net), "?Name=Ann")) {
    State.SkipWithError("could not start the party");
    return;
  }
  for (int i = 0; i < 300; ++i) {
    Host.Tick(1.f / 60.f);
    Client.Tick(1.f / 60.f);
    Net.Pump(1.f / 60.f);
  }
  for (auto _ : State) benchmark::DoNotOptimize(FUObjectArray::Get().CollectUnreachable());
  State.counters["objects"] = double(FUObjectArray::Get().LiveCount());
}
BENCHMARK(BM_ReachabilityPass)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
