// The dinosaur's roll, stamina, stun and bumps in a world with a floor.
#include <gtest/gtest.h>

#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

namespace {
// A fixed frame time, so that frame counts below convert to seconds: 60 frames are one second.
constexpr float Dt = 1.f / 60.f;

// Builds a world with a wide floor for each test and drives it frame by frame. The floor's centre
// is at Z -50 with a half height of 50, so its top lies at Z 0.
class DinoMovement : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    World->BeginPlay();
    // Spawning is deferred so that the box has its size before FinishSpawning completes the actor.
    auto* Floor = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(FVector(0, 0, -50)));
    Floor->BoxExtent = FVector(200000, 200000, 50);
    World->FinishSpawning(Floor);
  }
  void TearDown() override {
    World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  // Spawns a dinosaur at a place and heading. A positive ContentMaxAcceleration is written before
  // FinishSpawning, as a value from content would be; the default of -1 leaves the component's own
  // value.
  AQuarbeltCharacter* Dino(const FVector& At, float Yaw = 0.f, float ContentMaxAcceleration = -1.f) {
    auto* D = World->SpawnActorDeferred<AQuarbeltCharacter>(nullptr, FTransform(FRotator(0, Yaw, 0), At));
    if (ContentMaxAcceleration > 0.f) D->GetCharacterMovement()->MaxAcceleration = ContentMaxAcceleration;
    World->FinishSpawning(D);
    return D;
  }
  static constexpr float StandZ = 80.f + 2.15f;
  void Run(int Frames) {
    for (int i = 0; i < Frames; ++i) World->Tick(Dt);
  }
  UWorld* World = nullptr;
};
}  // namespace

TEST_F(DinoMovement, RollStartDependsOnStamina) {
  struct FCase {
    float Stamina;
    bool bStarts;
    float After;  // stamina after the first frame
  };
  // Starting costs 5 stamina, so 5 leaves 0 and 100 leaves 95. With 4 no roll starts, and the
  // frame regains at 5 per second instead: 4 + 5/60, about 4.083.
  for (FCase K : {FCase{4.f, false, 4.f + Dt * 5.f}, FCase{5.f, true, 0.f}, FCase{100.f, true, 95.f}}) {
    AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ));
    auto* M = D->GetAcceleratingMovement();
    ASSERT_NE(M, nullptr);
    M->SetStamina(K.Stamina);
    EXPECT_EQ(M->CanAccelerating(), K.bStarts) << K.Stamina;
    M->InputAccelerating = true;
    Run(1);
    EXPECT_EQ(M->IsRolling(), K.bStarts) << K.Stamina;
    EXPECT_NEAR(M->GetStamina(), K.After, 1e-4f) << K.Stamina;
    Run(1);
    // From 5 the next frame's spending ends the roll at once.
    EXPECT_EQ(M->IsRolling(), K.Stamina == 100.f) << K.Stamina;
    D->Destroy();
    // The next case spawns at the same spot, so the old dinosaur is destroyed and the world ticked
    // once with no time passing.
    World->Tick(0.f);
  }
}

// Starting takes 5 of the 100, and the remaining 95 last 19 seconds, which is a spending rate of 5
// per second.
TEST_F(DinoMovement, AHeldRollFromFullStaminaLastsNineteenSecondsThenRegains) {
  AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ));
  auto* M = D->GetAcceleratingMovement();
  M->InputAccelerating = true;
  Run(1);
  ASSERT_TRUE(M->IsRolling());
  // Starts at 1 because the frame that began the roll has already run.
  int Frames = 1;
  float MinSpeed = 1e9f, MaxSpeed = 0.f;
  // The limit of 30 seconds turns a roll that never ends into a failed check instead of a hang.
  while (M->IsRolling() && Frames < 60 * 30) {
    Run(1);
    ++Frames;
    // Checked again after the step, so the speed of the frame that ended the roll is left out.
    if (M->IsRolling()) {
      float S = M->Velocity.Size2D();
      MinSpeed = FMath::Min(MinSpeed, S);
      MaxSpeed = FMath::Max(MaxSpeed, S);
    }
  }
  EXPECT_NEAR(Frames * Dt, 19.f, 2.5f * Dt);
  // The frame that ends the roll already regains a little.
  EXPECT_LE(M->GetStamina(), Dt * M->modifierRollStamina + 1e-4f);
  EXPECT_TRUE(M->IsWalking());
  // Roll speed stays between the walking maximum (less one frame of the roll's
  // own braking in the walking step) and the roll maximum.
  EXPECT_GE(MinSpeed, M->BaseMaximumSpeed - (M->GroundFrictionRoll * M->BaseMaximumSpeed + M->BrakingDecelerationRoll) * Dt - 0.5f);
  EXPECT_LE(MaxSpeed, M->GetRollMaxSpeed() + 1.f);
  M->InputAccelerating = false;
  Run(60);
  // One second of regaining at 5 per second; the tolerance covers the bit already gained in the
  // frame that ended the roll.
  EXPECT_NEAR(M->GetStamina(), 5.f, 0.2f);
}

TEST_F(DinoMovement, ATapRollsForTheMinimumTimeAndWalkingValuesComeBack) {
  // Content gave its own acceleration; a roll must give it back.
  AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ), 0.f, 1234.f);
  auto* M = D->GetAcceleratingMovement();
  // Taken before the roll, which replaces these values while it lasts.
  const float Braking = M->BrakingDecelerationWalking, Friction = M->GroundFriction, Yaw = M->RotationRate.Yaw;
  M->InputAccelerating = true;
  Run(1);
  // Released after a single frame, so what keeps the roll going is the minimum time and not the
  // input.
  M->InputAccelerating = false;
  ASSERT_TRUE(M->IsRolling());
  Run(1);
  EXPECT_EQ(M->MaxAcceleration, M->GetRollAcceleration());
  int Frames = 2;
  while (M->IsRolling() && Frames < 600) {
    Run(1);
    ++Frames;
  }
  EXPECT_GE(Frames * Dt, M->earlyTimeRoll);
  EXPECT_LE(Frames * Dt, M->earlyTimeRoll + 2.5f * Dt);
  EXPECT_EQ(M->MaxAcceleration, 1234.f);
  EXPECT_EQ(M->BrakingDecelerationWalking, Braking);
  EXPECT_EQ(M->GroundFriction, Friction);
  EXPECT_EQ(M->RotationRate.Yaw, Yaw);
  EXPECT_EQ(M->MaxWalkSpeed, M->BaseMaximumSpeed);
}

TEST_F(DinoMovement, StunStopsEverythingAndItsEndRestoresWalking) {
  AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ), 0.f, 900.f);
  auto* M = D->GetAcceleratingMovement();
  // Half a second of walking gives the dinosaur speed, so the stun has something to stop.
  for (int i = 0; i < 30; ++i) {
    D->AddMovementInput(FVector(1, 0, 0));
    Run(1);
  }
  D->SetActorLocation(D->GetActorLocation() + FVector(0, 0, 200));  // in the air
  M->StunRequested = true;
  Run(1);
  // Measured after the frame that takes up the request, since setting the flag alone moves nothing
  // into the stun.
  const FVector At = D->GetActorLocation();
  for (int i = 0; i < 30; ++i) {
    D->AddMovementInput(FVector(1, 0, 0));
    Run(1);
  }
  EXPECT_EQ(M->GetSubMode(), uint8(EMovementModeCustom::CUSTOM_Stun));
  EXPECT_TRUE(D->GetActorLocation().Equals(At, 1e-3f));  // no walking, no gravity
  EXPECT_EQ(M->RotationRate.Yaw, 0.f);
  EXPECT_EQ(M->MaxWalkSpeed, 0.f);
  M->StunRequested = false;
  Run(1);
  EXPECT_EQ(M->GetSubMode(), 0);
  EXPECT_EQ(M->MaxWalkSpeed, M->BaseMaximumSpeed);
  EXPECT_EQ(M->MaxAcceleration, 900.f);
  EXPECT_GT(M->RotationRate.Yaw, 0.f);
}

// The argument is a direction towards the source, not a world position: (1, 0, 0) pushes with the
// full 1000 although the dinosaur stands above Z 80. It is normalised, so (3, 4, 0) becomes (0.6,
// 0.8) and pushes by (-600, -800). The lift is 600 in each case, even for a zero direction, which
// gives no push.
TEST_F(DinoMovement, BumpImpulseGoesAwayAndUpOncePerSecond) {
  struct FCase {
    FVector From;
    FVector Expected;
  };
  const float R2 = std::sqrt(2.f);
  const FCase Cases[] = {
      {{1, 0, 0}, {-1000, 0, 600}},
      {{3, 4, 0}, {-600, -800, 600}},
      {{1, 0, 1}, {-1000 / R2, 0, 600}},  // a height offset shortens the push, not the lift
      {{0, 0, 0}, {0, 0, 600}},
  };
  for (const FCase& K : Cases) {
    AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ));
    auto* M = D->GetAcceleratingMovement();
    int Bumps = 0;
    M->OnBumped.AddLambda([&] { ++Bumps; });
    // The bump replaces this speed instead of adding to it: the first case expects -1000 in X, not
    // -700.
    M->Velocity = FVector(300, 0, 0);
    M->ServerBump(K.From);
    M->ServerBump(FVector(0, 1, 0));  // within a second: ignored
    // The bump reaches the velocity in a movement step. This one is so short that gravity and
    // braking stay within the tolerance of 1.
    M->PerformMovement(1e-4f, {});
    EXPECT_TRUE(M->Velocity.Equals(K.Expected, 1.f)) << K.From.ToString() << " " << M->Velocity.ToString();
    EXPECT_EQ(Bumps, 1);
    EXPECT_TRUE(D->IsBumped());
    EXPECT_FALSE(M->CanAccelerating());
    D->Destroy();
    World->Tick(0.f);
  }
}

TEST_F(DinoMovement, RollingIntoADinosaurBumpsItAndTheBumpedOneRecoversAfterLanding) {
  AQuarbeltCharacter* Roller = Dino(FVector(0, 0, StandZ));
  AQuarbeltCharacter* Target = Dino(FVector(600, 0, StandZ));
  auto* RM = Roller->GetAcceleratingMovement();
  auto* TM = Target->GetAcceleratingMovement();
  int Bumps = 0, HardHits = 0;
  TM->OnBumped.AddLambda([&] { ++Bumps; });
  RM->OnRollHardHitCollision.AddLambda([&] { ++HardHits; });
  RM->InputAccelerating = true;
  // Stops at the frame of contact, so the checks below see the target just bumped; it gives up
  // after one second.
  for (int i = 0; i < 60 && !Bumps; ++i) Run(1);
  ASSERT_EQ(Bumps, 1);
  // Hitting another dinosaur is a bump, not a hard hit as a wall is.
  EXPECT_EQ(HardHits, 0);
  EXPECT_TRUE(Target->IsBumped());
  EXPECT_EQ(TM->MaxWalkSpeed, 0.f);
  // The target's walk speed drops at once, but it takes one more frame to be thrown into the air.
  Run(1);
  EXPECT_TRUE(TM->IsFalling());
  EXPECT_GT(TM->Velocity.X, 500.f);  // pushed away from the roller
  for (int i = 0; i < 300 && Target->IsBumped(); ++i) Run(1);
  EXPECT_FALSE(Target->IsBumped());
  EXPECT_TRUE(TM->IsWalking());
  // Recovery counts on after the bumped state ends: walking is still blocked 60 frames later and
  // back at 125, about 2.1 seconds.
  Run(60);
  EXPECT_EQ(TM->MaxWalkSpeed, 0.f);  // still recovering
  Run(65);
  EXPECT_EQ(TM->MaxWalkSpeed, 800.f);
}

TEST_F(DinoMovement, RollingFastIntoAWallIsAHardHit) {
  auto* Wall = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(FVector(800, 0, 200)));
  Wall->BoxExtent = FVector(50, 1000, 200);
  World->FinishSpawning(Wall);
  AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ));
  auto* M = D->GetAcceleratingMovement();
  int HardHits = 0;
  M->OnRollHardHitCollision.AddLambda([&] { ++HardHits; });
  M->InputAccelerating = true;
  Run(60);
  EXPECT_GT(HardHits, 1);  // every frame while pressed against it
  // The wall's near face is at X 800 - 50 = 750. The 55 leaves room for the dinosaur's body, and
  // 0.5 is slack.
  EXPECT_LT(D->GetActorLocation().X, 750.f - 55.f + 0.5f);
}

TEST_F(DinoMovement, StaminaIsClampedAndNeverNaN) {
  AQuarbeltCharacter* D = Dino(FVector(0, 0, StandZ));
  std::vector<float> Seen;
  D->OnStamina.AddLambda([&](float S) { Seen.push_back(S); });
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  struct FCase {
    float In, Out;
  };
  // Above 100 (infinity too) gives 100; below 0 and not-a-number give 0.
  for (FCase K : {FCase{150.f, 100.f}, FCase{-3.f, 0.f}, FCase{NaN, 0.f}, FCase{-NaN, 0.f}, FCase{42.f, 42.f},
                  FCase{0.f, 0.f}, FCase{100.f, 100.f}, FCase{Inf, 100.f}, FCase{-Inf, 0.f}}) {
    Seen.clear();
    D->SetActualStamina(K.In);
    EXPECT_EQ(D->GetActualStamina(), K.Out) << K.In;
    // One notification per call, carrying the clamped value. It comes even when nothing changes:
    // both NaN cases start from the 0 left by the case before them.
    EXPECT_EQ(Seen, std::vector<float>{K.Out}) << K.In;
  }
  // A broken frame time does not poison the stamina either.
  World->Tick(NaN);
  // Called directly as well, so the component meets the NaN whatever the world does with its own
  // frame time.
  D->GetAcceleratingMovement()->TickComponent(NaN);
  EXPECT_TRUE(std::isfinite(D->GetActualStamina()));
  // Stat factors that are not numbers fall back to 1.
  EXPECT_TRUE(std::isfinite(D->GetAcceleratingMovement()->GetRollMaxSpeed()));
}
