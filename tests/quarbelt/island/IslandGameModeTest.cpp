// The island's day cycle on the host: a day runs out, the island holds in
// "DayEnd" with the day's minigame, travels to it, and the next load is the
// next day, until the last day ends the match.
#include <gtest/gtest.h>

#include "engine/gameframework/ConsoleCommands.h"
#include "engine/runtime/EngineBoot.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/IslandGameMode.h"
#include "support/IslandTestEnv.h"

namespace {
constexpr const char* DodoCatch = "/Game/Data/Minigames/DA_DodoCatch.DA_DodoCatch";

class IslandDays : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    ASSERT_TRUE(GM() && GS() && GI());
  }
  AIslandGameMode* GM() const { return Island.World() ? Cast<AIslandGameMode>(Island.World()->GetAuthGameMode()) : nullptr; }
  AIslandGameState* GS() const { return Island.GameState(); }
  UQuarbeltGameInstance* GI() { return Cast<UQuarbeltGameInstance>(Island.Machine.GetGameInstance()); }
  TObjectPtr<UDataTable>& MiniGames() { return GI()->GetSubsystem<UMiniGamesSubsystem>()->miniGamesDataTable; }
  APawn* Pawn() const { return Island.World()->GetFirstPlayerController()->GetPawn(); }
  // The countdown as it runs out by itself, without waiting out its length.
  void RunOutTheTimer() {
    GS()->ServerStartTimer(0.05f);
    Island.Step(6);
  }
  // The return from a minigame: the island map loads again, with the game instance kept.
  void NextLoad() { ASSERT_TRUE(Island.Machine.OpenStandalone("DevIsland_Lvl")); }
  static nlohmann::json Rows(const std::vector<std::pair<std::string, std::string>>& NameAndAsset) {
    nlohmann::json R = nlohmann::json::array();
    for (const auto& [Name, Asset] : NameAndAsset) {
      nlohmann::json Row = {{"Name", Name}, {"isLocked", false}, {"isPlayed", false}};
      if (!Asset.empty()) Row["MinigameDataAsset"] = Asset;
      R.push_back(Row);
    }
    return R;
  }
  qbtest::FStandaloneIsland Island;
};
}  // namespace

TEST_F(IslandDays, ADayStartsWithTasksAndItsTimerAndRecordsTheCampaign) {
  EXPECT_TRUE(GM()->IsMatchInProgress());
  EXPECT_FALSE(GS()->GetAvailableDeliveryTasks().empty());
  for (const FDeliveryTask& T : GS()->GetAvailableDeliveryTasks()) EXPECT_FALSE(T.Name.empty());
  EXPECT_FALSE(GS()->IsTimerPaused());
  EXPECT_FLOAT_EQ(GS()->GetTimer(), GM()->DuringDayTimer);
  EXPECT_EQ(GI()->GetDinoGameMode(), EGameModeQuarbelt::NORMAL);
}

// Which minigame each day end chooses, and when the campaign ends.
TEST_F(IslandDays, DayEndsFollowTheRotationUntilTheLastDay) {
  struct FCase {
    int32 MaxDays;
    int32 Rows;
    std::vector<int32> Picks;  // rotation entry chosen at each day end before the last
  } Cases[] = {{5, 3, {0, 1, 2, 0}}, {3, 1, {0, 0}}, {1, 3, {}}, {4, 2, {0, 1, 0}}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.MaxDays) + " days, " + std::to_string(C.Rows) + " minigames");
    std::vector<std::pair<std::string, std::string>> R;
    for (int32 i = 0; i < C.Rows; ++i) R.push_back({"mg" + std::to_string(i), DodoCatch});
    qbtest::FScopedTable Swap(MiniGames(), qbtest::MakeTable(FMiniGameStruct::StaticStruct(), Rows(R)));
    GI()->SetTurnCount(0);
    GI()->GenerateMinigamesRotation();
    const std::vector<FName> Rotation = GI()->GetMiniGamesRotation();
    ASSERT_EQ(int32(Rotation.size()), C.Rows);
    for (int32 Day = 1; Day <= C.MaxDays; ++Day) {
      SCOPED_TRACE("day " + std::to_string(Day));
      NextLoad();
      GM()->MaxDayCount = C.MaxDays;
      EXPECT_EQ(GS()->GetDayCount(), Day - 1);
      ASSERT_NE(Pawn(), nullptr);
      RunOutTheTimer();
      EXPECT_EQ(GI()->GetTurnCount(), Day);
      EXPECT_EQ(Pawn(), nullptr) << "the dinosaurs leave the island view";
      if (Day == C.MaxDays) {
        EXPECT_EQ(GM()->GetMatchState(), MatchState::WaitingPostMatch);
        EXPECT_TRUE(GS()->IsTimerPaused()) << "the day's countdown stops with the match";
        break;
      }
      EXPECT_TRUE(GS()->HasDayEnd());
      ASSERT_LT(size_t(Day - 1), C.Picks.size());
      EXPECT_EQ(GM()->GetChosenMiniGameRowName(), Rotation[size_t(C.Picks[size_t(Day - 1)])]);
      ASSERT_NE(GS()->GetMiniGameDataAsset(), nullptr);
      EXPECT_EQ(GS()->GetMiniGameDataAsset()->GetPathName(), std::string(DodoCatch));
      EXPECT_NEAR(GS()->GetTimer(), GM()->DayEndTimer, 0.1f) << "the day end's own countdown runs";
    }
  }
}

TEST_F(IslandDays, TheDayEndTravelsToTheChosenMinigame) {
  GM()->isRandomMiniGame = false;  // as the debug keys choose
  GM()->rowMiniGame = "forestrun";
  RunOutTheTimer();
  ASSERT_TRUE(GS()->HasDayEnd());
  EXPECT_EQ(GM()->GetChosenMiniGameRowName(), FName("forestrun"));
  RunOutTheTimer();
  EXPECT_EQ(Island.World()->GetMapName(), FName("ForestRun_Lvl"));
}

// A day whose minigame cannot be played never leaves the island stuck in
// "DayEnd": it is reported and the island goes on with the next day.
TEST_F(IslandDays, AnUnplayableMinigameGoesOnWithTheNextDay) {
  auto* NoLevel = NewObject<UMiniGameDataAsset>(GetTransientPackage(), nullptr, "DA_NoLevel");
  NoLevel->mapName = "No Level";
  NoLevel->AddToRoot();
  auto* Missing = NewObject<UMiniGameDataAsset>(GetTransientPackage(), nullptr, "DA_MissingLevel");
  Missing->mapName = "Missing";
  Missing->level = TSoftObjectPtr<UWorld>(FSoftObjectPath("/Game/Maps/NoSuchMap_Lvl.NoSuchMap_Lvl"));
  Missing->AddToRoot();
  struct {
    const char* Name;
    std::string Asset;
  } Cases[] = {{"no minigame at all", ""},
               {"a row without its data asset", "none"},
               {"a data asset naming no level", NoLevel->GetPathName()},
               {"a level that does not exist", Missing->GetPathName()}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::pair<std::string, std::string>> R;
    if (!C.Asset.empty()) R.push_back({"broken", C.Asset == "none" ? "" : C.Asset});
    qbtest::FScopedTable Swap(MiniGames(), qbtest::MakeTable(FMiniGameStruct::StaticStruct(), Rows(R)));
    GI()->SetTurnCount(0);
    GI()->GenerateMinigamesRotation();
    NextLoad();
    const std::vector<FDeliveryTask> FirstTasks = GS()->GetAvailableDeliveryTasks();
    RunOutTheTimer();
    ASSERT_TRUE(GS()->HasDayEnd());
    RunOutTheTimer();  // the day end's countdown: nowhere to travel
    EXPECT_EQ(Island.World()->GetMapName(), FName("DevIsland_Lvl"));
    EXPECT_TRUE(GM()->IsMatchInProgress());
    EXPECT_EQ(GI()->GetTurnCount(), 1) << "the day end counted one day, the next one runs";
    EXPECT_EQ(GS()->GetDayCount(), 1);
    EXPECT_NE(Pawn(), nullptr) << "the players are back on the island";
    EXPECT_FALSE(GS()->IsTimerPaused());
    EXPECT_NEAR(GS()->GetTimer(), GM()->DuringDayTimer, 0.1f);
    ASSERT_FALSE(GS()->GetAvailableDeliveryTasks().empty());
    EXPECT_NE(GS()->GetAvailableDeliveryTasks().front().Id, FirstTasks.front().Id) << "the new day has new tasks";
    EXPECT_EQ(GS()->GetMiniGameDataAsset(), nullptr);
  }
  NoLevel->RemoveFromRoot();
  Missing->RemoveFromRoot();
}

// A debug key in "DayEnd" or after the match counts no day and starts no travel.
TEST_F(IslandDays, DaysEndOnlyWhileOneIsRunning) {
  RunOutTheTimer();
  ASSERT_TRUE(GS()->HasDayEnd());
  GM()->EndDay();
  EXPECT_EQ(GI()->GetTurnCount(), 1);
  EXPECT_TRUE(GS()->HasDayEnd());

  NextLoad();
  APlayerController* PC = Island.World()->GetFirstPlayerController();
  EXPECT_TRUE(ExecConsoleLine(PC, "CmdDebugEndGame").bRan);  // typed at the host's console
  EXPECT_EQ(GM()->GetMatchState(), MatchState::WaitingPostMatch);
  EXPECT_TRUE(GS()->IsTimerPaused());
  Island.Step();
  EXPECT_EQ(Pawn(), nullptr);
  GM()->EndDay();
  Island.Step(int(60 * (GM()->DuringDayTimer + 1.f)));
  EXPECT_EQ(GI()->GetTurnCount(), 1);
  EXPECT_EQ(GM()->GetMatchState(), MatchState::WaitingPostMatch);
  EXPECT_EQ(Island.World()->GetMapName(), FName("DevIsland_Lvl"));
}
