/*
 * Places components in a tree by storing just a relative transform and working out the world one
 * on request, up through the parents. The world setters convert to the parent's space in
 * SetWorldTransform, and the transform setters end in PropagateTransformUpdate, which notifies the
 * component and then its descendants. Attaching and detaching change the link on both sides, the
 * child's AttachParent and the parent's AttachChildren, which must agree.
 */
#include "engine/world/SceneComponent.h"

#include <algorithm>

void USceneComponent::SetRelativeLocation(const FVector& V) {
  RelativeTransform.Translation = V;
  PropagateTransformUpdate();
}
void USceneComponent::SetRelativeRotation(const FRotator& R) {
  RelativeTransform.Rotation = R.Quaternion();
  PropagateTransformUpdate();
}
void USceneComponent::SetRelativeScale3D(const FVector& S) {
  RelativeTransform.Scale3D = S;
  PropagateTransformUpdate();
}
void USceneComponent::SetRelativeTransform(const FTransform& T) {
  RelativeTransform = T;
  PropagateTransformUpdate();
}
void USceneComponent::SetRelativeLocationAndRotation(const FVector& V, const FRotator& R) {
  RelativeTransform.Translation = V;
  RelativeTransform.Rotation = R.Quaternion();
  PropagateTransformUpdate();
}

// Recurses to the root, so the cost grows with the depth of the attachment, and a cycle among
// parents would never end.
FTransform USceneComponent::GetComponentTransform() const {
  const USceneComponent* Parent = AttachParent.Get();
  return Parent ? RelativeTransform * Parent->GetComponentTransform() : RelativeTransform;
}

// With an unrotated, unscaled parent at X 100, a world target at X 150 is stored as relative X 50.
void USceneComponent::SetWorldTransform(const FTransform& T) {
  const USceneComponent* Parent = AttachParent.Get();
  RelativeTransform = Parent ? T.GetRelativeTransform(Parent->GetComponentTransform()) : T;
  PropagateTransformUpdate();
}
void USceneComponent::SetWorldLocation(const FVector& V) {
  FTransform T = GetComponentTransform();
  T.Translation = V;
  SetWorldTransform(T);
}
void USceneComponent::SetWorldRotation(const FRotator& R) {
  FTransform T = GetComponentTransform();
  T.Rotation = R.Quaternion();
  SetWorldTransform(T);
}
void USceneComponent::SetWorldLocationAndRotation(const FVector& V, const FRotator& R) {
  FTransform T = GetComponentTransform();
  T.Translation = V;
  T.Rotation = R.Quaternion();
  SetWorldTransform(T);
}
void USceneComponent::AddWorldOffset(const FVector& Delta) { SetWorldLocation(GetComponentLocation() + Delta); }
// The offset is turned by the relative rotation, which gives it in the parent's space. After a
// half turn of yaw, a Delta of X 10 moves the component by X -10 there.
void USceneComponent::AddLocalOffset(const FVector& Delta) {
  SetRelativeLocation(RelativeTransform.Translation + RelativeTransform.Rotation.RotateVector(Delta));
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName Socket) {
  if (!Parent || Parent == this) return false;
  for (USceneComponent* P = Parent; P; P = P->GetAttachParent())
    if (P == this) return false;  // would make a cycle
  FTransform World = GetComponentTransform();
  DetachFromComponent();
  AttachParent = Parent;
  AttachSocket = Socket;
  Parent->AttachChildren.push_back(this);
  FTransform ParentWorld = Parent->GetComponentTransform();
  FTransform KeepWorld = World.GetRelativeTransform(ParentWorld);
  // Generic because it serves both vectors and quaternions; the three parts of the transform each
  // follow their own rule.
  auto Pick = [](EAttachmentRule R, auto Relative, auto Kept, auto Snapped) {
    return R == EAttachmentRule::KeepWorld ? Kept : (R == EAttachmentRule::SnapToTarget ? Snapped : Relative);
  };
  FTransform New;
  New.Translation = Pick(Rules.LocationRule, RelativeTransform.Translation, KeepWorld.Translation, FVector::ZeroVector());
  New.Rotation = Pick(Rules.RotationRule, RelativeTransform.Rotation, KeepWorld.Rotation, FQuat::Identity());
  New.Scale3D = Pick(Rules.ScaleRule, RelativeTransform.Scale3D, KeepWorld.Scale3D, FVector::OneVector());
  RelativeTransform = New;
  PropagateTransformUpdate();
  return true;
}

void USceneComponent::SetupAttachment(USceneComponent* Parent, FName Socket) {
  AttachToComponent(Parent, FAttachmentTransformRules::KeepRelativeTransform(), Socket);
}

void USceneComponent::DetachFromComponent() {
  USceneComponent* Parent = AttachParent.Get();
  if (!Parent) return;
  // Must be read before the parent link is reset, as it is computed through that link. Storing it
  // as the relative transform below leaves the component where it was, so no update is sent.
  FTransform World = GetComponentTransform();
  auto& Siblings = Parent->AttachChildren;
  Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), TObjectPtr<USceneComponent>(this)), Siblings.end());
  AttachParent.Reset();
  AttachSocket = FName();
  RelativeTransform = World;
}

// With bPropagate the whole subtree takes the new value, overwriting what each child had set for
// itself.
void USceneComponent::SetVisibility(bool bNew, bool bPropagate) {
  bVisible = bNew;
  if (bPropagate)
    for (auto& C : AttachChildren)
      if (C) C->SetVisibility(bNew, true);
}

// Parents are notified before their children. World transforms are not cached, so each handler
// already reads the new position.
void USceneComponent::PropagateTransformUpdate() {
  OnUpdateTransform();
  for (auto& C : AttachChildren)
    if (C) C->PropagateTransformUpdate();
}

void USceneComponent::BeginDestroy() {
  Super::BeginDestroy();
  // Children of a destroyed component keep their place in the world.
  auto Children = AttachChildren;
  // Walks a copy, because each DetachFromComponent erases the child from AttachChildren.
  for (auto& C : Children)
    if (C && !C->IsGarbage()) C->DetachFromComponent();
  DetachFromComponent();
}

QB_IMPLEMENT_CLASS(USceneComponent, QB_PACKAGE_ENGINE, CLASS_None) {}
