// Particle components and emitters, the outline flags of meshes, and the view
// a player looks through.
#include <gtest/gtest.h>

#include "engine/gameframework/CameraComponent.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/world/CollisionScene.h"
#include "support/WorldTestEnv.h"

namespace {
// A mesh as the root with an effect and a camera attached to it, so that moving the actor carries
// both along.
class ATestEffectHolder : public AActor {
 public:
  QB_CLASS(ATestEffectHolder, AActor)
  ATestEffectHolder() {
    Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
    SetRootComponent(Mesh.Get());
    Stars = CreateDefaultSubobject<UNiagaraComponent>("Stars");
    Stars->SetupAttachment(Mesh.Get(), FName("Head"));
    // Off at the start, so that activations can be counted from zero.
    Stars->bAutoActivate = false;
    Camera = CreateDefaultSubobject<UCameraComponent>("Camera");
    Camera->SetupAttachment(Mesh.Get());
  }
  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<UNiagaraComponent> Stars;
  TObjectPtr<UCameraComponent> Camera;
};

class EffectsAndView : public qbtest::FWorldTest {
 protected:
  // A duration of 0 makes an effect that does not end by itself; a positive one is its length in
  // seconds.
  UParticleSystem* Effect(float Duration) {
    auto* P = NewObject<UParticleSystem>(GetTransientPackage());
    P->Duration = Duration;
    return P;
  }
  // Steps the world in frames of 1/60 s. Adding 0.5 before the cast rounds to the nearest frame
  // count: 0.4 s gives 24 ticks and 0.2 s gives 12, even where the float product falls just under
  // the whole number.
  void Seconds(float S) {
    for (int i = 0; i < int(S * 60.f + 0.5f); ++i) World->Tick(1.f / 60.f);
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(ATestEffectHolder, "/Script/EngineTest", CLASS_None) {}

TEST_F(EffectsAndView, AnEmitterAtAPlacePlaysItsEffectOnceAndGoesWithItsActor) {
  int Finished = 0;
  UParticleSystemComponent* C =
      UGameplayStatics::SpawnEmitterAtLocation(World, Effect(0.5f), FVector(100, 0, 0), FRotator(0, 90, 0));
  ASSERT_NE(C, nullptr);
  C->OnSystemFinished.AddLambda([&](UFXSystemComponent*) { ++Finished; });
  // Held weakly, so that this test does not keep the actor alive and can later see that it has
  // gone.
  TWeakObjectPtr<AActor> Emitter(C->GetOwner());
  EXPECT_TRUE(C->IsActive());
  EXPECT_EQ(C->GetNumActivations(), 1);
  EXPECT_TRUE(C->GetComponentLocation().Equals(FVector(100, 0, 0)));
  EXPECT_FALSE(Emitter->GetIsReplicated());
  Seconds(0.4f);
  EXPECT_TRUE(C->IsActive());
  // Now 36 frames, or 0.6 s, have passed, which is beyond the 0.5 s of the effect; after the first
  // 0.4 s it still had to be running.
  Seconds(0.2f);
  EXPECT_EQ(Finished, 1);
  // The collection comes after the finish has been counted, since C belongs to the emitter actor
  // and must not be used once that is gone.
  FUObjectArray::Get().CollectGarbage();
  EXPECT_FALSE(Emitter.IsValid());
  // Nothing to play, or nowhere: nothing spawned.
  EXPECT_EQ(UGameplayStatics::SpawnEmitterAtLocation(World, nullptr, FVector()), nullptr);
  EXPECT_EQ(UGameplayStatics::SpawnEmitterAtLocation(nullptr, Effect(1.f), FVector()), nullptr);
}

TEST_F(EffectsAndView, AnAttachedEmitterFollowsItsParentAndAComponentRunsUntilDeactivated) {
  auto* Holder = World->SpawnActor<ATestEffectHolder>(ATestEffectHolder::StaticClass(), FVector(0, 0, 50));
  UParticleSystemComponent* C =
      UGameplayStatics::SpawnEmitterAttached(Effect(0.f), Holder->Mesh.Get(), FName("Head"), FVector(0, 0, 10));
  ASSERT_NE(C, nullptr);
  // Unlike an emitter spawned at a place, an attached one gets no actor of its own: the owner of
  // the parent component owns it.
  EXPECT_EQ(C->GetOwner(), Holder);
  EXPECT_EQ(C->GetAttachSocketName(), FName("Head"));
  Holder->SetActorLocation(FVector(300, 0, 50));
  // The actor's Z of 50 plus the emitter's offset of 10 gives 60; the socket name adds no offset
  // here.
  EXPECT_TRUE(C->GetComponentLocation().Equals(FVector(300, 0, 60)));
  Seconds(2.f);
  EXPECT_TRUE(C->IsActive());  // no duration: it runs until told

  // A component that does not start by itself: off until activated, and an
  // active one starts over only when reset.
  UNiagaraComponent* Stars = Holder->Stars.Get();
  EXPECT_FALSE(Stars->IsActive());
  EXPECT_EQ(Stars->GetNumActivations(), 0);
  Stars->Activate();
  // The second call finds the component active and changes nothing, so the count stays at 1.
  Stars->Activate();
  EXPECT_EQ(Stars->GetNumActivations(), 1);
  Seconds(0.5f);
  EXPECT_NEAR(Stars->GetAge(), 0.5f, 0.01f);
  // Passing true restarts even a running effect: the count goes up and the age returns to 0 from
  // about 0.5 s.
  Stars->Activate(true);
  EXPECT_EQ(Stars->GetNumActivations(), 2);
  EXPECT_FLOAT_EQ(Stars->GetAge(), 0.f);
  Stars->Deactivate();
  EXPECT_FALSE(Stars->IsActive());
}

TEST_F(EffectsAndView, AMeshKeepsItsOutlineFlagsAndStaysOutOfCollisionUntilGivenAProfile) {
  auto* Holder = World->SpawnActor<ATestEffectHolder>(ATestEffectHolder::StaticClass(), FVector(0, 0, 50));
  UStaticMeshComponent* Mesh = Holder->Mesh.Get();
  EXPECT_FALSE(Mesh->GetRenderCustomDepth());
  Mesh->SetRenderCustomDepth(true);
  Mesh->SetCustomDepthStencilValue(5);
  EXPECT_TRUE(Mesh->GetRenderCustomDepth());
  EXPECT_EQ(Mesh->GetCustomDepthStencilValue(), 5);
  // Values outside 0 to 255 are clamped, not wrapped: 300 becomes 255, where a plain cast to a
  // byte would give 44.
  Mesh->SetCustomDepthStencilValue(300);  // one byte of stencil
  EXPECT_EQ(Mesh->GetCustomDepthStencilValue(), 255);
  Mesh->SetCustomDepthStencilValue(-1);
  EXPECT_EQ(Mesh->GetCustomDepthStencilValue(), 0);

  // No collision: not in the scene; a profile puts it there, and off again takes it out with its overlaps.
  const int32 Before = World->GetCollisionScene().Num();
  // A negative SceneSlot means that the component is not in the collision scene.
  EXPECT_LT(Mesh->SceneSlot, 0);
  auto* Trigger = Box(FVector(0, 0, 50), FVector(100, 100, 100), "OverlapAll");
  int Ended = 0;
  Trigger->GetBox()->OnComponentEndOverlap.AddLambda([&](UPrimitiveComponent*, AActor*, UPrimitiveComponent*) { ++Ended; });
  // The trigger already stands around the mesh, so entering the scene is enough to begin the
  // overlap, with no move or tick.
  Mesh->SetCollisionProfileName(FName("OverlapAllDynamic"));
  EXPECT_GE(Mesh->SceneSlot, 0);
  // Before was taken ahead of both additions, so the two new entries are the trigger's box and the
  // mesh.
  EXPECT_EQ(World->GetCollisionScene().Num(), Before + 2);
  EXPECT_TRUE(Trigger->GetBox()->IsOverlappingActor(Holder));
  // Leaving the scene must also end the overlaps at once; otherwise the trigger would go on
  // reporting an actor that it can no longer touch.
  Mesh->SetCollisionEnabled(ECollisionEnabled::NoCollision);
  EXPECT_LT(Mesh->SceneSlot, 0);
  EXPECT_EQ(Ended, 1);
  EXPECT_FALSE(Trigger->GetBox()->IsOverlappingActor(Holder));
}

TEST_F(EffectsAndView, APlayerSeesThroughItsViewTargetsActiveCameraOrALevelCamera) {
  auto* Holder = World->SpawnActor<ATestEffectHolder>(ATestEffectHolder::StaticClass(), FVector(0, 0, 50));
  Holder->Camera->SetRelativeLocationAndRotation(FVector(-100, 0, 100), FRotator(-30, 0, 0));
  Holder->Camera->SetFieldOfView(75.f);
  FMinimalViewInfo V = CalcActorView(Holder);
  // The camera's offset is added to the actor's place: Z is 50 + 100 = 150 and X is 0 - 100 =
  // -100.
  EXPECT_TRUE(V.Location.Equals(FVector(-100, 0, 150)));
  EXPECT_NEAR(V.Rotation.Pitch, -30.f, 0.01f);
  EXPECT_FLOAT_EQ(V.FOV, 75.f);
  // CalcActorView uses a camera component only while it is active, so the 75 degrees set above
  // must not show up in the next view.
  Holder->Camera->Deactivate();
  V = CalcActorView(Holder);  // no active camera: the actor's own place
  EXPECT_TRUE(V.Location.Equals(FVector(0, 0, 50)));
  EXPECT_FLOAT_EQ(V.FOV, 90.f);
  auto* Level = World->SpawnActor<ACameraActor>();
  Level->FieldOfView = 60.f;
  EXPECT_FLOAT_EQ(CalcActorView(Level).FOV, 60.f);
  // A degenerate view projects nothing.
  FVector2D At;
  // With a field of view of 0 there is no projection to compute, so the call has to return false
  // even for a point straight ahead.
  V.FOV = 0.f;
  EXPECT_FALSE(V.ProjectWorldToScreen(FVector(1000, 0, 50), 1920, 1080, At));
}
