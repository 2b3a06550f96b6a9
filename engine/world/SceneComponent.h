/*
 * Declares the attachment tree and the rules for joining it. Callers read and write either
 * relative or world values, but just the relative transform is stored, so the world getters
 * compute their result on each call. Derived classes hook into movement through OnUpdateTransform,
 * which PropagateTransformUpdate calls down the tree.
 */
#pragma once
// A component with a transform, attachable to another. The world transform is
// derived from the relative one and the parent's, so moving a parent moves its
// children.
#include "engine/world/ActorComponent.h"

// How one part of the transform is settled on attaching: KeepWorld recomputes it against the new
// parent so the component stays put, while SnapToTarget resets it to zero offset, identity
// rotation or unit scale.
enum class EAttachmentRule : uint8 { KeepRelative, KeepWorld, SnapToTarget };

struct FAttachmentTransformRules {
  EAttachmentRule LocationRule = EAttachmentRule::KeepRelative;
  EAttachmentRule RotationRule = EAttachmentRule::KeepRelative;
  EAttachmentRule ScaleRule = EAttachmentRule::KeepRelative;
  static FAttachmentTransformRules KeepRelativeTransform() { return {}; }
  static FAttachmentTransformRules KeepWorldTransform() {
    return {EAttachmentRule::KeepWorld, EAttachmentRule::KeepWorld, EAttachmentRule::KeepWorld};
  }
  // Lands on the parent's origin and orientation but keeps the world size, so a parent of scale 2
  // does not double the child.
  static FAttachmentTransformRules SnapToTargetNotIncludingScale() {
    return {EAttachmentRule::SnapToTarget, EAttachmentRule::SnapToTarget, EAttachmentRule::KeepWorld};
  }
};

class USceneComponent : public UActorComponent {
 public:
  QB_CLASS(USceneComponent, UActorComponent)
  const FTransform& GetRelativeTransform() const { return RelativeTransform; }
  FVector GetRelativeLocation() const { return RelativeTransform.Translation; }
  FRotator GetRelativeRotation() const { return RelativeTransform.Rotator(); }
  FVector GetRelativeScale3D() const { return RelativeTransform.Scale3D; }
  void SetRelativeLocation(const FVector& V);
  void SetRelativeRotation(const FRotator& R);
  void SetRelativeScale3D(const FVector& S);
  void SetRelativeTransform(const FTransform& T);
  void SetRelativeLocationAndRotation(const FVector& V, const FRotator& R);

  // Returned by value and rebuilt through the parents each time; keep the result when several
  // parts of it are needed.
  FTransform GetComponentTransform() const;
  FVector GetComponentLocation() const { return GetComponentTransform().Translation; }
  FRotator GetComponentRotation() const { return GetComponentTransform().Rotator(); }
  // The direction vectors use the world rotation alone, so scale does not change their length.
  FVector GetForwardVector() const { return GetComponentTransform().Rotation.RotateVector(FVector::ForwardVector()); }
  FVector GetRightVector() const { return GetComponentTransform().Rotation.RotateVector(FVector::RightVector()); }
  FVector GetUpVector() const { return GetComponentTransform().Rotation.RotateVector(FVector::UpVector()); }
  void SetWorldLocation(const FVector& V);
  void SetWorldRotation(const FRotator& R);
  void SetWorldTransform(const FTransform& T);
  void SetWorldLocationAndRotation(const FVector& V, const FRotator& R);
  void AddWorldOffset(const FVector& Delta);
  void AddLocalOffset(const FVector& Delta);

  // Attaching refuses cycles (attaching to oneself or one's own child).
  bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName Socket = NAME_None);
  // Drops the result of AttachToComponent, so a refused parent goes unnoticed here.
  void SetupAttachment(USceneComponent* Parent, FName Socket = NAME_None);
  // Keeps the world transform, which becomes the relative one; does nothing without a parent.
  void DetachFromComponent();
  USceneComponent* GetAttachParent() const { return AttachParent.Get(); }
  FName GetAttachSocketName() const { return AttachSocket; }
  const std::vector<TObjectPtr<USceneComponent>>& GetAttachChildren() const { return AttachChildren; }

  bool IsVisible() const { return bVisible; }
  void SetVisibility(bool bNewVisibility, bool bPropagateToChildren = false);
  // Sets a flag apart from bVisible: IsVisible ignores it and children are not told.
  void SetHiddenInGame(bool bHidden) { bHiddenInGame = bHidden; }
  bool bHiddenInGame = false;

  // Called after the world transform changed (also for children of a moved parent).
  virtual void OnUpdateTransform() {}

  void BeginDestroy() override;

 protected:
  // Must follow a direct write to RelativeTransform that moves the component, or it and its
  // children miss the change.
  void PropagateTransformUpdate();
  FTransform RelativeTransform;
  // The other half of this link is the entry in the parent's AttachChildren; change both together.
  TObjectPtr<USceneComponent> AttachParent;
  FName AttachSocket;
  std::vector<TObjectPtr<USceneComponent>> AttachChildren;
  bool bVisible = true;
};
