/*
 * Tests the state a game instance holds: its mode, party size, turn count, minigame rotation and
 * current music. The fixture gives each test an instance of its own, so a size or turn set in one
 * test can't leak into another. Turn count and rotation meet in the day's minigame: the turn picks
 * an entry of the rotation, which is generated first when it is still empty. The music tests also
 * read the audio device, which is reached globally and not through the instance.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Random.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "support/GameTestEnv.h"

class GameInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
  }
  void TearDown() override { qbtest::DestroyGameInstance(GI); }
  UQuarbeltGameInstance* GI = nullptr;
};

TEST_F(GameInstanceTest, StartsInArcadeWithNoPartyAndNoDay) {
  EXPECT_EQ(GI->GetDinoGameMode(), EGameModeQuarbelt::ARCADE);
  EXPECT_EQ(GI->GetNumberPlayerParty(), -1);
  EXPECT_EQ(GI->GetTurnCount(), 0);
  EXPECT_TRUE(GI->GetMiniGamesRotation().empty());
}

TEST_F(GameInstanceTest, TheFirstPartySizeWins) {
  // The size starts at -1 and the first call makes it 4; the later 2 is ignored, not stored.
  GI->SetNumberPlayerParty(4);
  GI->SetNumberPlayerParty(2);
  EXPECT_EQ(GI->GetNumberPlayerParty(), 4);
}

TEST_F(GameInstanceTest, ItsRemoteCallsRunWhereTheyAreCalled) {
  GI->SetDinoGameMode(EGameModeQuarbelt::NORMAL);
  EXPECT_EQ(GI->GetDinoGameMode(), EGameModeQuarbelt::NORMAL);
}

TEST_F(GameInstanceTest, TurnCounterOperations) {
  GI->IncrementTurnCount();
  GI->IncrementTurnCount();
  EXPECT_EQ(GI->GetTurnCount(), 2);
  GI->SetTurnCount(7);
  EXPECT_EQ(GI->GetTurnCount(), 7);
  GI->ResetTurnCount();
  EXPECT_EQ(GI->GetTurnCount(), 0);
}

TEST_F(GameInstanceTest, TheRotationHoldsEveryRowOnceWhateverTheDraws) {
  // Both sizes are needed: with three rows, a name drawn twice would still give a rotation of 3
  // but only 2 distinct names. Reusing one instance for 40 seeds also shows that generating
  // replaces the old rotation, as appending would give 6 on the second pass.
  size_t Rows = GI->GetSubsystem<UMiniGamesSubsystem>()->GetAllMiniGameRowIds().size();
  ASSERT_GE(Rows, 3u);
  for (uint32 Seed = 1; Seed <= 40; ++Seed) {
    FSeededRandom Rng(Seed);
    FScopedRandomSource Scope(Rng);
    GI->GenerateMinigamesRotation();
    auto Rot = GI->GetMiniGamesRotation();
    std::set<FName, std::less<>> Distinct(Rot.begin(), Rot.end());
    EXPECT_EQ(Rot.size(), Rows);
    EXPECT_EQ(Distinct.size(), Rows);
  }
}

TEST_F(GameInstanceTest, TheRotationDrawsOnlyForTwoOrMoreNames) {
  FScriptedRandom Draws;
  FScopedRandomSource Scope(Draws);
  GI->GenerateMinigamesRotation();
  EXPECT_GT(Draws.Drawn(), 0);  // three rows in the content table: compared at random
}

TEST_F(GameInstanceTest, TheDaysMinigameFollowsTheRotation) {
  GI->GenerateMinigamesRotation();
  auto Rot = GI->GetMiniGamesRotation();
  ASSERT_EQ(Rot.size(), 3u);
  struct Case {
    int32 Turn;
    int32 Expected;  // -1: None
  };
  // The cases fit (Turn - 1) % 3, with None for a negative result: turn 4 gives 3 % 3 = 0, turn 0
  // gives -1, and turn -2 gives -3 % 3 = 0, so the first entry again.
  for (Case C : {Case{1, 0}, {2, 1}, {3, 2}, {4, 0}, {0, -1}, {-1, -1}, {-2, 0}}) {  // truncating remainder
    GI->SetTurnCount(C.Turn);
    FName Got = GI->GetCurrentDayMiniGame();
    if (C.Expected < 0)
      EXPECT_TRUE(Got.IsNone()) << C.Turn;
    else
      EXPECT_EQ(Got, Rot[C.Expected]) << C.Turn;
  }
}

TEST_F(GameInstanceTest, AnEmptyRotationIsGeneratedOnDemand) {
  // Turn 0 yields None even with a full rotation, so the turn must be 1 for a name to prove
  // anything.
  GI->SetTurnCount(1);
  EXPECT_FALSE(GI->GetCurrentDayMiniGame().IsNone());
  EXPECT_EQ(GI->GetMiniGamesRotation().size(), 3u);
}

TEST_F(GameInstanceTest, MusicFadesInOnceForTheSamePlayingSound) {
  USoundBase* Theme = NewObject<USoundWave>(nullptr, nullptr, FName("Music_Theme"));
  Theme->Duration = 10.f;
  // The counts below are totals, so events logged earlier must go first.
  FAudioDevice::Get().ClearEvents();
  GI->ChangeMusic(Theme, 1.f, 0.f);
  GI->ChangeMusic(Theme, 1.f, 0.f);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::FadeIn, "Music_Theme"), 1u);
  UAudioComponent* Music = GI->GetCurrentMusicComponent();
  ASSERT_NE(Music, nullptr);
  EXPECT_TRUE(Music->IsPlaying());

  // Once stopped, the same sound no longer counts as playing, so asking for it again fades it in a
  // second time.
  Music->Stop();
  GI->ChangeMusic(Theme, 1.f, 0.f);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::FadeIn, "Music_Theme"), 2u);

  USoundBase* Other = NewObject<USoundWave>(nullptr, nullptr, FName("Music_Island"));
  GI->ChangeMusic(Other, 1.f, 0.f);
  // Music was fetched before the change, so this also shows the component is reused for the new
  // sound.
  EXPECT_EQ(Music->GetSound(), Other);
  GI->ChangeMusic(nullptr, 1.f, 0.f);  // no sound: nothing changes
  EXPECT_EQ(Music->GetSound(), Other);
}

TEST_F(GameInstanceTest, MusicSurvivesTheWorldItStartedIn) {
  USoundBase* Theme = NewObject<USoundWave>(nullptr, nullptr, FName("Music_Lobby"));
  Theme->Duration = 100.f;
  GI->ChangeMusic(Theme, 0.f, 0.f);
  UAudioComponent* Music = GI->GetCurrentMusicComponent();
  UWorld* Old = GI->GetWorld();
  // The instance moves to a new world before the old one is cleaned up, and the collection then
  // removes whatever only the old world kept alive.
  GI->SetWorld(NewObject<UWorld>());
  Old->CleanupWorld();
  FUObjectArray::Get().CollectGarbage();
  EXPECT_TRUE(IsValid(Music));
  EXPECT_TRUE(Music->IsPlaying());
}
