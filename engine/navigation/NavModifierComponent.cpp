/*
 * Keeps a box-shaped navigation area in step with the world's navigation system. The setters,
 * transform updates in play, and entering or leaving play all end in NotifyNavigation, which hands
 * the component to the system. bInPlay ties these together: IsNavigationRelevant needs it, and
 * Leave uses it to act once.
 */
#include "engine/navigation/NavModifierComponent.h"

#include "engine/navigation/NavigationSystem.h"

UNavModifierComponent::UNavModifierComponent() : AreaClass(UNavArea_Null::StaticClass()) {}

void UNavModifierComponent::SetAreaClass(TSubclassOf<UNavArea> NewAreaClass) {
  if (AreaClass == NewAreaClass) return;
  AreaClass = NewAreaClass;
  NotifyNavigation();
}

void UNavModifierComponent::SetBoxExtent(const FVector& Extent) {
  if (Extent.ContainsNaN()) return;
  // Negative sizes become zero: (-5, 50, 20) is stored as (0, 50, 20), which IsNavigationRelevant
  // then rejects for its X.
  BoxExtent = FVector(FMath::Max(0.f, Extent.X), FMath::Max(0.f, Extent.Y), FMath::Max(0.f, Extent.Z));
  NotifyNavigation();
}

FVector UNavModifierComponent::GetScaledBoxExtent() const {
  const FVector S = GetComponentTransform().Scale3D;
  // A mirrored scale must not turn the box inside out: 100 at scale -2 gives 200.
  return FVector(BoxExtent.X * std::fabs(S.X), BoxExtent.Y * std::fabs(S.Y), BoxExtent.Z * std::fabs(S.Z));
}

bool UNavModifierComponent::IsNavigationRelevant() const {
  if (!bInPlay || IsGarbage()) return false;
  const FVector E = GetScaledBoxExtent();
  const FVector C = GetComponentLocation();
  // An infinite term makes the sum infinite or NaN, so one isfinite covers all six values. A flat
  // box, with Z at 0, still counts.
  return !E.ContainsNaN() && !C.ContainsNaN() && std::isfinite(E.X + E.Y + E.Z + C.X + C.Y + C.Z) && E.X > 0.f &&
         E.Y > 0.f && E.Z >= 0.f;
}

void UNavModifierComponent::BeginPlay() {
  // Made in a constructor and never attached, it would sit at the world's
  // origin; it belongs where its actor is.
  if (AActor* Owner = GetOwner(); Owner && !GetAttachParent())
    if (USceneComponent* Root = Owner->GetRootComponent(); Root && Root != this)
      AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform());
  Super::BeginPlay();
  // Set after attaching, so a transform update caused by that stays silent and the call below
  // reports the final place.
  bInPlay = true;
  NotifyNavigation();
}

void UNavModifierComponent::Leave() {
  if (!bInPlay) return;
  // Cleared before notifying, so the component already reads as irrelevant when the system hears
  // of it.
  bInPlay = false;
  NotifyNavigation();
}

void UNavModifierComponent::EndPlay(EEndPlayReason Reason) {
  Leave();
  Super::EndPlay(Reason);
}
void UNavModifierComponent::OnComponentDestroyed() { Leave(); }
void UNavModifierComponent::BeginDestroy() {
  Leave();
  Super::BeginDestroy();
}

void UNavModifierComponent::OnUpdateTransform() {
  if (bInPlay) NotifyNavigation();
}

void UNavModifierComponent::NotifyNavigation() const {
  // A system made later finds the modifier when it first builds.
  if (UNavigationSystemV1* Nav = UNavigationSystemV1::FindExisting(GetWorld())) Nav->OnNavModifierChanged(this);
}

QB_IMPLEMENT_CLASS(UNavModifierComponent, QB_PACKAGE_NAVIGATION, CLASS_None) {
  C.Property("AreaClass", &ThisClass::AreaClass, CPF_Edit | CPF_BlueprintVisible);
  C.Property("BoxExtent", &ThisClass::BoxExtent, CPF_Edit | CPF_BlueprintVisible);
}
