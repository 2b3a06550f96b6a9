// What replication costs a party, measured two ways.
//
// On the wire: a host and its clients on real UDP (ENet over loopback), run in
// real time at 60 frames a second. Per client and per second, each way: whole
// datagrams as ENet's own socket counters see them (its headers, acknowledgements
// and keep-alive pings included) plus 28 bytes of UDP/IP header per datagram;
// and the framed messages split into property/call bytes and movement bytes.
// At rest it runs twice: as is, and with the movement messages held back, which
// is what the wire carries at rest once movement goes quiet there.
//
// The host's frame: the same party on the in-memory network, stepped as fast
// as it goes; only the host's tick is timed, in processor time of its thread.
// Frames in which the host runs its reachability pass are timed apart
// (pass_frame_us): in this one process that pass walks every client's
// objects as well, which a real host never holds.
//
// "rest": everyone stands still with the round countdown running. "play":
// every dinosaur steers in a slow circle and rolls two seconds in every three.
// Goals: at rest at most 200 B/s per client each way on the wire; the host's
// frame for 8 players under 0.5% of a 60 Hz budget, growing no faster than
// players x changed properties.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <time.h>

#include "engine/core/Log.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/EngineBoot.h"
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "tests/support/NetHarness.h"

namespace {
constexpr float Dt = 1.f / 60.f;
constexpr float RoundSeconds = 3600.f;
constexpr double UdpIpHeaderBytes = 28;
const char* const Map = "DevArena_Lvl";

// Framed message bytes one machine handed to its connections, by what they
// carry, by kind, and the movement states split into the receiver's own and
// the others'.
struct FSentBytes {
  uint64 Movement = 0;
  uint64 PropsAndCalls = 0;
  uint64 ByKind[size_t(ENetMessageKind::Count)] = {};
  uint64 OwnStates = 0, OtherStates = 0;
};

// Splits a MoveCorrect payload into the receiver's own state (the one that
// carries an acknowledgement) and the others'.
void CountStates(std::span<const uint8> Payload, FSentBytes& Into) {
  FArchive Ar(Payload);
  FMoveStatesHeader H;
  if (!H.Serialize(Ar)) return;
  while (Ar.Remaining() > 0) {
    const size_t Start = Ar.Tell();
    FMoveStateMessage M;
    M.ServerTimeMs = H.ServerTimeMs;
    if (!M.SerializeEntry(Ar)) return;
    (M.AckSeq ? Into.OwnStates : Into.OtherStates) += Ar.Tell() - Start;
  }
}

bool IsMovement(ENetMessageKind K) { return K == ENetMessageKind::ClientMove || K == ENetMessageKind::MoveCorrect; }

// Counts what a driver sends. With bHoldMovement, movement messages are
// neither sent nor counted: the wire as it is at rest once movement goes
// quiet (nobody moves, so nothing depends on them). The acknowledgement a
// held-back ClientMove carried goes as the PropsAck a quiet client sends.
void CountSends(UNetDriver* D, FSentBytes& Into, bool bHoldMovement) {
  auto Inner = D->SendHook;
  D->SendHook = [Inner, &Into, bHoldMovement](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload,
                                              bool bReliable) {
    if (Kind == ENetMessageKind::ClientMove && bHoldMovement) {
      FClientMoveMessage M;
      FArchive Ar(Payload);
      if (!M.Serialize(Ar) || !M.bAck) return;
      FArchive Ack;
      M.Ack.Serialize(Ack);
      Kind = ENetMessageKind::PropsAck;
      Payload = Ack.TakeBytes();
    }
    const bool bMovement = IsMovement(Kind);
    if (bMovement && bHoldMovement) return;
    const uint64 Framed = FNetPacketWriter::FramedSize(Payload.size());
    (bMovement ? Into.Movement : Into.PropsAndCalls) += Framed;
    if (size_t(Kind) < size_t(ENetMessageKind::Count)) Into.ByKind[size_t(Kind)] += Framed;
    if (Kind == ENetMessageKind::MoveCorrect) CountStates(Payload, Into);
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
}

ACustomGameState* GameStateOf(FGameMachine& M) {
  UWorld* W = M.GetWorld();
  return W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
}

AQuarbeltCharacter* PawnOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<AQuarbeltCharacter>(PC->GetPawn()) : nullptr;
}

enum class EActivity { Rest, Play };

double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// A host and clients on one transport kind, stepped together one frame at a time.
struct FParty {
  FMemoryNetwork Net;
  bool bUdp = false;
  std::unique_ptr<FGameMachine> Host;
  std::vector<std::unique_ptr<FGameMachine>> Clients;
  std::vector<FEnetTransport*> ClientSockets;
  FSentBytes HostSent, ClientsSent;
  int64 Frame = 0;
  std::chrono::steady_clock::time_point NextFrame;

  std::unique_ptr<INetTransport> Transport() {
    if (!bUdp) return std::make_unique<FMemoryTransport>(Net);
    return std::make_unique<FEnetTransport>();
  }

  // Players counts the host's own; false (with Why) if the party did not assemble.
  bool Assemble(int Players, bool bInUdp, std::string& Why, bool bHoldMovement = false) {
    bUdp = bInUdp;
    // The arena's party fits everyone, and on loopback they all share one address.
    FEngineBoot::Start();
    ABP_DevArenaGameMode::StaticClass()->ContentDefaults()["PartyPlayerMax"] = Players;
    std::unique_ptr<INetTransport> HostTransport = Transport();
    if (bUdp) {
      FEnetTransport::FSettings S;
      S.MaxPeersPerAddress = uint32(Players) + 4;
      HostTransport = std::make_unique<FEnetTransport>(S);
    }
    Host = std::make_unique<FGameMachine>();
    if (!Host->Host(Map, std::move(HostTransport), bUdp ? "127.0.0.1:0" : "mem:host")) return Why = "host did not start", false;
    const std::string Address = bUdp ? Host->GetEndpoint()->GetTransport().GetLocalAddress() : "mem:host";
    for (int i = 1; i < Players; ++i) {
      auto M = std::make_unique<FGameMachine>();
      const std::string Name = "Dino" + std::to_string(i);
      M->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Name);
      auto T = Transport();
      if (bUdp) ClientSockets.push_back(static_cast<FEnetTransport*>(T.get()));
      if (!M->Join(Address, std::move(T), "?Name=" + Name)) return Why = "a client did not join", false;
      Clients.push_back(std::move(M));
    }
    NextFrame = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 * 60 && !EveryoneIn(); ++i) Step(EActivity::Rest);
    if (!EveryoneIn()) return Why = "the party did not assemble", false;
    ACustomGameState* GS = GameStateOf(*Host);
    if (!GS) return Why = "no game state", false;
    GS->ServerStartTimer(RoundSeconds);
    CountSends(Host->GetNetDriver(), HostSent, bHoldMovement);
    for (auto& C : Clients) CountSends(C->GetNetDriver(), ClientsSent, bHoldMovement);
    return true;
  }

  bool EveryoneIn() const {
    if (Host->GetWorld()->GetPlayerControllers().size() != Clients.size() + 1) return false;
    for (auto& C : Clients) {
      auto* GS = GameStateOf(*C);
      if (!PawnOf(*C) || !GS || GS->GetCustomPlayerStates().size() != Clients.size() + 1) return false;
    }
    return true;
  }

  // One frame for everybody; returns the processor seconds the host's tick
  // took (this thread's, so other work on a busy machine does not count).
  double Step(EActivity Activity) {
    if (Activity == EActivity::Play)
      for (size_t i = 0; i < Clients.size(); ++i) Steer(*Clients[i], int64(i));
    const double Start = ThreadSeconds();
    Host->Tick(Dt);
    const double HostSeconds = ThreadSeconds() - Start;
    for (auto& C : Clients) C->Tick(Dt);
    if (bUdp) {
      NextFrame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(NextFrame);
    } else {
      Net.Pump(Dt);
    }
    if (ACustomGameState* GS = GameStateOf(*Host); GS && GS->GetTimer() < 10.f) GS->ServerStartTimer(RoundSeconds);
    ++Frame;
    return HostSeconds;
  }

  void Steer(FGameMachine& M, int64 Index) const {
    AQuarbeltCharacter* D = PawnOf(M);
    if (!D) return;
    const float A = float(Frame) * 0.02f + float(Index);
    D->AddMovementInput(FVector(std::cos(A), std::sin(A), 0.f));
    const int64 Phase = (Frame + Index * 17) % 180;
    if (Phase == 0) D->StartAccelerating();
    if (Phase == 120) D->StopAccelerating();
  }

  ~FParty() {
    Clients.clear();
    Host.reset();
  }
};

void Quiet() { qb::log::SetConsoleLevel(ELogVerbosity::Error); }

EActivity ActivityOf(const benchmark::State& State) { return State.range(1) ? EActivity::Play : EActivity::Rest; }
}  // namespace

// Bytes per client per second on real UDP, each way. Arguments: players,
// play, and whether the movement messages go (0: held back, see CountSends).
static void BM_WirePerClient(benchmark::State& State) {
  Quiet();
  FParty P;
  std::string Why;
  if (!P.Assemble(int(State.range(0)), true, Why, State.range(2) == 0)) return State.SkipWithError(Why.c_str());
  const EActivity Activity = ActivityOf(State);
  for (int i = 0; i < 3 * 60; ++i) P.Step(Activity);  // settle: joins, profiles, the first rolls

  auto Totals = [&] {
    FNetConnStats Sum;
    for (FEnetTransport* T : P.ClientSockets) {
      FNetConnStats S = T->GetSocketTotals();
      Sum.BytesSent += S.BytesSent;
      Sum.BytesReceived += S.BytesReceived;
      Sum.PacketsSent += S.PacketsSent;
      Sum.PacketsReceived += S.PacketsReceived;
    }
    return Sum;
  };
  const FNetConnStats Before = Totals();
  const FSentBytes HostBefore = P.HostSent, ClientsBefore = P.ClientsSent;
  const auto WallStart = std::chrono::steady_clock::now();
  int64 Frames = 0;
  for (auto _ : State) {
    for (int i = 0; i < 10 * 60; ++i, ++Frames) P.Step(Activity);
  }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count();
  const FNetConnStats After = Totals();
  const double PerClient = 1.0 / (double(P.Clients.size()) * Seconds);
  auto Wire = [&](uint64 Bytes, uint64 Datagrams) {
    return (double(Bytes) + UdpIpHeaderBytes * double(Datagrams)) * PerClient;
  };
  State.counters["down_wire_B/s"] = Wire(After.BytesReceived - Before.BytesReceived, After.PacketsReceived - Before.PacketsReceived);
  State.counters["up_wire_B/s"] = Wire(After.BytesSent - Before.BytesSent, After.PacketsSent - Before.PacketsSent);
  State.counters["down_dgram/s"] = double(After.PacketsReceived - Before.PacketsReceived) * PerClient;
  State.counters["up_dgram/s"] = double(After.PacketsSent - Before.PacketsSent) * PerClient;
  State.counters["down_props_B/s"] = double(P.HostSent.PropsAndCalls - HostBefore.PropsAndCalls) * PerClient;
  State.counters["down_move_B/s"] = double(P.HostSent.Movement - HostBefore.Movement) * PerClient;
  State.counters["up_props_B/s"] = double(P.ClientsSent.PropsAndCalls - ClientsBefore.PropsAndCalls) * PerClient;
  State.counters["up_move_B/s"] = double(P.ClientsSent.Movement - ClientsBefore.Movement) * PerClient;
  // Where the bytes go: each kind's framed messages, the states inside
  // MoveCorrect, and what is neither (transport and UDP/IP headers, the
  // transport's own acknowledgements and pings).
  auto Split = [&](const char* Way, const FSentBytes& Now, const FSentBytes& Then, double WireTotal) {
    double Messages = 0;
    for (size_t k = 1; k < size_t(ENetMessageKind::Count); ++k) {
      const double B = double(Now.ByKind[k] - Then.ByKind[k]) * PerClient;
      Messages += B;
      if (B > 0) State.counters[std::string(Way) + "_" + LexToString(ENetMessageKind(k)) + "_B/s"] = B;
    }
    State.counters[std::string(Way) + "_headers_B/s"] = WireTotal - Messages;
  };
  Split("down", P.HostSent, HostBefore, State.counters["down_wire_B/s"]);
  Split("up", P.ClientsSent, ClientsBefore, State.counters["up_wire_B/s"]);
  State.counters["down_own_state_B/s"] = double(P.HostSent.OwnStates - HostBefore.OwnStates) * PerClient;
  State.counters["down_other_states_B/s"] = double(P.HostSent.OtherStates - HostBefore.OtherStates) * PerClient;
}
BENCHMARK(BM_WirePerClient)
    ->ArgNames({"players", "play", "movement"})
    ->Args({4, 0, 0})
    ->Args({8, 0, 0})
    ->Args({4, 0, 1})
    ->Args({8, 0, 1})
    ->Args({4, 1, 1})
    ->Args({8, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The host's frame on the in-memory network. Arguments: players, play.
static void BM_HostFrame(benchmark::State& State) {
  Quiet();
  FParty P;
  std::string Why;
  if (!P.Assemble(int(State.range(0)), false, Why)) return State.SkipWithError(Why.c_str());
  const EActivity Activity = ActivityOf(State);
  for (int i = 0; i < 2 * 60; ++i) P.Step(Activity);
  const FSentBytes HostBefore = P.HostSent, ClientsBefore = P.ClientsSent;
  const int32 SerialisedBefore = P.Host->GetNetDriver()->GetCounters().ActorSerialisations;
  const int64 ChecksBefore = P.Host->GetNetDriver()->GetCounters().MovementChecks;
  double HostSeconds = 0, PassSeconds = 0;
  int64 Frames = 0, PassFrames = 0;
  for (auto _ : State) {
    const uint64 PassesBefore = P.Host->GetReachabilityPasses();
    const double T = P.Step(Activity);
    State.SetIterationTime(T);
    ++Frames;
    // The reachability pass walks every object of the process, and here the
    // process holds every client's world too: its frames are counted apart.
    if (P.Host->GetReachabilityPasses() != PassesBefore) {
      PassSeconds += T;
      ++PassFrames;
    } else {
      HostSeconds += T;
    }
  }
  const double PerClient = 1.0 / (double(P.Clients.size()) * double(Frames) * Dt);
  State.counters["budget_%"] = 100.0 * HostSeconds / double(std::max<int64>(1, Frames - PassFrames)) * 60.0;
  State.counters["pass_frame_us"] = PassFrames ? 1e6 * PassSeconds / double(PassFrames) : 0.0;
  State.counters["down_props_B/s"] = double(P.HostSent.PropsAndCalls - HostBefore.PropsAndCalls) * PerClient;
  State.counters["down_move_B/s"] = double(P.HostSent.Movement - HostBefore.Movement) * PerClient;
  State.counters["up_props_B/s"] = double(P.ClientsSent.PropsAndCalls - ClientsBefore.PropsAndCalls) * PerClient;
  State.counters["actors_serialised/frame"] =
      double(P.Host->GetNetDriver()->GetCounters().ActorSerialisations - SerialisedBefore) / double(Frames);
  // (connection, character) movement pairs looked at, per send tick (every third frame).
  State.counters["movement_checks/tick"] =
      double(P.Host->GetNetDriver()->GetCounters().MovementChecks - ChecksBefore) / (double(Frames) / 3.0);
}
BENCHMARK(BM_HostFrame)
    ->ArgNames({"players", "play"})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({64, 0})
    ->Args({8, 1})
    ->Args({32, 1})
    ->Args({64, 1})
    ->Iterations(600)
    ->Repetitions(3)
    // Other work on a shared machine only ever adds: the least of three is the figure.
    ->ComputeStatistics("min", [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); })
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
