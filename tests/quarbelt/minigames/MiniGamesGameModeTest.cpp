// The minigame step machine on a standalone map stepped with a fixed tick,
// and the ranking and rewards at the results.
#include <gtest/gtest.h>

#include "content/Blueprints/MiniGameContentClasses.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameTravel.h"
#include "engine/assets/SoundWave.h"
#include "engine/runtime/GameMachine.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/minigames/Podium.h"

namespace {
// Gives the dodo catch mode other durations for one test.
class FScopedDurations {
 public:
  // The comma expression boots the engine before the mode's class is looked up, and Defaults then
  // refers to the class's own JSON rather than a copy. A game mode has to be created after this
  // object for the changed durations to reach it.
  explicit FScopedDurations(const nlohmann::json& Values)
      : Defaults((FEngineBoot::Start(), ABP_DodoCatchGameMode::StaticClass()->ContentDefaults())), Old(Defaults) {
    // Only an object can take keys, so other content is replaced by an empty one first. Keys
    // missing from Values keep their usual durations.
    if (!Defaults.is_object()) Defaults = nlohmann::json::object();
    for (auto it = Values.begin(); it != Values.end(); ++it) Defaults[it.key()] = it.value();
  }
  // Puts back the whole saved value, which also removes keys that the test added, so later tests
  // in the process see the usual durations.
  ~FScopedDurations() { Defaults = Old; }

 private:
  // Must stay declared before Old: members are initialised in declaration order, and Old copies
  // what Defaults refers to.
  nlohmann::json& Defaults;
  nlohmann::json Old;
};

struct FTimelineCase {
  const char* Name;
  nlohmann::json Durations;  // empty: the defaults
  std::vector<std::pair<EGameStep, float>> Entered;  // step and the time it began
  float TravelAt;  // < 0: the minigame stays in its last step
};

// A quarter second is exact in binary, as are the cases' times, so the summed times can be
// compared with EXPECT_EQ without a tolerance.
constexpr float Tick = 0.25f;

class MiniGameTimeline : public ::testing::TestWithParam<FTimelineCase> {};

// Plays one case from opening the map until it travels away, noting each step change with the time
// of the tick that caused it. The list starts at SETUP because the listener is added when the map
// is already in WAITING.
TEST_P(MiniGameTimeline, StepsFollowTheirDurations) {
  const FTimelineCase& C = GetParam();
  // Declared before the machine, so the durations are in place when the map opens and are restored
  // only after the machine is gone.
  FScopedDurations Scope(C.Durations.is_null() ? nlohmann::json::object() : C.Durations);
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("DodoCatch_Lvl"));
  auto* GS = Cast<AMiniGameState>(M.GetWorld()->GetGameState());
  auto* GM = Cast<AMiniGamesGameMode>(M.GetWorld()->GetAuthGameMode());
  ASSERT_TRUE(GS && GM);
  EXPECT_EQ(GS->GetGameStep(), EGameStep::WAITING);
  EXPECT_EQ(GS->GetCachedSetupTimer(), GM->setupTimer);
  EXPECT_EQ(GS->GetCachedResulTimer(), GM->resultTimer);
  EXPECT_EQ(GS->GetCachedStopTimer(), GM->stopTime);

  std::vector<std::pair<EGameStep, float>> Entered;
  float Now = 0.f;
  GS->OnGameStepUpdate.AddLambda([&](EGameStep S) { Entered.push_back({S, Now}); });
  float TravelledAt = -1.f;
  // The cap of 1000 frames is 250 seconds, well past the longest case (137 seconds, frame 548), so
  // a minigame that stays in its last step ends the loop with TravelledAt still -1.
  for (int Frame = 1; Frame <= 1000 && TravelledAt < 0.f; ++Frame) {
    Now = Frame * Tick;
    M.Tick(Tick);
    if (M.GetWorld()->GetMapName() != FName("DodoCatch_Lvl")) TravelledAt = Now;
  }
  EXPECT_EQ(Entered, C.Entered);
  EXPECT_EQ(TravelledAt, C.TravelAt);
  // The stored mode is still the program's first choice, so the minigame returns to the lobby.
  if (C.TravelAt >= 0.f) {
    EXPECT_EQ(M.GetWorld()->GetMapName(), FName("Lobby_Lvl"));
  }
}

using S = EGameStep;
INSTANTIATE_TEST_SUITE_P(
    Durations, MiniGameTimeline,
    ::testing::Values(
        FTimelineCase{"Defaults", {}, {{S::SETUP, 60}, {S::IN_GAME, 65}, {S::END_GAME, 125}, {S::FINISH, 127}}, 137},
        FTimelineCase{"Short",
                      {{"waitingTimer", 1}, {"setupTimer", 2}, {"gameTimer", 3}, {"stopTime", 0.5}, {"resultTimer", 1}},
                      {{S::SETUP, 1}, {S::IN_GAME, 3}, {S::END_GAME, 6}, {S::FINISH, 6.5}},
                      7.5},
        // No set-up or play duration: the step changes but its timer never runs.
        FTimelineCase{"NoSetupTime", {{"waitingTimer", 1}, {"setupTimer", 0}}, {{S::SETUP, 1}}, -1},
        FTimelineCase{"NegativePlayTime", {{"waitingTimer", 1}, {"setupTimer", 1}, {"gameTimer", -5}},
                      {{S::SETUP, 1}, {S::IN_GAME, 2}}, -1},
        // No stop time: the next tick ends it and the results follow at once.
        FTimelineCase{"NoStopTime", {{"waitingTimer", 1}, {"setupTimer", 1}, {"gameTimer", 1}, {"stopTime", 0}},
                      {{S::SETUP, 1}, {S::IN_GAME, 2}, {S::END_GAME, 3}, {S::FINISH, 3.25}}, 13.25}),
    [](const auto& I) { return std::string(I.param.Name); });

// Every duration is 100 seconds, or 400 ticks, so within these tests a step changes only when a
// test calls for it. Long is built with the fixture, before SetUp opens the map.
class MiniGameMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DodoCatch_Lvl"));
    W = M.GetWorld();
    GM = Cast<AMiniGamesGameMode>(W->GetAuthGameMode());
    GS = Cast<AMiniGameState>(W->GetGameState());
    ASSERT_TRUE(GM && GS);
  }
  void Step(int Frames = 1) {
    for (int i = 0; i < Frames; ++i) M.Tick(Tick);
  }
  FGameMachine M;
  FScopedDurations Long{{{"waitingTimer", 100}, {"setupTimer", 100}, {"gameTimer", 100}, {"stopTime", 100}, {"resultTimer", 100}}};
  UWorld* W = nullptr;
  AMiniGamesGameMode* GM = nullptr;
  AMiniGameState* GS = nullptr;
};

TEST_F(MiniGameMode, DebugStartOnlyEndsWaitingAndScoresCountOnlyInPlay) {
  auto* PS = W->GetFirstPlayerController()->GetPlayerState<ACustomPlayerState>();
  ASSERT_NE(PS, nullptr);
  PS->ServerUpdateScore(4);
  EXPECT_EQ(PS->GetPlayerScore(), 0.f);
  GM->DebugStartMiniGame();
  EXPECT_EQ(GS->GetGameStep(), EGameStep::SETUP);
  EXPECT_EQ(GS->GetTimer(), 100.f);
  GM->DebugStartMiniGame();
  EXPECT_EQ(GS->GetGameStep(), EGameStep::SETUP);
  // Ends the set-up countdown at once, which moves the game on to play just as running out would.
  GS->ServerStopTimer();
  EXPECT_EQ(GS->GetGameStep(), EGameStep::IN_GAME);
  PS->ServerUpdateScore(4);
  EXPECT_EQ(PS->GetPlayerScore(), 4.f);
  // Stopping with play time left replaces it with the stop time.
  Step(4);
  int Stops = 0;
  GM->OnStopPlayer.AddLambda([&] { ++Stops; });
  GM->StopPlayer();
  EXPECT_EQ(Stops, 1);
  EXPECT_EQ(GS->GetGameStep(), EGameStep::END_GAME);
  // Four ticks have already taken a second off the play time, so exactly 100 can only be a freshly
  // started stop time.
  EXPECT_EQ(GS->GetTimer(), 100.f);
  PS->ServerUpdateScore(9);
  EXPECT_EQ(PS->GetPlayerScore(), 4.f);
}

// A character with a player state of the given score; none for a null score.
AQuarbeltCharacter* AddCharacter(UWorld* W, std::optional<float> Score, std::vector<ACustomPlayerState*>& States) {
  auto* C = W->SpawnActor<AQuarbeltCharacter>();
  ACustomPlayerState* PS = nullptr;
  if (Score) {
    PS = W->SpawnActor<ACustomPlayerState>();
    PS->ServerUpdateScore(*Score);
    C->SetPlayerState(PS);
  }
  // A missing player state is stored as null too, so that indices in States keep matching the
  // order in which characters were added.
  States.push_back(PS);
  return C;
}

// Adds up the units over all resource kinds and checks on the way that no entry is listed with a
// count below one.
int32 Total(const FReward& R) {
  int32 Sum = 0;
  for (const FResourceCount& C : R.RewardedResourcesIds) {
    EXPECT_GE(C.Count, 1);
    Sum += C.Count;
  }
  return Sum;
}

TEST_F(MiniGameMode, RewardsGoByScoreOncePastTheTableNobodyAndWithoutAPlayerStateNothing) {
  GM->DebugStartMiniGame();
  GS->ServerStopTimer();
  ASSERT_EQ(GS->GetGameStep(), EGameStep::IN_GAME);
  std::vector<ACustomPlayerState*> States;
  // The local player's own character comes first in the world.
  auto* Local = W->GetFirstPlayerController()->GetPlayerState<ACustomPlayerState>();
  // Scores count only in play, which is why the game was brought to IN_GAME before any score is
  // set here or in AddCharacter.
  Local->ServerUpdateScore(-2);
  States.push_back(Local);
  for (std::optional<float> Score : {std::optional<float>(8), std::optional<float>(), std::optional<float>(9),
                                     std::optional<float>(-1), std::optional<float>(-3)})
    AddCharacter(W, Score, States);
  int Updates = 0;
  for (ACustomPlayerState* PS : States)
    if (PS) PS->OnIslandDataUpdated.AddLambda([&](FIslandPlayerDTO) { ++Updates; });

  GM->StopPlayer();
  GM->GameIsOver();
  EXPECT_EQ(GS->GetGameStep(), EGameStep::FINISH);
  // Ranked 9, 8, none (0), -1, -2, -3: the fourth entry goes to -1, the rest get nothing.
  std::vector<AQuarbeltCharacter*> Ranked = GM->GetRankedCharacters();
  ASSERT_EQ(Ranked.size(), 6u);
  EXPECT_EQ(Ranked[2]->GetPlayerState(), nullptr);
  // Both tables follow the order of States, not the ranking. The character without a player state
  // ranks third and uses up that place, so its reward goes to nobody and -1 gets the fourth
  // place's 3 units.
  const int32 Expected[] = {/*local -2*/ 0, /*8*/ 7, /*none*/ 0, /*9*/ 10, /*-1*/ 3, /*-3*/ 0};
  const size_t Kinds[] = {0, 3, 0, 4, 2, 0};
  for (size_t i = 0; i < States.size(); ++i) {
    if (!States[i]) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(Total(States[i]->GetIslandData().Reward), Expected[i]);
    EXPECT_EQ(States[i]->GetIslandData().Reward.RewardedResourcesIds.size(), Kinds[i]);
  }
  // One update for each reward handed out: to 9, 8 and -1.
  EXPECT_EQ(Updates, 3);

  // A second call of the results gives nothing more.
  FIslandPlayerDTO Cleared = States[3]->GetIslandData();
  // The winner's reward is emptied first, since a second payment of the same size would otherwise
  // go unnoticed.
  Cleared.Reward = {};
  States[3]->SetIslandData(Cleared);
  GM->GameIsOver();
  EXPECT_TRUE(States[3]->GetIslandData().Reward.RewardedResourcesIds.empty());
  EXPECT_EQ(Updates, 3);
}

TEST_F(MiniGameMode, ARewardReplacesThePreviousOneAndKeepsTheEconomy) {
  auto* PS = W->GetFirstPlayerController()->GetPlayerState<ACustomPlayerState>();
  FIslandPlayerDTO Data;
  Data.EnergyAmount = 12;
  Data.Reward.RewardedEnergyAmount = 50;
  Data.Reward.RewardedResourcesIds = {{"wood_r", 40}};
  PS->SetIslandData(Data);
  GM->StopPlayer();
  GM->GameIsOver();
  EXPECT_EQ(PS->GetIslandData().EnergyAmount, 12);
  EXPECT_EQ(PS->GetIslandData().Reward.RewardedEnergyAmount, 0);
  // The sole player takes first place and its 10 units; adding to the old 40 wood would have given
  // 50.
  EXPECT_EQ(Total(PS->GetIslandData().Reward), 10);
}

TEST_F(MiniGameMode, WithoutAPodiumTheResultsComeButNobodyIsRewarded) {
  for (APodium* P : W->GetActorsOfClass<APodium>()) P->Destroy();
  M.Tick(Tick);
  auto* PS = W->GetFirstPlayerController()->GetPlayerState<ACustomPlayerState>();
  FIslandPlayerDTO Data;
  Data.Reward.RewardedResourcesIds = {{"wood_r", 2}};
  PS->SetIslandData(Data);
  int Updates = 0, Ends = 0;
  PS->OnIslandDataUpdated.AddLambda([&](FIslandPlayerDTO) { ++Updates; });
  GM->OnEndMiniGame.AddLambda([&] { ++Ends; });
  qb::log::FCapture Log;
  GM->StopPlayer();
  GM->GameIsOver();
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(GS->GetGameStep(), EGameStep::FINISH);
  // The results countdown starts even without a podium, so the game is not held up in FINISH.
  EXPECT_EQ(GS->GetTimer(), 100.f);
  EXPECT_TRUE(Log.Contains("no podium"));
  EXPECT_EQ(Updates, 0);
  EXPECT_EQ(PS->GetIslandData().Reward.RewardedResourcesIds, Data.Reward.RewardedResourcesIds);
  EXPECT_TRUE(GM->GetRankedCharacters().empty());
}

TEST_F(MiniGameMode, TheFinishSoundPlaysWhenPlayStops) {
  GM->FinishSound = NewObject<USoundWave>(nullptr, nullptr, FName("Sfx_MiniGameFinish"));
  // The audio device is shared by the whole process, so earlier events are dropped before
  // counting.
  FAudioDevice::Get().ClearEvents();
  GM->StopPlayer();
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "Sfx_MiniGameFinish"), 1u);
}

TEST(MiniGameMusic, TheMusicCarriedIntoAMinigameFadesOut) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  auto* GI = Cast<UQuarbeltGameInstance>(M.GetGameInstance());
  USoundWave* Theme = NewObject<USoundWave>(nullptr, nullptr, FName("Music_BeforeMinigame"));
  // Long enough that the theme cannot run out by itself during the few ticks of travel.
  Theme->Duration = 100.f;
  GI->ChangeMusic(Theme, 0.f, 0.f);
  FAudioDevice::Get().ClearEvents();
  Cast<ACustomGameMode>(M.GetWorld()->GetAuthGameMode())->TravelToMap("DodoCatch_Lvl");
  for (int i = 0; i < 10 && M.GetWorld()->GetMapName() != FName("DodoCatch_Lvl"); ++i) M.Tick(Tick);
  ASSERT_NE(Cast<AMiniGameState>(M.GetWorld()->GetGameState()), nullptr);
  M.Tick(Tick);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::FadeOut, "Music_BeforeMinigame"), 1u);
}

TEST(MiniGameWithoutItsGameState, NothingRunsAndNothingTravels) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  // This world's game state is not a minigame one, so the mode finds none and each call below has
  // to do nothing.
  auto* GM = M.GetWorld()->SpawnActor<AMiniGamesGameMode>();
  GM->BeginPlay();
  int Calls = 0;
  GM->OnStopPlayer.AddLambda([&] { ++Calls; });
  GM->OnEndMiniGame.AddLambda([&] { ++Calls; });
  GM->DebugStartMiniGame();
  GM->StopPlayer();
  GM->GameIsOver();
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(GM->GetMiniGameState(), nullptr);
  EXPECT_TRUE(GM->ReadyToStartMatch());
  EXPECT_FALSE(FGameTravel::HasPending(M.GetGameInstance()));
}
}  // namespace
