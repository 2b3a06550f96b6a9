#pragma once
// A pawn with a body: an upright collision capsule ("CollisionCylinder") as
// its root, a skeletal mesh and the character movement component that walks,
// falls and runs the game's own movement modes.
#include <functional>

#include "engine/gameframework/CharacterMovementComponent.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/gameframework/Pawn.h"

class ACharacter : public APawn {
 public:
  QB_CLASS(ACharacter, APawn)
  ACharacter();

  USkeletalMeshComponent* GetMesh() const { return Mesh.Get(); }
  UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent.Get(); }
  UCharacterMovementComponent* GetCharacterMovement() const { return CharacterMovement.Get(); }
  template <class T>
  T* GetCharacterMovement() const { return Cast<T>(CharacterMovement.Get()); }
  FVector GetVelocity() const override;
  void BeginPlay() override;

  // Jumping is an input like any other: the next movement step takes it.
  virtual void Jump() { bPressedJump = true; }
  virtual void StopJumping() { bPressedJump = false; }
  bool ConsumeJumpInput();
  // The launch velocity replaces the velocity on the axes whose override is
  // set and is added to it on the others; with both off it adds to the
  // current velocity. The character falls from the next step.
  virtual void LaunchCharacter(FVector LaunchVelocity, bool bXYOverride, bool bZOverride);
  virtual void Landed(const FHitResult& Hit);
  virtual void OnMovementModeChanged(EMovementMode PrevMovementMode, uint8 PreviousCustomMode);

  TMulticastDelegate<const FHitResult&> LandedDelegate;
  TMulticastDelegate<ACharacter*, EMovementMode, uint8> MovementModeChangedDelegate;
  // When set, the movement component hands each tick's input here instead of
  // stepping itself (the network layer predicts and sends).
  std::function<void(float, const FCharacterMoveInput&)> MoveInputSink;

  float CapsuleRadius = 34.f;
  float CapsuleHalfHeight = 88.f;

 protected:
  // Lets a game character bring its own movement component class.
  explicit ACharacter(UClass* MovementComponentClass);
  TObjectPtr<UCapsuleComponent> CapsuleComponent;
  TObjectPtr<USkeletalMeshComponent> Mesh;
  TObjectPtr<UCharacterMovementComponent> CharacterMovement;
  bool bPressedJump = false;
};
