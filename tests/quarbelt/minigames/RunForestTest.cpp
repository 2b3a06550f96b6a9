// The forest run on one machine: lane steps and their lock, the runner's
// slide between lanes, hedges, the track laid ahead and taken away behind,
// and the ranking by progress along the track.
#include <gtest/gtest.h>

#include "content/Blueprints/ForestRunContentClasses.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/runtime/GameMachine.h"

namespace {
// Counts the strafe changes that reach the runner and passes each on to the base class, so it
// moves as a normal runner does.
class ATestRunner : public ARunForest_Character {
 public:
  QB_CLASS(ATestRunner, ARunForest_Character)
  int32 StraffCalls = 0;
  void SetStraff_Implementation(bool V) override {
    ++StraffCalls;
    ARunForest_Character::SetStraff_Implementation(V);
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(ATestRunner, "/Script/QuarbeltTest", CLASS_None) {}

namespace {
constexpr float Dt = 1.f / 60.f;

// Opens the forest map with fixed random draws and scripted keys. Play doesn't begin by itself in
// these tests: each one sets IN_GAME when its runner is ready, and Frames then advances the game
// by sixtieths of a second.
class ForestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every draw answers 0: the track is made of the plain platform only.
    FGameRandom::SetSource(&Draws);
    ASSERT_TRUE(M.OpenStandalone("ForestRun_Lvl"));
    W = M.GetWorld();
    PC = Cast<ARunForest_Control>(W->GetFirstPlayerController());
    GS = Cast<AMiniGameState>(W->GetGameState());
    GM = Cast<ABP_RunForestGameMode>(W->GetAuthGameMode());
    ASSERT_TRUE(PC && GS && GM);
    // A key keeps the value it was given until the test sets it again, so the stick stays held
    // through all the frames in between.
    Keys = std::make_shared<FScriptedInputSource>();
    PC->SetInputSource(Keys);
  }
  // The random source is global and points to the fixture's Draws, so it must be reset before the
  // fixture is destroyed.
  void TearDown() override { FGameRandom::SetSource(nullptr); }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) M.Tick(Dt);
  }
  // A runner of our own in PC's hands, standing on lane Lane.
  ATestRunner* Possess(int32 Lane) {
    if (APawn* Old = PC->GetPawn()) Old->Destroy();
    auto Starts = W->GetActorsOfClass<APlayerStart>();
    auto* R = W->SpawnActor<ATestRunner>(nullptr, Starts[size_t(Lane)]->GetActorLocation(), FRotator(0, 90, 0));
    PC->Possess(R);
    // Comes after Possess because the controller passes the lane on to the pawn it holds, setting
    // both its current and its target lane.
    PC->ServerSetNumPiste(Lane);
    return R;
  }
  FScriptedRandom Draws;
  FGameMachine M;
  UWorld* W = nullptr;
  ARunForest_Control* PC = nullptr;
  AMiniGameState* GS = nullptr;
  ABP_RunForestGameMode* GM = nullptr;
  std::shared_ptr<FScriptedInputSource> Keys;
};

// The stick is held at Axis for Frames frames from lane Start; Target and bLocked are what must
// hold right after the last of them.
struct FLaneCase {
  const char* Name;
  int32 Start;
  float Axis;
  int Frames;
  int32 Target;
  bool bLocked;
};
class LaneSteps : public ForestRun, public ::testing::WithParamInterface<FLaneCase> {};
}  // namespace

TEST_P(LaneSteps, OneStepPerLockAndNeverPastTheOuterLanes) {
  const FLaneCase& C = GetParam();
  ATestRunner* R = Possess(C.Start);
  // Play starts after the runner has its lane, since steering is ignored before IN_GAME.
  GS->SetGameStep(EGameStep::IN_GAME);
  Keys->SetKey("Gamepad_LeftX", C.Axis);
  Frames(C.Frames);
  EXPECT_EQ(R->GetTargetLane(), C.Target);
  EXPECT_EQ(PC->CanChangeLane(), !C.bLocked);
}

// In the 60-frame case, steps come due at frames 1, 19, 37 and 55. The first two lead from lane 1
// to 2 and 3; the others take the lock again but can't go past lane 3, so the case ends locked.
INSTANTIATE_TEST_SUITE_P(
    Table, LaneSteps,
    ::testing::Values(FLaneCase{"OneStepRight", 1, 0.8f, 1, 2, true},
                      // The lock lasts 0.3 s (18 frames); the 19th steps again.
                      FLaneCase{"HeldStillLocked", 1, 0.8f, 17, 2, true},
                      FLaneCase{"HeldStepsAgainAfterTheLock", 1, 0.8f, 19, 3, true},
                      FLaneCase{"FourLanesStopAtThree", 1, 0.8f, 60, 3, true},
                      FLaneCase{"LeftFromTwo", 2, -0.8f, 1, 1, true},
                      // The test is strict: exactly the threshold does nothing.
                      FLaneCase{"ThresholdIsNoStep", 1, 0.5f, 30, 1, false},
                      FLaneCase{"LeftAtLaneZeroLocksWithoutAStep", 0, -0.8f, 1, 0, true},
                      FLaneCase{"RightAtLaneThreeLocksWithoutAStep", 3, 0.8f, 1, 3, true}),
    [](const auto& I) { return std::string(I.param.Name); });

// A full push of the stick before play must neither move the target lane nor use up the lock.
TEST_F(ForestRun, NoLaneStepsBeforePlay) {
  ATestRunner* R = Possess(1);
  Keys->SetKey("Gamepad_LeftX", 1.f);
  Frames(5);
  EXPECT_EQ(R->GetTargetLane(), 1);
  EXPECT_TRUE(PC->CanChangeLane());
}

TEST_F(ForestRun, ARunnerSlidesToItsLaneAtTheSlideSpeedSendingEachChangeOnce) {
  ATestRunner* R = Possess(1);
  const int32 Base = R->GetBaseWalkSpeed();
  ASSERT_GT(Base, 0);
  // If walking and sliding had the same speed, the speed checks below would prove nothing.
  ASSERT_NE(Base, R->speedStraf);
  GS->SetGameStep(EGameStep::IN_GAME);
  Keys->SetKey("Gamepad_LeftX", 0.8f);
  // One frame of stick is enough for the step from lane 1 to 2; letting go then prevents a second
  // step when the lock ends.
  Frames(1);
  Keys->SetKey("Gamepad_LeftX", 0.f);
  Frames(2);
  EXPECT_TRUE(R->GetIsStraff());
  EXPECT_EQ(R->GetCharacterMovement()->MaxWalkSpeed, float(R->speedStraf));
  const float LaneX = W->GetActorsOfClass<APlayerStart>()[2]->GetActorLocation().X;
  // Waits at most 240 frames, or 4 seconds, so a runner that doesn't arrive fails the test instead
  // of hanging it.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 240 && R->GetCurrentLane() != 2; ++i) Frames(1);
    return R->GetCurrentLane() == 2;
  }());
  EXPECT_LE(R->GetActorLocation().X, LaneX + 1.f);
  Frames(1);
  EXPECT_FALSE(R->GetIsStraff());
  EXPECT_EQ(R->GetCharacterMovement()->MaxWalkSpeed, float(Base));
  // On, then off: two calls for the whole change, not one a frame.
  EXPECT_EQ(R->StraffCalls, 2);
  // And it ran forward meanwhile.
  EXPECT_GT(GM->GetTrackProgress(R->GetActorLocation()), 300.f);
}

// The runner is sent from lane 1 to 2 and called back while its current lane is still 1. The
// target then equals the current lane, so the slide ends and the walking speed returns without
// lane 2 being reached.
TEST_F(ForestRun, StepingBackBeforeReachingTheNewLaneEndsTheSlide) {
  ATestRunner* R = Possess(1);
  GS->SetGameStep(EGameStep::IN_GAME);
  Keys->SetKey("Gamepad_LeftX", 0.8f);
  Frames(1);
  Keys->SetKey("Gamepad_LeftX", 0.f);
  Frames(5);
  ASSERT_TRUE(R->GetIsStraff());
  ASSERT_EQ(R->GetCurrentLane(), 1);
  // With the 6 frames already run this makes 21, more than the 18 of the lock, so the step back is
  // accepted.
  Frames(15);  // past the lock
  Keys->SetKey("Gamepad_LeftX", -0.8f);
  Frames(1);
  Keys->SetKey("Gamepad_LeftX", 0.f);
  Frames(1);
  EXPECT_EQ(R->GetTargetLane(), 1);
  EXPECT_FALSE(R->GetIsStraff());
  EXPECT_EQ(R->GetCharacterMovement()->MaxWalkSpeed, float(R->GetBaseWalkSpeed()));
}

TEST_F(ForestRun, TheServersLaneSetsWhereTheRunnerGoesSoNobodyStrafesAtTheStart) {
  ATestRunner* R = Possess(0);
  // Leaves a target that differs from the lane the server is about to give. Were only the current
  // lane updated, the runner would start play by strafing from 2 back to 0.
  R->SetTargetLane(0);
  PC->ServerSetNumPiste(2);
  EXPECT_EQ(R->GetCurrentLane(), 2);
  EXPECT_EQ(R->GetTargetLane(), 2);
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(10);
  EXPECT_FALSE(R->GetIsStraff());
  EXPECT_EQ(R->StraffCalls, 0);
}

TEST_F(ForestRun, LanesOutsideTheListAreNeverRead) {
  ATestRunner* R = Possess(1);
  GS->SetGameStep(EGameStep::IN_GAME);
  // Before the server's lane arrives, and a lane past the level's starts.
  for (int32 Lane : {-1, 7}) {
    SCOPED_TRACE(Lane);
    // The server call gets a valid lane in the -1 case; SetLane then puts the runner itself on the
    // lane outside the list.
    PC->ServerSetNumPiste(Lane < 0 ? 1 : Lane);
    R->SetLane(Lane);
    Keys->SetKey("Gamepad_LeftX", 0.8f);
    Frames(20);
    Keys->SetKey("Gamepad_LeftX", 0.f);
    // Twenty frames with the stick released outlast the 18-frame lock, so the next lane in the
    // loop begins with steering free.
    Frames(20);
    EXPECT_EQ(R->GetTargetLane(), Lane);
    EXPECT_FALSE(R->GetIsStraff());
  }
  // A level with two starts has two lanes for a runner that begins there.
  auto Starts = W->GetActorsOfClass<APlayerStart>();
  Starts[2]->Destroy();
  Starts[3]->Destroy();
  Frames(1);
  ATestRunner* Two = Possess(1);
  EXPECT_EQ(Two->GetNumLanes(), 2);
  Keys->SetKey("Gamepad_LeftX", 0.8f);
  // Long enough for several steps to the right to come due; with two lanes, lane 1 is the outer
  // one and the target must stay there.
  Frames(40);
  EXPECT_EQ(Two->GetTargetLane(), 1);
}

// The hedge stands 300 units ahead in the runner's own lane. Disabled input is the sign of the
// stun: the test finds the frame where it begins, then counts frames until input comes back.
TEST_F(ForestRun, AHedgeStopsTheRunnerThatHitsItForTwoSeconds) {
  ATestRunner* R = Possess(1);
  const FVector At = R->GetActorLocation();
  W->SpawnActor<AHedgeForest>(ABP_HedgeForest::StaticClass(), FVector(At.X, At.Y + 300.f, 0.f), FRotator());
  GS->SetGameStep(EGameStep::IN_GAME);
  int Hit = -1;
  for (int i = 0; i < 120 && Hit < 0; ++i) {
    Frames(1);
    if (!R->IsInputEnabled()) Hit = i;
  }
  ASSERT_GE(Hit, 0) << "never hit the hedge";
  const float Stopped = R->GetActorLocation().Y;
  EXPECT_LT(Stopped, At.Y + 300.f);
  int Back = 0;
  // The limit of 200 frames keeps a stun that doesn't end from looping forever; the count then
  // fails the comparison below.
  while (!R->IsInputEnabled() && Back < 200) {
    Frames(1);
    ++Back;
  }
  EXPECT_NEAR(Back, int(ARunForest_Character::HedgeStunSeconds * 60), 2);
  EXPECT_LT(R->GetActorLocation().Y, At.Y + 300.f);
}

namespace {
// Progress holds the expected value for each position in At, and Order lists indices into At from
// the furthest runner to the last.
struct FRankCase {
  const char* Name;
  std::vector<FVector> At;
  std::vector<float> Progress;
  std::vector<int32> Order;
};
class ProgressRanking : public ForestRun, public ::testing::WithParamInterface<FRankCase> {};
}  // namespace

TEST_P(ProgressRanking, RunnersAreRankedBySignedProgressFromTheTrackStart) {
  const FRankCase& C = GetParam();
  // The level's track starts at its SpawnPoint (Y -300) and runs towards +Y.
  std::vector<AQuarbeltCharacter*> Runners;
  for (size_t i = 0; i < C.At.size(); ++i) {
    Runners.push_back(W->SpawnActor<ARunForest_Character>(nullptr, C.At[i]));
    // Progress is the runner's Y minus the start's: Y 100 gives 100 + 300 = 400, and Y -900 gives
    // -600.
    EXPECT_FLOAT_EQ(GM->GetTrackProgress(C.At[i]), C.Progress[i]) << i;
  }
  auto Ranked = GM->RankByProgress(Runners);
  ASSERT_EQ(Ranked.size(), C.Order.size());
  for (size_t i = 0; i < C.Order.size(); ++i) EXPECT_EQ(Ranked[i], Runners[size_t(C.Order[i])]) << i;
}

// The cases are chosen to catch wrong measures. Without its sign, -600 would count as 600 and beat
// 100; two runners at Y 50 both have 350 and must keep the order in which they were passed.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressRanking,
    ::testing::Values(FRankCase{"FurthestFirst", {{0, 100, 100}, {0, 900, 100}, {0, 400, 100}}, {400, 1200, 700}, {1, 2, 0}},
                      // Behind the start is negative, not far.
                      FRankCase{"BehindTheStartIsLast", {{0, -900, 100}, {0, -200, 100}}, {-600, 100}, {1, 0}},
                      // A runner off to the side is not further along for it.
                      FRankCase{"SidewaysDoesNotCount", {{600, 200, 100}, {0, 250, 100}}, {500, 550}, {1, 0}},
                      FRankCase{"TiesKeepTheirOrder", {{100, 50, 100}, {-100, 50, 100}}, {350, 350}, {0, 1}}),
    [](const auto& I) { return std::string(I.param.Name); });

// The first platform's start arrow lies at the SpawnPoint, and each later start arrow meets the
// end arrow of the platform before it, so the track has no gaps along Y.
TEST_F(ForestRun, TheTrackIsLaidEndToEndFromTheSpawnPoint) {
  const auto& P = GM->GetPlatforms();
  ASSERT_EQ(P.size(), 4u);
  EXPECT_FLOAT_EQ(P[0]->startArrow->GetComponentLocation().Y, W->FindActorByName(FName("SpawnPoint"))->GetActorLocation().Y);
  for (size_t i = 1; i < P.size(); ++i)
    EXPECT_FLOAT_EQ(P[i]->startArrow->GetComponentLocation().Y, P[i - 1]->endArrow->GetComponentLocation().Y) << i;
  // The lane arrows line up with the lanes.
  auto Starts = W->GetActorsOfClass<APlayerStart>();
  for (int32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(P[0]->GetLaneArrow(k)->GetComponentLocation().X, Starts[size_t(k)]->GetActorLocation().X);
}

TEST_F(ForestRun, PlatformsEverybodyLeftBehindGoWithTheirHedgesAndTheTrackGrowsAhead) {
  auto* Runner = PC->GetPawn();
  ASSERT_NE(Runner, nullptr);
  GS->SetGameStep(EGameStep::IN_GAME);
  // Weak references let the test see that the platform and its hedge are gone without keeping or
  // reading destroyed actors.
  TWeakObjectPtr<APlateformForest> First = GM->GetPlatforms().front().Get();
  // Placed far to the side at X 2000, so it can't stop the runner; it is tied to the platform by
  // the list alone.
  auto* Hedge = W->SpawnActor<AHedgeForest>(ABP_HedgeForest::StaticClass(), FVector(2000, 0, 0), FRotator());
  First->hedgeOnPlaform.push_back(Hedge);
  TWeakObjectPtr<AHedgeForest> HedgeRef(Hedge);  // freed with its platform
  // Taken before the runner moves, as the proof of growth is that the last platform ends further
  // along than this.
  const float NewestEnd = GM->GetPlatforms().back()->endArrow->GetComponentLocation().Y;
  // Past the first platform's end: it goes, and the track reaches further.
  Runner->SetActorLocation(FVector(100, 1500, 100));
  Frames(2);
  EXPECT_FALSE(First.IsValid());
  EXPECT_FALSE(HedgeRef.IsValid());
  EXPECT_GE(GM->GetPlatforms().size(), 4u);
  EXPECT_GT(GM->GetPlatforms().back()->endArrow->GetComponentLocation().Y, NewestEnd);
  // Far to the side does not count as past it.
  TWeakObjectPtr<APlateformForest> Next = GM->GetPlatforms().front().Get();
  Runner->SetActorLocation(FVector(5000, 1000, 100));
  Frames(2);
  EXPECT_TRUE(Next.IsValid());
}

TEST_F(ForestRun, PlatformsDestroyedElsewhereAreNotReadAgain) {
  GS->SetGameStep(EGameStep::IN_GAME);
  // A copy of the list, so the test can still reach the last and first platforms while the game
  // mode changes its own.
  auto Platforms = GM->GetPlatforms();
  // However a platform goes, its hedges go with it.
  auto* Hedge = W->SpawnActor<AHedgeForest>(ABP_HedgeForest::StaticClass(), FVector(2000, 0, 0), FRotator());
  Platforms.back()->hedgeOnPlaform.push_back(Hedge);
  TWeakObjectPtr<AHedgeForest> HedgeRef(Hedge);
  Platforms.back()->Destroy();
  EXPECT_FALSE(HedgeRef.IsValid());
  Platforms.front()->Destroy();
  // Gives the mode some frames to drop the destroyed platforms from its list before the entries
  // are checked.
  Frames(3);
  for (const auto& P : GM->GetPlatforms()) EXPECT_TRUE(IsValid(P.Get()));
  ASSERT_FALSE(GM->GetPlatforms().empty());
  // The track still grows from its valid end.
  PC->GetPawn()->SetActorLocation(FVector(100, 2400, 100));
  Frames(2);
  const auto& Now = GM->GetPlatforms();
  // Platforms laid after the loss must join on to the surviving ones, so the track is again
  // checked for gaps from one to the next.
  for (size_t i = 1; i < Now.size(); ++i)
    EXPECT_FLOAT_EQ(Now[i]->startArrow->GetComponentLocation().Y, Now[i - 1]->endArrow->GetComponentLocation().Y) << i;
}

TEST_F(ForestRun, ALevelWithoutASpawnPointHasNoTrack) {
  W->FindActorByName(FName("SpawnPoint"))->Destroy();
  Frames(1);
  // The level's own mode had laid its track before the SpawnPoint went, so a second mode is
  // spawned to start without one.
  auto* Second = W->SpawnActor<ABP_RunForestGameMode>();
  ASSERT_NE(Second, nullptr);
  EXPECT_FALSE(Second->HasTrack());
  EXPECT_TRUE(Second->GetPlatforms().empty());
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(5);
  EXPECT_TRUE(Second->GetPlatforms().empty());
  Second->Destroy();
}

TEST_F(ForestRun, AnEmptyOrBrokenPlatformListPlacesNothing) {
  GS->SetGameStep(EGameStep::IN_GAME);
  const size_t Before = GM->GetPlatforms().size();
  // Two broken settings: no platform kinds at all, and a list whose one entry is a null class.
  for (auto Kinds : {std::vector<TSubclassOf<APlateformForest>>{}, std::vector<TSubclassOf<APlateformForest>>{nullptr}}) {
    GM->plateformsBP = Kinds;
    // Moves the runner far ahead, where the mode would normally have to lay more track.
    PC->GetPawn()->SetActorLocation(FVector(100, 3500, 100));
    Frames(3);
  }
  // Platforms left behind may still be taken away, so the count can fall but must not rise.
  EXPECT_LE(GM->GetPlatforms().size(), Before);
  for (const auto& P : GM->GetPlatforms()) EXPECT_TRUE(IsValid(P.Get()));
}
