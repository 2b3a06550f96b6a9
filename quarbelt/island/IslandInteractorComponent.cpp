/*
 * Turns trigger zone overlaps into one highlighted interactible and one permitted use. On the
 * server, overlap handlers maintain the in-range list and have the nearest entry chosen again, and
 * the change from old to new goes to the owning client, which switches the highlights. A use
 * travels the other way: the client sends a request that names no target, and the server checks
 * its own nearest entry against list, zone and harvesting state before starting the interaction.
 */
#include "quarbelt/island/IslandInteractorComponent.h"

#include <algorithm>
#include <limits>

#include "engine/gameframework/Pawn.h"
#include "quarbelt/island/IslandDinoPlayerController.h"

UIslandInteractorComponent::UIslandInteractorComponent() {
  PrimaryComponentTick.bCanEverTick = true;
  SetIsReplicated(true);
}

void UIslandInteractorComponent::BeginPlay() {
  Super::BeginPlay();
  AActor* Owner = GetOwner();
  auto* Zone = Cast<UPrimitiveComponent>(TriggerZoneReference.GetComponent(Owner));
  // Set before the authority check, so clients hold the zone too. If the reference names no
  // primitive component, the zone stays empty and IsInReach answers false for everything.
  TriggerZone = Zone;
  // Only the server tracks overlaps; clients learn the result.
  if (!Zone || !Owner->HasAuthority()) return;
  // The zone's events carry three arguments and the handlers take more, so the rest are filled
  // with constants; the handlers must not rely on them. The weak binding keeps an event from
  // reaching a component that is gone.
  Zone->OnComponentBeginOverlap.AddWeakLambda(this, [this](UPrimitiveComponent* Self, AActor* Other,
                                                           UPrimitiveComponent* OtherComp) {
    OnOverlapBegin(Self, Other, OtherComp, 0, false, FHitResult());
  });
  Zone->OnComponentEndOverlap.AddWeakLambda(this, [this](UPrimitiveComponent* Self, AActor* Other,
                                                         UPrimitiveComponent* OtherComp) {
    OnOverlapEnd(Self, Other, OtherComp, 0);
  });
}

void UIslandInteractorComponent::OnOverlapBegin(UPrimitiveComponent*, AActor* OtherActor, UPrimitiveComponent*, int32,
                                                bool, const FHitResult&) {
  // An actor with several parts can begin overlapping several times but is listed once;
  // OnOverlapEnd removes that single entry only when no part overlaps any longer.
  if (auto* I = Cast<AIslandInteractible>(OtherActor);
      I && std::none_of(InRangeInteractibles.begin(), InRangeInteractibles.end(), [I](const auto& P) { return P.Get() == I; }))
    InRangeInteractibles.emplace_back(I);
  UpdateNearestInRangeInteractible();
}

void UIslandInteractorComponent::OnOverlapEnd(UPrimitiveComponent* Overlapped, AActor* OtherActor, UPrimitiveComponent*,
                                              int32) {
  // An interactible made of several parts stays in range while any part still overlaps.
  auto* I = Cast<AIslandInteractible>(OtherActor);
  const bool bStillOverlaps = I && Overlapped && Overlapped->IsOverlappingActor(I);
  if (I && !bStillOverlaps) std::erase(InRangeInteractibles, TObjectPtr<AIslandInteractible>(I));
  UpdateNearestInRangeInteractible();
}

void UIslandInteractorComponent::UpdateNearestInRangeInteractible() { QB_REMOTE(UpdateNearestInRangeInteractible); }

void UIslandInteractorComponent::UpdateNearestInRangeInteractible_Implementation() {
  // Kept before the field is cleared, because the client needs the old choice to take its
  // highlight off.
  AIslandInteractible* Old = NearestInteractible.Get();
  NearestInteractible = nullptr;
  AActor* Owner = GetOwner();
  const USceneComponent* Root = Owner ? Owner->GetRootComponent() : nullptr;
  const FVector From = Root ? Root->GetComponentLocation() : FVector::ZeroVector();
  // Starts at the largest float so the first valid entry wins. With distances 300, 120 and 120 in
  // list order, Best goes to 300, then 120, and the third entry is refused because 120 is not
  // below 120.
  float Best = std::numeric_limits<float>::max();
  for (const auto& Entry : InRangeInteractibles) {
    AIslandInteractible* I = GetValid(Entry);
    // Destroyed entries are passed over, not erased, so the list may hold more entries than can be
    // chosen.
    if (!I) continue;
    const USceneComponent* R = I->GetRootComponent();
    // Measured between root positions, not surfaces; a missing root counts as the world's origin.
    const float D = FVector::Dist(R ? R->GetComponentLocation() : FVector::ZeroVector(), From);
    // Strictly nearer: on a tie the one that began to overlap first stays.
    if (D < Best) {
      Best = D;
      NearestInteractible = I;
    }
  }
  ApplyInfoToNearestInteractible(Old, NearestInteractible.Get());
}

void UIslandInteractorComponent::ApplyInfoToNearestInteractible(AIslandInteractible* Old, AIslandInteractible* New) {
  QB_REMOTE(ApplyInfoToNearestInteractible, Old, New);
}

void UIslandInteractorComponent::ApplyInfoToNearestInteractible_Implementation(TObjectPtr<AIslandInteractible> Old,
                                                                             TObjectPtr<AIslandInteractible> New) {
  // Off before on: when the nearest has not changed, both arguments are the same actor, and the
  // reverse order would leave it without its highlight.
  if (AIslandInteractible* O = GetValid(Old)) O->SetIsInRangeOfLocalPlayer(false);
  if (AIslandInteractible* N = GetValid(New)) N->SetIsInRangeOfLocalPlayer(true);
}

bool UIslandInteractorComponent::IsInReach(const AIslandInteractible* I) const {
  if (!IsValid(I) || std::none_of(InRangeInteractibles.begin(), InRangeInteractibles.end(), [I](const auto& P) { return P.Get() == I; }))
    return false;
  const UPrimitiveComponent* Zone = TriggerZone.Get();
  // The list changes only on overlap events, so the zone is asked again for the state at this
  // moment.
  return IsValid(Zone) && Zone->IsOverlappingActor(I);
}

bool UIslandInteractorComponent::CanInteractWithNearest() const {
  if (!IsInReach(GetValid(NearestInteractible))) return false;
  const auto* Pawn = Cast<APawn>(GetOwner());
  // An owner that is no pawn, or has another kind of controller, has no harvest to block it and
  // passes.
  const auto* PC = Pawn ? Cast<AIslandDinoPlayerController>(Pawn->GetController()) : nullptr;
  return !(PC && PC->bIsHarvesting);
}

void UIslandInteractorComponent::ServerInteractWithNearestInteractible() {
  QB_REMOTE(ServerInteractWithNearestInteractible);
}

void UIslandInteractorComponent::ServerInteractWithNearestInteractible_Implementation() {
  // The server's own lists decide, never the client's copy; a harvest under way blocks every other use.
  if (!CanInteractWithNearest()) return;
  // Needs no null check: IsInReach has already refused an invalid nearest interactible.
  NearestInteractible->InteractOnServer(GetOwner());
}

void UIslandInteractorComponent::InteractWithNearestInteractible() {
  // The local stage does not depend on the server's answer: it runs on the client's own copy of
  // the nearest interactible even if the server turns the request down.
  ServerInteractWithNearestInteractible();
  LocalClientInteractWithNearestInteractible();
}

void UIslandInteractorComponent::LocalClientInteractWithNearestInteractible() {
  if (AIslandInteractible* N = GetValid(NearestInteractible)) N->InteractOnInteractorClient(GetOwner());
}

QB_IMPLEMENT_CLASS(UIslandInteractorComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Replicated("InRangeInteractibles", &ThisClass::InRangeInteractibles, ERepCondition::OwnerOnly);
  C.Replicated("NearestInteractible", &ThisClass::NearestInteractible, ERepCondition::OwnerOnly);
  C.Property("TriggerZoneReference", &ThisClass::TriggerZoneReference, CPF_Edit);
  C.Server("ServerInteractWithNearestInteractible", &ThisClass::ServerInteractWithNearestInteractible_Implementation);
  C.Server("UpdateNearestInRangeInteractible", &ThisClass::UpdateNearestInRangeInteractible_Implementation);
  C.Client("ApplyInfoToNearestInteractible", &ThisClass::ApplyInfoToNearestInteractible_Implementation);
  C.Function("InteractWithNearestInteractible").Callable();
  C.Function("LocalClientInteractWithNearestInteractible").Callable();
  C.Function("OnOverlapBegin");
  C.Function("OnOverlapEnd");
}
