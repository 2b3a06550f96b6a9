// libFuzzer harness for replication payloads. A byte picks a kind of
// message and the machine that receives it (the client: spawns, property
// updates, destroys, ownership, movement states, remote calls, travel; the
// host: joins, remote calls, moves, acknowledgements); the rest is the
// payload (one message or several, see MoreFollow), handed to that machine's
// net driver in a live session: a host and one client on the island over the
// in-memory network, with their real controllers, dinosaurs, player states
// and game state. A frame is played after them, so what they set going runs
// too. Whatever the bytes: no crash, leak or sanitizer report, every logged
// line is short and printable, and a payload that decodes encodes back to
// the same bytes.
//
// With QB_REPLICATION_FUZZ_CAPTURE=DIR it plays a short session instead and
// writes some of the messages each side sent into DIR, as seeds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Teardown.h"
#include "engine/runtime/GameTravel.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/support/NetHarness.h"

namespace {
using qbfuzz::Check;

constexpr const char* Map = "DevIsland_Lvl";

struct FTarget {
  ENetMessageKind Kind;
  bool bToServer;
};
constexpr FTarget Targets[] = {
    {ENetMessageKind::ActorSpawn, false}, {ENetMessageKind::ActorProps, false},
    {ENetMessageKind::ActorDestroy, false}, {ENetMessageKind::ActorOwner, false},
    {ENetMessageKind::MoveCorrect, false}, {ENetMessageKind::RemoteCall, false},
    {ENetMessageKind::Travel, false},     {ENetMessageKind::TravelDone, true},
    {ENetMessageKind::RemoteCall, true},  {ENetMessageKind::ClientMove, true},
    {ENetMessageKind::PropsAck, true},
};
constexpr size_t NumTargets = sizeof(Targets) / sizeof(Targets[0]);
// An input is one message or more: a selector byte (a target above, modulo
// their number), then the payload to the end; with this bit set in the
// selector, two bytes of length (little-endian) come first and another
// message follows, as several share one packet.
constexpr uint8 MoreFollow = 0x80;

// Past this many actors on the client, hostile spawns would only slow the run.
constexpr size_t MaxClientActors = 300;

// The host and its client, started afresh when the input left either unable
// to go on (the client lost its controller, the host its client).
struct FSession {
  qbtest::FNetHarness H;
  FGameMachine* Client = nullptr;

  bool Start() { return H.StartHost(Map) && Join(nullptr); }
  // A client joins and plays until it has its dinosaur; Wrap sees its driver first.
  bool Join(const std::function<void(UNetDriver*)>& Wrap) {
    Client = H.AddClient("?Name=Pip");
    if (!Client) return false;
    if (Wrap) Wrap(Client->GetNetDriver());
    return H.StepUntil([&] { return ClientPlays(); }, 600);
  }
  void Rejoin() {
    H.RemoveClient(Client);
    Client = nullptr;
    H.Step(5);
    Check(Join(nullptr));
  }
  APlayerController* ClientController() const {
    UWorld* W = Client ? Client->GetWorld() : nullptr;
    return W ? W->GetFirstPlayerController() : nullptr;
  }
  bool ClientPlays() const {
    APlayerController* PC = ClientController();
    return Client->IsConnected() && PC && PC->GetPawn() && PC->GetPlayerState<APlayerState>();
  }
  UNetConnection* HostSideOfClient() const {
    auto Cs = H.Host->GetNetDriver()->GetClientConnections();
    return Cs.size() == 1 ? Cs[0] : nullptr;
  }
  bool HostPlays() const {
    UNetConnection* C = HostSideOfClient();
    return H.Host->GetWorld() && C && C->bJoined && C->PlayerController.Get();
  }
};

std::unique_ptr<FSession> GSession;
std::filesystem::path GUserDir;

FSession& Session() {
  if (!GSession) {
    GSession = std::make_unique<FSession>();
    Check(GSession->Start());
  }
  return *GSession;
}

// Decoding then encoding gives the very bytes, as for every wire payload.
template <class M>
void CheckOneEncoding(std::span<const uint8> Payload) {
  M Msg;
  FArchive In(Payload);
  if (!Msg.Serialize(In) || In.Remaining() != 0) return;
  FArchive Out;
  Check(Msg.Serialize(Out));
  Check(Out.GetBytes().size() == Payload.size() && std::equal(Payload.begin(), Payload.end(), Out.GetBytes().begin()));
}

void CheckEncoding(ENetMessageKind Kind, std::span<const uint8> Payload) {
  switch (Kind) {
    case ENetMessageKind::TravelDone: return CheckOneEncoding<FJoinMessage>(Payload);
    case ENetMessageKind::ActorSpawn: return CheckOneEncoding<FSpawnMessage>(Payload);
    case ENetMessageKind::ActorDestroy: return CheckOneEncoding<FDestroyMessage>(Payload);
    case ENetMessageKind::ActorOwner: return CheckOneEncoding<FOwnerMessage>(Payload);
    case ENetMessageKind::Travel: return CheckOneEncoding<FTravelMessage>(Payload);
    case ENetMessageKind::PropsAck: return CheckOneEncoding<FPropsAckMessage>(Payload);
    case ENetMessageKind::ClientMove: return CheckOneEncoding<FClientMoveMessage>(Payload);
    case ENetMessageKind::MoveCorrect: return CheckOneEncoding<FMoveStateMessage>(Payload);
    default: return;
  }
}

// ---- capture: a short session of everything the two sides say ----------------------

struct FCaptured {
  size_t Target = 0;
  std::vector<uint8> Payload;
};

void Capture(const std::filesystem::path& Dir) {
  std::map<size_t, std::vector<std::vector<uint8>>> Seen;  // by target
  auto Wrap = [&](UNetDriver* D, bool bToServer) {
    D->SendHook = [&Seen, bToServer, Prev = D->SendHook](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload,
                                                          bool bReliable) {
      for (size_t t = 0; t < NumTargets; ++t)
        if (Targets[t].Kind == Kind && Targets[t].bToServer == bToServer) {
          auto& List = Seen[t];
          // The first few of each kind, and then the biggest so far.
          if (List.size() < 3)
            List.push_back(Payload);
          else if (Payload.size() > List.back().size())
            List.back() = Payload;
        }
      if (Prev) Prev(Conn, Kind, std::move(Payload), bReliable);
    };
  };
  FSession S;
  Check(S.H.StartHost(Map));
  Wrap(S.H.Host->GetNetDriver(), false);
  Check(S.Join([&](UNetDriver* D) { Wrap(D, true); }));
  S.H.Step(60);
  // A roll: the press as a call and in the moves, the state coming back.
  auto* Dino = Cast<AQuarbeltCharacter>(S.ClientController()->GetPawn());
  Check(Dino != nullptr);
  Dino->StartAccelerating();
  S.H.Step(30);
  Dino->StopAccelerating();
  S.H.Step(60);
  // A bump: the server's multicast.
  APlayerController* OnHost = S.HostSideOfClient()->PlayerController.Get();
  Cast<AQuarbeltCharacter>(OnHost->GetPawn())->GetAcceleratingMovement()->ServerBump(FVector(1, 0, 0));
  S.H.Step(60);
  // A claim: the client's call, the grant's properties.
  auto* GS = Cast<AIslandGameState>(S.H.Host->GetWorld()->GetGameState());
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  T.Name = "Seeds";
  T.Reward.RewardedEnergyAmount = 3;
  T.Reward.RewardedResourcesIds = {{"wood_r", 2}};
  GS->SetTasks({T});
  S.H.Step(30);
  Cast<AIslandDinoPlayerController>(S.ClientController())->ClaimTask(T.Id);
  S.H.Step(30);
  // An actor that opens, changes hands and goes.
  auto* Extra = S.H.Host->GetWorld()->SpawnActor<AQuarbeltCharacter>(nullptr, FVector(0, 300, 200));
  S.H.Step(10);
  Extra->SetOwner(OnHost);
  S.H.Step(10);
  Extra->Destroy();
  S.H.Step(10);
  // A travel, and the join after it.
  Check(FGameTravel::ServerTravel(S.H.Host->GetWorld(), Map));
  Check(S.H.StepUntil([&] { return S.HostPlays() && S.ClientPlays(); }, 600));
  S.H.Step(30);

  std::filesystem::create_directories(Dir);
  auto Write = [&](const std::string& Name, const std::vector<uint8>& Bytes) {
    std::ofstream(Dir / Name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  };
  // Messages that share a packet: an actor's spawn, then an update of it.
  const auto& Spawns = Seen[0];
  const auto& Props = Seen[1];
  if (!Spawns.empty() && !Props.empty()) {
    std::vector<uint8> Both{uint8(0 | MoreFollow), uint8(Spawns.back().size()), uint8(Spawns.back().size() >> 8)};
    Both.insert(Both.end(), Spawns.back().begin(), Spawns.back().end());
    Both.push_back(1);
    Both.insert(Both.end(), Props.back().begin(), Props.back().end());
    Write("ActorSpawn_and_ActorProps_to_client", Both);
  }
  for (const auto& [t, List] : Seen)
    for (size_t i = 0; i < List.size(); ++i) {
      std::vector<uint8> One{uint8(t)};
      One.insert(One.end(), List[i].begin(), List[i].end());
      Write(std::string(LexToString(Targets[t].Kind)) + (Targets[t].bToServer ? "_to_host_" : "_to_client_") +
                std::to_string(i),
            One);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Objects go at exit, before the leak check looks (libFuzzer returns through exit()).
  FTeardown::RunAtExit();
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  GUserDir = std::filesystem::temp_directory_path() / ("qb-replication-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(GUserDir);
  ::setenv("QUARBELT_USER_DIR", GUserDir.c_str(), 1);
  std::atexit([] {
    // The session is left as it is, still reachable: shutting its machines
    // down would make objects after this thread's own storage went. The
    // teardown takes its objects.
    static FSession* Kept = GSession.release();
    (void)Kept;
    std::error_code Ec;
    std::filesystem::remove_all(GUserDir, Ec);
  });
  if (const char* Dir = std::getenv("QB_REPLICATION_FUZZ_CAPTURE")) {
    Capture(Dir);
    std::exit(0);
  }
  Session();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FSession& S = Session();
  qb::log::FCapture Log;  // every line, for the check below
  // A travel the bytes ask for stays with the driver: loading a map they
  // name is the map loader's business, and would end the session.
  UNetDriver* ClientDriver = S.Client->GetNetDriver();
  auto Travel = std::move(ClientDriver->OnTravelRequested);
  ClientDriver->OnTravelRequested = nullptr;
  for (std::span<const uint8> In(Data, Size); !In.empty();) {
    const uint8 Selector = In[0];
    In = In.subspan(1);
    size_t Length = In.size();
    const bool bMore = Selector & MoreFollow;
    if (bMore) {
      if (In.size() < 2) break;
      Length = std::min<size_t>(In.size() - 2, size_t(In[0]) | size_t(In[1]) << 8);
      In = In.subspan(2);
    }
    const std::span<const uint8> Payload = In.first(Length);
    In = In.subspan(Length);
    const FTarget& T = Targets[(Selector & ~MoreFollow) % NumTargets];
    CheckEncoding(T.Kind, Payload);
    UNetConnection* HostSide = S.HostSideOfClient();
    if (T.bToServer && !HostSide) break;  // an earlier message had the client turned away
    UNetDriver* D = T.bToServer ? S.H.Host->GetNetDriver() : ClientDriver;
    const int32 Malformed = D->GetCounters().MalformedMessages;
    const bool bAccepted = D->ReceiveMessage(T.bToServer ? HostSide->ConnectionId : D->GetServerConnectionId(), T.Kind, Payload);
    Check(bAccepted == (D->GetCounters().MalformedMessages == Malformed));
    if (!bMore) break;
  }
  ClientDriver->OnTravelRequested = std::move(Travel);
  S.H.Step();
  qbfuzz::CheckLogIsPrintable(Log);
  if (!S.HostPlays()) {
    GSession.reset();
  } else if (!S.ClientPlays() || S.Client->GetWorld()->GetActors().size() > MaxClientActors) {
    S.Rejoin();
  }
  return 0;
}
