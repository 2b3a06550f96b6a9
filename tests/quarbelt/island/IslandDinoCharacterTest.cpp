// The island dinosaur's camera, field of view, motion blur and stun feedback,
// played alone on the dev island.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioDevice.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandTestEnv.h"

namespace {
// Puts the dinosaur into chosen states in a standalone world and reads the results off its camera,
// sound and particle components. SetUp lets it land, then gathers the pawn with its controller,
// stats and movement, which the tests share. A test writes its inputs (stats, velocity, yaw, a key
// or a stun), advances time and compares. Dino->Tick runs the character's own tick with a chosen
// delta, while Island.Step advances the world, so inputs must be written before the tick that is
// to see them.
class IslandDino : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes gtest skip the test body, so the tests use these pointers
  // without checking them again.
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    Island.Step(30);  // landed
    PC = Cast<AIslandDinoPlayerController>(Island.World()->GetFirstPlayerController());
    Dino = PC ? Cast<AIslandDinoCharacter>(PC->GetPawn()) : nullptr;
    ASSERT_NE(Dino, nullptr);
    Stats = Island.Player()->GetStatManager();
    ASSERT_NE(Stats, nullptr);
    MC = Dino->GetAcceleratingMovement();
    Cam = Dino->GetCameraComp();
    ASSERT_TRUE(MC && Cam);
  }
  qbtest::FStandaloneIsland Island;
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoCharacter* Dino = nullptr;
  UDinoStatManagerComponent* Stats = nullptr;
  UAcceleratingAbilityMC* MC = nullptr;
  UCameraComponent* Cam = nullptr;
};
}  // namespace

// With s as the share of the way from walking speed to walking speed × multiplier, held between 0
// and 1, the view is 90 × (1 + 0.1 × s) and the blur 5 × s. At 1200 with 800 and 2, s is (1200 -
// 800) / (1600 - 800) = 0.5, which gives 94.5 and 2.5. A multiplier of 1 or less, or a base speed
// of 0, leaves no range above walking speed, so the view must stay at 90.
TEST_F(IslandDino, TheRollWidensTheViewAndBlursItOnlyWithinItsOwnSpeedRange) {
  struct FCase {
    const char* Name;
    float WalkSpeed, RollMultiplier, Speed;
    bool bRolling;
    float Fov, Blur;  // with a base of 90, the default 0.1 share and a blur maximum of 5
  };
  const FCase Cases[] = {
      {"at walking speed", 800, 2, 800, true, 90, 0},
      {"halfway to the roll's top speed", 800, 2, 1200, true, 94.5f, 2.5f},
      {"at the roll's top speed", 800, 2, 1600, true, 99, 5},
      {"past the top speed", 800, 2, 2400, true, 99, 5},
      {"below walking speed", 800, 2, 400, true, 90, 0},
      {"a roll multiplier of 1", 800, 1, 900, true, 90, 0},
      {"a roll multiplier below 1", 800, 0.5f, 900, true, 90, 0},
      {"no base speed", 0, 2, 300, true, 90, 0},
      {"not rolling, however fast", 800, 2, 1600, false, 90, 0},
  };
  ASSERT_FLOAT_EQ(Dino->GetBaseFieldOfView(), 90.f);
  ASSERT_FLOAT_EQ(Cam->PostProcessSettings.MotionBlurMax, 5.f);
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Stats->BaseWalkMovementSpeed = C.WalkSpeed;
    Stats->BaseRollMovementSpeedMultiplier = C.RollMultiplier;
    Stats->ServerUpdateCachedStatValues();
    // Each case starts from the base view, so the widening of the case before cannot carry over.
    Cam->SetFieldOfView(90.f);
    Dino->Tick(1.f / 60.f);  // the stats reach the movement
    EXPECT_FLOAT_EQ(MC->BaseMaximumSpeed, C.WalkSpeed);
    EXPECT_FLOAT_EQ(MC->RollSpeedMultiplier, C.RollMultiplier);
    MC->SetMovementMode(C.bRolling ? EMovementMode::MOVE_Custom : EMovementMode::MOVE_Walking,
                        C.bRolling ? uint8(EMovementModeCustom::CUSTOM_Accelerating) : 0);
    // Three seconds of ticks let the view and blur settle. The velocity is written before each one
    // so that the case's speed holds throughout, and the finite checks catch a division by an
    // empty speed range on the tick where it happens.
    for (int i = 0; i < 180; ++i) {
      MC->Velocity = FVector(C.Speed, 0, 0);
      Dino->Tick(1.f / 60.f);
      ASSERT_TRUE(std::isfinite(Cam->FieldOfView) && Cam->FieldOfView > 0.f) << i;
      ASSERT_TRUE(std::isfinite(Cam->PostProcessSettings.MotionBlurAmount)) << i;
      ASSERT_GE(Cam->PostProcessSettings.MotionBlurAmount, 0.f) << i;
    }
    EXPECT_NEAR(Cam->FieldOfView, C.Fov, 0.01f);
    EXPECT_NEAR(Cam->PostProcessSettings.MotionBlurAmount, C.Blur, 0.001f);
    MC->SetMovementMode(EMovementMode::MOVE_Walking);
  }
}

TEST_F(IslandDino, TheOrbitCameraLooksDownAtTheDinosaurButNeverPastStraightDown) {
  struct FCase {
    float Yaw;
  };
  for (const FCase C : {FCase{0}, FCase{90}, FCase{200}, FCase{-135}}) {
    SCOPED_TRACE(C.Yaw);
    // Target and current yaw are set alike so that no turn is under way and one tick puts the
    // camera at its final place. At yaw 90 the offset (-200, 0, 600) becomes (0, -200, 600).
    Dino->TargetCameraYaw = Dino->CurrentCameraYaw = C.Yaw;
    Dino->Tick(1.f / 60.f);
    const FVector Expected =
        Dino->GetActorLocation() + FRotator(0, C.Yaw, 0).RotateVector(FVector(-200, 0, 600));
    EXPECT_TRUE(Cam->GetComponentLocation().Equals(Expected, 0.01f));
    const FRotator R = Cam->GetComponentRotation();
    EXPECT_GE(R.Pitch, -AIslandDinoCharacter::MaxCameraPitch - 0.01f);
    // Aimed at the actor's location from 600 up and 200 behind, the pitch is about -71.6 degrees.
    EXPECT_LT(R.Pitch, -60.f);
    // "Forward" on the ground leads away from the camera, towards and past the dinosaur.
    FVector Ahead = Cam->GetForwardVector();
    Ahead.Z = 0.f;
    const FVector CamToDino = Dino->GetActorLocation() - Cam->GetComponentLocation();
    EXPECT_GT(FVector::DotProduct(Ahead, FVector(CamToDino.X, CamToDino.Y, 0)), 0.f);
  }
}

TEST_F(IslandDino, MoveForwardWalksAwayFromTheCameraAndTurningPastAFullCircleDoesNotJump) {
  auto Keys = std::make_shared<FScriptedInputSource>();
  PC->SetInputSource(Keys);
  const FVector Start = Dino->GetActorLocation();
  Keys->Press("W");
  Island.Step(30);
  Keys->Release("W");
  // The camera sits behind on -X at yaw 0: forward is +X.
  EXPECT_GT(Dino->GetActorLocation().X - Start.X, 50.f);
  EXPECT_LT(std::fabs(Dino->GetActorLocation().Y - Start.Y), 5.f);

  Dino->TargetCameraYaw = Dino->CurrentCameraYaw = 359.f;
  Island.Step();
  // Taken relative to the dinosaur, so that its own movement does not count as a camera jump.
  const FVector Before = Cam->GetComponentLocation() - Dino->GetActorLocation();
  PC->TurnX(60.f);  // 60 × 2 degrees per second for a frame: 2 degrees, past 360
  EXPECT_NEAR(Dino->TargetCameraYaw, 1.f, 0.01f);
  // 359 + 2 wraps to 1, and the current yaw drops by the same 360 to -1. The gap stays 2 degrees;
  // left at 359, it would be 358 the wrong way round.
  EXPECT_NEAR(Dino->CurrentCameraYaw, -1.f, 0.01f);
  Island.Step();
  const FVector After = Cam->GetComponentLocation() - Dino->GetActorLocation();
  // The full 2 degrees at a radius of 200 would be about 7 units, so the limit also demands that
  // the camera eases towards its target.
  EXPECT_LT(FVector::Dist(Before, After), 2.f);
}

TEST_F(IslandDino, AStunShowsItsParticlesAndPlaysItsSoundForAsLongAsItLasts) {
  int Stuns = 0, Bumps = 0;
  Dino->OnDinoStuned.AddLambda([&] { ++Stuns; });
  Dino->OnDinoBumped.AddLambda([&] { ++Bumps; });
  UNiagaraComponent* FX = Dino->GetStunFXComponent();
  UAudioComponent* Sound = Dino->GetStunAudio();
  ASSERT_TRUE(FX && Sound && Sound->GetSound());
  Island.Step();
  EXPECT_FALSE(FX->IsActive());
  EXPECT_FALSE(Sound->IsPlaying());
  // Only the difference from this count matters, so earlier plays in this world do no harm.
  const size_t Played = FAudioDevice::Get().CountRecentEventsIn(Island.World(), EAudioEvent::ComponentPlay, "S_StunLoop");

  Dino->ServerTemporaryStun(2.f);
  EXPECT_EQ(Stuns, 1);
  EXPECT_TRUE(Dino->IsStuned());
  Island.Step();
  EXPECT_TRUE(FX->IsActive());
  EXPECT_TRUE(Sound->IsPlaying());
  EXPECT_TRUE(MC->StunRequested);
  Island.Step(60);  // a second in: still stunned, started once
  EXPECT_TRUE(FX->IsActive());
  EXPECT_EQ(FX->GetNumActivations(), 1);
  EXPECT_EQ(FAudioDevice::Get().CountRecentEventsIn(Island.World(), EAudioEvent::ComponentPlay, "S_StunLoop"),
            Played + 1);
  // With the 1 and 60 steps before, this makes 126 frames, just past the 120 of a two-second stun.
  Island.Step(65);
  EXPECT_FALSE(Dino->IsStuned());
  EXPECT_FALSE(FX->IsActive());
  EXPECT_FALSE(Sound->IsPlaying());
  EXPECT_FALSE(MC->StunRequested);

  // A hard hit while rolling stuns for two seconds; a bump is announced.
  Dino->OnRollHardHitCollision();
  EXPECT_EQ(Stuns, 2);
  EXPECT_TRUE(Dino->IsStuned());
  // The bump is raised on the movement component and must come out through the character's own
  // event.
  MC->OnBumped.Broadcast();
  EXPECT_EQ(Bumps, 1);
}
