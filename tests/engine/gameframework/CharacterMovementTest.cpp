/*
 * Drives characters through a small world frame by frame and checks where they end up, how fast
 * they move and which events they raise. The fixture builds a world with a floor for each test;
 * Box adds obstacles, Spawn adds an AClimber, and Run ticks the world at 60 frames a second,
 * feeding input before each tick. AClimber records landings and mode changes in Log, and its
 * UClimbMovement adds a custom mode. Some tests call PerformMovement directly to step one
 * character without ticking the world. Characters block one another, so tests that loop over cases
 * destroy theirs before the next case starts.
 */
#include <gtest/gtest.h>

#include "engine/gameframework/Character.h"

namespace {
// Flies straight up at its custom speed in custom mode 3.
class UClimbMovement : public UCharacterMovementComponent {
 public:
  QB_CLASS(UClimbMovement, UCharacterMovementComponent)
  int32 CustomSteps = 0;

 protected:
  // Steps are counted before the sub-mode check, so CustomSteps includes calls made in other
  // sub-modes, where nothing moves.
  void PhysCustom(float Dt, int32) override {
    ++CustomSteps;
    if (CustomMovementMode != 3) return;
    Velocity = FVector(0, 0, MaxCustomMovementSpeed);
    FHitResult Hit;
    SafeMoveUpdatedComponent(Velocity * Dt, UpdatedComponent->GetComponentRotation(), true, Hit);
  }
};

// Hands its movement class to the base constructor, so GetCharacterMovement returns a
// UClimbMovement.
class AClimber : public ACharacter {
 public:
  QB_CLASS(AClimber, ACharacter)
  AClimber() : ACharacter(UClimbMovement::StaticClass()) {}
  std::vector<std::string> Log;
  void Landed(const FHitResult& Hit) override {
    Log.push_back("landed");
    Super::Landed(Hit);
  }
  // Entries read as old mode and sub-mode, then the new ones: 1.0->4.3 is walking to custom
  // sub-mode 3. The new values are read from the component, so the mode must have changed before
  // this hook is called.
  void OnMovementModeChanged(EMovementMode Prev, uint8 PrevCustom) override {
    Log.push_back(std::to_string(int(Prev)) + "." + std::to_string(PrevCustom) + "->" +
                  std::to_string(int(GetCharacterMovement()->GetMovementMode())) + "." +
                  std::to_string(GetCharacterMovement()->GetCustomMovementMode()));
    Super::OnMovementModeChanged(Prev, PrevCustom);
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(UClimbMovement, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(AClimber, "/Script/Tests", CLASS_None) {}

class CharacterMovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    World->BeginPlay();
    // Extents are half sizes: centre -50 plus 50 puts the top at 0, and the floor ends 2000 from
    // the middle on each side.
    Box(FVector(0, 0, -50), FVector(2000, 2000, 50));  // floor top at z = 0
  }
  void TearDown() override {
    // The world is cleaned up first so that the collection that follows can free its objects
    // before the next test.
    World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  AStaticBoxActor* Box(const FVector& At, const FVector& Extent) {
    // Deferred, so that BoxExtent is set before the spawn is finished.
    auto* B = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(At));
    B->BoxExtent = Extent;
    World->FinishSpawning(B);
    return B;
  }
  AClimber* Spawn(const FVector& At) { return World->SpawnActor<AClimber>(nullptr, At); }
  // Standing height of the default capsule's centre.
  static constexpr float StandZ = 88.f + 2.15f;
  void Run(float Seconds, const std::function<void()>& EachFrame = {}) {
    // Adding 0.5 rounds to the nearest frame, so 0.05 s gives 3 frames and 1/60 s gives 1 even if
    // the product falls just short.
    for (int i = 0; i < int(Seconds * 60.f + 0.5f); ++i) {
      if (EachFrame) EachFrame();
      World->Tick(1.f / 60.f);
    }
  }
  UWorld* World = nullptr;
};

TEST_F(CharacterMovementTest, RootIsTheCapsuleAndAStandingCharacterKeepsItsFloorDistance) {
  // StandZ is the capsule's half-height of 88 plus a gap of 2.15, so a character standing on the
  // floor has its centre at 90.15 and does not touch it.
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  EXPECT_EQ(C->GetRootComponent(), C->GetCapsuleComponent());
  EXPECT_EQ(C->GetCapsuleComponent()->GetFName(), FName("CollisionCylinder"));
  EXPECT_TRUE(C->GetCharacterMovement()->IsWalking());
  Run(1.f);
  EXPECT_NEAR(C->GetActorLocation().Z, StandZ, 0.3f);
  EXPECT_TRUE(C->GetCharacterMovement()->CurrentFloor.IsWalkableFloor());
  EXPECT_TRUE(C->Log.empty());
}

TEST_F(CharacterMovementTest, WalkingAcceleratesToMaxSpeedAndBrakesToAStop) {
  struct FCase {
    float MaxSpeed, MaxAccel;
  };
  for (FCase K : {FCase{600.f, 2048.f}, FCase{300.f, 600.f}, FCase{1200.f, 4000.f}}) {
    AClimber* C = Spawn(FVector(-1900, 0, StandZ));
    auto* M = C->GetCharacterMovement();
    M->MaxWalkSpeed = K.MaxSpeed;
    M->MaxAcceleration = K.MaxAccel;
    // A few frames in, the speed is at most what the acceleration allows.
    Run(0.05f, [&] { C->AddMovementInput(FVector(1, 0, 0)); });
    EXPECT_LE(M->Velocity.Size(), K.MaxAccel * 0.05f + 1.f) << K.MaxSpeed;
    Run(2.f, [&] { C->AddMovementInput(FVector(1, 0, 0), 3.f); });  // input beyond unit length is capped
    EXPECT_NEAR(M->Velocity.X, K.MaxSpeed, 1.f) << K.MaxSpeed;
    EXPECT_NEAR(M->Velocity.Z, 0.f, 1e-3f);
    float X = C->GetActorLocation().X;
    Run(1.f);
    EXPECT_TRUE(M->Velocity.IsZero()) << K.MaxSpeed;
    // Without input it brakes, but it must still glide on a little before it stops.
    EXPECT_GT(C->GetActorLocation().X, X);
    EXPECT_NEAR(C->GetActorLocation().Z, StandZ, 0.3f);
    C->Destroy();
    World->Tick(0.f);
  }
}

TEST_F(CharacterMovementTest, FallingLandsOnceRaisingLandedAndTheModeHook) {
  AClimber* C = Spawn(FVector(0, 0, 500));
  auto* M = C->GetCharacterMovement();
  EXPECT_TRUE(M->IsFalling());  // nothing under it at start
  int Landings = 0;
  C->LandedDelegate.AddLambda([&](const FHitResult& H) {
    ++Landings;
    EXPECT_TRUE(H.ImpactNormal.Equals(FVector(0, 0, 1)));
  });
  Run(0.5f);
  // Half a second of free fall: about g t^2 / 2 = 122.5 down.
  EXPECT_NEAR(C->GetActorLocation().Z, 500.f - 122.5f, 3.f);
  // The 410 units down to standing height take about 0.92 s, so it lands within this stretch.
  Run(1.5f);
  EXPECT_EQ(Landings, 1);
  EXPECT_TRUE(M->IsWalking());
  EXPECT_NEAR(C->GetActorLocation().Z, StandZ, 0.3f);
  // The character starts out walking, finds no floor and falls; on touching down the mode changes
  // before Landed is raised.
  EXPECT_EQ(C->Log, (std::vector<std::string>{"1.0->2.0", "2.0->1.0", "landed"}));
}

TEST_F(CharacterMovementTest, GravityScaleSlowsTheFall) {
  AClimber* C = Spawn(FVector(0, 0, 900));
  C->GetCharacterMovement()->GravityScale = 0.5f;
  // Half of 980 is 490, so one second covers 245 and leaves it in the air.
  Run(1.f);
  EXPECT_NEAR(C->GetActorLocation().Z, 900.f - 245.f, 5.f);
}

TEST_F(CharacterMovementTest, JumpRisesToTheExpectedApexAndComesBack) {
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  float Apex = 0.f;
  C->Jump();
  // Up and down takes about 2 * 420 / 980 = 0.86 s, so 1.5 s includes the landing.
  Run(1.5f, [&] { Apex = FMath::Max(Apex, C->GetActorLocation().Z); });
  // v^2 / 2g = 420^2 / 1960 = 90.
  EXPECT_NEAR(Apex - StandZ, 90.f, 4.f);
  EXPECT_TRUE(C->GetCharacterMovement()->IsWalking());
  EXPECT_EQ(C->Log, (std::vector<std::string>{"1.0->2.0", "2.0->1.0", "landed"}));
}

TEST_F(CharacterMovementTest, WalkingOffALedgeFalls) {
  Box(FVector(3000, 0, 150), FVector(400, 400, 150));  // a platform top at 300, beside the floor
  AClimber* C = Spawn(FVector(3000, 0, 300 + StandZ));
  // The edge is 400 away, within reach in 1.5 s, and the floor ends at x = 2000, so nothing
  // catches the fall.
  Run(1.5f, [&] { C->AddMovementInput(FVector(1, 0, 0)); });
  EXPECT_TRUE(C->GetCharacterMovement()->IsFalling());
  EXPECT_LT(C->GetActorLocation().Z, 300.f);
}

TEST_F(CharacterMovementTest, WallsStopAndDiagonalsSlideAlongThem) {
  Box(FVector(500, 0, 200), FVector(50, 1000, 200));  // wall face at x = 450
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  Run(2.f, [&] { C->AddMovementInput(FVector(1, 1, 0).GetSafeNormal()); });
  FVector L = C->GetActorLocation();
  // 34 is the capsule radius; the second check forbids even a slight overlap with the wall.
  EXPECT_NEAR(L.X, 450.f - 34.f, 0.5f);
  EXPECT_LE(L.X, 450.f - 34.f);
  EXPECT_GT(L.Y, 300.f);  // kept going along the wall
  EXPECT_NEAR(L.Z, StandZ, 0.5f);
  EXPECT_TRUE(C->GetCharacterMovement()->IsWalking());
}

TEST_F(CharacterMovementTest, CharactersBlockEachOther) {
  AClimber* A = Spawn(FVector(0, 0, StandZ));
  AClimber* B = Spawn(FVector(300, 0, StandZ));
  Run(2.f, [&] { A->AddMovementInput(FVector(1, 0, 0)); });
  // 68 is two radii. The walker stops at contact, and the one standing is not pushed.
  EXPECT_NEAR(B->GetActorLocation().X - A->GetActorLocation().X, 68.f, 0.5f);
  EXPECT_NEAR(B->GetActorLocation().X, 300.f, 1e-3f);
}

// Two walking along each other, touching or pressed together, keep their
// pace; neither passes through the other.
TEST_F(CharacterMovementTest, CharactersSideBySideKeepTheirPaceAndStayApart) {
  struct FCase {
    const char* Name;
    float Gap;  // between the capsules, across the way they go
    FVector AWants, BWants;
  };
  const FVector Ahead(1, 0, 0), IntoB = FVector(1, 1, 0).GetSafeNormal(), IntoA = FVector(1, -1, 0).GetSafeNormal();
  for (const FCase& K : {FCase{"touching", 0.f, Ahead, Ahead}, FCase{"a hair apart", 0.2f, Ahead, Ahead},
                         FCase{"one leans in", 0.f, IntoB, Ahead}, FCase{"both lean in", 0.f, IntoB, IntoA}}) {
    AClimber* A = Spawn(FVector(-1800, 0, StandZ));
    AClimber* B = Spawn(FVector(-1800, 68.f + K.Gap, StandZ));
    auto Push = [&] {
      A->AddMovementInput(K.AWants);
      B->AddMovementInput(K.BWants);
    };
    Run(0.5f, Push);
    const float AX = A->GetActorLocation().X, BX = B->GetActorLocation().X;
    Run(1.f, [&] {
      Push();
      EXPECT_GE(FVector::Dist2D(A->GetActorLocation(), B->GetActorLocation()), 68.f - 0.5f) << K.Name;
    });
    // Along the way, at least the push's share of full speed.
    const float Least = 600.f * FMath::Min(K.AWants.X, K.BWants.X) - 40.f;
    // Straight ahead Least is 600 - 40 = 560; with a lean the forward share is 0.707, so it is 424
    // - 40 = 384.
    EXPECT_GE(A->GetActorLocation().X - AX, Least) << K.Name;
    EXPECT_GE(B->GetActorLocation().X - BX, Least) << K.Name;
    EXPECT_TRUE(A->GetCharacterMovement()->IsWalking() && B->GetCharacterMovement()->IsWalking()) << K.Name;
    A->Destroy();
    B->Destroy();
    World->Tick(0.f);
  }
}

TEST_F(CharacterMovementTest, LaunchOverridesOnlyTheAxesAskedAndImpulsesScaleByMass) {
  struct FCase {
    bool bXY, bZ;
    FVector Expected;
  };
  // Walking at (600, 0, 0); launching with (0, 100, 500).
  const FCase Cases[] = {
      {false, false, {600, 100, 500}},
      {true, false, {0, 100, 500}},
      {false, true, {600, 100, 500}},
      {true, true, {0, 100, 500}},
  };
  for (const FCase& K : Cases) {
    AClimber* C = Spawn(FVector(0, 0, StandZ));
    auto* M = C->GetCharacterMovement();
    M->Velocity = FVector(600, 0, 0);
    M->Velocity.Z = 0.f;
    C->LaunchCharacter(FVector(0, 100, 500), K.bXY, K.bZ);
    // A step this short lets gravity take only about 0.1 units/s, so the launch velocity can be
    // read off within the tolerance of 1.
    M->PerformMovement(1e-4f, {});
    EXPECT_TRUE(M->IsFalling());
    EXPECT_TRUE(M->Velocity.Equals(K.Expected, 1.f)) << K.bXY << K.bZ << " " << M->Velocity.ToString();
    C->Destroy();
  }
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  auto* M = C->GetCharacterMovement();
  M->AddImpulse(FVector(5000, 0, 0));        // over Mass 100: 50 units/s
  M->AddImpulse(FVector(0, 70, 0), true);    // a velocity change as given
  M->PerformMovement(1e-4f, {});
  EXPECT_TRUE(M->Velocity.Equals(FVector(50, 70, 0), 1.f)) << M->Velocity.ToString();
  EXPECT_TRUE(M->IsWalking());
  M->AddImpulse(FVector(0, 0, 300), true);  // an upward kick leaves the ground
  M->PerformMovement(1.f / 60.f, {});
  EXPECT_TRUE(M->IsFalling());
}

TEST_F(CharacterMovementTest, OrientsToMovementAtItsYawRate) {
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  auto* M = C->GetCharacterMovement();
  M->bOrientRotationToMovement = true;
  M->RotationRate = FRotator(0, 360, 0);
  // 360 degrees a second for a quarter second is 90 degrees: first from 0 to -90, then on to 180,
  // which may be reported as -180, hence the absolute value.
  Run(0.25f, [&] { C->AddMovementInput(FVector(0, -1, 0)); });
  EXPECT_NEAR(C->GetActorRotation().Yaw, -90.f, 0.5f);
  Run(0.25f, [&] { C->AddMovementInput(FVector(-1, 0, 0)); });
  EXPECT_NEAR(std::fabs(C->GetActorRotation().Yaw), 180.f, 0.5f);
  M->RotationRate = FRotator(0, -1, 0);  // at once
  Run(1.f / 60.f, [&] { C->AddMovementInput(FVector(1, 1, 0)); });
  EXPECT_NEAR(C->GetActorRotation().Yaw, 45.f, 0.5f);
}

TEST_F(CharacterMovementTest, CustomModesRunPhysCustomWithTheirSubMode) {
  AClimber* C = Spawn(FVector(0, 0, StandZ));
  auto* M = C->GetCharacterMovement<UClimbMovement>();
  ASSERT_NE(M, nullptr);
  M->MaxCustomMovementSpeed = 120.f;
  M->SetMovementMode(EMovementMode::MOVE_Custom, 3);
  M->SetMovementMode(EMovementMode::MOVE_Custom, 3);  // no change, no hook
  Run(1.f);
  // One call per frame, so 60 in the second, each rising 2 units: 120 in total.
  EXPECT_EQ(M->CustomSteps, 60);
  EXPECT_NEAR(C->GetActorLocation().Z, StandZ + 120.f, 1.f);
  EXPECT_NEAR(M->GetMaxSpeed(), 120.f, 1e-6f);
  EXPECT_EQ(M->GetMaxBrakingDeceleration(), 0.f);
  M->SetMovementMode(EMovementMode::MOVE_Falling, 7);  // sub-modes belong to custom only
  // The 7 is dropped, so the log below ends in 2.0.
  EXPECT_EQ(M->GetCustomMovementMode(), 0);
  EXPECT_EQ(C->Log, (std::vector<std::string>{"1.0->4.3", "4.3->2.0"}));
}

TEST_F(CharacterMovementTest, AReplayIsSilentButForOneModeChangeAtItsEnd) {
  struct FCase {
    const char* Name;
    float Z;
    std::vector<EMovementMode> During;  // modes set while replaying
    float Seconds;                      // then moves replayed
    std::vector<std::string> Heard;
  };
  // Between BeginReplay and EndReplay the hooks stay quiet; the end reports one change, from the
  // mode at the start to the mode now. Falling then walking ends where it began, so nothing is
  // heard. The third case falls about 60 units, which takes 0.35 s, and lands without a landed
  // entry.
  const FCase Cases[] = {
      {"back where it started", StandZ, {EMovementMode::MOVE_Falling, EMovementMode::MOVE_Walking}, 1.f / 60.f, {}},
      {"somewhere else", StandZ, {EMovementMode::MOVE_Falling, EMovementMode::MOVE_Flying}, 1.f / 60.f, {"1.0->3.0"}},
      {"a fall that lands", 150.f, {}, 1.f, {"2.0->1.0"}},  // and no landing heard
  };
  for (const FCase& K : Cases) {
    AClimber* C = Spawn(FVector(0, 0, K.Z));
    auto* M = C->GetCharacterMovement();
    // Spawning in the air has already logged a change to falling.
    C->Log.clear();
    M->BeginReplay();
    EXPECT_TRUE(M->IsReplayingMoves());
    for (EMovementMode Mode : K.During) M->SetMovementMode(Mode);
    for (int i = 0; i < int(K.Seconds * 60.f + 0.5f); ++i) M->PerformMovement(1.f / 60.f, {});
    M->EndReplay();
    EXPECT_FALSE(M->IsReplayingMoves());
    EXPECT_EQ(C->Log, K.Heard) << K.Name;
    C->Destroy();
    World->Tick(0.f);
  }
}
