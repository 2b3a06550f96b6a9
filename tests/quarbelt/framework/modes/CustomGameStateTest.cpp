// The countdown and player list of the base game state, on a standalone world.
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace {
// The listeners are attached after the map opens and before a test starts a timer, so Shown and
// Ends record what the test causes. Ends gets true for a countdown that ran out and false for one
// that was stopped.
class CustomGameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
    GS = Cast<ACustomGameState>(M.GetWorld()->GetGameState());
    ASSERT_NE(GS, nullptr);
    GS->OnTimerUpdated.AddLambda([this](float V) { Shown.push_back(V); });
    GS->OnTimerEnd.AddLambda([this](bool bByTime) { Ends.push_back(bByTime); });
  }
  FGameMachine M;
  ACustomGameState* GS = nullptr;
  std::vector<float> Shown;
  std::vector<bool> Ends;
};
}  // namespace

TEST_F(CustomGameStateTest, ATickPastZeroEndsAtZeroWithoutShowingANegativeValue) {
  GS->ServerStartTimer(0.4f);
  // 0.4 less 0.5 would be -0.1; the value is held at 0 and shown once.
  M.Tick(0.5f);
  EXPECT_EQ(Shown, std::vector<float>{0.f});
  EXPECT_EQ(Ends, std::vector<bool>{true});
  EXPECT_EQ(GS->GetSyncTimer(), 0.f);
  EXPECT_EQ(GS->GetTimer(), 0.f);
  EXPECT_TRUE(GS->IsTimerPaused());
  M.Tick(0.5f);  // ended means paused: nothing more
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Ends.size(), 1u);
}

TEST_F(CustomGameStateTest, StoppingARunningTimerEndsItAsStoppedAtZero) {
  GS->ServerStartTimer(10.f);
  // 8.5 s are left here, so the end below can only come from the stop.
  M.Tick(1.5f);
  ASSERT_FALSE(GS->IsTimerPaused());
  GS->ServerStopTimer();
  EXPECT_EQ(Ends, std::vector<bool>{false});
  EXPECT_TRUE(GS->IsTimerPaused());
  EXPECT_EQ(GS->GetTimer(), 0.f);
  EXPECT_EQ(GS->GetSyncTimer(), 0.f);
  M.Tick(1.f);
  EXPECT_EQ(GS->GetTimer(), 0.f);
}

TEST_F(CustomGameStateTest, APausedTimerPublishesItsValueAndARestartBeginsAgain) {
  GS->ServerStartTimer(10.f);
  M.Tick(0.25f);
  GS->ServerPauseTimer();
  EXPECT_FLOAT_EQ(GS->GetSyncTimer(), 9.75f);
  M.Tick(1.f);
  EXPECT_FLOAT_EQ(GS->GetTimer(), 9.75f);
  // Restarting from the held value is how a pause is resumed: 9.75 less another 0.25 gives 9.5.
  // Ends stays empty because a pause is not an end.
  GS->ServerStartTimer(GS->GetTimer());
  M.Tick(0.25f);
  EXPECT_FLOAT_EQ(GS->GetTimer(), 9.5f);
  EXPECT_TRUE(Ends.empty());
}

TEST_F(CustomGameStateTest, ThePlayerListOffersOnlyCustomPlayerStatesInOrder) {
  UWorld* W = M.GetWorld();
  auto* Local = Cast<ACustomPlayerState>(W->GetFirstPlayerController()->GetPlayerState());
  W->SpawnActor<APlayerState>();
  auto* Later = W->SpawnActor<ACustomPlayerState>();
  // The null entry and the plain APlayerState must both be skipped: four entries go in, two come
  // out.
  GS->PlayerArray.push_back(nullptr);
  ASSERT_EQ(GS->PlayerArray.size(), 4u);
  EXPECT_EQ(GS->GetCustomPlayerStates(), (std::vector<ACustomPlayerState*>{Local, Later}));
}
