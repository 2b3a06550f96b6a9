// The end of the campaign on a standalone island: the placed end actor and
// rockets go through their steps once the match ends; who wins, which
// rockets crash and where each count stops, over a table of energies, ties,
// missing rockets and too many players; what is missing is skipped; the
// pictures are made, or when they cannot be, the credits leave the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/Blueprints/IslandHUDContentClasses.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/GameModeBase.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandTestEnv.h"

namespace {
using Step = ECinematicEndStep;

// The end actor's step change, open to the test.
class ATestEndActor : public ACinematicEndActor {
 public:
  QB_CLASS(ATestEndActor, ACinematicEndActor)
  using ACinematicEndActor::SetActualStep;
};

// Runs on a standalone island and keeps the placed end actor, its rockets and the steps it
// announces. Time moves only when a test steps the island, at 60 frames a second.
class CinematicEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    Island.Step();
    End = Cast<ACinematicEndActor>(World()->FindActorByName(FName("CinematicEnd")));
    ASSERT_NE(End, nullptr);
    // Rockets[i] is the pad rocket named with i, which is also the index of the player it flies
    // for.
    for (int i = 0; i < 4; ++i) {
      Rockets.push_back(Cast<AIslandRocket>(World()->FindActorByName(FName("LaunchPadRocket_" + std::to_string(i)))));
      ASSERT_NE(Rockets.back(), nullptr);
    }
    End->OnStepCinematic.AddLambda([this](Step S) { Announced.push_back(S); });
  }
  UWorld* World() const { return Island.World(); }
  APlayerController* PC() const { return World()->GetFirstPlayerController(); }
  void EndMatch() {
    auto* GM = Cast<AGameMode>(World()->GetAuthGameMode());
    ASSERT_NE(GM, nullptr);
    GM->EndMatch();
  }
  // Adding a half rounds to the nearest frame, so a product just under a whole number loses none:
  // 5.5 s gives 330 frames.
  void Seconds(float S) { Island.Step(int(S * 60.f + 0.5f)); }
  // The player at list position Seat: the local one first, then new ones.
  AIslandPlayerState* Seat(int32 Index, int32 Energy, bool bLocal) {
    AIslandPlayerState* PS = bLocal ? Island.Player() : World()->SpawnActor<AIslandPlayerState>();
    PS->SetPlayerName("P" + std::to_string(Index));
    PS->ServerSetCachedPlayerIndex(Index);
    // Adds only the difference, so the player ends at Energy whatever was held before: from 3 to
    // 12 it adds 9.
    PS->ServerAddEnergy(Energy - PS->GetEnergyCount());
    return PS;
  }
  // Looks before it steps, so it runs no frame when A is already at S and otherwise stops on the
  // frame that reached it. The default limit is 40 s.
  bool StepUntil(ACinematicEndActor* A, Step S, int MaxFrames = 2400) {
    for (int i = 0; i < MaxFrames && A->GetActualStep() != S; ++i) Island.Step();
    return A->GetActualStep() == S;
  }
  qbtest::FStandaloneIsland Island;
  ACinematicEndActor* End = nullptr;
  std::vector<AIslandRocket*> Rockets;
  std::vector<Step> Announced;
};
}  // namespace

QB_IMPLEMENT_CLASS(ATestEndActor, "/Script/QuarbeltTest", CLASS_None) {}

// One run through the whole sequence with two players, 12 energy against 30. The checks follow the
// order of the steps, since many of them hold only at that moment.
TEST_F(CinematicEnd, ThePlacedSequenceWaitsForTheMatchsEndThenCutsLaunchesRacesAndShowsTheWinner) {
  // Before: four pictures cleared to blue, one per flying camera; no counts yet.
  const auto& Targets = End->GetRenderTargets();
  ASSERT_EQ(Targets.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    UTextureRenderTarget2D* RT = Targets[size_t(i)].Get();
    ASSERT_NE(RT, nullptr);
    EXPECT_EQ(RT->GetSizeX(), 480);
    EXPECT_EQ(RT->GetSizeY(), 1080);
    EXPECT_EQ(RT->RenderTargetFormat, ETextureRenderTargetFormat::RTF_RGBA16f);
    EXPECT_EQ(RT->LastClearedTo, FLinearColor(0, 0, 1, 1));
    EXPECT_EQ(End->FlyingCamera[size_t(i)]->TextureTarget.Get(), RT);
    EXPECT_FLOAT_EQ(End->FlyingCamera[size_t(i)]->FOVAngle, 25.f);
    // The cameras stand 5000 apart along Y, so the last is at 15000, and each rocket's place is
    // 7500 ahead of its camera and 100 below.
    EXPECT_TRUE(End->FlyingCamera[size_t(i)]->GetRelativeLocation().Equals(FVector(0, i * 5000.f, 0)));
    EXPECT_TRUE(End->RocketsFlyingPositions[size_t(i)]->GetRelativeLocation().Equals(FVector(7500, 0, -100)));
  }
  EXPECT_TRUE(End->GetIncrementScoresPlayer().empty());
  EXPECT_EQ(End->GetScoreByIndex(0), 0.f);

  auto* GI = Cast<UQuarbeltGameInstance>(Island.Machine.GetGameInstance());
  ASSERT_NE(GI, nullptr);
  // The name matters: the fade-out is looked up below by S_TestIslandMusic.
  auto* IslandMusic = NewObject<USoundWave>(GetTransientPackage(), nullptr, FName("S_TestIslandMusic"));
  IslandMusic->bLooping = true;
  GI->ChangeMusic(IslandMusic, 0.f, 0.f);
  Seat(0, 12, /*bLocal=*/true);
  AIslandPlayerState* Other = Seat(1, 30, false);

  Seconds(0.5f);
  EXPECT_EQ(End->GetActualStep(), Step::NONE);  // the match goes on
  // Drops the sound events so far, so the single fade-out counted below must come from the match's
  // end.
  FAudioDevice::Get().ClearEvents();
  EndMatch();
  Island.Step();
  ASSERT_EQ(End->GetActualStep(), Step::COUNTDOWN);
  EXPECT_EQ(PC()->GetViewTarget(), End);
  // The cut is flagged for this frame only, so it has to be read before the island steps again.
  EXPECT_TRUE(PC()->IsCameraCutThisFrame());
  EXPECT_TRUE(PC()->GetCameraView().Location.Equals(End->LaunchingCamera->GetComponentLocation()));
  auto* HUD = Cast<AIslandDinoHUD>(PC()->GetHUD());
  ASSERT_TRUE(HUD && HUD->GetEndGameWidget());
  EXPECT_EQ(HUD->GetEndGameWidget()->GetCinematicEndActor(), End);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::FadeOut, "S_TestIslandMusic"), 1u);

  // 70 frames leave the countdown a little over 1 s.
  ASSERT_TRUE(StepUntil(End, Step::ROCKET_START, 70));
  Seconds(1.f);
  // Only indices 0 and 1 have a player; rockets 2 and 3 stay on their pads.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rockets[size_t(i)]->GetIsLaunching(), i < 2) << i;
  EXPECT_TRUE(Rockets[0]->RocketFireSound->IsPlaying());
  EXPECT_GT(Rockets[0]->GetActorLocation().Z, 0.f);  // rising along its up, pushed by its curve
  EXPECT_FLOAT_EQ(Rockets[2]->GetActorLocation().Z, 0.f);
  ASSERT_NE(GI->GetCurrentMusicComponent(), nullptr);
  EXPECT_EQ(GI->GetCurrentMusicComponent()->GetSound(), End->EndMusicSound.Get());
  EXPECT_NE(End->EndMusicSound.Get(), nullptr);

  ASSERT_TRUE(StepUntil(End, Step::ROCKET_FLY, 300));
  EXPECT_EQ(End->GetWinner(), Other);
  EXPECT_EQ(End->GetWinnerID(), 1);
  // The speed comes from the winner's energy: 30 over 6 s is 5 a second, and the other count rises
  // at the same rate until it reaches its own energy.
  EXPECT_FLOAT_EQ(End->GetIncrementSpeed(), 30.f / 6.f);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    USceneComponent* Pos = End->RocketsFlyingPositions[size_t(i)];
    // Placed at its position, turned 260 degrees about the position's up; it holds its place there.
    EXPECT_TRUE(Rockets[size_t(i)]->GetActorLocation().Equals(Pos->GetComponentLocation(), 0.5f));
    // Both sides are unwound to the same range, where 260 degrees reads as -100; a plain
    // difference could be a full turn off.
    EXPECT_NEAR(FMath::UnwindDegrees(Rockets[size_t(i)]->GetActorRotation().Yaw - Pos->GetComponentRotation().Yaw),
                FMath::UnwindDegrees(260.f), 0.01f);
  }
  FVector Heard;
  FRotator Facing;
  // During the race the sound is heard 4000 in front of the position at index 1, whoever is
  // winning.
  PC()->GetAudioListenerPosition(Heard, Facing);
  USceneComponent* Second = End->RocketsFlyingPositions[1];
  EXPECT_TRUE(Heard.Equals(Second->GetComponentLocation() + Second->GetForwardVector() * 4000.f, 0.5f));

  // The end widget shows each rocket's picture and, as the flight goes, its count.
  auto* Shown = Cast<UWBP_EndGameCinematic>(HUD->GetEndGameWidget());
  ASSERT_NE(Shown, nullptr);
  // The pictures of the empty seats are shown too; only their counts stay blank.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Shown->RocketView[i]->Brush.ResourceObject.Get(), Targets[size_t(i)].Get()) << i;
  Seconds(1.f);
  // The tolerance covers one frame of counting, 5 / 60 or about 0.083.
  EXPECT_NEAR(End->GetScoreByIndex(1), 5.f, 0.1f);  // 30 over 6 s
  // The text drops the fraction. Deriving it from the score keeps the check valid on either side
  // of a whole number: 4.98 shows 4, 5.02 shows 5.
  EXPECT_EQ(Shown->ScoreText[1]->GetText().ToString(), std::to_string(int(std::floor(End->GetScoreByIndex(1)))));
  EXPECT_EQ(Shown->ScoreText[2]->GetText().ToString(), "");  // nobody plays there

  // 6.5 s of flight in all. At 5 a second the count of 12 was full after 2.4 s, which is when
  // rocket 0 crashed.
  Seconds(5.5f);  // the winner's count is full 6 s into the flight; the other crashed on the way
  EXPECT_FLOAT_EQ(End->GetScoreByIndex(1), 30.f);
  EXPECT_FLOAT_EQ(End->GetScoreByIndex(0), 12.f);
  EXPECT_TRUE(Rockets[0]->GetIsCrashed());
  EXPECT_FALSE(Rockets[1]->GetIsCrashed());

  ASSERT_TRUE(StepUntil(End, Step::CREDIT, 300));
  USceneCaptureComponent2D* Winning = End->FlyingCamera[1];
  EXPECT_FLOAT_EQ(Winning->FOVAngle, 90.f);
  // The credits use a new full-screen picture in place of the 480 wide one, and it has to appear
  // both on the camera and in the actor's list at the winner's index.
  UTextureRenderTarget2D* Full = Winning->TextureTarget.Get();
  ASSERT_NE(Full, nullptr);
  EXPECT_EQ(Full->GetSizeX(), 1920);
  EXPECT_EQ(Full->GetSizeY(), 1080);
  EXPECT_EQ(Full->LastClearedTo, FLinearColor(0, 0, 1, 1));
  EXPECT_EQ(End->GetRenderTargets()[1].Get(), Full);
  EXPECT_FLOAT_EQ(End->FlyingCamera[0]->FOVAngle, 25.f);
  // The listener has left the race's fixed anchor and is now 4000 in front of the winning rocket
  // itself.
  PC()->GetAudioListenerPosition(Heard, Facing);
  USceneComponent* WinnerRoot = Rockets[1]->GetRootComponent();
  EXPECT_TRUE(Heard.Equals(WinnerRoot->GetComponentLocation() + WinnerRoot->GetForwardVector() * 4000.f, 0.5f));
  EXPECT_TRUE(Island.GameState()->CanSkipCinematic);
  ASSERT_NE(Shown->WinnerText.Get(), nullptr);
  EXPECT_EQ(Shown->WinnerText->GetText().ToString(), "P1 wins!");
  EXPECT_EQ(Shown->CreditView->Brush.ResourceObject.Get(), Full);
  EXPECT_TRUE(Shown->CreditView->IsVisible());

  Seconds(2.f);
  EXPECT_EQ(End->GetActualStep(), Step::CREDIT);  // and there it stays
  // Each step is announced once and in order; NONE, the starting state, is not announced.
  EXPECT_EQ(Announced, (std::vector<Step>{Step::COUNTDOWN, Step::ROCKET_START, Step::ROCKET_FLY, Step::CREDIT}));
}

// Each case spawns its own actor while the match is in progress and then changes the state, so the
// outcome belongs to that one change.
TEST_F(CinematicEnd, OnlyTheEndOfTheMatchStartsIt) {
  struct {
    FName State;
    bool bStarts;
  } Cases[] = {{MatchState::InProgress, false},
               {FName("DayEnd"), false},
               {MatchState::WaitingPostMatch, true},
               {MatchState::LeavingMap, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.State.ToString());
    auto* A = World()->SpawnActor<ACinematicEndActor>();
    Island.GameState()->SetMatchState(C.State);
    Island.Step(2);
    EXPECT_EQ(A->GetActualStep() == Step::COUNTDOWN, C.bStarts);
    A->Destroy();
    // Back to a running match, or the next actor would be spawned into a state that already starts
    // it.
    Island.GameState()->SetMatchState(MatchState::InProgress);
  }
}

// Each case plays a full cinematic on a fresh island. Crashing depends on not being the winner,
// not on the count: with 25 against 25, index 0 wins although it is listed second, and index 1
// crashes with its count full.
TEST_F(CinematicEnd, WinnersCrashesAndCountsOverEnergiesTiesMissingRocketsAndTooManyPlayers) {
  struct FPlayer {
    int32 Index, Energy;
  };
  struct FCase {
    const char* Name;
    std::vector<FPlayer> Players;  // in the game state's order, the local player first
    int32 RocketCount;             // rockets listed, one per index from 0
    std::set<int32> MissingRockets;
    // The winner's player index, not the position in Players: in the tie case index 0 stands
    // second in the list.
    int32 Winner;
    std::set<int32> Crashed;
    // Reads 0 for an index without a player, without a rocket or past the fourth seat, so the 50
    // of a fifth player shows as 0.
    std::vector<float> Counts;  // GetScoreByIndex 0 to 4 at the end
  } Cases[] = {
      {"the most energy wins; the others crash at theirs", {{0, 10}, {1, 30}, {2, 20}}, 4, {}, 1, {0, 2}, {10, 30, 20, 0, 0}},
      {"of equals the lowest index wins, whatever the list's order", {{1, 25}, {0, 25}, {2, 5}}, 4, {}, 0, {1, 2}, {25, 25, 5, 0, 0}},
      {"nothing or less crashes at once", {{0, 0}, {1, -5}, {2, 7}}, 4, {}, 2, {0, 1}, {0, -5, 7, 0, 0}},
      {"all at nothing", {{0, 0}, {1, 0}}, 4, {}, 0, {1}, {0, 0, 0, 0, 0}},
      {"a missing rocket: that player is skipped", {{0, 10}, {1, 30}, {2, 20}}, 4, {2}, 1, {0}, {10, 30, 0, 0, 0}},
      {"too few rockets listed", {{0, 10}, {1, 30}, {2, 20}}, 2, {}, 1, {0}, {10, 30, 0, 0, 0}},
      {"a gap left by a player who went", {{0, 10}, {2, 30}}, 4, {}, 2, {0}, {10, 0, 30, 0, 0}},
      {"a fifth player gets no rocket, camera or count",
       {{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 50}}, 5, {}, 4, {0, 1, 2, 3}, {10, 20, 30, 40, 0}},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new island for each case, since energy is added here without subtracting what the player
    // holds and so has to start at 0.
    qbtest::FStandaloneIsland Fresh;
    ASSERT_TRUE(Fresh.Ok);
    UWorld* W = Fresh.World();
    W->FindActorByName(FName("CinematicEnd"))->Destroy();  // this case's actor plays alone
    std::vector<AIslandPlayerState*> Players;
    for (size_t p = 0; p < C.Players.size(); ++p) {
      AIslandPlayerState* PS = p == 0 ? Fresh.Player() : W->SpawnActor<AIslandPlayerState>();
      PS->ServerSetCachedPlayerIndex(C.Players[p].Index);
      PS->ServerAddEnergy(C.Players[p].Energy);
      Players.push_back(PS);
    }
    // Deferred, so that the timers and the rocket list are set before the actor begins play.
    auto* A = W->SpawnActorDeferred<ATestEndActor>(nullptr, FTransform(FVector(0, 0, 2000)));
    // Short waits: 0.1, 0.2 and 5 s come to 5.3 s, well inside the 10 s allowed below.
    A->CountDownTimer = 0.1f;
    A->RocketStartTimer = 0.2f;
    A->RocketFlyTimer = 5.f;
    std::vector<AIslandRocket*> Listed;
    for (int32 i = 0; i < C.RocketCount; ++i) {
      // A missing rocket is listed as null and not left out, so the rockets after it keep their
      // indices.
      AIslandRocket* R = C.MissingRockets.count(i) ? nullptr : W->SpawnActor<AIslandRocket>();
      Listed.push_back(R);
      A->StartRockets.push_back(R);
    }
    W->FinishSpawning(A);
    Fresh.Step();
    Cast<AGameMode>(W->GetAuthGameMode())->EndMatch();
    for (int i = 0; i < 60 * 10 && A->GetActualStep() != Step::CREDIT; ++i) Fresh.Step();
    ASSERT_EQ(A->GetActualStep(), Step::CREDIT);

    EXPECT_EQ(A->GetWinnerID(), C.Winner);
    ASSERT_NE(A->GetWinner(), nullptr);
    EXPECT_EQ(A->GetWinner()->GetCachedPlayerIndex(), C.Winner);
    for (int32 i = 0; i < C.RocketCount; ++i) {
      // Nothing to look at for a missing rocket; its effect shows in Counts, where that player
      // reads 0.
      if (!Listed[size_t(i)]) continue;
      SCOPED_TRACE("rocket " + std::to_string(i));
      bool bPlays = false;
      for (const FPlayer& P : C.Players) bPlays |= P.Index == i;
      // A rocket launches only with a player at its index and within the first four. In the last
      // case the fifth rocket is listed and its player wins, yet it stays on the ground.
      EXPECT_EQ(Listed[size_t(i)]->GetIsLaunching(), bPlays && i < 4);
      EXPECT_EQ(Listed[size_t(i)]->GetIsCrashed(), C.Crashed.count(i) == 1);
    }
    for (int32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(A->GetScoreByIndex(i), C.Counts[size_t(i)]) << "count " << i;
    // An index below the range reads 0 as well and does not reach into the list.
    EXPECT_EQ(A->GetScoreByIndex(-1), 0.f);
    // A winner without a camera leaves every camera as it was.
    if (C.Winner > 3) {
      for (const auto& Cam : A->FlyingCamera) EXPECT_FLOAT_EQ(Cam->FOVAngle, 25.f);
    }
  }
}

// Player 0 wins with 40, so the two gaps differ: the winner has no camera for the credits, and
// player 1 has no place in the flight.
TEST_F(CinematicEnd, MissingCamerasAndPositionsAreSkippedForTheirPlayerOnly) {
  Seat(0, 40, /*bLocal=*/true);
  Seat(1, 10, false);
  Seat(2, 20, false);
  End->RocketsFlyingPositions[1] = nullptr;  // player 1's place, and the listener's anchor
  End->FlyingCamera[0] = nullptr;            // the winner's camera
  // Taken before the match ends, while the rocket still stands on its pad.
  const FVector PadOfOne = Rockets[1]->GetActorLocation();
  EndMatch();
  ASSERT_TRUE(StepUntil(End, Step::ROCKET_FLY));
  EXPECT_TRUE(Rockets[2]->GetActorLocation().Equals(End->RocketsFlyingPositions[2]->GetComponentLocation(), 0.5f));
  EXPECT_GE(Rockets[1]->GetActorLocation().Z, PadOfOne.Z);  // still on its way up from the pad, not placed
  // The race is heard from position 1, so without it the player's own listener stays in use.
  EXPECT_FALSE(PC()->HasAudioListenerOverride());
  ASSERT_TRUE(StepUntil(End, Step::CREDIT));
  EXPECT_TRUE(Rockets[1]->GetIsCrashed());  // it still counts and crashes
  EXPECT_TRUE(Rockets[2]->GetIsCrashed());
  EXPECT_FALSE(Rockets[0]->GetIsCrashed());
  EXPECT_FALSE(PC()->HasAudioListenerOverride());  // no camera: the listener is not moved to the rocket
  // The full-size picture is made for the winner's slot even without a camera to draw into it.
  UTextureRenderTarget2D* Credit = End->GetRenderTargets()[0].Get();
  ASSERT_NE(Credit, nullptr);
  EXPECT_EQ(Credit->GetSizeX(), 1920);
  EXPECT_TRUE(Island.GameState()->CanSkipCinematic);
}

// The budget is used up by the flight's pictures, so the credit picture cannot be made. The winner
// is still chosen and the step still reached; only camera, picture and listener stay as they were.
TEST_F(CinematicEnd, ACreditPictureThatCannotBeMadeLeavesTheWinnersCameraAsItWas) {
  // The budget is static and shared with other tests, so the old value is put back once the
  // credits are reached.
  const int64 Saved = UTextureRenderTarget2D::MemoryBudgetBytes;
  // A 16-bit float RGBA pixel takes 8 bytes, so one picture is 4,147,200 bytes and four are
  // 16,588,800. A 1920 x 1080 picture needs that much again.
  UTextureRenderTarget2D::MemoryBudgetBytes = 4 * int64(480 * 1080 * 8);  // what the flight holds already
  Seat(0, 5, /*bLocal=*/true);
  Seat(1, 9, false);
  UTextureRenderTarget2D* Before = End->GetRenderTargets()[1].Get();
  EndMatch();
  ASSERT_TRUE(StepUntil(End, Step::ROCKET_FLY));
  FVector FlightHeard, Heard;
  FRotator Facing;
  // Noted at the start of the flight, to compare with the position at the credits.
  PC()->GetAudioListenerPosition(FlightHeard, Facing);
  ASSERT_TRUE(StepUntil(End, Step::CREDIT));
  UTextureRenderTarget2D::MemoryBudgetBytes = Saved;
  USceneCaptureComponent2D* Winning = End->FlyingCamera[1];
  EXPECT_FLOAT_EQ(Winning->FOVAngle, 25.f);
  EXPECT_EQ(Winning->TextureTarget.Get(), Before);
  EXPECT_EQ(End->GetRenderTargets()[1].Get(), Before);
  PC()->GetAudioListenerPosition(Heard, Facing);
  EXPECT_TRUE(Heard.Equals(FlightHeard));  // still where the race was heard
  EXPECT_TRUE(Island.GameState()->CanSkipCinematic);
}

// Sets the steps by hand through the test actor, so a step can be repeated or skipped, which the
// timed sequence does not do.
TEST_F(CinematicEnd, TheSameStepAgainIsNeitherRunNorAnnouncedAndAMachineWithoutAnIslandStateCountsNothing) {
  auto* A = World()->SpawnActor<ATestEndActor>();
  std::vector<Step> Heard;
  A->OnStepCinematic.AddLambda([&](Step S) { Heard.push_back(S); });
  A->SetActualStep(Step::COUNTDOWN);
  // The frames between the two calls show that the repeat is ignored later on too, not just within
  // one frame.
  Island.Step(10);
  A->SetActualStep(Step::COUNTDOWN);
  EXPECT_EQ(Heard, (std::vector<Step>{Step::COUNTDOWN}));
  // Without the island's game state the flight chooses and counts nobody.
  World()->SetGameState(nullptr);
  // Goes straight from the countdown to the flight. With no game state to list players there is no
  // winner, and the credits must still be reached.
  A->SetActualStep(Step::ROCKET_FLY);
  Island.Step(30);
  EXPECT_TRUE(A->GetIncrementScoresPlayer().empty());
  EXPECT_EQ(A->GetWinner(), nullptr);
  A->SetActualStep(Step::CREDIT);
  EXPECT_EQ(Heard.back(), Step::CREDIT);
}

// A rocket alone in a bare world, without end actor or island, so its movement comes only from
// actualSpeed and the calls made here.
TEST(IslandRocket, RisesAlongItsUpByItsSpeedEachFramePlacesAtItsPositionAndCrashesOnce) {
  UWorld* World = NewObject<UWorld>();
  World->BeginPlay();
  auto* R = World->SpawnActor<AIslandRocket>(nullptr, FVector(0, 0, 0));
  EXPECT_FALSE(R->RocketFireSound->bAutoActivate);
  R->SetActorRotation(FRotator(0, 0, 90));  // lying on its side: up is sideways
  // Distance per frame, not per second: the two ticks after launch, of 1/60 and 1/30 s, move it 10
  // each, 20 in all.
  R->actualSpeed = 10.f;
  // The speed is already set, so standing still here shows that Launching is what lets it move.
  World->Tick(1.f / 60.f);
  EXPECT_TRUE(R->GetActorLocation().Equals(FVector(0, 0, 0)));  // not launched
  R->Launching();
  EXPECT_TRUE(R->GetIsLaunching());
  World->Tick(1.f / 60.f);
  World->Tick(1.f / 30.f);  // per frame, whatever the frame's length
  EXPECT_TRUE(R->GetActorLocation().Equals(R->GetActorUpVector() * 20.f, 1e-3f));

  auto* Anchor = World->SpawnActor<AActor>(nullptr, FVector(500, 0, 100));
  auto* Pos = NewObject<USceneComponent>(Anchor);
  Anchor->SetRootComponent(Pos);
  Pos->RegisterComponent();
  Pos->SetWorldLocationAndRotation(FVector(500, 0, 100), FRotator(0, 30, 0));
  R->actualSpeed = 0.f;
  R->Flying(Pos);
  EXPECT_TRUE(R->GetActorLocation().Equals(FVector(500, 0, 100)));
  // The anchor's yaw of 30 plus the turn of 260 gives 290, which unwinds to -70.
  EXPECT_NEAR(FMath::UnwindDegrees(R->GetActorRotation().Yaw), FMath::UnwindDegrees(290.f), 0.01f);
  R->Flying(nullptr);  // nowhere to go: it stays
  EXPECT_TRUE(R->GetActorLocation().Equals(FVector(500, 0, 100)));
  R->Crash();
  // A second crash must do no harm; the flag simply stays set.
  R->Crash();
  EXPECT_TRUE(R->GetIsCrashed());
  World->CleanupWorld();
}
