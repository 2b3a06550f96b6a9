// A player's view target: cuts, blends with their shapes and a locked
// outgoing view, and where the player hears from.
#include <gtest/gtest.h>

#include "engine/gameframework/CameraComponent.h"
#include "engine/gameframework/PlayerController.h"
#include "support/WorldTestEnv.h"

namespace {
// Two camera actors 1000 units apart on X, with fields of view of 90 and 30 degrees, and a
// controller that starts out looking through From. The distinct numbers let a test tell how far a
// blend has come.
class ViewTargets : public qbtest::FWorldTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as the spawns below use World.
    FWorldTest::SetUp();
    PC = World->SpawnActor<APlayerController>();
    From = Spot(FVector(0, 0, 0), 90.f);
    To = Spot(FVector(1000, 0, 0), 30.f);
    PC->SetViewTarget(From);
  }
  // An actor that is nothing but a camera at a place.
  AActor* Spot(const FVector& At, float Fov) {
    AActor* A = World->SpawnActor<AActor>(nullptr, At);
    auto* Cam = NewObject<UCameraComponent>(A);
    // As the root, the camera carries the actor's place, so moving the actor moves the view.
    A->SetRootComponent(Cam);
    Cam->RegisterComponent();
    Cam->Activate();
    Cam->SetWorldLocation(At);
    Cam->SetFieldOfView(Fov);
    return A;
  }
  void Seconds(float S) {
    for (int i = 0; i < int(S * 60.f + 0.5f); ++i) World->Tick(1.f / 60.f);
  }
  APlayerController* PC = nullptr;
  AActor* From = nullptr;
  AActor* To = nullptr;
};
}  // namespace

TEST(ViewTransition, EachBlendShapeRunsFromNoneToAllOfTheNewView) {
  using F = EViewTargetBlendFunction;
  struct {
    // The expected values at t = 0.25 follow from the shapes. Cubic is 3t² - 2t³ = 0.1875 -
    // 0.03125 = 0.15625. With exponent 2, ease in is t² = 0.0625, ease out is 1 - 0.75² = 0.4375,
    // and ease in-out is half of (2t)² = 0.125.
    F Fn;
    float Exp, AtQuarter;
  } Cases[] = {{F::VTBlend_Linear, 0.f, 0.25f},  {F::VTBlend_Cubic, 0.f, 0.15625f},
               {F::VTBlend_EaseIn, 2.f, 0.0625f}, {F::VTBlend_EaseOut, 2.f, 0.4375f},
               {F::VTBlend_EaseInOut, 2.f, 0.125f}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Fn));
    // The blend time is 1 s, so the time passed in equals the fraction of the blend.
    FViewTargetTransitionParams P{1.f, C.Fn, C.Exp, false};
    EXPECT_NEAR(P.GetBlendAlpha(0.f), 0.f, 1e-6f);
    EXPECT_NEAR(P.GetBlendAlpha(0.25f), C.AtQuarter, 1e-5f);
    EXPECT_NEAR(P.GetBlendAlpha(1.f), 1.f, 1e-6f);
    EXPECT_NEAR(P.GetBlendAlpha(7.f), 1.f, 1e-6f);  // past the end: all of it
    // A time that is not a number counts as a finished blend, so it cannot spread into the view.
    EXPECT_NEAR(P.GetBlendAlpha(std::nanf("")), 1.f, 1e-6f);
  }
}

TEST_F(ViewTargets, ANewTargetWithoutABlendIsACutOnThatFrameOnly) {
  // Gets past the frame in which SetUp chose the first target, so that a cut seen below comes from
  // the new target.
  World->Tick(1.f / 60.f);
  EXPECT_FALSE(PC->IsCameraCutThisFrame());
  PC->SetViewTargetWithBlend(To, 0.f);
  EXPECT_EQ(PC->GetViewTarget(), To);
  EXPECT_TRUE(PC->IsCameraCutThisFrame());
  EXPECT_FALSE(PC->IsBlendingViewTarget());
  EXPECT_TRUE(PC->GetCameraView().Location.Equals(FVector(1000, 0, 0)));
  World->Tick(1.f / 60.f);
  EXPECT_FALSE(PC->IsCameraCutThisFrame());
  PC->SetViewTarget(To);  // the same target: no jump
  EXPECT_FALSE(PC->IsCameraCutThisFrame());
}

TEST_F(ViewTargets, ABlendMovesTheViewOverItsTimeAndALockedOutgoingViewStaysPut) {
  for (bool bLock : {false, true}) {
    SCOPED_TRACE(bLock ? "locked" : "live");
    PC->SetViewTarget(From);
    // The first pass leaves From at Y 400, so it is put back before the second pass starts.
    From->SetActorLocation(FVector(0, 0, 0));
    // A tick is needed here too: the plain SetViewTarget above may cut, and the blend must start
    // on a frame without one.
    World->Tick(1.f / 60.f);
    PC->SetViewTargetWithBlend(To, 1.f, EViewTargetBlendFunction::VTBlend_Linear, 0.f, bLock);
    EXPECT_FALSE(PC->IsCameraCutThisFrame());
    EXPECT_EQ(PC->GetViewTarget(), To);
    EXPECT_TRUE(PC->IsBlendingViewTarget());
    EXPECT_TRUE(PC->GetCameraView().Location.Equals(FVector(0, 0, 0)));
    From->SetActorLocation(FVector(0, 400, 0));  // the outgoing camera moves on
    Seconds(0.5f);
    FMinimalViewInfo Half = PC->GetCameraView();
    EXPECT_NEAR(Half.Location.X, 500.f, 1.f);
    // Halfway, a live outgoing view contributes half of its new Y, 400 x 0.5 = 200, while a locked
    // one still counts as Y 0. The field of view is (90 + 30) / 2 = 60 in both passes.
    EXPECT_NEAR(Half.Location.Y, bLock ? 0.f : 200.f, 1.f);
    EXPECT_NEAR(Half.FOV, 60.f, 0.5f);
    // Makes 1.1 s in total, past the 1 s blend with some frames to spare.
    Seconds(0.6f);
    EXPECT_FALSE(PC->IsBlendingViewTarget());
    EXPECT_TRUE(PC->GetCameraView().Location.Equals(FVector(1000, 0, 0)));
    EXPECT_FLOAT_EQ(PC->GetCameraView().FOV, 30.f);
  }
}

TEST_F(ViewTargets, AnOutgoingTargetThatGoesMidBlendIsHeldWhereItWasLastSeen) {
  PC->SetViewTargetWithBlend(To, 1.f);
  // The blend still needs a starting point, so the last view from From stands in for the destroyed
  // actor: halfway from 0 to 1000 is 500.
  From->Destroy();
  Seconds(0.5f);
  EXPECT_NEAR(PC->GetCameraView().Location.X, 500.f, 1.f);
  // Setting a target without a blend ends a running blend.
  PC->SetViewTarget(To);
  EXPECT_FALSE(PC->IsBlendingViewTarget());
  EXPECT_TRUE(PC->GetCameraView().Location.Equals(FVector(1000, 0, 0)));
}

TEST_F(ViewTargets, TheListenerFollowsTheViewAPlaceOrAComponent) {
  FVector L;
  FRotator R;
  PC->GetAudioListenerPosition(L, R);
  EXPECT_TRUE(L.Equals(FVector(0, 0, 0)));  // the view

  // With no component, the location and rotation are taken as a place in the world.
  PC->SetAudioListenerOverride(nullptr, FVector(10, 20, 30), FRotator(0, 90, 0));
  PC->GetAudioListenerPosition(L, R);
  EXPECT_TRUE(L.Equals(FVector(10, 20, 30)));
  EXPECT_NEAR(R.Yaw, 90.f, 1e-3f);

  USceneComponent* Root = To->GetRootComponent();
  // With a component the location is an offset from it: 1000 + 4000 = 5000 on X.
  PC->SetAudioListenerOverride(Root, FVector(4000, 0, 0), FRotator());
  PC->GetAudioListenerPosition(L, R);
  EXPECT_TRUE(L.Equals(FVector(5000, 0, 0), 1e-2f));
  To->SetActorRotation(FRotator(0, 90, 0));  // attached: it turns and moves with the component
  To->SetActorLocation(FVector(1000, 0, 500));
  PC->GetAudioListenerPosition(L, R);
  // A yaw of 90 degrees turns the offset of 4000 from X to Y, and the component's own place is
  // added: (1000, 0, 500) + (0, 4000, 0).
  EXPECT_TRUE(L.Equals(FVector(1000, 4000, 500), 1e-1f));

  To->Destroy();
  World->Tick(1.f / 60.f);
  PC->GetAudioListenerPosition(L, R);
  EXPECT_TRUE(L.Equals(FVector(4000, 0, 0)));  // the offset, taken as a place

  PC->ClearAudioListenerOverride();
  EXPECT_FALSE(PC->HasAudioListenerOverride());
  PC->GetAudioListenerPosition(L, R);
  // The player still views through From at the origin, so the listener returns there.
  EXPECT_TRUE(L.Equals(FVector(0, 0, 0)));
}
