// The floating movement's rule, step by step: it speeds up by its
// acceleration, holds its top speed (scaled by the input), slows down by its
// deceleration without going back, knows no gravity, and keeps its height
// above the navigation mesh.
#include <gtest/gtest.h>

#include "AITestPawns.h"
#include "engine/navigation/NavigationSystem.h"
#include "support/WorldTestEnv.h"

namespace {
// Spawns pawns without a controller, so nothing but the test moves them. The limits give round
// numbers for a step of 0.05 s: 4000 * 0.05 adds 200 to the speed, 8000 * 0.05 takes off 400, and
// the top is 1200.
class FloatingPawnMovementTest : public qbtest::FWorldTest {
 public:
  AFloatingTestPawn* Pawn(const FVector& At) {
    auto* P = World->SpawnActorDeferred<AFloatingTestPawn>(nullptr, FTransform(At));
    P->AutoPossessAI = EAutoPossessAI::Disabled;
    World->FinishSpawning(P);
    P->Movement->MaxSpeed = 1200.f;
    P->Movement->Acceleration = 4000.f;
    P->Movement->Deceleration = 8000.f;
    return P;
  }
};
}  // namespace

TEST_F(FloatingPawnMovementTest, SpeedFollowsAccelerationTopSpeedAndDeceleration) {
  struct FCase {
    const char* Name;
    FVector StartVelocity;
    FVector Input;
    int Steps;  // of 0.05 s
    float Speed;
  };
  // Two steps of 200 make 400. Twenty would make 4000 but stop at the top speed, which half the
  // input halves to 600. One step of slowing takes 1200 to 800; after three it is 0, and the
  // remaining seven must not push it backwards.
  const FCase Cases[] = {
      {"speeds up by its acceleration", {}, {1, 0, 0}, 2, 400.f},
      {"holds its top speed", {}, {1, 0, 0}, 20, 1200.f},
      {"half the input, half the top speed", {}, {0.5f, 0, 0}, 20, 600.f},
      {"longer input than one is one", {}, {3, 0, 0}, 20, 1200.f},
      {"slows down by its deceleration", {1200, 0, 0}, {}, 1, 800.f},
      {"stops and stays stopped", {1200, 0, 0}, {}, 10, 0.f},
      {"goes up as well, with no gravity", {}, {0, 0, 1}, 2, 400.f},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    AFloatingTestPawn* P = Pawn(FVector(0, 0, 500));
    P->Movement->Velocity = C.StartVelocity;
    const FVector Start = P->GetActorLocation();
    for (int i = 0; i < C.Steps; ++i) P->Movement->PerformMovement(0.05f, C.Input);
    EXPECT_NEAR(P->Movement->Velocity.Size(), C.Speed, 0.5f);
    // Without input the pawn has to keep the direction it started with, so slowing down is
    // measured against the start velocity.
    const FVector Dir = C.Input.IsZero() ? C.StartVelocity.GetSafeNormal() : C.Input.GetSafeNormal();
    // A stopped pawn has no direction, and its product would be 0, so the check applies only to
    // cases that end in motion.
    if (C.Speed > 0.f) {
      EXPECT_GT(FVector::DotProduct(P->Movement->Velocity, Dir), 0.f);
    }
    if (Dir.Z == 0.f) {
      EXPECT_EQ(P->GetActorLocation().Z, Start.Z) << "no gravity";
    }
    // All cases spawn at the same spot, so each pawn is removed before the next one arrives.
    P->Destroy();
  }
}

// One tick with input gives 4000 * 0.05 = 200. The next tick has none and could take off 400, more
// than is left, so the speed ends at 0 and not at -200.
TEST_F(FloatingPawnMovementTest, TheInputOfAFrameIsConsumedByItsTick) {
  AFloatingTestPawn* P = Pawn(FVector(0, 0, 500));
  P->AddMovementInput(FVector(0, 1, 0));
  World->Tick(0.05f);
  EXPECT_NEAR(P->Movement->Velocity.Y, 200.f, 0.5f);
  EXPECT_TRUE(P->GetPendingMovementInputVector().IsZero());
  World->Tick(0.05f);
  EXPECT_NEAR(P->Movement->Velocity.Y, 0.f, 0.5f) << "no input in the next frame: it slows down";
  P->AddMovementInput(FVector(1, 0, 0));
  P->Movement->StopMovementImmediately();
  EXPECT_TRUE(P->Movement->Velocity.IsZero());
}

TEST_F(FloatingPawnMovementTest, KeepsItsHeightAboveTheNavigationMesh) {
  Box(FVector(0, 0, -50), FVector(1000, 1000, 50));
  // The step covers X from 200 to 600, so the pawn starts on the floor and is on the step when the
  // loop ends at 450.
  Box(FVector(400, 0, 15), FVector(200, 400, 15));  // a low step, its top at 30
  ASSERT_TRUE(UNavigationSystemV1::GetCurrent(World)->HasNavigationData());
  AFloatingTestPawn* P = Pawn(FVector(-400, 0, 60));
  float Highest = 0.f;
  // At top speed a step covers 20 units, and the 850 units take a little over 50 steps including
  // the start. The limit of 80 only ends the loop if the pawn gets stuck.
  for (int i = 0; i < 80 && P->GetActorLocation().X < 450.f; ++i) {
    P->Movement->PerformMovement(1.f / 60.f, FVector(1, 0, 0));
    Highest = FMath::Max(Highest, P->GetActorLocation().Z);
  }
  ASSERT_GE(P->GetActorLocation().X, 450.f);
  // The mesh keeps heights to within a cell (10 units).
  EXPECT_NEAR(P->GetActorLocation().Z, 90.f, 11.f) << "60 above the step's top";
  // Thirty more steps carry the pawn about 600 units, past the end of the step at 600. With the
  // constraint off its height must stay exactly the same, hence the comparison without tolerance.
  P->Movement->bConstrainToNavMesh = false;
  const float Z = P->GetActorLocation().Z;
  for (int i = 0; i < 30; ++i) P->Movement->PerformMovement(1.f / 60.f, FVector(1, 0, 0));
  EXPECT_EQ(P->GetActorLocation().Z, Z);
}
