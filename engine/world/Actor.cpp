/*
 * Runs an actor's life from component setup to destruction and passes transform, attachment and
 * remote call requests on to other objects. InitializeComponents registers the components,
 * DispatchBeginPlay starts play, TickActor advances the actor, then its components, then its life
 * span, and Destroy ends play and marks the object as garbage. The loops that start, tick or end
 * components walk a copy of OwnedComponents, because those calls may add or remove entries.
 * Transforms live in RootComponent; without one, setters do nothing and getters return defaults.
 */
#include "engine/world/Actor.h"

#include "engine/world/PrimitiveComponent.h"

#include <algorithm>

#include "engine/world/World.h"

AActor::AActor() = default;

UWorld* AActor::GetWorld() const {
  for (UObject* O = GetOuter(); O; O = O->GetOuter())
    if (UWorld* W = Cast<UWorld>(O)) return W;
  return nullptr;
}

UGameInstance* AActor::GetGameInstance() const {
  UWorld* W = GetWorld();
  return W ? W->GetGameInstance() : nullptr;
}

UObject* AActor::GetGameInstanceObject() const {
  UWorld* W = GetWorld();
  return W ? W->GetGameInstanceObject() : nullptr;
}

void AActor::InitializeComponents() {
  auto Snapshot = OwnedComponents;
  for (auto& C : Snapshot) {
    if (!IsValid(C.Get())) continue;
    if (!C->IsRegistered()) {
      C->bRegistered = true;
      if (C->bAutoActivate) C->bIsActive = true;
      C->OnRegister();
    }
    C->InitializeComponent();
  }
}

void AActor::DispatchBeginPlay() {
  if (bActorHasBegunPlay || IsActorBeingDestroyed()) return;
  // Loaded before BeginPlay so that a SetLifeSpan call made inside BeginPlay is not overwritten.
  LifeSpanLeft = InitialLifeSpan;
  BeginPlay();
}

void AActor::BeginPlay() {
  // Set before the loop, so a component registered during another's BeginPlay, which the copy
  // lacks, is started by RegisterComponent.
  bActorHasBegunPlay = true;
  auto Snapshot = OwnedComponents;
  for (auto& C : Snapshot)
    if (IsValid(C.Get()) && C->IsRegistered() && !C->HasBegunPlay()) C->BeginPlay();
}

void AActor::EndPlay(EEndPlayReason Reason) {
  auto Snapshot = OwnedComponents;
  for (auto& C : Snapshot)
    if (IsValid(C.Get()) && C->HasBegunPlay()) C->EndPlay(Reason);
  bActorHasBegunPlay = false;
}

void AActor::TickActor(float Delta) {
  if (IsActorTickEnabled()) Tick(Delta);
  // Tick may have destroyed the actor, and its components must not tick after their EndPlay.
  if (IsActorBeingDestroyed()) return;
  auto Snapshot = OwnedComponents;
  for (auto& C : Snapshot) {
    UActorComponent* Comp = C.Get();
    if (IsValid(Comp) && Comp->IsRegistered() && Comp->HasBegunPlay() && Comp->IsComponentTickEnabled())
      Comp->TickComponent(Delta);
  }
  // Counts down even when the actor's own tick is disabled. With 2 seconds left and a Delta of
  // 0.5, the fourth tick reaches 0; a count that starts at 0 never enters here.
  if (LifeSpanLeft > 0.f) {
    LifeSpanLeft -= Delta;
    // A client's copy of a replicated actor goes when the server's does: the
    // server's destroy is on its way, and going first would drop its last calls.
    if (LifeSpanLeft <= 0.f && (HasAuthority() || !bReplicates)) Destroy();
  }
}

void AActor::SetLifeSpan(float Seconds) {
  // Not a number or below zero: no life span.
  if (!(Seconds > 0.f)) Seconds = 0.f;
  InitialLifeSpan = Seconds;
  LifeSpanLeft = Seconds;
}

bool AActor::Destroy() {
  if (IsActorBeingDestroyed()) return true;
  // Raised first so that a Destroy call from EndPlay, Destroyed or a listener returns at once
  // instead of repeating the teardown. Listeners hear of it after play has ended but before the
  // actor is marked as garbage.
  bActorIsBeingDestroyed = true;
  UWorld* W = GetWorld();
  if (bActorHasBegunPlay) EndPlay(EEndPlayReason::Destroyed);
  Destroyed();
  if (W) W->OnActorDestroyed.Broadcast(this);
  MarkAsGarbage();
  return true;
}

void AActor::BeginDestroy() {
  Super::BeginDestroy();
  bActorIsBeingDestroyed = true;
}

void AActor::AddOwnedComponent(UActorComponent* C) {
  TObjectPtr<UActorComponent> P(C);
  if (C && std::find(OwnedComponents.begin(), OwnedComponents.end(), P) == OwnedComponents.end())
    OwnedComponents.push_back(P);
  // The first scene component added becomes the root until SetRootComponent picks another.
  if (!RootComponent)
    if (auto* S = Cast<USceneComponent>(C)) RootComponent = S;
}

void AActor::RemoveOwnedComponent(UActorComponent* C) {
  std::erase(OwnedComponents, TObjectPtr<UActorComponent>(C));
  // No other scene component is promoted: the root stays empty until AddOwnedComponent next
  // receives a scene component or SetRootComponent is called.
  if (RootComponent.Get() == C) RootComponent.Reset();
}

UActorComponent* AActor::FindComponentByClass(const UClass* Class) const {
  for (const auto& C : OwnedComponents)
    if (IsValid(C.Get()) && C->IsA(Class)) return C.Get();
  return nullptr;
}

void AActor::SetRootComponent(USceneComponent* C) {
  if (!C) return;
  AddOwnedComponent(C);
  RootComponent = C;
}

FTransform AActor::GetActorTransform() const {
  return RootComponent ? RootComponent->GetComponentTransform() : FTransform();
}
FVector AActor::GetActorLocation() const { return GetActorTransform().Translation; }
FRotator AActor::GetActorRotation() const { return GetActorTransform().Rotator(); }
FVector AActor::GetActorScale3D() const { return GetActorTransform().Scale3D; }
FVector AActor::GetActorForwardVector() const { return GetActorTransform().Rotation.RotateVector(FVector::ForwardVector()); }
FVector AActor::GetActorRightVector() const { return GetActorTransform().Rotation.RotateVector(FVector::RightVector()); }
FVector AActor::GetActorUpVector() const { return GetActorTransform().Rotation.RotateVector(FVector::UpVector()); }

bool AActor::SetActorLocation(const FVector& V, bool bSweep) {
  if (!RootComponent || V.ContainsNaN()) return false;
  // Only a primitive root can sweep; any other root is placed directly even when bSweep is set.
  // MoveComponent takes an offset, so a root at X 100 sent to X 130 is swept by 30.
  if (auto* Prim = Cast<UPrimitiveComponent>(RootComponent.Get()); Prim && bSweep)
    return Prim->MoveComponent(V - Prim->GetComponentLocation(), Prim->GetComponentRotation(), true);
  RootComponent->SetWorldLocation(V);
  return true;
}
bool AActor::SetActorRotation(const FRotator& R) {
  if (!RootComponent || R.ContainsNaN()) return false;
  RootComponent->SetWorldRotation(R);
  return true;
}
bool AActor::SetActorLocationAndRotation(const FVector& V, const FRotator& R, bool bSweep) {
  bool ok = SetActorLocation(V, bSweep);
  // SetActorRotation stands left of && so that the rotation is applied even when the move failed;
  // the result is true only if both succeeded.
  return SetActorRotation(R) && ok;
}
void AActor::SetActorTransform(const FTransform& T) {
  if (RootComponent) RootComponent->SetWorldTransform(T);
}
void AActor::SetActorScale3D(const FVector& S) {
  if (RootComponent) RootComponent->SetRelativeScale3D(S);
}
void AActor::AddActorWorldOffset(const FVector& Delta, bool bSweep) { SetActorLocation(GetActorLocation() + Delta, bSweep); }
void AActor::SetActorHiddenInGame(bool bNewHidden) { bHidden = bNewHidden; }

void AActor::AttachToActor(AActor* Parent, const FAttachmentTransformRules& Rules, FName Socket) {
  if (Parent && Parent->GetRootComponent()) AttachToComponent(Parent->GetRootComponent(), Rules, Socket);
}
void AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName Socket) {
  if (RootComponent && Parent) RootComponent->AttachToComponent(Parent, Rules, Socket);
}
void AActor::DetachFromActor() {
  if (RootComponent) RootComponent->DetachFromComponent();
}

bool AActor::ActorHasTag(FName Tag) const { return std::find(Tags.begin(), Tags.end(), Tag) != Tags.end(); }

void AActor::SetOwner(AActor* NewOwner) {
  // With a gun owned by a pawn, SetOwner(gun) on the pawn walks gun, then pawn, finds itself and
  // keeps the old owner. Null skips the loop and clears the owner.
  for (AActor* A = NewOwner; A; A = A->GetOwner())
    if (A == this) return;  // an actor cannot own itself through a chain
  Owner = NewOwner;
}



void AActor::SetReplicates(bool b) {
  bReplicates = b;
  // A remote role already chosen is kept; only None is raised to SimulatedProxy.
  if (b && RemoteRole == ENetRole::None) RemoteRole = ENetRole::SimulatedProxy;
  if (!b) RemoteRole = ENetRole::None;
}

ENetMode AActor::GetNetMode() const {
  UWorld* W = GetWorld();
  return W ? W->GetNetMode() : ENetMode::Standalone;
}

// Climbs to the topmost owner and returns the actor itself when it has none. The loop relies on
// SetOwner refusing cycles to end.
AActor* AActor::GetNetOwningActor() const {
  const AActor* A = this;
  while (A->GetOwner()) A = A->GetOwner();
  return const_cast<AActor*>(A);
}

// Remote calls on actors are routed by the world's net driver when there is
// one; without one (standalone, or before networking starts) every call runs here.
ERemoteDispatch AActor::DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) {
  UWorld* W = GetWorld();
  if (W && W->NetDriver) return W->NetDriver->RouteRemoteCall(this, F, Pack);
  return ERemoteDispatch::RunLocally;
}

QB_IMPLEMENT_CLASS(AActor, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Tags", &ThisClass::Tags);
  C.Property("InitialLifeSpan", &ThisClass::InitialLifeSpan);
  C.Property("bReplicates", &ThisClass::bReplicates);
}
