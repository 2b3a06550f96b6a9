#include "app/MatchCommand.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "app/FixedStepLoop.h"
#include "app/MatchBrains.h"
#include "app/MatchTimeline.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "engine/save/SaveGameSystem.h"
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
}  // namespace MatchOptions

namespace {
// Short days and minigames, so a whole campaign takes moments of wall time;
// the campaign's length (its days) stays the content's.
void ShortenTheMatch() {
  AIslandGameMode::StaticClass()->ContentDefaults().update({{"DuringDayTimer", 30}, {"DayEndTimer", 1}});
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

// A campaign of five short days and four minigames is a couple of minutes
// of game time; this is far past any sane match.
constexpr double MaxMatchSeconds = 1200;
constexpr double JoinSeconds = 30;
}  // namespace

int RunMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err) {
  FScratchUserDir UserDir;
  FEngineBoot::Start();
  ShortenTheMatch();
  FSeededRandom Rng(O.Seed);
  FScopedRandomSource UseRng(Rng);
  FMemoryNetwork Net(uint64_t(O.Seed) * 2654435761ull + 1);
  if (O.bBadLink) {
    FLinkConditions C;
    C.Latency = 0.08f;
    C.Jitter = 0.02f;
    C.Loss = 0.05f;
    C.Duplicate = 0.1f;
    C.Reorder = 0.1f;
    Net.SetConditions(C);
  }
  FMatchTimeline Timeline(Out);
  Out << "a match of " << O.Players << (O.Players == 1 ? " player" : " players") << ", seed " << O.Seed << ", "
      << (O.bBadLink ? "a bad link (80 ms, 5% lost)" : "a good link") << '\n';

  std::vector<std::unique_ptr<FGameMachine>> Machines;
  auto Make = [&](int Seat) -> FGameMachine& {
    Machines.push_back(std::make_unique<FGameMachine>());
    FGameMachine& M = *Machines.back();
    if (auto* P = M.GetGameInstance() ? M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>() : nullptr)
      P->SetPseudo(PlayerNames[Seat]);
    return M;
  };
  FGameMachine& Host = Make(0);
  if (!Host.GetGameInstance() || !Host.Host("Lobby_Lvl", std::make_unique<FMemoryTransport>(Net), "mem:host")) {
    Err << "quarbelt play: the host could not open the lobby: " << Host.GetError() << std::endl;
    return 1;
  }
  std::vector<FGameMachine*> Clients;
  for (int Seat = 1; Seat < O.Players; ++Seat) {
    FGameMachine& C = Make(Seat);
    if (!C.Join("mem:host", std::make_unique<FMemoryTransport>(Net, "mem:" + std::string(PlayerNames[Seat])),
                std::string("?Name=") + PlayerNames[Seat])) {
      Err << "quarbelt play: player " << PlayerNames[Seat] << " could not join: " << C.GetError() << std::endl;
      return 1;
    }
    Clients.push_back(&C);
  }
  std::vector<std::unique_ptr<FPlayerBrain>> Brains;
  for (size_t Seat = 0; Seat < Machines.size(); ++Seat)
    Brains.push_back(std::make_unique<FPlayerBrain>(*Machines[Seat], int(Seat), Timeline));

  bool bStarted = false, bTimedOut = false;
  double Now = 0;
  const float Dt = FFixedStepLoop::StepSeconds;
  for (int64_t Frame = 0; !Timeline.Ended(); ++Frame) {
    Now = double(Frame) * Dt;
    if (Now > MaxMatchSeconds || (!bStarted && Now > JoinSeconds)) {
      bTimedOut = true;
      break;
    }
    for (size_t I = 0; I < Machines.size(); ++I) {
      Brains[I]->Think(Now, Dt);
      Machines[I]->Tick(Dt);
    }
    Net.Pump(Dt);
    Timeline.Watch(Now, Host, Clients);
    // The host's lobby menu: the island campaign, once everyone is in.
    UWorld* W = Host.GetWorld();
    auto* LobbyGS = W ? Cast<ALobbyGameState>(W->GetGameState()) : nullptr;
    auto* Lobby = W ? Cast<ALobbyGameMode>(W->GetAuthGameMode()) : nullptr;
    if (!bStarted && LobbyGS && Lobby && int(LobbyGS->PlayerArray.size()) == O.Players) {
      bool bAllIn = true;
      for (FGameMachine* C : Clients) bAllIn &= C->GetWorld() && C->GetWorld()->GetGameState() != nullptr;
      if (bAllIn) {
        bStarted = true;
        LobbyGS->SetNewDinoGameMode(EGameModeQuarbelt::NORMAL);
        Timeline.Say(Now, "lobby: the host chooses the island campaign and starts it");
        Lobby->StartSelectedGame();
      }
    }
  }
  int Code = 0;
  if (bTimedOut) {
    Timeline.Say(Now, bStarted ? "the match did not reach its end" : "the players did not all reach the lobby");
    Code = 1;
  } else {
    Timeline.PrintRanking(Host);
  }
  Out.flush();
  Brains.clear();
  for (auto It = Machines.rbegin(); It != Machines.rend(); ++It) (*It)->Shutdown("the match is over");
  Machines.clear();
  return Code;
}
