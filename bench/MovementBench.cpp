// What movement costs on the wire: a host and its clients on the memory
// network, every dinosaur at rest or walking in circles and rolling now and
// then. Counts, per client and per second, the bytes each way of the movement
// messages alone and of everything, as a UDP link would carry them: the
// framed messages of each frame's packet per channel plus 28 bytes of UDP/IP
// header per datagram.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

#include "engine/core/Log.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "tests/support/NetHarness.h"

namespace {
using qbtest::FNetHarness;
constexpr size_t UdpIpHeaderBytes = 28;

// Bytes and datagrams of one side of the links, tallied frame by frame.
struct FWireTally {
  struct FFrame {
    size_t Bytes[2] = {0, 0};  // by channel: reliable, unreliable
    size_t MoveBytes = 0;
  };
  std::map<int32, FFrame> Frame;  // by connection
  uint64 Wire = 0, MoveWire = 0;

  void Note(int32 Conn, ENetMessageKind Kind, size_t Payload, bool bReliable) {
    const size_t Framed = FNetPacketWriter::FramedSize(Payload);
    FFrame& F = Frame[Conn];
    F.Bytes[bReliable ? 0 : 1] += Framed;
    if (Kind == ENetMessageKind::ClientMove || Kind == ENetMessageKind::MoveCorrect) F.MoveBytes += Framed;
  }
  static size_t Datagrams(size_t Bytes, size_t Limit) { return Bytes ? (Bytes + Limit - 1) / Limit : 0; }
  // A machine's frame ended: what it queued went out as one packet per channel.
  void EndFrame() {
    for (auto& [Conn, F] : Frame) {
      const size_t Unreliable = Datagrams(F.Bytes[1], NetWire::MaxUnreliablePacketBytes);
      Wire += F.Bytes[0] + F.Bytes[1] + UdpIpHeaderBytes * (Datagrams(F.Bytes[0], NetWire::MaxPacketBytes) + Unreliable);
      // Movement goes unreliably; its datagrams are the unreliable ones it filled.
      MoveWire += F.MoveBytes + UdpIpHeaderBytes * Datagrams(F.MoveBytes, NetWire::MaxUnreliablePacketBytes);
    }
    Frame.clear();
  }
};

void Tap(UNetDriver* D, FWireTally& T) {
  auto Inner = D->SendHook;
  D->SendHook = [Inner, &T](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    T.Note(Conn, Kind, Payload.size(), bReliable);
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
}

AQuarbeltCharacter* PawnOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<AQuarbeltCharacter>(PC->GetPawn()) : nullptr;
}

// Each player walks its own circle and rolls for a second and a half every four.
void Drive(AQuarbeltCharacter* D, int Player, uint64 Frame) {
  const float A = float(Frame) * 0.03f + float(Player);
  D->AddMovementInput(FVector(std::cos(A), std::sin(A), 0.f));
  const uint64 Phase = (Frame + uint64(Player) * 37) % 240;
  if (Phase == 0) D->StartAccelerating();
  if (Phase == 90) D->StopAccelerating();
}
}  // namespace

// Arg 0: players (the host's own included); arg 1: 0 at rest, 1 moving.
static void BM_MovementWire(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  const int Players = int(State.range(0));
  const bool bMoving = State.range(1) != 0;
  FNetHarness H;
  if (!H.StartHost("DevArena_Lvl")) return State.SkipWithError("host did not start");
  for (int i = 1; i < Players; ++i) {
    std::string Name = "Dino" + std::to_string(i);
    if (!H.AddClient("?Name=" + Name, [&](FGameMachine& M) {
          M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Name);
        }))
      return State.SkipWithError("client did not join");
  }
  auto Everyone = [&] {
    if (!PawnOf(*H.Host)) return false;
    for (auto& C : H.Clients)
      if (!PawnOf(*C)) return false;
    return true;
  };
  if (!H.StepUntil(Everyone, 1200)) return State.SkipWithError("the party did not assemble");
  H.Step(300);  // land, settle the joins and profiles, regain stamina
  std::vector<FGameMachine*> Machines{H.Host.get()};
  for (auto& C : H.Clients) Machines.push_back(C.get());
  FWireTally Down, Up;  // server to clients, clients to server
  Tap(H.Host->GetNetDriver(), Down);
  for (size_t i = 1; i < Machines.size(); ++i) Tap(Machines[i]->GetNetDriver(), Up);

  uint64 Frame = 0;
  for (auto _ : State) {
    for (size_t i = 0; i < Machines.size(); ++i) {
      if (bMoving)
        if (AQuarbeltCharacter* D = PawnOf(*Machines[i])) Drive(D, int(i), Frame);
      Machines[i]->Tick(FNetHarness::Dt);
      (i == 0 ? Down : Up).EndFrame();
    }
    H.Net.Pump(FNetHarness::Dt);
    ++Frame;
  }
  const double PerClientSecond = double(Frame) * FNetHarness::Dt * double(Players - 1);
  State.counters["move_down_B/s"] = double(Down.MoveWire) / PerClientSecond;
  State.counters["move_up_B/s"] = double(Up.MoveWire) / PerClientSecond;
  State.counters["all_down_B/s"] = double(Down.Wire) / PerClientSecond;
  State.counters["all_up_B/s"] = double(Up.Wire) / PerClientSecond;
}
BENCHMARK(BM_MovementWire)
    ->ArgsProduct({{4, 8}, {0, 1}})
    ->ArgNames({"players", "moving"})
    ->Iterations(1200)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
