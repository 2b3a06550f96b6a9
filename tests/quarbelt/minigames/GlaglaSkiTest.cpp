// The ski race on one machine: pins and obstacles and the stun, steering,
// the track laid from the spawn point and ended by the finishing line, what
// each platform places on its spots, and the ranking by progress along the
// track shown by a podium that ranks the lowest score first.
#include <gtest/gtest.h>

#include <set>

#include "content/Blueprints/GlaglaSkiContentClasses.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/gameframework/ParticleComponents.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/minigames/Podium.h"

namespace {
// One tick of the machine, so frame counts below read as time: 18 frames are 0.3 s and 60 are one
// second.
constexpr float Dt = 1.f / 60.f;

// Opens the ski level for each test and keeps typed pointers to its world, controller, game state
// and game mode. The helpers place racers in three states: with no controller (Racer), in the
// local player's hands (Possessed), or with a controller and player state of their own (Seated).
class GlaglaSki : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every draw answers 0: the track is made of the kind without spots only.
    FGameRandom::SetSource(&Draws);
    // The draws must be fixed before this call, because the game mode lays its first platforms
    // while the level opens.
    ASSERT_TRUE(M.OpenStandalone("GlaglaSki_Lvl"));
    W = M.GetWorld();
    PC = Cast<AGlaglaski_Controller>(W->GetFirstPlayerController());
    GS = Cast<ABowling_GS>(W->GetGameState());
    GM = Cast<ABP_GlaglaSkiGameMode>(W->GetAuthGameMode());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use these
    // pointers without checking them again.
    ASSERT_TRUE(PC && GS && GM);
    // The source is shared with the controller, so a test can press a key later through Keys and
    // the controller reads it on its next tick.
    Keys = std::make_shared<FScriptedInputSource>();
    PC->SetInputSource(Keys);
  }
  // The random source is global and Draws belongs to this fixture, so the pointer has to be
  // cleared before the fixture goes, or the next test would draw from a dead object.
  void TearDown() override { FGameRandom::SetSource(nullptr); }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) M.Tick(Dt);
  }
  // A racer that begins play at WalkSpeed (so that is its floor too).
  ABP_SkiRacer* Racer(const FVector& At, float WalkSpeed = 600.f) {
    // Spawning is deferred because the racer takes its floor from MaxWalkSpeed as it begins play.
    // Set after FinishSpawning, the speed would change but the floor would not.
    auto* R = W->SpawnActorDeferred<ABP_SkiRacer>(ABP_SkiRacer::StaticClass(), FTransform(FRotator(), At));
    R->GetCharacterMovement()->MaxWalkSpeed = WalkSpeed;
    W->FinishSpawning(R);
    return R;
  }
  // One in PC's hands, with its player state.
  ABP_SkiRacer* Possessed(const FVector& At, float WalkSpeed = 600.f) {
    // The pawn the player already holds goes first, so that it does not stay behind in the world
    // as one more racer.
    if (APawn* Old = PC->GetPawn()) Old->Destroy();
    ABP_SkiRacer* R = Racer(At, WalkSpeed);
    PC->Possess(R);
    return R;
  }
  // One of its own player, as another seat of the party would be.
  ABP_SkiRacer* Seated(const FVector& At) {
    ABP_SkiRacer* R = Racer(At);
    auto* C = W->SpawnActor<AController>();
    C->InitPlayerState();
    auto& Seats = GS->PlayerArray;
    // The player state may already be listed once it is initialised. Adding it twice would give
    // one racer two seats, so it is looked up first.
    if (std::find(Seats.begin(), Seats.end(), C->GetPlayerState()) == Seats.end()) GS->AddPlayerState(C->GetPlayerState());
    C->Possess(R);
    return R;
  }
  // Reads the score the ranking writes, which is the racer's place. It needs a character that
  // already has a player state, as Possessed and Seated provide.
  static float Score(const AQuarbeltCharacter* C) { return C->GetPlayerState<ACustomPlayerState>()->GetPlayerScore(); }
  // Declared before the machine, so it is destroyed after it: members go in reverse order.
  FScriptedRandom Draws;
  FGameMachine M;
  UWorld* W = nullptr;
  AGlaglaski_Controller* PC = nullptr;
  ABowling_GS* GS = nullptr;
  ABP_GlaglaSkiGameMode* GM = nullptr;
  std::shared_ptr<FScriptedInputSource> Keys;
};

// ---- pins -----------------------------------------------------------------------------

struct FPinCase {
  const char* Name;
  // Walk speed at begin play, and so also the racer's floor.
  float Start;
  float Max;
  int Pins;
  float Expected;
};
class PinPasses : public GlaglaSki, public ::testing::WithParamInterface<FPinCase> {};
}  // namespace

// Each pin adds 25. Four pins take 600 to 700; with a maximum of 650 the second pin reaches it and
// the last two add nothing, though they still fall.
TEST_P(PinPasses, EachPinAddsItsStepUpToTheMaximum) {
  const FPinCase& C = GetParam();
  ABP_SkiRacer* R = Possessed(FVector(-600, 0, 100), C.Start);
  R->maxSpeed = C.Max;
  for (int i = 0; i < C.Pins; ++i) {
    // The pins stand 400 apart, at Y 400, 800, 1200 and 1600, so the racer leaves one before it is
    // put on the next and each counts on its own.
    auto* Pin = W->SpawnActor<ABP_SkiPin>(nullptr, FVector(-600, 400.f * float(i + 1), 40), FRotator(0, 90, 0));
    R->SetActorLocation(Pin->GetActorLocation() + FVector(0, 0, 60));
    // Moving the racer does not by itself knock the pin down as far as this test relies on it; the
    // checks come after one frame has run.
    Frames(1);
    EXPECT_TRUE(Pin->IsDown()) << i;
    EXPECT_EQ(Pin->GetLastRacer(), R);
  }
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PinPasses,
                         ::testing::Values(FPinCase{"FourPinsFrom600", 600, 1000, 4, 700},
                                           FPinCase{"StopAtTheMaximum", 600, 650, 4, 650},
                                           FPinCase{"NoPinsNoChange", 600, 1000, 0, 600}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(GlaglaSki, APinThatIsDownSpeedsNobodyUpUntilItStandsAgain) {
  ABP_SkiRacer* R = Possessed(FVector(-600, 0, 100), 600.f);
  auto* Pin = W->SpawnActor<ABP_SkiPin>(nullptr, FVector(-600, 600, 40), FRotator(0, 90, 0));
  // Puts the racer on the pin for a frame and then back at the start for another. The second move
  // matters: without leaving, the next pass would not be a new entry.
  auto Through = [&] {
    R->SetActorLocation(Pin->GetActorLocation() + FVector(0, 0, 60));
    Frames(1);
    R->SetActorLocation(FVector(-600, 0, 100));
    Frames(1);
  };
  Through();
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), 625.f);
  EXPECT_FALSE(Pin->mesh->IsVisible());
  // Back through it while it is down: nothing.
  Through();
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), 625.f);
  // It stands again after its 0.35 s, and counts again.
  Frames(int(Pin->respawnTimer * 60) + 2);
  EXPECT_FALSE(Pin->IsDown());
  EXPECT_TRUE(Pin->mesh->IsVisible());
  Through();
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), 650.f);
}

TEST_F(GlaglaSki, APinIgnoresWhatIsNotARacerOfTheRace) {
  auto* Pin = W->SpawnActor<ABP_SkiPin>(nullptr, FVector(-600, 600, 40), FRotator(0, 90, 0));
  // A dinosaur that is not a racer, and a racer without the race's player state.
  auto* Dino = W->SpawnActor<AQuarbeltCharacter>(nullptr, Pin->GetActorLocation() + FVector(0, 0, 60));
  Frames(1);
  EXPECT_FALSE(Pin->IsDown());
  Dino->Destroy();
  // Racer gives no controller, so this one has the right class but no player state. The pin must
  // stay up and the speed stay at 600.
  ABP_SkiRacer* Loose = Racer(FVector(-600, 0, 100));
  Loose->SetActorLocation(Pin->GetActorLocation() + FVector(0, 0, 60));
  Frames(1);
  EXPECT_FALSE(Pin->IsDown());
  EXPECT_FLOAT_EQ(Loose->GetWalkSpeed(), 600.f);
}

// ---- obstacles and the stun --------------------------------------------------------------

TEST_F(GlaglaSki, AnObstacleStunsAndSlowsTheRacerAndGoesWithItsSound) {
  ABP_SkiRacer* R = Possessed(FVector(-600, 0, 100), 600.f);
  // Sped up by four pins first, so the obstacle has something to take.
  R->SetWalkSpeed(900.f);
  // Held weakly so the test can see that the hit destroyed the obstacle without touching a dead
  // actor.
  TWeakObjectPtr<ABP_SkiObstacle> Obstacle(W->SpawnActor<ABP_SkiObstacle>(nullptr, FVector(-300, 0, 0)));
  // The sounds are counted before the run and compared by difference, so any played earlier in
  // this world do not matter.
  const size_t Sounds = FAudioDevice::Get().CountRecentEventsIn(W, EAudioEvent::PlayAtLocation, "S_IceCrack");
  GS->SetGameStep(EGameStep::IN_GAME);
  int Hit = -1;
  // Runs until the first stunned frame, for two seconds at most. Hit stays at -1 if the racer
  // never gets there, which the assertion below reports.
  for (int i = 0; i < 120 && Hit < 0; ++i) {
    Frames(1);
    if (R->GetIsStun()) Hit = i;
  }
  ASSERT_GE(Hit, 0) << "never hit the obstacle";
  EXPECT_FALSE(Obstacle.IsValid());
  // One hit takes 200: 900 becomes 700, still above the floor of 600.
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), 700.f);
  EXPECT_EQ(FAudioDevice::Get().CountRecentEventsIn(W, EAudioEvent::PlayAtLocation, "S_IceCrack"), Sounds + 1);
  EXPECT_EQ(W->GetActorsOfClass<AEmitter>().size(), 1u);
  // Stunned, it stands still for its stun time, then goes on.
  const float StoppedAt = R->GetActorLocation().X;
  int Stunned = 0;
  // Counts the frames the stun lasts. The limit of 120 keeps the test from hanging if it never
  // ended, and the two frames of tolerance below cover where in a frame the timer starts and
  // fires.
  while (R->GetIsStun() && Stunned < 120) {
    Frames(1);
    ++Stunned;
  }
  EXPECT_NEAR(Stunned, int(R->stunTime * 60), 2);
  EXPECT_NEAR(R->GetActorLocation().X, StoppedAt, 1.f);
  Frames(20);
  EXPECT_GT(R->GetActorLocation().X, StoppedAt + 50.f);
}

namespace {
struct FHitCase {
  const char* Name;
  float Start;
  // The speed at begin play, which the racer keeps as its minimum. Start is set afterwards and
  // does not move it.
  float Floor;
  float Expected;
};
class ObstacleSpeed : public GlaglaSki, public ::testing::WithParamInterface<FHitCase> {};
}  // namespace

// The result is the larger of Start - 200 and Floor: 900 gives 700, 700 would give 500 but stops
// at 600, and 300 is raised to 600.
TEST_P(ObstacleSpeed, AHitTakesItsStepDownToTheFloor) {
  const FHitCase& C = GetParam();
  ABP_SkiRacer* R = Racer(FVector(-600, 0, 100), C.Floor);
  R->SetWalkSpeed(C.Start);
  auto* Obstacle = W->SpawnActor<ABP_SkiObstacle>(nullptr, FVector(-300, 0, 0));
  // The hit handler is called directly, so the speed can be checked without a run-up, a frame or a
  // player state.
  R->OnCompHit(R->GetCapsuleComponent(), Obstacle, Obstacle->GetBox(), FHitResult());
  EXPECT_FLOAT_EQ(R->GetWalkSpeed(), C.Expected);
  EXPECT_FLOAT_EQ(R->GetMinSpeed(), C.Floor);
}

INSTANTIATE_TEST_SUITE_P(Table, ObstacleSpeed,
                         ::testing::Values(FHitCase{"StepDown", 900, 600, 700}, FHitCase{"DownToTheFloor", 700, 600, 600},
                                           // The floor wins even below it.
                                           FHitCase{"BelowTheFloorGoesUpToIt", 300, 600, 600}),
                         [](const auto& I) { return std::string(I.param.Name); });

// The second hit comes at 0.3 s. Were it to restart the timer, the stun would last until 0.8 s;
// instead it is over 0.5 s after the first hit. The checks stand at 29 and 31 frames, one on each
// side of the 30th.
TEST_F(GlaglaSki, TheFirstHitsTimerEndsTheStun) {
  ABP_SkiRacer* R = Racer(FVector(-600, 0, 100));
  auto* A = W->SpawnActor<AObstacleGlagla>(nullptr, FVector(-300, 0, 0));
  auto* B = W->SpawnActor<AObstacleGlagla>(nullptr, FVector(-300, 300, 0));
  // The component arguments are null here and the stun still starts, so what counts as an obstacle
  // is decided by the other actor.
  R->OnCompHit(nullptr, A, nullptr, FHitResult());
  Frames(18);  // 0.3 s
  R->OnCompHit(nullptr, B, nullptr, FHitResult());
  Frames(11);
  EXPECT_TRUE(R->GetIsStun());
  Frames(2);  // 0.5 s after the first
  EXPECT_FALSE(R->GetIsStun());
  // Anything else is no obstacle.
  R->OnCompHit(nullptr, R, nullptr, FHitResult());
  EXPECT_FALSE(R->GetIsStun());
}

// ---- steering ---------------------------------------------------------------------------

namespace {
struct FSteerCase {
  const char* Name;
  EGameStep Step;
  float Axis;
  // The sideways direction the controller should hold after reading the axis, limited to the range
  // -1 to 1.
  float StoredY;
  bool bMoves;
};
class Steering : public GlaglaSki, public ::testing::WithParamInterface<FSteerCase> {};
}  // namespace

// Two things are checked apart: what the controller stores and whether the racer moves. Before
// play the axis is stored but the racer stays put; at END_GAME even the stored value is 0.
TEST_P(Steering, TheRacerGoesForwardAndTheAxisSteersItOnlyInPlay) {
  const FSteerCase& C = GetParam();
  ABP_SkiRacer* R = Possessed(FVector(-600, 0, 100));
  GS->SetGameStep(C.Step);
  Keys->SetKey("Gamepad_LeftX", C.Axis);
  const FVector From = R->GetActorLocation();
  Frames(30);
  EXPECT_FLOAT_EQ(PC->GetDirection().Y, C.StoredY);
  const FVector Moved = R->GetActorLocation() - From;
  if (!C.bMoves) {
    EXPECT_NEAR(Moved.Size2D(), 0.f, 1.f);
    return;
  }
  EXPECT_GT(Moved.X, 100.f);
  // Forward input is constant, so the ratio of sideways to forward travel equals the stored axis
  // whatever the speed: at 0.5 the racer drifts one unit for every two it advances.
  if (C.StoredY != 0.f) EXPECT_NEAR(Moved.Y / Moved.X, C.StoredY, 0.05f);
  else EXPECT_NEAR(Moved.Y, 0.f, 1.f);
}

INSTANTIATE_TEST_SUITE_P(Table, Steering,
                         ::testing::Values(FSteerCase{"Straight", EGameStep::IN_GAME, 0.f, 0.f, true},
                                           FSteerCase{"Right", EGameStep::IN_GAME, 0.5f, 0.5f, true},
                                           FSteerCase{"TwoIsOne", EGameStep::IN_GAME, 2.f, 1.f, true},
                                           FSteerCase{"LeftPastMinusOne", EGameStep::IN_GAME, -3.f, -1.f, true},
                                           FSteerCase{"NotWhileWaiting", EGameStep::WAITING, 1.f, 1.f, false},
                                           FSteerCase{"NotInTheCountdown", EGameStep::SETUP, 1.f, 1.f, false},
                                           // Stopped, its input is off too.
                                           FSteerCase{"NotOnceStopped", EGameStep::END_GAME, 1.f, 0.f, false}),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- the track ----------------------------------------------------------------------------

TEST_F(GlaglaSki, TheTrackIsLaidEndToEndFromTheSpawnPoint) {
  const auto& P = GM->GetPlatforms();
  ASSERT_EQ(P.size(), 6u);
  // This counts the pieces still to be laid. It goes down by one with each piece, and the last one
  // is the finishing line instead of a platform.
  EXPECT_EQ(GM->nbPlateform, 19);
  EXPECT_FLOAT_EQ(P[0]->startArrow->GetComponentLocation().X, W->FindActorByName(FName("SpawnPointPlatform"))->GetActorLocation().X);
  // The end arrow of each platform must meet the start arrow of the next, or the racers would
  // cross a gap or an overlap.
  for (size_t i = 1; i < P.size(); ++i)
    EXPECT_FLOAT_EQ(P[i]->startArrow->GetComponentLocation().X, P[i - 1]->endArrow->GetComponentLocation().X) << i;
  EXPECT_EQ(P[0]->startArrow->ArrowColor, APlatFormGlagla::ArrowGreen);
}

TEST_F(GlaglaSki, TheTrackGrowsAheadOfTheLeaderAndEndsWithTheFinishingLine) {
  APawn* Leader = PC->GetPawn();
  GS->SetGameStep(EGameStep::IN_GAME);
  // Two pieces left: one more platform and then the line, so the whole end of the track is seen in
  // two frames.
  GM->nbPlateform = 2;
  // Reads the list again on each call, because its last platform changes as the track grows.
  auto Newest = [&] { return GM->GetPlatforms().back()->endArrow->GetComponentLocation().X; };
  // Six platforms of 1000 laid from X 0 put End at 6000, so the leader is moved to 1010, just
  // inside the range that calls for more track.
  const float End = Newest();
  // Within five platform lengths of the newest's start: one more.
  Leader->SetActorLocation(FVector(End - 5000.f + 10.f, 0, 100));
  Frames(1);
  EXPECT_EQ(GM->nbPlateform, 1);
  EXPECT_FLOAT_EQ(Newest(), End + FSkiSlope::Length);
  // Then the last piece is the line, where the track ends.
  Frames(1);
  EXPECT_EQ(GM->nbPlateform, 0);
  auto Lines = W->GetActorsOfClass<AGlaglaSki_FinishingLine>();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_FLOAT_EQ(Lines[0]->arrowStart->GetComponentLocation().X, Newest());
  // Close to the end the leader would call for more track on each frame. With the count at 0,
  // neither a platform nor a second line may appear.
  Leader->SetActorLocation(FVector(Newest() - 100.f, 0, 100));
  Frames(3);
  EXPECT_EQ(W->GetActorsOfClass<AGlaglaSki_FinishingLine>().size(), 1u);
  EXPECT_FLOAT_EQ(Newest(), End + FSkiSlope::Length);
}

TEST_F(GlaglaSki, TheFirstRacerOverTheLineStopsPlayOnceAndOnlyInPlay) {
  // With one piece left, the next frame in play lays the line at once.
  GM->nbPlateform = 1;
  APawn* Leader = PC->GetPawn();
  Leader->SetActorLocation(FVector(1000, 0, 100));
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(1);
  auto Lines = W->GetActorsOfClass<AGlaglaSki_FinishingLine>();
  ASSERT_EQ(Lines.size(), 1u);
  const FVector Over = Lines[0]->GetBox()->GetComponentLocation();
  // Before play nobody wins.
  GS->SetGameStep(EGameStep::WAITING);
  Leader->SetActorLocation(Over);
  Frames(1);
  EXPECT_FALSE(Lines[0]->HasStoppedPlay());
  EXPECT_EQ(GS->GetGameStep(), EGameStep::WAITING);
  // The racer is taken off the line for a frame, so that putting it back during play is a new
  // crossing.
  Leader->SetActorLocation(FVector(-600, 0, 100));
  Frames(1);
  GS->SetGameStep(EGameStep::IN_GAME);
  Leader->SetActorLocation(Over);
  Frames(1);
  EXPECT_TRUE(Lines[0]->HasStoppedPlay());
  EXPECT_EQ(GS->GetGameStep(), EGameStep::END_GAME);
}

namespace {
struct FSpotsCase {
  const char* Name;
  UClass* Kind;
  // Chance is a percentage for each free spot. The table uses 101 for a pin on every one and 0 for
  // none.
  int32 Min, Max, Chance;
  bool bObstacles, bPins;
  // Bounds that hold for every seed. Where the two are equal, the count may not depend on the
  // draws at all.
  int32 ObstaclesMin, ObstaclesMax;
  int32 PinsMin, PinsMax;
};
class PlatformSpots : public GlaglaSki, public ::testing::WithParamInterface<FSpotsCase> {};
}  // namespace

// Checks each case with 40 seeded sequences, since one lucky draw would prove little about spots
// being distinct. The seed is in the trace, so a failure can be repeated.
TEST_P(PlatformSpots, ObstaclesOnDistinctSpotsAndPinsByChanceOnTheOthers) {
  const FSpotsCase& C = GetParam();
  for (uint32 Seed = 1; Seed <= 40; ++Seed) {
    SCOPED_TRACE(Seed);
    FSeededRandom Random(Seed);
    FScopedRandomSource Scope(Random);
    // Placed 5000 below the track, away from the racer, and deferred so that the counts and class
    // lists are in place before it begins play.
    auto* P = W->SpawnActorDeferred<APlatFormGlagla>(C.Kind, FTransform(FRotator(), FVector(0, 0, -5000)));
    P->nbObsMin = C.Min;
    P->nbObsMax = C.Max;
    P->perSpawnDodo = C.Chance;
    if (!C.bObstacles) P->obstacles.clear();
    if (!C.bPins) P->collectibles.clear();
    W->FinishSpawning(P);
    P->SpawnElements();
    int32 Obstacles = 0, Pins = 0;
    // Two elements on one spot collapse into a single entry, which leaves the set smaller than the
    // element list.
    std::set<std::pair<int, int>> Where;
    for (const auto& E : P->GetElements()) {
      ASSERT_TRUE(IsValid(E.Get()));
      if (Cast<AObstacleGlagla>(E.Get())) ++Obstacles;
      if (auto* Pin = Cast<ASimpleQuille>(E.Get())) {
        ++Pins;
        EXPECT_FLOAT_EQ(Pin->GetActorRotation().Yaw, 90.f);
      }
      Where.insert({int(E->GetActorLocation().X), int(E->GetActorLocation().Y)});
    }
    EXPECT_EQ(Where.size(), P->GetElements().size()) << "two on one spot";
    EXPECT_GE(Obstacles, C.ObstaclesMin);
    EXPECT_LE(Obstacles, C.ObstaclesMax);
    EXPECT_GE(Pins, C.PinsMin);
    EXPECT_LE(Pins, C.PinsMax);
    P->Destroy();
    // The platform takes its elements with it. Its list is read right after Destroy, before
    // another frame runs.
    for (const auto& E : P->GetElements()) EXPECT_FALSE(IsValid(E.Get()));
  }
}

// Pins only get the spots obstacles leave: with three spots and at least one obstacle, two pins at
// most. Five obstacles asked of three spots give three and no room for a pin. In NoObstacleClasses
// all five spots are drawn for obstacles that cannot be made, and they are not handed on to pins,
// so both counts are 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformSpots,
    ::testing::Values(
        FSpotsCase{"ThreeSpots", ABP_SkiPlatformThree::StaticClass(), 1, 3, 50, true, true, 1, 3, 0, 2},
        FSpotsCase{"MoreObstaclesThanSpots", ABP_SkiPlatformThree::StaticClass(), 5, 5, 101, true, true, 3, 3, 0, 0},
        FSpotsCase{"PinsOnEveryFreeSpot", ABP_SkiPlatformFive::StaticClass(), 0, 0, 101, true, true, 0, 0, 5, 5},
        FSpotsCase{"NoChanceNoPin", ABP_SkiPlatformFive::StaticClass(), 2, 2, 0, true, true, 2, 2, 0, 0},
        FSpotsCase{"NoSpotsNothing", ABP_SkiPlatformZero::StaticClass(), 3, 3, 101, true, true, 0, 0, 0, 0},
        FSpotsCase{"NegativeCountsNoObstacle", ABP_SkiPlatformFive::StaticClass(), -3, -1, 0, true, true, 0, 0, 0, 0},
        FSpotsCase{"MinAboveMaxTakesTheMin", ABP_SkiPlatformFive::StaticClass(), 4, 1, 0, true, true, 4, 4, 0, 0},
        // Empty class lists place nothing, whatever is drawn.
        FSpotsCase{"NoObstacleClasses", ABP_SkiPlatformFive::StaticClass(), 5, 5, 101, false, true, 0, 0, 0, 0},
        FSpotsCase{"NoPinClasses", ABP_SkiPlatformFive::StaticClass(), 0, 0, 101, true, false, 0, 0, 0, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

// Covers a list with no entries and a list whose only entry is null. Neither may add a platform or
// use up the count of pieces left.
TEST_F(GlaglaSki, AnEmptyOrBrokenPlatformListPlacesNothing) {
  GS->SetGameStep(EGameStep::IN_GAME);
  const size_t Before = GM->GetPlatforms().size();
  const int32 Left = GM->nbPlateform;
  for (auto Kinds : {std::vector<TSubclassOf<APlatFormGlagla>>{}, std::vector<TSubclassOf<APlatFormGlagla>>{nullptr}}) {
    GM->plateformsBP = Kinds;
    // At 1200 the leader is near enough to the end at 6000 to call for more track, but short of
    // the 1300 where the oldest platform is removed, so the size must not change either way.
    PC->GetPawn()->SetActorLocation(FVector(1200, 0, 100));
    Frames(3);
  }
  EXPECT_EQ(GM->GetPlatforms().size(), Before);
  EXPECT_EQ(GM->nbPlateform, Left);
}

namespace {
// Where a level lacks what the track needs, or content left the line unset.
enum class EMissing { SpawnPoint, LineClass, LineOfAnotherClass };
class NoTrack : public GlaglaSki, public ::testing::WithParamInterface<EMissing> {};
}  // namespace

// The level's own game mode already has its track, so a second one is spawned to go through the
// start again with something lacking. The log capture has to exist before it begins play, when the
// warning is written.
TEST_P(NoTrack, AWarningAndNoTrackNeverACrash) {
  if (GetParam() == EMissing::SpawnPoint) {
    W->FindActorByName(FName("SpawnPointPlatform"))->Destroy();
    Frames(1);
  }
  qb::log::FCapture Log;
  auto* Second = W->SpawnActorDeferred<ABP_GlaglaSkiGameMode>(ABP_GlaglaSkiGameMode::StaticClass(), FTransform());
  if (GetParam() == EMissing::LineClass) Second->finishLine_BP = nullptr;
  // A valid class that is not a finishing line must be refused just as an unset one is.
  if (GetParam() == EMissing::LineOfAnotherClass) Second->finishLine_BP = ABP_SkiPlatformZero::StaticClass();
  W->FinishSpawning(Second);
  EXPECT_TRUE(Log.Contains("has no track"));
  EXPECT_FALSE(Second->HasTrack());
  EXPECT_TRUE(Second->GetPlatforms().empty());
  // Play is started to show that the missing track is not laid later either.
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(5);
  EXPECT_TRUE(Second->GetPlatforms().empty());
  Second->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Table, NoTrack,
                         ::testing::Values(EMissing::SpawnPoint, EMissing::LineClass, EMissing::LineOfAnotherClass));

// ---- ranking ------------------------------------------------------------------------------

namespace {
struct FRankCase {
  const char* Name;
  std::vector<FVector> At;
  // Indices into At, first place first: {1, 2, 0} means the second racer listed leads and the
  // first comes last.
  std::vector<int32> Order;
};
class RaceRanking : public GlaglaSki, public ::testing::WithParamInterface<FRankCase> {};
}  // namespace

TEST_P(RaceRanking, PlacesBySignedProgressAndThePodiumShowsTheRaceOrder) {
  const FRankCase& C = GetParam();
  // The level's track starts at X 0; the oldest platform's middle is at X 500.
  PC->GetPawn()->Destroy();
  std::vector<AQuarbeltCharacter*> Racers;
  // Seated in the order of At, which is the order a tie has to keep.
  for (const FVector& At : C.At) Racers.push_back(Seated(At));
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(1);
  std::vector<AQuarbeltCharacter*> Expected;
  for (size_t i = 0; i < C.Order.size(); ++i) {
    Expected.push_back(Racers[size_t(C.Order[i])]);
    // The score is the place itself, from 1 for the leader, so the lowest score is the best. That
    // is why the podium must have isReverseSort set.
    EXPECT_FLOAT_EQ(Score(Expected.back()), float(i + 1)) << i;
  }
  ASSERT_EQ(GM->GetRanking().size(), Racers.size());
  for (size_t i = 0; i < Expected.size(); ++i) EXPECT_EQ(GM->GetRanking()[i].character.Get(), Expected[i]) << i;
  auto* Podium = Cast<APodium>(W->FindActorByName(FName("Podium")));
  ASSERT_TRUE(Podium && Podium->isReverseSort);
  Podium->OnWin();
  std::vector<AQuarbeltCharacter*> Shown;
  for (const auto& D : Podium->GetDinos()) Shown.push_back(D.Get());
  EXPECT_EQ(Shown, Expected);
}

// Each case would come out wrong with plain distance from the platform's middle at X 500. The
// racer at -900 is 1400 away and the one at 300 only 200, yet 300 leads; 100 is 400 away and 800
// only 300, yet 800 leads; a racer 1400 to the side is far off but at X 600, behind 650.
INSTANTIATE_TEST_SUITE_P(
    Table, RaceRanking,
    ::testing::Values(FRankCase{"FurthestFirst", {{200, 0, 100}, {2500, 0, 100}, {900, 0, 100}}, {1, 2, 0}},
                      // Behind the start is behind, however far from the first platform.
                      FRankCase{"BehindTheStartIsLast", {{-900, 0, 100}, {300, 0, 100}}, {1, 0}},
                      // Either side of the first platform's middle.
                      FRankCase{"PastTheMiddleIsAhead", {{100, 0, 100}, {800, 0, 100}}, {1, 0}},
                      // Off to the side is not further along.
                      FRankCase{"SidewaysDoesNotCount", {{600, 1400, 100}, {650, 0, 100}}, {1, 0}},
                      FRankCase{"TiesKeepTheirOrder", {{300, -200, 100}, {300, 200, 100}}, {0, 1}}),
    [](const auto& I) { return std::string(I.param.Name); });

namespace {
struct FCleanCase {
  const char* Name;
  std::vector<float> X;
  bool bGoes;
};
class PlatformCleanUp : public GlaglaSki, public ::testing::WithParamInterface<FCleanCase> {};
}  // namespace

TEST_P(PlatformCleanUp, TheOldestGoesOnceTheRacerFurthestBehindIsWellPastItsEnd) {
  const FCleanCase& C = GetParam();
  // The level's own pawn would count as a racer too and could hold the platform back, so only
  // those of the case remain.
  PC->GetPawn()->Destroy();
  // The oldest platform ends at X 1000; 300 past it is the mark.
  for (float X : C.X) Seated(FVector(X, 0, 100));
  TWeakObjectPtr<APlatFormGlagla> Oldest = GM->GetPlatforms().front().Get();
  GS->SetGameStep(EGameStep::IN_GAME);
  Frames(1);
  // The last racer decides. With 1400 and 1500 both are past 1300 and the platform goes; 1250
  // keeps it although another is at 3000; -2000 keeps it because distance counts only when it is
  // past the end.
  EXPECT_EQ(!Oldest.IsValid(), C.bGoes);
  for (const auto& P : GM->GetPlatforms()) EXPECT_TRUE(IsValid(P.Get()));
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformCleanUp,
                         ::testing::Values(FCleanCase{"EverybodyPast", {1400, 1500}, true},
                                           FCleanCase{"OneNotFarEnough", {1250, 3000}, false},
                                           // Far behind the start is far from the platform too, but behind it.
                                           FCleanCase{"OneFarBehindTheStart", {-2000, 1400}, false}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(GlaglaSki, PlatformsDestroyedElsewhereAreNotReadAgain) {
  GS->SetGameStep(EGameStep::IN_GAME);
  // A copy on purpose: the game mode's own list changes once it notices the destroyed platforms.
  auto Platforms = GM->GetPlatforms();
  Platforms.back()->Destroy();
  Platforms.front()->Destroy();
  Frames(1);
  for (const auto& P : GM->GetPlatforms()) EXPECT_TRUE(IsValid(P.Get()));
  // Six platforms less the two destroyed leave at least four.
  ASSERT_GE(GM->GetPlatforms().size(), 4u);
  const size_t Before = GM->GetPlatforms().size();
  // The track still grows from its valid end, with no gap or overlap.
  PC->GetPawn()->SetActorLocation(FVector(2500, 0, 100));
  Frames(2);
  const auto& Now = GM->GetPlatforms();
  ASSERT_GT(Now.size(), Before);
  for (size_t i = 1; i < Now.size(); ++i)
    EXPECT_FLOAT_EQ(Now[i]->startArrow->GetComponentLocation().X, Now[i - 1]->endArrow->GetComponentLocation().X) << i;
  // An element content already removed is passed over when its platform goes.
  auto* P = W->SpawnActorDeferred<APlatFormGlagla>(ABP_SkiPlatformFive::StaticClass(), FTransform(FRotator(), FVector(0, 0, -5000)));
  // Equal counts on a platform of five spots fill every one with an obstacle, so the number of
  // elements is known whatever is drawn.
  P->nbObsMin = P->nbObsMax = 5;
  W->FinishSpawning(P);
  P->SpawnElements();
  ASSERT_EQ(P->GetElements().size(), 5u);
  // The element after the one removed by hand. It must still go with the platform, which shows
  // that the dead entry before it does not end the clean-up.
  TWeakObjectPtr<AActor> Kept = P->GetElements()[1].Get();
  P->GetElements()[0]->Destroy();
  P->Destroy();
  EXPECT_FALSE(Kept.IsValid());
}
