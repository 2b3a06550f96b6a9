/*
 * Builds a character from a capsule root, a mesh attached to it and a movement component that
 * moves the capsule. Jump and launch requests are stored until a movement step takes them;
 * landings and mode changes come back from the component and are broadcast to listeners.
 */
#include "engine/gameframework/Character.h"

ACharacter::ACharacter() : ACharacter(UCharacterMovementComponent::StaticClass()) {}

ACharacter::ACharacter(UClass* MovementClass) {
  CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>("CollisionCylinder");
  CapsuleComponent->SetCapsuleSize(CapsuleRadius, CapsuleHalfHeight);
  CapsuleComponent->SetCollisionProfileName(FName("Pawn"));
  SetRootComponent(CapsuleComponent);
  Mesh = CreateDefaultSubobject<USkeletalMeshComponent>("CharacterMesh0");
  Mesh->SetupAttachment(GetRootComponent());
  // A null or unrelated class falls back to the base one, which keeps the static_cast below valid.
  if (!MovementClass || !MovementClass->IsChildOf(UCharacterMovementComponent::StaticClass()))
    MovementClass = UCharacterMovementComponent::StaticClass();
  CharacterMovement = static_cast<UCharacterMovementComponent*>(
      StaticConstructObject(MovementClass, this, FName("CharMoveComp")));
  AddOwnedComponent(CharacterMovement);
  CharacterMovement->SetUpdatedComponent(CapsuleComponent);
  bUseControllerRotationYaw = false;
}

void ACharacter::BeginPlay() {
  // Content may have resized the capsule after construction.
  CapsuleComponent->SetCapsuleSize(CapsuleRadius, CapsuleHalfHeight);
  Super::BeginPlay();
}

FVector ACharacter::GetVelocity() const { return CharacterMovement ? CharacterMovement->Velocity : FVector(); }

// Reading clears the flag, so a press counts for one step even if that step cannot jump.
bool ACharacter::ConsumeJumpInput() {
  bool b = bPressedJump;
  bPressedJump = false;
  return b;
}

void ACharacter::LaunchCharacter(FVector V, bool bXYOverride, bool bZOverride) {
  if (!CharacterMovement || V.ContainsNaN()) return;
  // The sum is taken now, not when the launch is applied: moving at (300, 0, 0), a launch of (0,
  // 0, 500) without overrides queues (300, 0, 500).
  const FVector Current = CharacterMovement->Velocity;
  if (!bXYOverride) {
    V.X += Current.X;
    V.Y += Current.Y;
  }
  if (!bZOverride) V.Z += Current.Z;
  CharacterMovement->Launch(V);
}

void ACharacter::Landed(const FHitResult& Hit) { LandedDelegate.Broadcast(Hit); }

void ACharacter::OnMovementModeChanged(EMovementMode Prev, uint8 PrevCustom) {
  MovementModeChangedDelegate.Broadcast(this, Prev, PrevCustom);
}

QB_IMPLEMENT_CLASS(ACharacter, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("CapsuleRadius", &ThisClass::CapsuleRadius);
  C.Property("CapsuleHalfHeight", &ThisClass::CapsuleHalfHeight);
}
