// What a party at rest costs: a host and four idle clients on the memory
// network, the round countdown running. Times the host's frame and counts the
// bytes it sends one client per second (the budget is 200 B/s per client).
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/core/Log.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "tests/support/NetHarness.h"

namespace {
using qbtest::FNetHarness;
constexpr int NumClients = 4;
constexpr float RoundSeconds = 3600.f;

ACustomGameState* GameStateOf(FGameMachine& M) {
  UWorld* W = M.GetWorld();
  return W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
}

bool EveryoneIn(FNetHarness& H) {
  if (H.Host->GetWorld()->GetPlayerControllers().size() != NumClients + 1) return false;
  for (auto& C : H.Clients) {
    auto* PC = C->GetWorld() ? C->GetWorld()->GetFirstPlayerController() : nullptr;
    auto* GS = GameStateOf(*C);
    if (!PC || !PC->GetPawn() || !GS || GS->GetCustomPlayerStates().size() != NumClients + 1) return false;
  }
  return true;
}

// Steps everybody one frame; returns the host's share of it.
double StepTimed(FNetHarness& H) {
  auto Start = std::chrono::steady_clock::now();
  H.Host->Tick(FNetHarness::Dt);
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  for (auto& C : H.Clients) C->Tick(FNetHarness::Dt);
  H.Net.Pump(FNetHarness::Dt);
  return Seconds;
}
}  // namespace

static void BM_HostFrameAtRest(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FNetHarness H;
  if (!H.StartHost("DevArena_Lvl")) return State.SkipWithError("host did not start");
  for (int i = 0; i < NumClients; ++i) {
    std::string Name = "Dino" + std::to_string(i + 1);
    if (!H.AddClient("?Name=" + Name, [&](FGameMachine& M) {
          M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Name);
        }))
      return State.SkipWithError("client did not join");
  }
  if (!H.StepUntil([&] { return EveryoneIn(H); }, 1200)) return State.SkipWithError("the party did not assemble");
  ACustomGameState* GS = GameStateOf(*H.Host);
  if (!GS) return State.SkipWithError("no game state");
  GS->ServerStartTimer(RoundSeconds);
  H.Step(120);  // let the joins and profiles settle

  auto Conns = H.Host->GetNetDriver()->GetClientConnections();
  if (Conns.empty()) return State.SkipWithError("no client connection");
  UNetConnection* First = Conns.front();
  FNetConnection* Wire = H.Host->GetEndpoint()->FindConnection(FConnId(First->ConnectionId));
  const uint64 PayloadBefore = First->PayloadBytesSent;
  const uint64 MessagesBefore = uint64(First->MessagesSent);
  const uint64 WireBefore = Wire ? Wire->GetTransportStats().BytesSent : 0;
  int64 Frames = 0;
  double HostSeconds = 0;
  for (auto _ : State) {
    double T = StepTimed(H);
    State.SetIterationTime(T);
    HostSeconds += T;
    ++Frames;
    if (GS->GetTimer() < 10.f) GS->ServerStartTimer(RoundSeconds);  // keep it counting, never ending
  }
  const double GameSeconds = double(Frames) * FNetHarness::Dt;
  State.counters["payload_B/s/client"] = double(First->PayloadBytesSent - PayloadBefore) / GameSeconds;
  State.counters["msgs/s/client"] = double(uint64(First->MessagesSent) - MessagesBefore) / GameSeconds;
  if (Wire) State.counters["wire_B/s/client"] = double(Wire->GetTransportStats().BytesSent - WireBefore) / GameSeconds;
  // The share of a 60 Hz frame the host spends, in percent.
  State.counters["budget_%"] = 100.0 * HostSeconds / double(Frames) * 60.0;
}
BENCHMARK(BM_HostFrameAtRest)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

BENCHMARK_MAIN();
