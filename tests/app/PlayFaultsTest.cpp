// The scripted match with a player who leaves at an awkward moment while the
// others play on to the end.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "app/MatchCommand.h"
#include "engine/core/Log.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"

namespace {
std::string RankingOf(const std::string& Out) {
  const size_t At = Out.find("final ranking (by energy):");
  return At == std::string::npos ? std::string() : Out.substr(At);
}

// ---- a player leaves mid-match ------------------------------------------------------------

UWorld* WorldOf(FGameMachine* M) { return M ? M->GetWorld() : nullptr; }

AIslandPlayerState* OwnIslandState(FGameMachine* M) {
  UWorld* W = WorldOf(M);
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
  return PC ? Cast<AIslandPlayerState>(PC->GetPlayerState()) : nullptr;
}

int32 OwnPlayerId(FGameMachine* M) {
  AIslandPlayerState* PS = OwnIslandState(M);
  return PS ? PS->GetPlayerId() : -1;
}

size_t ClaimsBy(UWorld* W, int32 PlayerId) {
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  size_t N = 0;
  if (GS)
    for (const FClaimTaskInfo& C : GS->GetClaimedTasks()) N += C.PlayerId == PlayerId;
  return N;
}

// The moments, read from the game's state on the host and on the leaver's machine.
using FMoment = std::function<bool(FScriptedMatch&, int Seat)>;

// Its quick-time event is on its screen, or it carries what a harvest dropped.
bool MidHarvest(FScriptedMatch& M, int Seat) {
  UWorld* W = WorldOf(M.Client(Seat));
  auto* PC = W ? Cast<AIslandDinoPlayerController>(W->GetFirstPlayerController()) : nullptr;
  AIslandPlayerState* PS = OwnIslandState(M.Client(Seat));
  return (PC && PC->GetCurrentQTEWidget()) || (PS && !PS->GetCarriedResource().empty());
}

// The host has taken its claim; its own machine has not heard back yet.
bool ClaimOnTheWayBack(FScriptedMatch& M, int Seat) {
  const int32 Id = OwnPlayerId(M.Client(Seat));
  return Id >= 0 && ClaimsBy(WorldOf(M.Host()), Id) > ClaimsBy(WorldOf(M.Client(Seat)), Id);
}

// The host is in the day's minigame; this player is still on the island.
bool OnTheWayToTheMinigame(FScriptedMatch& M, int Seat) {
  UWorld* H = WorldOf(M.Host());
  UWorld* C = WorldOf(M.Client(Seat));
  return H && C && Cast<AMiniGameState>(H->GetGameState()) && Cast<AIslandGameState>(C->GetGameState());
}

struct FLeaveCase {
  const char* Name;
  FMoment Moment;
  FScriptedMatch::ELeave How;
  const char* IslandMap;  // the dev island has things to harvest
};

class PlayMatchLeaver : public ::testing::TestWithParam<FLeaveCase> {};

TEST_P(PlayMatchLeaver, TheOthersPlayToTheEnd) {
  const FLeaveCase& C = GetParam();
  qb::log::FCapture Log;
  FMatchOptions O;
  O.Players = 3;
  O.Seed = 5;
  O.Days = 2;
  O.bBadLink = true;
  O.IslandMap = C.IslandMap;
  // Long enough to walk to a node on the dev island.
  if (*C.IslandMap) O.DaySeconds = 40;
  std::ostringstream Out, Err;
  FScriptedMatch Match(O, Out, Err);
  ASSERT_TRUE(Match.Start()) << Err.str();
  constexpr int Leaver = 1;  // Pip
  bool bLeft = false;
  while (Match.Step()) {
    if (!bLeft && Match.Client(Leaver) && C.Moment(Match, Leaver)) {
      ASSERT_TRUE(Match.DropClient(Leaver, C.How));
      bLeft = true;
    }
  }
  const int Code = Match.Finish();
  ASSERT_TRUE(bLeft) << "the moment never came\n" << Out.str();
  EXPECT_EQ(Code, 0) << Out.str() << Err.str();
  EXPECT_EQ(Err.str(), "");
  const std::string Ranking = RankingOf(Out.str());
  EXPECT_TRUE(std::regex_search(Ranking, std::regex("\n  \\d\\. Rex: \\d+ energy"))) << Out.str();
  EXPECT_TRUE(std::regex_search(Ranking, std::regex("\n  \\d\\. Zed: \\d+ energy"))) << Out.str();
  EXPECT_EQ(Ranking.find("Pip"), std::string::npos) << Out.str();
  EXPECT_TRUE(std::regex_search(Ranking, std::regex("\n(winner: |a tie: ).* energy\n$"))) << Out.str();
  for (const auto& L : Log.Lines()) EXPECT_LT(L.Verbosity, ELogVerbosity::Error) << L.Category << ": " << L.Message;
}

using ELeave = FScriptedMatch::ELeave;
INSTANTIATE_TEST_SUITE_P(
    Moments, PlayMatchLeaver,
    ::testing::Values(FLeaveCase{"QuitsMidHarvest", MidHarvest, ELeave::Quit, "DevIsland_Lvl"},
                      FLeaveCase{"LinkLostMidHarvest", MidHarvest, ELeave::LinkLost, "DevIsland_Lvl"},
                      FLeaveCase{"QuitsWhileItsClaimComesBack", ClaimOnTheWayBack, ELeave::Quit, ""},
                      FLeaveCase{"LinkLostWhileItsClaimComesBack", ClaimOnTheWayBack, ELeave::LinkLost, ""},
                      FLeaveCase{"QuitsOnTheWayToTheMinigame", OnTheWayToTheMinigame, ELeave::Quit, ""},
                      FLeaveCase{"LinkLostOnTheWayToTheMinigame", OnTheWayToTheMinigame, ELeave::LinkLost, ""}),
    [](const auto& I) { return std::string(I.param.Name); });
}  // namespace
