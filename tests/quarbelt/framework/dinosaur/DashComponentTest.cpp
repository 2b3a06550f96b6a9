/*
 * Checks the dash component on a bare character above a flat floor: when a dash may start, how
 * long it blocks the next one, when the character counts as dashing, and what contact with another
 * does. Dashes and pushes show up in the velocity only after a movement step, so the tests run a
 * very short one before reading it. The dashing state is derived from speed when the component
 * ticks.
 */
#include <gtest/gtest.h>

#include "quarbelt/framework/dinosaur/DashComponent.h"

namespace {
constexpr float Dt = 1.f / 60.f;

class ADasher : public ACharacter {
 public:
  QB_CLASS(ADasher, ACharacter)
  ADasher() { Dash = CreateDefaultSubobject<UDashComponent>("Dash"); }
  UDashComponent* Dash = nullptr;
};

class DashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    World->BeginPlay();
    auto* Floor = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(FVector(0, 0, -50)));
    Floor->BoxExtent = FVector(20000, 20000, 50);
    World->FinishSpawning(Floor);
  }
  void TearDown() override {
    World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  // Sets the forces that the expected numbers below rest on: 1000 for the dash, 700 for the push
  // on contact.
  ADasher* Spawn(const FVector& At, float Yaw = 0.f) {
    ADasher* D = World->SpawnActor<ADasher>(nullptr, At, FRotator(0, Yaw, 0));
    D->Dash->DashForce = 1000.f;
    D->Dash->ImpulsPower = 700.f;
    D->Dash->CanDash = true;
    return D;
  }
  void Run(int Frames) {
    for (int i = 0; i < Frames; ++i) World->Tick(Dt);
  }
  UWorld* World = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(ADasher, "/Script/Tests", CLASS_None) {}

TEST_F(DashTest, DashesOnlyNearTheGround) {
  struct FCase {
    float Height;
    bool bDashes;
  };
  // The limit for a dash lies between 99 and 150 above the floor, whose top is at Z 0.
  for (FCase K : {FCase{50.f, true}, FCase{99.f, true}, FCase{150.f, false}, FCase{5000.f, true}}) {
    // Far above anything the trace finds nothing (-1), which counts as near.
    ADasher* D = Spawn(FVector(0, 0, K.Height));
    int Dashes = 0;
    D->Dash->OnDash.AddLambda([&] { ++Dashes; });
    EXPECT_NEAR(D->Dash->GetHeightAboveGround(), K.Height > 1000.f ? -1.f : K.Height, 1e-3f);
    D->Dash->ExecuteDash();
    D->GetCharacterMovement()->PerformMovement(1e-4f, {});
    EXPECT_EQ(Dashes, K.bDashes ? 1 : 0) << K.Height;
    EXPECT_NEAR(D->GetVelocity().X, K.bDashes ? 1000.f : 0.f, 1.f) << K.Height;
    EXPECT_EQ(D->Dash->GetCanDash(), !K.bDashes);
    D->Destroy();
    World->Tick(0.f);
  }
}

// The setting of 10 seconds has no effect: after 119 frames (1.98 s) the dash is still blocked,
// and after 121 (2.02 s) it is ready.
TEST_F(DashTest, CoolDownIsTwoSecondsWhateverTheSettingSays) {
  ADasher* D = Spawn(FVector(0, 0, 90.15f), 90.f);
  D->Dash->DashCoolDown = 10.f;
  D->Dash->DashForce = 0.f;  // nothing moves, the rest still happens
  int Dashes = 0;
  D->Dash->OnDash.AddLambda([&] { ++Dashes; });
  D->Dash->ExecuteDash();
  // Falls within the cool-down of the call above and is ignored, so one dash is counted.
  D->Dash->ExecuteDash();
  EXPECT_EQ(Dashes, 1);
  Run(119);
  EXPECT_FALSE(D->Dash->GetCanDash());
  Run(2);
  EXPECT_TRUE(D->Dash->GetCanDash());
  D->Dash->ExecuteDash();
  EXPECT_EQ(Dashes, 2);
  EXPECT_NEAR(D->GetActorLocation().X, 0.f, 1e-3f);
}

// Half of the force of 1000 is 500, and the comparison is strict: 500 does not count, 501 does.
TEST_F(DashTest, CountsAsDashingOnlyAboveHalfTheForce) {
  ADasher* D = Spawn(FVector(0, 0, 90.15f));
  auto* M = D->GetCharacterMovement();
  M->Velocity = FVector(500, 0, 0);
  D->Dash->TickComponent(Dt);
  EXPECT_FALSE(D->Dash->GetHaveDash());
  M->Velocity = FVector(501, 0, 0);
  D->Dash->TickComponent(Dt);
  EXPECT_TRUE(D->Dash->GetHaveDash());
}

TEST_F(DashTest, ContactWithADasherThrowsTheOtherAndStopsTheDasher) {
  ADasher* Hit = Spawn(FVector(75, 0, 90.15f));
  ADasher* Dasher = Spawn(FVector(0, 0, 90.15f), 90.f);  // faces +Y
  ADasher* Far = Spawn(FVector(3000, 0, 90.15f));
  Dasher->GetCharacterMovement()->Velocity = FVector(800, 0, 0);
  // Sets the dashing state from the speed of 800. The loop below does not tick the world, so its
  // cases rely on this.
  Dasher->Dash->TickComponent(Dt);
  ASSERT_TRUE(Dasher->Dash->GetHaveDash());
  struct FCase {
    const char* Name;
    UDashComponent* Caller;
    AActor *Self, *Other;
    bool bPushes;
  };
  // A push needs three things: Self is the calling component's own character, Other is dashing,
  // and the two are close enough to touch. The first three rows each break one of them.
  const FCase Cases[] = {
      {"not dashing other", Dasher->Dash, Dasher, Hit, false},
      {"someone else's character", Far->Dash, Hit, Dasher, false},
      {"too far to touch", Far->Dash, Far, Dasher, false},
      {"own character hit by a dasher", Hit->Dash, Hit, Dasher, true},
  };
  for (const FCase& K : Cases) {
    // Both speeds are set anew for each case, because a push changes them.
    Hit->GetCharacterMovement()->Velocity = FVector();
    Dasher->GetCharacterMovement()->Velocity = FVector(800, 0, 0);
    K.Caller->ColidImpuls(K.Self, K.Other);
    Hit->GetCharacterMovement()->PerformMovement(1e-4f, {});
    Dasher->GetCharacterMovement()->PerformMovement(1e-4f, {});
    if (K.bPushes) {
      // The push follows the dasher's facing (+Y), not its movement along +X.
      EXPECT_NEAR(Hit->GetVelocity().Y, 700.f, 1.f) << K.Name;
      EXPECT_NEAR(Dasher->GetVelocity().Size2D(), 0.f, 1.f) << K.Name;
    } else {
      EXPECT_NEAR(Hit->GetVelocity().Size2D(), 0.f, 1.f) << K.Name;
      EXPECT_GT(Dasher->GetVelocity().X, 700.f) << K.Name;
    }
  }
}

TEST_F(DashTest, DashingHighIsPulledBackDown) {
  ADasher* D = Spawn(FVector(0, 0, 400));
  auto* M = D->GetCharacterMovement();
  // With gravity off, the downward speed can only come from the dash component.
  M->GravityScale = 0.f;
  M->Velocity = FVector(900, 0, 0);
  Run(2);  // the push is taken by the next movement step
  // Each frame pulls by a little under 29, so after two frames the speed lies between one and two
  // pulls: -28 to -58.
  EXPECT_LT(M->Velocity.Z, -1000.f * 0.028f);
  EXPECT_GT(M->Velocity.Z, -1000.f * 0.029f * 2.f);
}
