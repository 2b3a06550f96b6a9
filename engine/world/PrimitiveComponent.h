#pragma once
// Components that take part in collision. Each has an object type (the
// channel others see it on), a response per channel and a shape. A component
// is in its world's collision scene from its start of play to its end while
// its collision is enabled (turning collision off takes it out and ends its
// overlaps); overlaps are recomputed whenever it moves, enters or leaves.
#include "engine/world/CollisionTypes.h"
#include "engine/world/Actor.h"

class UPrimitiveComponent;

// Self, other actor, other component.
using FComponentBeginOverlapSignature = TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*>;
using FComponentEndOverlapSignature = TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*>;
// Self, other actor, other component, hit (seen from self).
using FComponentHitSignature = TMulticastDelegate<UPrimitiveComponent*, AActor*, UPrimitiveComponent*, const FHitResult&>;

class UPrimitiveComponent : public USceneComponent {
 public:
  QB_CLASS(UPrimitiveComponent, USceneComponent)
  UPrimitiveComponent();

  // Applies a named profile; an unknown name leaves the settings as they were.
  bool SetCollisionProfileName(FName Profile);
  FName GetCollisionProfileName() const { return CollisionProfileName; }
  void SetCollisionEnabled(ECollisionEnabled E);
  ECollisionEnabled GetCollisionEnabled() const { return CollisionEnabled; }
  void SetCollisionObjectType(ECollisionChannel C);
  ECollisionChannel GetCollisionObjectType() const { return ObjectType; }
  void SetCollisionResponseToChannel(ECollisionChannel C, ECollisionResponse R);
  void SetCollisionResponseToAllChannels(ECollisionResponse R);
  ECollisionResponse GetCollisionResponseToChannel(ECollisionChannel C) const { return Responses.Get(C); }
  const FCollisionResponseContainer& GetCollisionResponses() const { return Responses; }
  void SetGenerateOverlapEvents(bool b);
  bool GetGenerateOverlapEvents() const { return bGenerateOverlapEvents; }
  bool IsCollisionEnabled() const { return CollisionEnabled != ECollisionEnabled::NoCollision; }

  // Drawn into the custom-depth pass with a stencil value, which a
  // post-process material reads (an outline). Nothing is drawn; the flags are
  // kept for whoever asks, and the calls counted.
  void SetRenderCustomDepth(bool bValue);
  bool GetRenderCustomDepth() const { return bRenderCustomDepth; }
  // Kept within [0, 255], as the stencil buffer holds one byte.
  void SetCustomDepthStencilValue(int32 Value);
  int32 GetCustomDepthStencilValue() const { return CustomDepthStencilValue; }
  int32 GetNumCustomDepthChanges() const { return NumCustomDepthChanges; }

  virtual FCollisionShape GetCollisionShape() const { return FCollisionShape::MakeLine(); }

  // Moves by Delta; with a sweep the move stops short of the first blocking
  // thing, which OutHit describes and which gets a hit event.
  bool MoveComponent(const FVector& Delta, const FRotator& NewRotation, bool bSweep, FHitResult* OutHit = nullptr);

  const std::vector<TWeakObjectPtr<UPrimitiveComponent>>& GetOverlappingComponents() const { return Overlapping; }
  bool IsOverlappingComponent(const UPrimitiveComponent* Other) const;
  bool IsOverlappingActor(const AActor* Other) const;
  std::vector<AActor*> GetOverlappingActors() const;

  FComponentBeginOverlapSignature OnComponentBeginOverlap;
  FComponentEndOverlapSignature OnComponentEndOverlap;
  FComponentHitSignature OnComponentHit;

  void BeginPlay() override;
  void EndPlay(EEndPlayReason Reason) override;
  void OnComponentDestroyed() override;
  void OnUpdateTransform() override;
  void BeginDestroy() override;

  // Kept by the collision scene.
  int32 SceneSlot = -1;
  std::vector<TWeakObjectPtr<UPrimitiveComponent>> Overlapping;

 protected:
  // Shape sizes changed: the scene must see the new bounds.
  void MarkShapeDirty();
  void LeaveScene();

  FName CollisionProfileName;
  ECollisionEnabled CollisionEnabled = ECollisionEnabled::QueryOnly;
  ECollisionChannel ObjectType = ECollisionChannel::WorldStatic;
  FCollisionResponseContainer Responses;
  bool bGenerateOverlapEvents = true;
  bool bRenderCustomDepth = false;
  int32 CustomDepthStencilValue = 0;
  int32 NumCustomDepthChanges = 0;
  // Between BeginPlay and the end of play: only then may it be in the scene.
  bool bInPlay = false;
};

class UShapeComponent : public UPrimitiveComponent {
 public:
  QB_CLASS(UShapeComponent, UPrimitiveComponent)
};

class USphereComponent : public UShapeComponent {
 public:
  QB_CLASS(USphereComponent, UShapeComponent)
  void SetSphereRadius(float R);
  float GetScaledSphereRadius() const;
  FCollisionShape GetCollisionShape() const override { return FCollisionShape::MakeSphere(GetScaledSphereRadius()); }
  float SphereRadius = 32.f;
};

class UBoxComponent : public UShapeComponent {
 public:
  QB_CLASS(UBoxComponent, UShapeComponent)
  void SetBoxExtent(const FVector& Extent);
  FVector GetScaledBoxExtent() const;
  FCollisionShape GetCollisionShape() const override { return FCollisionShape::MakeBox(GetScaledBoxExtent()); }
  FVector BoxExtent{32.f, 32.f, 32.f};
};

class UCapsuleComponent : public UShapeComponent {
 public:
  QB_CLASS(UCapsuleComponent, UShapeComponent)
  void SetCapsuleSize(float Radius, float HalfHeight);
  float GetScaledCapsuleRadius() const;
  float GetScaledCapsuleHalfHeight() const;
  FCollisionShape GetCollisionShape() const override {
    return FCollisionShape::MakeCapsule(GetScaledCapsuleRadius(), GetScaledCapsuleHalfHeight());
  }
  float CapsuleRadius = 22.f;
  float CapsuleHalfHeight = 44.f;
};

// A solid box placed in a map: floors, walls, obstacles.
class AStaticBoxActor : public AActor {
 public:
  QB_CLASS(AStaticBoxActor, AActor)
  AStaticBoxActor();
  void BeginPlay() override;
  UBoxComponent* GetBox() const { return Box.Get(); }
  FVector BoxExtent{50.f, 50.f, 50.f};
  FName CollisionProfile{"BlockAll"};

 private:
  TObjectPtr<UBoxComponent> Box;
};
