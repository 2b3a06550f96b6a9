// An AI controller walks its pawn along the navigation mesh: round a wall to
// a goal, after a goal that moves, and tells when there is no way.
#include <gtest/gtest.h>

#include "AITestPawns.h"
#include "engine/navigation/NavigationSystem.h"
#include "support/WorldTestEnv.h"

namespace {
// One broadcast of ReceiveMoveCompleted, kept so that a test can check how many came, in which
// order and for which request.
struct FMoveEnd {
  int32 RequestID = 0;
  EPathFollowingResult Result = EPathFollowingResult::Invalid;
};

// A floor with its top at z = 0, a wall across its middle with a way round
// either end, and an island beyond a gap.
class AIControllerTest : public qbtest::FWorldTest {
 public:
  // Each box is a centre and half sizes. The floor spans -1000 to 1000 in X and Y; the wall spans
  // -50 to 50 in X and -600 to 600 in Y, which leaves 400 units free at either end. The island
  // starts at X = 2700, 1700 units past the floor's edge.
  void SetUp() override {
    FWorldTest::SetUp();
    Box(FVector(0, 0, -50), FVector(1000, 1000, 50));
    Box(FVector(0, 0, 100), FVector(50, 600, 100));
    Box(FVector(3000, 0, -50), FVector(300, 300, 50));
    ASSERT_TRUE(UNavigationSystemV1::GetCurrent(World)->HasNavigationData());
  }
  // Gives the controller that the pawn received while spawning, or null if the pawn or its
  // controller is missing. The listener is added before any move is asked for, so Ends also
  // catches results that are reported during the request itself.
  template <class T>
  AAIController* Spawn(const FVector& At) {
    auto* P = World->SpawnActor<T>(nullptr, At);
    auto* C = P ? P->template GetController<AAIController>() : nullptr;
    if (C) C->ReceiveMoveCompleted.AddLambda([this](int32 Id, EPathFollowingResult R) { Ends.push_back({Id, R}); });
    return C;
  }
  // Steps until the controller is idle; false when it is still moving after Seconds.
  bool RunUntilIdle(AAIController* C, float Seconds, const std::function<void()>& EachFrame = nullptr) {
    // Looks at the status before each step, so a controller that is already idle costs no tick. 15
    // seconds make at most 900 steps. EachFrame runs after the tick and sees the new position; the
    // check after the loop catches a move that ended in the last step.
    for (int i = 0; i < int(Seconds * 60.f); ++i) {
      if (C->GetMoveStatus() == EPathFollowingStatus::Idle) return true;
      World->Tick(1.f / 60.f);
      if (EachFrame) EachFrame();
    }
    return C->GetMoveStatus() == EPathFollowingStatus::Idle;
  }
  // The wall's footprint, with the same limits as its box in SetUp. It tests one point without its
  // height, so it does not account for the pawn's width.
  static bool InWall(const FVector& P) { return P.X > -50.f && P.X < 50.f && P.Y > -600.f && P.Y < 600.f; }
  std::vector<FMoveEnd> Ends;
};

using SpawnFn = AAIController* (AIControllerTest::*)(const FVector&);
// The member pointer lets one test body run with two instances of the Spawn template.
struct FPawnKind {
  const char* Name;
  SpawnFn Spawn;
  float Height;  // of the pawn's root above the floor
};
const FPawnKind Kinds[] = {
    {"floating", &AIControllerTest::Spawn<AFloatingTestPawn>, 60.f},
    {"walking", &AIControllerTest::Spawn<AWalkingTestPawn>, 90.f},
};
}  // namespace

TEST_F(AIControllerTest, WalksRoundTheWallToTheGoalAndReportsSuccess) {
  for (const FPawnKind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    // The fixture has already run SetUp for the first kind. K is a reference into the array, so
    // its address tells whether it is the first entry.
    if (&K != Kinds) SetUp();  // a fresh world for each kind
    Ends.clear();
    AAIController* C = (this->*K.Spawn)(FVector(-500, 0, K.Height));
    ASSERT_NE(C, nullptr);
    const FVector Goal(500, 100, K.Height);
    ASSERT_EQ(C->MoveToLocation(Goal, 30.f), EPathFollowingRequestResult::RequestSuccessful);
    // A straight path has two points, its start and its end; a third one means at least one turn.
    EXPECT_GE(C->GetPathPoints().size(), 3u) << "the path turns round the wall";
    const int32 Id = C->GetCurrentMoveRequestID();
    bool bCrossedWall = false;
    // The flag stays set once a frame finds the pawn inside the wall, even if it leaves again.
    ASSERT_TRUE(RunUntilIdle(C, 15.f, [&] { bCrossedWall = bCrossedWall || InWall(C->GetPawn()->GetActorLocation()); }));
    ASSERT_EQ(Ends.size(), 1u);
    EXPECT_EQ(Ends[0].RequestID, Id);
    EXPECT_EQ(Ends[0].Result, EPathFollowingResult::Success);
    EXPECT_LE(FVector::Dist2D(C->GetPawn()->GetActorLocation(), Goal), 30.f + 1.f);
    EXPECT_NEAR(C->GetPawn()->GetActorLocation().Z, K.Height, 5.f) << "on the floor's height all the way";
    EXPECT_FALSE(bCrossedWall);
  }
}

// There is ground at the goal, the middle of the island, but no way across the gap. The failure is
// reported inside the request, before any tick, and the tick afterwards shows that the pawn stays
// where it was.
TEST_F(AIControllerTest, AnUnreachableGoalFailsTheRequestAndReportsIt) {
  AAIController* C = Spawn<AFloatingTestPawn>(FVector(-500, 0, 60));
  ASSERT_NE(C, nullptr);
  const FVector Before = C->GetPawn()->GetActorLocation();
  EXPECT_EQ(C->MoveToLocation(FVector(3000, 0, 60)), EPathFollowingRequestResult::Failed);
  ASSERT_EQ(Ends.size(), 1u);
  EXPECT_EQ(Ends[0].Result, EPathFollowingResult::Invalid);
  EXPECT_EQ(C->GetMoveStatus(), EPathFollowingStatus::Idle);
  World->Tick(1.f / 60.f);
  EXPECT_EQ(C->GetPawn()->GetActorLocation(), Before);
}

TEST_F(AIControllerTest, FollowsAGoalActorThatMovesFar) {
  AAIController* C = Spawn<AFloatingTestPawn>(FVector(-500, -800, 60));
  auto* Goal = World->SpawnActor<AActor>(nullptr, FVector(-500, 800, 60));
  ASSERT_EQ(C->MoveToActor(Goal, 40.f), EPathFollowingRequestResult::RequestSuccessful);
  World->Tick(1.f / 60.f);
  // Over to the far side of the wall: the old path ended on this side.
  Goal->SetActorLocation(FVector(500, 800, 60));
  // With the old path the pawn would end near (-500, 800), about 1000 units from where the goal is
  // now, so only a renewed path gets within 41.
  ASSERT_TRUE(RunUntilIdle(C, 15.f));
  ASSERT_EQ(Ends.size(), 1u);
  EXPECT_EQ(Ends[0].Result, EPathFollowingResult::Success);
  EXPECT_LE(FVector::Dist2D(C->GetPawn()->GetActorLocation(), Goal->GetActorLocation()), 41.f);
}

// The second request ends the first with one Aborted report. The first StopMovement ends the
// second move, and the next one finds nothing to stop, so there are two reports and not three.
TEST_F(AIControllerTest, StoppingOrAReplacingMoveAbortsTheOldOneOnce) {
  AAIController* C = Spawn<AFloatingTestPawn>(FVector(-500, 0, 60));
  ASSERT_EQ(C->MoveToLocation(FVector(-500, 800, 60)), EPathFollowingRequestResult::RequestSuccessful);
  const int32 First = C->GetCurrentMoveRequestID();
  World->Tick(1.f / 60.f);
  ASSERT_EQ(C->MoveToLocation(FVector(-800, 0, 60)), EPathFollowingRequestResult::RequestSuccessful);
  const int32 Second = C->GetCurrentMoveRequestID();
  C->StopMovement();
  C->StopMovement();
  ASSERT_EQ(Ends.size(), 2u);
  EXPECT_EQ(Ends[0].RequestID, First);
  EXPECT_EQ(Ends[0].Result, EPathFollowingResult::Aborted);
  EXPECT_EQ(Ends[1].RequestID, Second);
  EXPECT_EQ(Ends[1].Result, EPathFollowingResult::Aborted);
  // A request to go where the pawn already stands starts no move, yet it still broadcasts Success.
  EXPECT_EQ(C->MoveToLocation(C->GetPawn()->GetActorLocation()), EPathFollowingRequestResult::AlreadyAtGoal);
  EXPECT_EQ(Ends.back().Result, EPathFollowingResult::Success);
}

TEST_F(AIControllerTest, APawnGetsItsControllerAsAutoPossessSaysAndItGoesWithThePawn) {
  struct FCase {
    EAutoPossessAI Mode;
    bool bPlaced;
    bool bPossessed;
  };
  const FCase Cases[] = {
      {EAutoPossessAI::Disabled, false, false},        {EAutoPossessAI::Spawned, false, true},
      {EAutoPossessAI::Spawned, true, false},          {EAutoPossessAI::PlacedInWorld, true, true},
      {EAutoPossessAI::PlacedInWorld, false, false},   {EAutoPossessAI::PlacedInWorldOrSpawned, false, true},
      {EAutoPossessAI::PlacedInWorldOrSpawned, true, true},
  };
  for (const FCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << int(Case.Mode) << (Case.bPlaced ? " placed" : " spawned"));
    // Spawning is split in two because the mode and the placed mark must be set before
    // FinishSpawning, where the pawn gets its controller or goes without. The mode set here
    // replaces the one from the pawn's constructor.
    auto* P = World->SpawnActorDeferred<AFloatingTestPawn>(nullptr, FTransform(FVector(0, 0, 60)));
    P->AutoPossessAI = Case.Mode;
    if (Case.bPlaced) P->MarkNetStartup();
    World->FinishSpawning(P);
    auto* C = P->GetController<AAIController>();
    EXPECT_EQ(C != nullptr, Case.bPossessed);
    if (!C) continue;
    EXPECT_EQ(C->GetPawn(), P);
    P->Destroy();
    // The controller is on its way out as soon as Destroy returns, with no tick needed.
    EXPECT_TRUE(C->IsActorBeingDestroyed());
  }
}
