/*
 * Ties a component to the actor found on its outer chain and carries it through registration, play
 * and destruction. RegisterComponent catches up with an actor already in play, and
 * DestroyComponent undoes the link. World lookup and role start from that owner, and remote calls
 * go through the world's net driver when there is one.
 */
#include "engine/world/ActorComponent.h"

#include "engine/world/Actor.h"
#include "engine/world/World.h"

UActorComponent::UActorComponent() = default;

AActor* UActorComponent::GetOwner() const {
  for (UObject* O = GetOuter(); O; O = O->GetOuter())
    if (AActor* A = Cast<AActor>(O)) return A;
  return nullptr;
}

UObject* UActorComponent::GetOwnerObject() const { return GetOwner(); }

UWorld* UActorComponent::GetWorld() const {
  AActor* A = GetOwner();
  return A ? A->GetWorld() : UObject::GetWorld();
}

void UActorComponent::BeginPlay() { bHasBegunPlay = true; }

void UActorComponent::RegisterComponent() {
  if (bRegistered) return;
  bRegistered = true;
  if (bAutoActivate) bIsActive = true;
  OnRegister();
  AActor* A = GetOwner();
  // The owner ignores duplicates, so registering a component made by CreateDefaultSubobject does
  // not list it twice.
  if (A) A->AddOwnedComponent(this);
  // A component added to an actor already in play starts at once.
  if (A && A->HasActorBegunPlay() && !bHasBegunPlay) {
    InitializeComponent();
    BeginPlay();
  }
}

void UActorComponent::DestroyComponent() {
  if (IsGarbage()) return;
  // EndPlay and OnComponentDestroyed run while the owner still lists the component; removal also
  // clears the actor's root if this was it.
  if (bHasBegunPlay) EndPlay(EEndPlayReason::Destroyed);
  OnComponentDestroyed();
  if (AActor* A = GetOwner()) A->RemoveOwnedComponent(this);
  MarkAsGarbage();
}

ENetRole UActorComponent::GetOwnerRole() const {
  AActor* A = GetOwner();
  return A ? A->GetLocalRole() : ENetRole::None;
}

ERemoteDispatch UActorComponent::DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) {
  UWorld* W = GetWorld();
  if (W && W->NetDriver) return W->NetDriver->RouteRemoteCall(this, F, Pack);
  return ERemoteDispatch::RunLocally;
}

void UActorComponent::BeginDestroy() { bRegistered = false; }

QB_IMPLEMENT_CLASS(UActorComponent, QB_PACKAGE_ENGINE, CLASS_None) {}
