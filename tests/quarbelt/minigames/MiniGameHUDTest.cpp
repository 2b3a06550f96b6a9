// What each player sees and may do in a minigame: the countdown numbers, the
// play widget's player boxes and timer, the HUD's widgets per step, and the
// controller's permission to move.
#include <gtest/gtest.h>

#include "content/Blueprints/ForestRunContentClasses.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/minigames/MiniGameHUD.h"

namespace {
// Records each number the countdown reports, with the time it came, in place of showing it.
class UTestCountdown : public UMiniGameCountdownWidget {
 public:
  QB_CLASS(UTestCountdown, UMiniGameCountdownWidget)
  // (seconds since the start, number) per event.
  std::vector<std::pair<float, int32>> Shown;
  float Clock = 0.f;
  void NativeTick(float Dt) override {
    // The clock moves before the base class ticks, so a number reported in a frame carries the
    // time at the end of that frame.
    Clock += Dt;
    UMiniGameCountdownWidget::NativeTick(Dt);
  }
  void OnDisplayCountDown(int32 N) override { Shown.emplace_back(Clock, N); }
  void SetDuration(float S) { CountdownDurationSeconds = S; }
};

// Records the players that get a box and the times the widget is told, in the order they come.
class UTestPlayWidget : public UMiniGamesWidget {
 public:
  QB_CLASS(UTestPlayWidget, UMiniGamesWidget)
  UTestPlayWidget() { PlayerInfoWidget = UUserWidget::StaticClass(); }
  std::vector<ACustomPlayerState*> Boxed;
  std::vector<float> Times;
  void AddPlayerInfo_BP(UUserWidget*, ACustomPlayerState* PS) override { Boxed.push_back(PS); }
  void OnMinigameTimerUpdated(float T) override { Times.push_back(T); }
};

// Names a widget class for each step in its constructor, so they are known before the HUD begins
// play and creates the first one.
class ATestMiniGameHUD : public AMiniGameHUD {
 public:
  QB_CLASS(ATestMiniGameHUD, AMiniGameHUD)
  ATestMiniGameHUD() {
    MainWidget = UTestPlayWidget::StaticClass();
    MinigameCountdownWidgetClass = UTestCountdown::StaticClass();
    ReadyWidgetClass = UWBP_MiniGameReady::StaticClass();
    StopWidget = UWBP_MiniGameStop::StaticClass();
    RewardsWidget = UWBP_MiniGameResults::StaticClass();
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestCountdown, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestPlayWidget, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATestMiniGameHUD, "/Script/QuarbeltTest", CLASS_None) {}

namespace {
// Opens a forest run level, which starts in the WAITING step, and lets a test spawn its own HUD
// for the first player.
class MiniGameScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("ForestRun_Lvl"));
    W = M.GetWorld();
    PC = W->GetFirstPlayerController();
    GS = Cast<AMiniGameState>(W->GetGameState());
    ASSERT_TRUE(PC && GS);
  }
  void Frames(int N, float Dt = 1.f / 60.f) {
    for (int i = 0; i < N; ++i) M.Tick(Dt);
  }
  ATestMiniGameHUD* SpawnHUD() {
    FActorSpawnParameters P;
    // The HUD belongs to this controller, the player whose screen its widgets go on.
    P.Owner = PC;
    return Cast<ATestMiniGameHUD>(W->SpawnActor(ATestMiniGameHUD::StaticClass(), FTransform(), P));
  }
  // A null widget counts as not on screen. An expectation of false therefore also passes for a
  // widget that was never created.
  bool OnScreen(UUserWidget* U) const {
    auto All = FViewport::For(W).GetWidgets();
    return U && std::find(All.begin(), All.end(), U) != All.end();
  }
  FGameMachine M;
  UWorld* W = nullptr;
  APlayerController* PC = nullptr;
  AMiniGameState* GS = nullptr;
};

struct FCountCase {
  const char* Name;
  // The number the countdown starts from. It is not in Expected, as StartCountDown does not report
  // it by itself.
  int32 First;
  float Duration;
  // The length of each tick in turn, so a case can mix long and short frames.
  std::vector<float> FrameSeconds;
  std::vector<std::pair<float, int32>> Expected;
};
class CountdownNumbers : public MiniGameScreens, public ::testing::WithParamInterface<FCountCase> {};
}  // namespace

// At most one number is reported per frame, and time left over is carried. With a 1 s interval, a
// frame of 2.5 s shows 2 and carries 1.5; the next 0.01 s makes 1.51, shows 1 and carries 0.51;
// the third makes 0.52 and shows nothing.
TEST_P(CountdownNumbers, OneNumberPerIntervalAtMostOnePerFrame) {
  const FCountCase& C = GetParam();
  auto* CW = UUserWidget::Create<UTestCountdown>(PC);
  ASSERT_NE(CW, nullptr);
  CW->SetDuration(C.Duration);
  CW->StartCountDown(C.First);
  CW->AddToViewport(0);
  // Only the viewport is ticked, not the whole machine, so the widget receives exactly the times
  // of the case.
  for (float Dt : C.FrameSeconds) FViewport::For(W).Tick(Dt);
  ASSERT_EQ(CW->Shown.size(), C.Expected.size());
  for (size_t i = 0; i < C.Expected.size(); ++i) {
    EXPECT_NEAR(CW->Shown[i].first, C.Expected[i].first, 1e-3f) << i;
    EXPECT_EQ(CW->Shown[i].second, C.Expected[i].second) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountdownNumbers,
    ::testing::Values(
        // 4 then 3, 2, 1, 0 at 1, 2, 3 and 4 seconds; nothing after 0.
        FCountCase{"FourInWholeSeconds", 4, 1.f, std::vector<float>(24, 0.25f), {{1, 3}, {2, 2}, {3, 1}, {4, 0}}},
        // A long frame steps once and carries 1.5 s, so the next frame steps again.
        FCountCase{"LongFrameCarriesTheRest", 3, 1.f, {2.5f, 0.01f, 0.01f}, {{2.5f, 2}, {2.51f, 1}}},
        FCountCase{"CreatedAtZeroNeverCounts", 0, 1.f, {1.f, 1.f, 5.f}, {}},
        FCountCase{"HalfSecondSteps", 2, 0.5f, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {{0.5f, 1}, {1.f, 0}}}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(MiniGameScreens, TheHUDShowsEachStepsWidgetAndTheCountdownStartsBelowTheSetUpTime) {
  ATestMiniGameHUD* HUD = SpawnHUD();
  ASSERT_NE(HUD, nullptr);
  ASSERT_EQ(GS->GetGameStep(), EGameStep::WAITING);
  EXPECT_TRUE(OnScreen(HUD->GetReadyWidget()));

  // Widgets are swapped during this call, so the checks after each step need no frame in between.
  GS->SetGameStep(EGameStep::SETUP);
  auto* CW = Cast<UTestCountdown>(HUD->GetCountdownWidget());
  ASSERT_NE(CW, nullptr);
  EXPECT_FALSE(OnScreen(HUD->GetReadyWidget()));
  // The default 5 s of set-up show 4 first.
  EXPECT_EQ(CW->GetCurrentCountDownCounter(), 4);
  // The first number has already been reported, before any frame has run.
  ASSERT_EQ(CW->Shown.size(), 1u);
  EXPECT_EQ(CW->Shown[0].second, 4);

  GS->SetGameStep(EGameStep::IN_GAME);
  EXPECT_EQ(HUD->GetCountdownWidget(), nullptr);
  EXPECT_FALSE(OnScreen(CW));
  auto* Play = Cast<UTestPlayWidget>(HUD->GetMainWidget());
  ASSERT_TRUE(OnScreen(Play));
  // The play widget is told the time once per frame while it is on screen: three frames, three
  // entries.
  GS->ServerStartTimer(10.f);
  Frames(3);
  EXPECT_EQ(Play->Times.size(), 3u);

  GS->SetGameStep(EGameStep::END_GAME);
  EXPECT_FALSE(OnScreen(Play));
  EXPECT_TRUE(OnScreen(HUD->GetStopWidget()));
  // Off the screen, the play widget hears the time no more.
  const size_t Heard = Play->Times.size();
  Frames(3);
  EXPECT_EQ(Play->Times.size(), Heard);

  GS->SetGameStep(EGameStep::FINISH);
  EXPECT_FALSE(OnScreen(HUD->GetStopWidget()));
  EXPECT_TRUE(OnScreen(HUD->GetRewardsWidget()));
}

// The countdown starts one below the set-up time, so 1 s gives 0. That 0 is shown at once, and
// three more seconds add nothing after it.
TEST_F(MiniGameScreens, ASetUpOfOneSecondCreatesTheCountdownAtZero) {
  GS->CachedSetupTimer = 1.f;
  ATestMiniGameHUD* HUD = SpawnHUD();
  GS->SetGameStep(EGameStep::SETUP);
  auto* CW = Cast<UTestCountdown>(HUD->GetCountdownWidget());
  ASSERT_NE(CW, nullptr);
  FViewport::For(W).Tick(3.f);
  ASSERT_EQ(CW->Shown.size(), 1u);
  EXPECT_EQ(CW->Shown[0].second, 0);
}

// A HUD created in play does not catch up with the current step. It shows its first widget only
// when the step changes.
TEST_F(MiniGameScreens, AHUDThatBeginsInPlayShowsNothingUntilTheNextStep) {
  GS->SetGameStep(EGameStep::IN_GAME);
  ATestMiniGameHUD* HUD = SpawnHUD();
  EXPECT_EQ(HUD->GetReadyWidget(), nullptr);
  EXPECT_EQ(HUD->GetMainWidget(), nullptr);
  GS->SetGameStep(EGameStep::END_GAME);
  EXPECT_TRUE(OnScreen(HUD->GetStopWidget()));
}

TEST_F(MiniGameScreens, ThePlayWidgetBoxesEachPlayerOnceLateOnesToo) {
  auto* Play = UUserWidget::Create<UTestPlayWidget>(PC);
  ASSERT_NE(Play, nullptr);
  auto* Mine = PC->GetPlayerState<ACustomPlayerState>();
  // Creating the widget is enough to box the players already there; it needs neither the viewport
  // nor a frame.
  ASSERT_EQ(Play->Boxed, std::vector<ACustomPlayerState*>{Mine});
  EXPECT_EQ(Play->GetPlayerBoxes().size(), 1u);
  // A late player gets a box when the game state adds it, and only one however
  // often it is announced; a player already boxed gets none more.
  auto* Late = W->SpawnActor<ACustomPlayerState>();
  ASSERT_NE(Late, nullptr);
  // The event is sent by hand, once for the new player and once for one who already has a box.
  // Only the first may add to the list.
  GS->OnPlayerStateAdd.Broadcast(Late);
  GS->OnPlayerStateAdd.Broadcast(Mine);
  EXPECT_EQ(Play->Boxed, (std::vector<ACustomPlayerState*>{Mine, Late}));
  EXPECT_EQ(Play->GetPlayerBoxes().size(), 2u);
  // Something that is not a player of ours gets nothing.
  GS->OnPlayerStateAdd.Broadcast(nullptr);
  EXPECT_EQ(Play->Boxed.size(), 2u);
}

// Permission to move is given at IN_GAME and not taken back. What holds the player at the end is
// that the pawn's velocity is cleared and the input switched off.
TEST_F(MiniGameScreens, TheControllerMayMoveFromPlayOnAndIsFrozenWhenPlayStops) {
  auto* RC = Cast<ARunForest_Control>(PC);
  ASSERT_NE(RC, nullptr);
  EXPECT_FALSE(RC->GetCanMove());
  GS->SetGameStep(EGameStep::SETUP);
  EXPECT_FALSE(RC->GetCanMove());
  GS->SetGameStep(EGameStep::IN_GAME);
  EXPECT_TRUE(RC->GetCanMove());
  auto* Runner = RC->GetPawn<ACharacter>();
  ASSERT_NE(Runner, nullptr);
  // A speed is set so there is something to stop. No frame runs before the check, so the step
  // change itself must clear it.
  Runner->GetCharacterMovement()->Velocity = FVector(0, 500, 0);
  GS->SetGameStep(EGameStep::END_GAME);
  EXPECT_EQ(Runner->GetCharacterMovement()->Velocity, FVector());
  EXPECT_FALSE(RC->IsInputEnabled());
  EXPECT_TRUE(RC->GetCanMove());
  // The result camera at the results.
  GS->SetGameStep(EGameStep::FINISH);
  EXPECT_EQ(RC->GetViewTarget(), W->FindActorByName(FName("ResultCamera")));
}

TEST_F(MiniGameScreens, TheViewStartsOnTheLevelsMainCamera) {
  EXPECT_EQ(PC->GetViewTarget(), W->FindActorByName(FName("MainCamera")));
  // In Unreal this flag lets a controller choose its view target again when it takes a pawn. It is
  // off so that the level's camera keeps the view.
  EXPECT_FALSE(PC->bAutoManageActiveCameraTarget);
}

TEST_F(MiniGameScreens, APlayerWhoArrivesDuringPlayMayMoveAtOnce) {
  GS->SetGameStep(EGameStep::IN_GAME);
  // Spawned after the step was set, this controller never hears the change to IN_GAME, so it has
  // to read the current step as it starts.
  auto* Late = W->SpawnActor<ARunForest_Control>();
  ASSERT_NE(Late, nullptr);
  EXPECT_TRUE(Late->GetCanMove());
}
