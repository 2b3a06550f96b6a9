// A host and a client play the dodo catch minigame over the in-memory network
// from waiting to results, and travel back with their rewards.
#include <gtest/gtest.h>

#include "content/Blueprints/MiniGameContentClasses.h"
#include "engine/runtime/EngineBoot.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/menus/LobbyGameMode.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

// Stays outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup on
// FReward and can print both rewards in words when an EXPECT_EQ between them fails.
void PrintTo(const FReward& R, std::ostream* Os) {
  for (const FResourceCount& C : R.RewardedResourcesIds) *Os << C.ResourceElementId << "=" << C.Count << " ";
  *Os << "energy " << R.RewardedEnergyAmount << " consumable '" << R.RewardedConsumableId << "' upgrade '" << R.DinoUpgrade.UpgradeId << "'";
}

namespace {
using qbtest::FNetHarness;

AMiniGameState* MiniStateOf(FGameMachine& M) { return M.GetWorld() ? Cast<AMiniGameState>(M.GetWorld()->GetGameState()) : nullptr; }
UQuarbeltGameInstance* InstanceOf(FGameMachine& M) { return Cast<UQuarbeltGameInstance>(M.GetGameInstance()); }
// Looks a player up by id, because each machine holds its own player state object for the same
// player and pointers can't be matched across machines. Null means there is no world or game state
// yet, the id hasn't arrived, or the state isn't a T, so polling loops can call it while a machine
// is still joining.
template <class T>
T* PlayerOn(FGameMachine& M, int32 Id) {
  auto* GS = M.GetWorld() ? Cast<ACustomGameState>(M.GetWorld()->GetGameState()) : nullptr;
  if (!GS) return nullptr;
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates())
    if (PS->GetPlayerId() == Id) return Cast<T>(PS);
  return nullptr;
}
// Adds up resource counts alone; energy, consumables and upgrades in the reward don't enter the
// sum.
int32 Units(const FReward& R) {
  int32 Sum = 0;
  for (const FResourceCount& C : R.RewardedResourcesIds) Sum += C.Count;
  return Sum;
}

// A test calls Start, stores the mode that decides where the game leads back to, and then runs
// PlayToTheResults, which leaves both rewards in the fixture for checks after the travel.
class NetworkedMiniGame : public ::testing::Test {
 protected:
  // Joining is awaited in both directions: first the client must have its own player state and the
  // host's, then the host must list Ann under the id read on the client. Without the second wait,
  // a lookup of AnnId on the host could still give null.
  bool Start(const std::string& Map) {
    if (!H.StartHost(Map)) return false;
    HostId = H.Host->GetWorld()->GetFirstPlayerController()->GetPlayerState()->GetPlayerId();
    A = H.AddClient("?Name=Ann");
    if (!A || !H.StepUntil([&] {
          auto* PC = A->GetWorld() ? A->GetWorld()->GetFirstPlayerController() : nullptr;
          return PC && PC->GetPlayerState() && PlayerOn<ACustomPlayerState>(*A, HostId);
        }))
      return false;
    AnnId = A->GetWorld()->GetFirstPlayerController()->GetPlayerState()->GetPlayerId();
    return H.StepUntil([&] { return PlayerOn<ACustomPlayerState>(*H.Host, AnnId) != nullptr; });
  }
  // Both machines must be on the map with both player states listed, so a test that goes on from
  // here can look up either player on either machine.
  bool OnMap(const char* Map) {
    for (FGameMachine* M : {H.Host.get(), A}) {
      auto* GS = M->GetWorld() ? Cast<ACustomGameState>(M->GetWorld()->GetGameState()) : nullptr;
      if (M->GetWorld()->GetMapName() != FName(Map) || !GS || GS->GetCustomPlayerStates().size() != 2) return false;
    }
    return true;
  }
  // Plays the minigame the host is on: the host scores 9 and Ann 5 in play.
  // Returns each player's reward as its own machine sees it at the results.
  void PlayToTheResults() {
    ASSERT_TRUE(H.StepUntil([&] { return OnMap("DodoCatch_Lvl") && MiniStateOf(*A); }));
    AMiniGameState* ClientGS = MiniStateOf(*A);
    EXPECT_EQ(ClientGS->GetCachedGameTimer(), 3.f);
    std::vector<EGameStep> Seen;
    // Bound while the client is still before SETUP, since the exact list compared at the end
    // begins with that step; a later binding would miss it.
    ClientGS->OnGameStepUpdate.AddLambda([&](EGameStep S) { Seen.push_back(S); });
    ASSERT_TRUE(H.StepUntil([&] { return ClientGS->GetGameStep() == EGameStep::IN_GAME; }));
    // The dodo chase scores on the server: its catches, as server code.
    PlayerOn<ACustomPlayerState>(*H.Host, AnnId)->ServerUpdateScore(5);
    // The host's 9 beats Ann's 5, so the host takes the first reward of 10 units and Ann the
    // second of 7.
    H.Host->GetWorld()->GetFirstPlayerController()->GetPlayerState<ACustomPlayerState>()->ServerUpdateScore(9);
    // The step and the reward are awaited together: FINISH on the client doesn't by itself show
    // that the reward has arrived there too.
    ASSERT_TRUE(H.StepUntil([&] {
      auto* P = PlayerOn<ACustomPlayerState>(*A, AnnId);
      return ClientGS->GetGameStep() == EGameStep::FINISH && P && Units(P->GetIslandData().Reward) == 7;
    }));
    EXPECT_EQ(Seen, (std::vector<EGameStep>{EGameStep::SETUP, EGameStep::IN_GAME, EGameStep::END_GAME, EGameStep::FINISH}));
    // Copied into the fixture, as the tests compare the rewards after both machines have travelled
    // on to another map.
    AnnReward = PlayerOn<ACustomPlayerState>(*A, AnnId)->GetIslandData().Reward;
    EXPECT_EQ(AnnReward, PlayerOn<ACustomPlayerState>(*H.Host, AnnId)->GetIslandData().Reward);
    EXPECT_EQ(AnnReward.RewardedResourcesIds.size(), 3u);
    HostReward = PlayerOn<ACustomPlayerState>(*H.Host, HostId)->GetIslandData().Reward;
    EXPECT_EQ(Units(HostReward), 10);
    EXPECT_EQ(PlayerOn<ACustomPlayerState>(*A, HostId)->GetIslandData().Reward, HostReward);
  }
  FNetHarness H;
  FGameMachine* A = nullptr;
  int32 HostId = -1, AnnId = -1;
  FReward AnnReward, HostReward;
  qbtest::FShortMiniGameSteps Durations;
};
}  // namespace

// Checks that the rewards are added to the island's stock, and that host and client agree on it
// for both players.
TEST_F(NetworkedMiniGame, FromTheIslandInNormalModeBackToTheIslandWithTheRewardsGranted) {
  ASSERT_TRUE(Start("MainIsland_Lvl"));
  // The island's start of play stores the campaign mode.
  InstanceOf(*H.Host)->SetDinoGameMode(EGameModeQuarbelt::NORMAL);
  // Gives Ann a stock before the minigame, so the end shows that the reward is added to what she
  // had and doesn't replace it: 4 + 7 = 11 units for her, 0 + 10 = 10 for the host.
  PlayerOn<AIslandPlayerState>(*H.Host, AnnId)->ServerAddResourceById("wood_r", 4);
  Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode())->TravelToMap("DodoCatch_Lvl");
  PlayToTheResults();
  ASSERT_TRUE(H.StepUntil([&] { return OnMap("MainIsland_Lvl"); }));

  for (FGameMachine* M : {H.Host.get(), A})
    for (auto [Id, Reward, Before] : {std::tuple{AnnId, AnnReward, 4}, std::tuple{HostId, HostReward, 0}}) {
      SCOPED_TRACE(Id);
      AIslandPlayerState* PS = nullptr;
      // The player state is looked up again at each poll, because it may not be there yet after
      // the travel. A missing one counts as an empty stock and the wait goes on.
      ASSERT_TRUE(H.StepUntil([&] {
        PS = PlayerOn<AIslandPlayerState>(*M, Id);
        int32 Sum = 0;
        for (const FResourceCount& C : PS ? PS->GetResourceCounts() : std::vector<FResourceCount>{}) Sum += C.Count;
        return Sum == Before + Units(Reward);
      }));
      for (const FResourceCount& C : Reward.RewardedResourcesIds) {
        // Stays 0 if the resource isn't in the stock, so a reward entry that was never stored
        // fails the comparison.
        int32 Stored = 0;
        for (const FResourceCount& S : PS->GetResourceCounts())
          if (S.ResourceElementId == C.ResourceElementId) Stored = S.Count;
        // Ann's wood_r alone carries the 4 units from before the trip.
        EXPECT_EQ(Stored, C.Count + (Id == AnnId && C.ResourceElementId == "wood_r" ? 4 : 0));
      }
    }
}

TEST_F(NetworkedMiniGame, AnArcadeGameFromTheLobbyAfterTheIslandReturnsToTheLobby) {
  ASSERT_TRUE(Start("Lobby_Lvl"));
  // An island campaign earlier in the run left the stored mode at NORMAL.
  InstanceOf(*H.Host)->SetDinoGameMode(EGameModeQuarbelt::NORMAL);
  auto* Lobby = Cast<ALobbyGameState>(H.Host->GetWorld()->GetGameState());
  // The lobby's choice has to replace the stored NORMAL. If that stayed, the results would lead to
  // MainIsland_Lvl, as the Normal case of the fallback test shows.
  Lobby->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  Lobby->SetRowSelected("dodocatch");
  Cast<ALobbyGameMode>(H.Host->GetWorld()->GetAuthGameMode())->StartSelectedGame();
  PlayToTheResults();
  ASSERT_TRUE(H.StepUntil([&] { return OnMap("Lobby_Lvl"); }));
  EXPECT_NE(Cast<ALobbyGameState>(A->GetWorld()->GetGameState()), nullptr);
}

namespace {
// Level points to the settings member that the test empties, and TravelsTo is the map the game
// must then reach in that Mode.
struct FFallbackCase {
  const char* Name;
  EGameModeQuarbelt Mode;
  TSoftObjectPtr<UWorld> UQuarbeltIslandSettings::*Level;
  const char* TravelsTo;
};
class MiniGameFallback : public NetworkedMiniGame, public ::testing::WithParamInterface<FFallbackCase> {};
}  // namespace

TEST_P(MiniGameFallback, AnUnsetLevelSettingFallsBackToTheBuiltInName) {
  const FFallbackCase& C = GetParam();
  // The settings are the class's default object, shared by all tests in the process, so the
  // emptied level has to be put back before the test ends.
  auto* Settings = const_cast<UQuarbeltIslandSettings*>(GetDefault<UQuarbeltIslandSettings>());
  TSoftObjectPtr<UWorld>& Level = Settings->*C.Level;
  const TSoftObjectPtr<UWorld> Old = Level;
  Level = {};
  ASSERT_TRUE(Start("DodoCatch_Lvl"));
  // The minigame is opened directly here, with no island or lobby before it, so the test stores
  // the mode that picks the way back.
  InstanceOf(*H.Host)->SetDinoGameMode(C.Mode);
  PlayToTheResults();
  // The result is kept and checked after the setting is restored, and the level stays empty until
  // the travel is over because the fallback is what the wait observes.
  const bool Back = H.StepUntil([&] { return OnMap(C.TravelsTo); });
  Level = Old;
  EXPECT_TRUE(Back);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MiniGameFallback,
    ::testing::Values(FFallbackCase{"Normal", EGameModeQuarbelt::NORMAL, &UQuarbeltIslandSettings::IslandLevel, "MainIsland_Lvl"},
                      FFallbackCase{"Arcade", EGameModeQuarbelt::ARCADE, &UQuarbeltIslandSettings::LobbyLevel, "Lobby_Lvl"}),
    [](const auto& I) { return std::string(I.param.Name); });

