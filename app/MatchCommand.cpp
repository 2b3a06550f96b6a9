#include "app/MatchCommand.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/FixedStepLoop.h"
#include "app/MatchBrains.h"
#include "app/MatchTimeline.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/net/EnetTransport.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "engine/save/SaveGameSystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/island/IslandGameMode.h"
#include "quarbelt/menus/LobbyGameMode.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"

namespace MatchOptions {
namespace {
bool ParseUnsigned(const std::string& In, uint64_t Max, uint64_t& Out) {
  if (In.empty() || In.size() > 20) return false;
  for (char c : In)
    if (c < '0' || c > '9') return false;
  Out = std::strtoull(In.c_str(), nullptr, 10);
  return Out <= Max;
}
}  // namespace

std::string ParsePlayers(const std::string& In, int& Out) {
  uint64_t V = 0;
  if (!ParseUnsigned(In, 1000, V) || V < uint64_t(FMatchOptions::MinPlayers) || V > uint64_t(FMatchOptions::MaxPlayers))
    return "--players: expected a number of players from " + std::to_string(FMatchOptions::MinPlayers) + " to " +
           std::to_string(FMatchOptions::MaxPlayers) + ", got '" + In + "'";
  Out = int(V);
  return {};
}

std::string ParseSeed(const std::string& In, uint32_t& Out) {
  uint64_t V = 0;
  if (!ParseUnsigned(In, 0xFFFFFFFFull, V))
    return "--seed: expected a whole number from 0 to 4294967295, got '" + In + "'";
  Out = uint32_t(V);
  return {};
}

std::string ParseLink(const std::string& In, bool& bBad) {
  if (In != "good" && In != "bad") return "--link: expected good or bad, got '" + In + "'";
  bBad = In == "bad";
  return {};
}
std::string ParseDays(const std::string& In, int& Out) {
  uint64_t V = 0;
  if (!ParseUnsigned(In, 1000, V) || V < 1 || V > uint64_t(FMatchOptions::MaxDays))
    return "--days: expected a number of island days from 1 to " + std::to_string(FMatchOptions::MaxDays) + ", got '" +
           In + "'";
  Out = int(V);
  return {};
}

std::string ParseSeat(const std::string& In, int Players, int& Out) {
  uint64_t V = 0;
  if (Players < 2) return "--seat: a party of one has no seat to join";
  if (!ParseUnsigned(In, 1000, V) || V < 1 || V >= uint64_t(Players))
    return "--seat: expected a seat from 1 to " + std::to_string(Players - 1) + " (0 is the host's), got '" + In + "'";
  Out = int(V);
  return {};
}

std::string ParsePace(const std::string& In, double& Out) {
  char* End = nullptr;
  const double V = In.empty() ? 0 : std::strtod(In.c_str(), &End);
  if (In.empty() || End != In.c_str() + In.size() || !std::isfinite(V) || V < 0.1 || V > FMatchOptions::MaxPace)
    return "--pace: expected game seconds per wall second from 0.1 to 10, got '" + In + "'";
  Out = V;
  return {};
}

std::string ParsePort(const std::string& In, uint16_t& Out) {
  uint64_t V = 0;
  if (!ParseUnsigned(In, 65535, V)) return "--listen: expected a UDP port from 0 to 65535 (0: a free one), got '" + In + "'";
  Out = uint16_t(V);
  return {};
}
}  // namespace MatchOptions

namespace {
// Short days and minigames, so a whole campaign takes moments of wall time;
// the campaign's length (its days) stays the content's unless asked.
void ShortenTheMatch(float DaySeconds) {
  AIslandGameMode::StaticClass()->ContentDefaults().update({{"DuringDayTimer", DaySeconds}, {"DayEndTimer", 1}});
  AMiniGamesGameMode::StaticClass()->ContentDefaults().update(
      {{"waitingTimer", 2}, {"setupTimer", 1}, {"gameTimer", 10}, {"stopTime", 0.5}, {"resultTimer", 1.5}});
}

const char* PlayerNames[FMatchOptions::MaxPlayers] = {"Rex", "Pip", "Zed", "Moa"};

// The match's own user folder: nobody's saved profile or settings change the
// timeline, and nobody's are overwritten.
struct FScratchUserDir {
  std::filesystem::path Dir;
  FScratchUserDir() {
    std::string Tmpl = (std::filesystem::temp_directory_path() / "quarbelt-play-XXXXXX").string();
    if (::mkdtemp(Tmpl.data())) Dir = Tmpl;
    if (!Dir.empty()) FPaths::SetUserDirOverride(Dir);
  }
  ~FScratchUserDir() {
    FSaveGameSystem::Flush();
    FPaths::SetUserDirOverride({});
    std::error_code Ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, Ec);
  }
};

// A value the match changes for its own length, put back when it is over,
// so a later match in the same process starts from the content's.
struct FKeptDefault {
  nlohmann::json& Defaults;
  std::string Key;
  std::optional<nlohmann::json> Was;
  FKeptDefault(nlohmann::json& D, std::string K) : Defaults(D), Key(std::move(K)) {
    if (Defaults.contains(Key)) Was = Defaults[Key];
  }
  ~FKeptDefault() {
    if (Was)
      Defaults[Key] = *Was;
    else
      Defaults.erase(Key);
  }
};

// A campaign of five short days and four minigames is a couple of minutes
// of game time; this is far past any sane match.
constexpr double MaxMatchSeconds = 1200;
constexpr double JoinSeconds = 30;
// A client reads the end a moment after it sees it, so the last claims are in.
constexpr int64_t ClientSettleFrames = 30;
// How long a host waits for its clients to leave before it closes the game.
constexpr int64_t HostLingerFrames = 5 * FFixedStepLoop::StepHz;

FLinkConditions BadLink() {
  FLinkConditions C;
  C.Latency = 0.1f;
  C.Loss = 0.05f;
  C.Duplicate = 0.1f;
  C.Reorder = 0.1f;
  return C;
}

std::string PortOf(const std::string& Address) {
  const size_t Colon = Address.rfind(':');
  return Colon == std::string::npos ? std::string() : Address.substr(Colon + 1);
}

// Every client the host holds has loaded the map and has its controller.
bool AllConnectionsJoined(FGameMachine& Host) {
  UNetDriver* D = Host.GetNetDriver();
  if (!D) return false;
  for (UNetConnection* C : D->GetClientConnections())
    if (!C->bJoined || !C->PlayerController.Get()) return false;
  return true;
}
}  // namespace

struct FScriptedMatch::FImpl {
  using ERole = FMatchOptions::ERole;
  FMatchOptions O;
  std::ostream& Out;
  std::ostream& Err;
  FScratchUserDir UserDir;
  FSeededRandom Rng;
  FScopedRandomSource UseRng;
  FMemoryNetwork Net;
  FMatchTimeline Timeline;
  std::optional<FKeptDefault> KeptDays;
  std::optional<TSoftObjectPtr<UWorld>> KeptIsland;
  // This process's machines, their brains and seats; a machine that left is null.
  std::vector<std::unique_ptr<FGameMachine>> Machines;
  std::vector<std::unique_ptr<FPlayerBrain>> Brains;
  std::vector<int> Seats;
  // Each machine draws from its own sequence, so what one draws never moves
  // another's draws, however the link orders their frames' work.
  std::vector<std::unique_ptr<FSeededRandom>> Rngs;
  FGameMachine* HostMachine = nullptr;
  std::string HostAddress;
  size_t NextToJoin = 0;  // the next machine to join the host
  int64_t Frame = 0;
  double Now = 0;
  bool bStarted = false, bTimedOut = false, bLostHost = false, bStopped = false, bWasConnected = false;
  bool bFailed = false;
  int64_t EndedFrame = -1;
  std::chrono::steady_clock::time_point NextWall;

  FImpl(const FMatchOptions& InO, std::ostream& InOut, std::ostream& InErr)
      : O(InO), Out(InOut), Err(InErr), Rng(InO.Seed), UseRng(Rng), Net(uint64_t(InO.Seed) * 2654435761ull + 1),
        Timeline(InOut) {
    if (O.Role != ERole::All) O.bUdp = true;
  }

  ~FImpl() {
    Out.flush();
    Brains.clear();
    for (auto It = Machines.rbegin(); It != Machines.rend(); ++It)
      if (*It) (*It)->Shutdown("the match is over");
    Machines.clear();
    if (KeptIsland)
      if (auto* S = GetMutableDefault<UQuarbeltIslandSettings>()) S->IslandLevel = *KeptIsland;
  }

  std::vector<FGameMachine*> LiveClients() const {
    std::vector<FGameMachine*> C;
    for (size_t I = 0; I < Machines.size(); ++I)
      if (Machines[I] && Machines[I].get() != Watched()) C.push_back(Machines[I].get());
    return C;
  }
  // The machine whose world the timeline reads: the host, or this process's client.
  FGameMachine* Watched() const {
    if (HostMachine) return HostMachine;
    return Machines.empty() ? nullptr : Machines[0].get();
  }

  std::unique_ptr<INetTransport> Transport(int Seat, bool bHost) {
    if (!O.bUdp) {
      if (bHost) return std::make_unique<FMemoryTransport>(Net);
      return std::make_unique<FMemoryTransport>(Net, "mem:" + std::string(PlayerNames[Seat]));
    }
    if (!bHost) return std::make_unique<FEnetTransport>();
    // On loopback every player comes from the same address.
    FEnetTransport::FSettings S;
    S.MaxPeersPerAddress = uint32_t(O.Players) + FGameMachine::JoinMargin;
    return std::make_unique<FEnetTransport>(S);
  }

  FGameMachine& Make(int Seat) {
    Rngs.push_back(std::make_unique<FSeededRandom>(O.Seed + uint32_t(Seat) * 0x9E3779B9u));
    FScopedRandomSource Use(*Rngs.back());
    Machines.push_back(std::make_unique<FGameMachine>());
    Seats.push_back(Seat);
    FGameMachine& M = *Machines.back();
    if (auto* P = M.GetGameInstance() ? M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>() : nullptr)
      P->SetPseudo(PlayerNames[Seat]);
    return M;
  }

  std::string Heading() const {
    std::string S = "a match of " + std::to_string(O.Players) + (O.Players == 1 ? " player" : " players") +
                    ", seed " + std::to_string(O.Seed) + ", ";
    if (O.Role == ERole::Host) return S + "over UDP: the host's part";
    if (O.Role == ERole::Join) return S + "over UDP: " + PlayerNames[O.Seat] + "'s part";
    if (O.bUdp) return S + "over UDP on loopback";
    return S + (O.bBadLink ? "a bad link (100 ms, 5% lost, duplicates, reordering)" : "a good link");
  }

  bool Start() {
    FEngineBoot::Start();
    ShortenTheMatch(O.DaySeconds > 0 ? O.DaySeconds : 30.f);
    if (O.Days > 0) {
      KeptDays.emplace(AIslandGameMode::StaticClass()->ContentDefaults(), "MaxDayCount");
      AIslandGameMode::StaticClass()->ContentDefaults()["MaxDayCount"] = O.Days;
    }
    if (!O.IslandMap.empty())
      if (auto* S = GetMutableDefault<UQuarbeltIslandSettings>()) {
        KeptIsland = S->IslandLevel;
        S->IslandLevel = TSoftObjectPtr<UWorld>(FSoftObjectPath("/Game/Maps/" + O.IslandMap + "." + O.IslandMap));
      }
    if (O.bBadLink) Net.SetConditions(BadLink());
    if (O.Role != ERole::All) Timeline.SetPartySize(size_t(O.Players));
    Out << Heading() << '\n';

    HostAddress = O.Address;
    if (O.Role != ERole::Join) {
      FGameMachine& Host = Make(0);
      HostMachine = &Host;
      const std::string Listen = O.Role == ERole::Host ? "0.0.0.0:" + std::to_string(O.Port)
                                 : O.bUdp              ? std::string("127.0.0.1:0")
                                                       : std::string("mem:host");
      FScopedRandomSource Use(*Rngs.back());
      if (!Host.GetGameInstance() || !Host.Host("Lobby_Lvl", Transport(0, true), Listen)) {
        Err << "quarbelt play: the host could not open the lobby: " << Host.GetError() << std::endl;
        return false;
      }
      HostAddress = O.bUdp ? "127.0.0.1:" + PortOf(Host.GetEndpoint()->GetTransport().GetLocalAddress()) : "mem:host";
      if (O.Role == ERole::Host) Out << "the host listens on UDP port " << PortOf(HostAddress) << std::endl;
    }
    const int First = O.Role == ERole::Join ? O.Seat : 1, Last = O.Role == ERole::Join ? O.Seat + 1 : O.Players;
    if (O.Role != ERole::Host)
      for (int Seat = First; Seat < Last; ++Seat) Make(Seat);
    NextToJoin = HostMachine ? 1 : 0;
    for (size_t I = 0; I < Machines.size(); ++I)
      Brains.push_back(std::make_unique<FPlayerBrain>(*Machines[I], Seats[I], Timeline));
    NextWall = std::chrono::steady_clock::now();
    return JoinInTurn();
  }

  // Clients join one after the other, each once the one before is in the
  // lobby, so the players' order (and the ids the host gives them) is the
  // same whatever the link does.
  bool JoinInTurn() {
    if (NextToJoin >= Machines.size()) return true;
    if (NextToJoin > 0 && Machines[NextToJoin - 1].get() != HostMachine) {
      FGameMachine* Before = Machines[NextToJoin - 1].get();
      if (Before && !(Before->GetWorld() && Before->GetWorld()->GetGameState())) return true;
    }
    FGameMachine& C = *Machines[NextToJoin];
    FScopedRandomSource Use(*Rngs[NextToJoin]);
    const int Seat = Seats[NextToJoin++];
    if (C.GetGameInstance() && C.Join(HostAddress, Transport(Seat, false), std::string("?Name=") + PlayerNames[Seat]))
      return true;
    Err << "quarbelt play: player " << PlayerNames[Seat] << " could not join " << HostAddress << ": " << C.GetError()
        << std::endl;
    bFailed = true;
    return false;
  }

  // The pace against the wall clock, when there is one.
  void Wait() {
    if (O.Pace <= 0) return;
    using Clock = std::chrono::steady_clock;
    const auto Step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(FFixedStepLoop::StepSeconds) / O.Pace));
    NextWall += Step;
    const auto WallNow = Clock::now();
    // Far behind (a stalled machine): step on from now rather than race.
    if (WallNow > NextWall + 5 * Step) NextWall = WallNow;
    std::this_thread::sleep_until(NextWall);
  }

  // After a travel the clients arrive in seat order: one still on the old
  // map waits (its machine does not step) until the one before it is in, so
  // who takes which start does not hang on the link.
  std::vector<bool> WaitingTurnToArrive() const {
    std::vector<bool> Wait(Machines.size(), false);
    UWorld* HW = HostMachine ? HostMachine->GetWorld() : nullptr;
    if (!HW || O.bUdp) return Wait;
    const std::string Map = HW->GetMapName().ToString();
    bool bEarlierOnTheWay = false;
    for (size_t I = 0; I < Machines.size(); ++I) {
      UWorld* W = Machines[I] && Machines[I].get() != HostMachine ? Machines[I]->GetWorld() : nullptr;
      if (!W) continue;
      const bool bHere = W->GetMapName().ToString() == Map;
      APlayerController* PC = W->GetFirstPlayerController();
      Wait[I] = bEarlierOnTheWay && !bHere;
      bEarlierOnTheWay |= !bHere || !PC || !PC->GetPawn();
    }
    return Wait;
  }

  void TickAll(bool bThink) {
    const float Dt = FFixedStepLoop::StepSeconds;
    const std::vector<bool> Held = WaitingTurnToArrive();
    for (size_t I = 0; I < Machines.size(); ++I) {
      if (!Machines[I] || Held[I]) continue;
      FScopedRandomSource Use(*Rngs[I]);
      if (bThink && Brains[I]) Brains[I]->Think(Now, Dt);
      Machines[I]->Tick(Dt);
    }
    if (!O.bUdp) Net.Pump(Dt);
    Wait();
  }

  // The host's lobby menu: the island campaign, once everyone is in.
  void StartWhenEveryoneIsIn() {
    UWorld* W = HostMachine ? HostMachine->GetWorld() : nullptr;
    auto* LobbyGS = W ? Cast<ALobbyGameState>(W->GetGameState()) : nullptr;
    auto* Lobby = W ? Cast<ALobbyGameMode>(W->GetAuthGameMode()) : nullptr;
    if (bStarted || !LobbyGS || !Lobby || int(LobbyGS->PlayerArray.size()) != O.Players) return;
    bool bAllIn = O.Role != ERole::Host || AllConnectionsJoined(*HostMachine);
    for (FGameMachine* C : LiveClients()) bAllIn &= C->GetWorld() && C->GetWorld()->GetGameState() != nullptr;
    if (!bAllIn) return;
    FScopedRandomSource Use(*Rngs[0]);
    bStarted = true;
    LobbyGS->SetNewDinoGameMode(EGameModeQuarbelt::NORMAL);
    Timeline.Say(Now, "lobby: the host chooses the island campaign and starts it");
    if (O.IslandMap.empty()) return Lobby->StartSelectedGame();
    if (auto* GI = Cast<UQuarbeltGameInstance>(HostMachine->GetGameInstance())) GI->ResetTurnCount();
    Lobby->TravelToMap(O.IslandMap);
  }

  bool Step() {
    if (FStopSignals::Requested()) bStopped = true;
    if (bStopped || bFailed || !JoinInTurn()) return false;
    if (Timeline.Ended()) {
      if (EndedFrame < 0) EndedFrame = Frame;
      if (O.Role != ERole::Join || Frame >= EndedFrame + ClientSettleFrames) return false;
    }
    Now = double(Frame) * FFixedStepLoop::StepSeconds;
    if (O.Role == ERole::Join) {
      FGameMachine* C = Watched();
      if (C && !C->GetError().empty()) {
        Err << "quarbelt play: " << C->GetError() << std::endl;
        bFailed = true;
        return false;
      }
      bWasConnected = bWasConnected || (C && C->IsConnected());
      bStarted = bWasConnected;
      if (bWasConnected && C && !C->IsConnected() && !Timeline.Ended()) {
        bLostHost = true;
        return false;
      }
    }
    if (Now > MaxMatchSeconds || (!bStarted && Now > JoinSeconds)) {
      bTimedOut = true;
      return false;
    }
    TickAll(!Timeline.Ended());
    // A client has no map of its own before the host's.
    if (FGameMachine* W = Watched(); W && (O.Role != ERole::Join || (W->GetWorld() && W->GetWorld()->GetGameState())))
      Timeline.Watch(Now, *W, LiveClients());
    StartWhenEveryoneIsIn();
    ++Frame;
    return true;
  }

  int Finish() {
    int Code = 0;
    FGameMachine* W = Watched();
    if (bFailed) {
      Code = 1;
    } else if (bLostHost) {
      Timeline.Say(Now, "the host went away before the end");
      Err << "quarbelt play: lost the host before the end of the match" << std::endl;
      Code = 1;
    } else if (bStopped) {
      Timeline.Say(Now, "stopped before the end");
      Code = 1;
    } else if (bTimedOut) {
      const std::string Why = O.Role == ERole::Join && !bWasConnected ? "no answer from the host at " + O.Address
                              : bStarted                              ? "the match did not reach its end"
                                                                      : "the players did not all reach the lobby";
      Timeline.Say(Now, Why);
      if (O.Role != ERole::All) Err << "quarbelt play: " << Why << std::endl;
      Code = 1;
    } else if (W) {
      Timeline.PrintRanking(*W);
    }
    Out.flush();
    // A host over UDP gives its clients a moment to read the end and leave.
    if (O.Role == ERole::Host && HostMachine)
      for (int64_t I = 0; I < HostLingerFrames && HostMachine->GetNetDriver() &&
                          !HostMachine->GetNetDriver()->GetClientConnections().empty();
           ++I)
        TickAll(false);
    return Code;
  }

  int IndexOf(int Seat) const {
    for (size_t I = 0; I < Machines.size(); ++I)
      if (Machines[I] && Seats[I] == Seat && Machines[I].get() != HostMachine) return int(I);
    return -1;
  }
};

FScriptedMatch::FScriptedMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err)
    : P(std::make_unique<FImpl>(O, Out, Err)) {}
FScriptedMatch::~FScriptedMatch() = default;
bool FScriptedMatch::Start() { return P->Start(); }
bool FScriptedMatch::Step() { return P->Step(); }
int FScriptedMatch::Finish() { return P->Finish(); }
double FScriptedMatch::Now() const { return P->Now; }
FGameMachine* FScriptedMatch::Host() const { return P->HostMachine; }
FMemoryNetwork* FScriptedMatch::Network() const { return P->O.bUdp ? nullptr : &P->Net; }

FGameMachine* FScriptedMatch::Client(int Seat) const {
  const int I = P->IndexOf(Seat);
  return I < 0 ? nullptr : P->Machines[size_t(I)].get();
}

bool FScriptedMatch::DropClient(int Seat, ELeave How) {
  const int I = P->IndexOf(Seat);
  if (I < 0) return false;
  std::unique_ptr<FGameMachine>& M = P->Machines[size_t(I)];
  if (How == ELeave::LinkLost) {
    // The memory network can silence a link; a real one cannot be told to.
    FNetEndpoint* E = M->GetEndpoint();
    auto* T = E && !P->O.bUdp ? dynamic_cast<FMemoryTransport*>(&E->GetTransport()) : nullptr;
    const std::vector<FNetConnection*> Conns = E ? E->GetConnections() : std::vector<FNetConnection*>{};
    if (!T || Conns.empty() || !P->Net.SeverLink(*T, Conns.front()->GetId())) return false;
  }
  P->Brains[size_t(I)].reset();
  M->Shutdown("left the game");
  M.reset();
  return true;
}

void FScriptedMatch::Idle(int Frames) {
  for (auto& M : P->Machines)
    if (M && M->GetGameInstance()) M->GetGameInstance()->SetLocalInputSource(std::make_shared<FScriptedInputSource>());
  for (int I = 0; I < Frames; ++I) {
    P->TickAll(false);
    P->Now += FFixedStepLoop::StepSeconds;
  }
}

int RunMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err) {
  // Over UDP a person may stop a process with Ctrl-C; it still leaves cleanly.
  std::optional<FStopSignals> Signals;
  if (O.Role != FMatchOptions::ERole::All) Signals.emplace();
  FScriptedMatch Match(O, Out, Err);
  if (!Match.Start()) return 1;
  while (Match.Step()) {
  }
  return Match.Finish();
}
