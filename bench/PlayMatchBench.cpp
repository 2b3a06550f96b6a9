// The scripted match of `quarbelt play`, lobby to the end of the campaign.
//
// Speed: a host and three clients on the in-memory network, stepped at 60 Hz
// as fast as the processor goes: simulated seconds per wall second.
//
// Wire: the same party on real UDP (ENet over loopback) in one process,
// stepped in real time. Per client and per second, each way, counted as
// bench_ReplicationBench counts: whole datagrams as ENet's socket counters see
// them (its headers, acknowledgements and pings included) plus 28 bytes of
// UDP/IP header per datagram. "play" is from the lobby's start to the end of
// the campaign (days, travels, minigames); "rest" is ten seconds after it,
// everyone standing on the island with nothing pressed.
// Goals: at most 2,000 B/s per client in play and 200 B/s at rest, each way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ostream>

#include "app/MatchCommand.h"
#include "engine/core/Log.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/GameMachine.h"

namespace {
constexpr double UdpIpHeaderBytes = 28;
constexpr int RestFrames = 10 * 60;

// Framed message bytes the host handed its connections, by kind: where the
// downstream bytes go.
struct FByKind {
  uint64 Bytes[size_t(ENetMessageKind::Count)] = {};
};

void CountHostSends(FGameMachine& Host, FByKind& Into) {
  UNetDriver* D = Host.GetNetDriver();
  if (!D) return;
  auto Inner = D->SendHook;
  D->SendHook = [Inner, &Into](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (size_t(Kind) < size_t(ENetMessageKind::Count)) Into.Bytes[size_t(Kind)] += FNetPacketWriter::FramedSize(Payload.size());
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
}

void Quiet() { qb::log::SetConsoleLevel(ELogVerbosity::Error); }

double WallSeconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// Every client's socket totals, summed.
FNetConnStats ClientTotals(const FScriptedMatch& M, int Players) {
  FNetConnStats Sum;
  for (int Seat = 1; Seat < Players; ++Seat) {
    FGameMachine* C = M.Client(Seat);
    auto* T = C && C->GetEndpoint() ? dynamic_cast<FEnetTransport*>(&C->GetEndpoint()->GetTransport()) : nullptr;
    if (!T) continue;
    const FNetConnStats S = T->GetSocketTotals();
    Sum.BytesSent += S.BytesSent;
    Sum.BytesReceived += S.BytesReceived;
    Sum.PacketsSent += S.PacketsSent;
    Sum.PacketsReceived += S.PacketsReceived;
  }
  return Sum;
}

void Report(benchmark::State& State, const char* Phase, const FNetConnStats& Before, const FNetConnStats& After,
            int Clients, double Seconds) {
  const double PerClient = 1.0 / (double(Clients) * Seconds);
  auto Wire = [&](uint64 Bytes, uint64 Datagrams) {
    return (double(Bytes) + UdpIpHeaderBytes * double(Datagrams)) * PerClient;
  };
  const std::string P = Phase;
  State.counters[P + "_down_wire_B/s"] =
      Wire(After.BytesReceived - Before.BytesReceived, After.PacketsReceived - Before.PacketsReceived);
  State.counters[P + "_up_wire_B/s"] = Wire(After.BytesSent - Before.BytesSent, After.PacketsSent - Before.PacketsSent);
  State.counters[P + "_down_dgram/s"] = double(After.PacketsReceived - Before.PacketsReceived) * PerClient;
  State.counters[P + "_up_dgram/s"] = double(After.PacketsSent - Before.PacketsSent) * PerClient;
}
}  // namespace

// Arguments: players, island days (0: the campaign's own five).
static void BM_PlayMatchSpeed(benchmark::State& State) {
  Quiet();
  double Simulated = 0, Wall = 0;
  for (auto _ : State) {
    FMatchOptions O;
    O.Players = int(State.range(0));
    O.Days = int(State.range(1));
    std::ostream Discard(nullptr);
    FScriptedMatch M(O, Discard, Discard);
    const auto Start = std::chrono::steady_clock::now();
    if (!M.Start()) return State.SkipWithError("the match did not start");
    while (M.Step()) {
    }
    Wall += WallSeconds(Start);
    Simulated += M.Now();
    if (M.Finish() != 0) return State.SkipWithError("the match did not reach its end");
  }
  State.counters["simulated_s"] = Simulated / double(State.iterations());
  State.counters["simulated_s_per_wall_s"] = Simulated / Wall;
}
BENCHMARK(BM_PlayMatchSpeed)->ArgNames({"players", "days"})->Args({2, 0})->Args({4, 0})->Iterations(1)->Unit(benchmark::kSecond);

// Arguments: players, island days.
static void BM_PlayMatchWire(benchmark::State& State) {
  Quiet();
  const int Players = int(State.range(0));
  for (auto _ : State) {
    FMatchOptions O;
    O.Players = Players;
    O.Days = int(State.range(1));
    O.bUdp = true;
    O.Pace = 1;
    std::ostream Discard(nullptr);
    FScriptedMatch M(O, Discard, Discard);
    if (!M.Start()) return State.SkipWithError("the match did not start");
    FByKind Sent, SentBefore;
    CountHostSends(*M.Host(), Sent);
    // Play: from the lobby's start, once everyone is in, to the campaign's end.
    bool bCounting = false;
    FNetConnStats PlayBefore;
    std::chrono::steady_clock::time_point PlayFrom;
    while (M.Step()) {
      UWorld* W = M.Host() ? M.Host()->GetWorld() : nullptr;
      if (!bCounting && W && W->GetMapName().ToString() != "Lobby_Lvl") {
        bCounting = true;
        PlayBefore = ClientTotals(M, Players);
        SentBefore = Sent;
        PlayFrom = std::chrono::steady_clock::now();
      }
    }
    const FNetConnStats PlayAfter = ClientTotals(M, Players);
    const FByKind SentInPlay = Sent;
    const double PlaySeconds = bCounting ? WallSeconds(PlayFrom) : 0;
    if (!bCounting || PlaySeconds <= 0) return State.SkipWithError("the match did not leave the lobby");
    const auto RestStart = std::chrono::steady_clock::now();
    M.Idle(RestFrames);
    const double RestSeconds = WallSeconds(RestStart);
    const FNetConnStats RestAfter = ClientTotals(M, Players);
    Report(State, "play", PlayBefore, PlayAfter, Players - 1, PlaySeconds);
    Report(State, "rest", PlayAfter, RestAfter, Players - 1, RestSeconds);
    State.counters["play_s"] = PlaySeconds;
    for (size_t K = 1; K < size_t(ENetMessageKind::Count); ++K)
      if (const uint64 B = SentInPlay.Bytes[K] - SentBefore.Bytes[K])
        State.counters[std::string("play_down_") + LexToString(ENetMessageKind(K)) + "_B/s"] =
            double(B) / (double(Players - 1) * PlaySeconds);
    if (M.Finish() != 0) return State.SkipWithError("the match did not reach its end");
  }
}
BENCHMARK(BM_PlayMatchWire)->ArgNames({"players", "days"})->Args({4, 2})->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
