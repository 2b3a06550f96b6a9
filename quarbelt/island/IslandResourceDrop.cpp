/*
 * Takes a resource from being thrown to being picked up. DropResourceAtLocation chooses the
 * landing point, spawns the actor there and multicasts the flight, which each machine then plays
 * for itself in Tick. bIsSpawning ties the stages together: the flight's start sets it, Tick
 * clears it at the end, and InteractOnServer_Implementation refuses a pickup while it is set. A
 * successful pickup passes the resource's id to the player state and destroys the actor.
 */
#include "quarbelt/island/IslandResourceDrop.h"

#include <cmath>

#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/island/IslandResourceContainer.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandPlayerState.h"

AIslandResourceDrop::AIslandResourceDrop() {
  // Needed for more than looks: Tick is what clears bIsSpawning, and without it a thrown drop
  // could never be picked up.
  PrimaryActorTick.bCanEverTick = true;
  ToolTipText = "Pickup";
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
  Mesh->SetCollisionProfileName(FName("OverlapAllDynamic"));
  Mesh->SetupAttachment(GetRootComponent());
  EffectMesh = CreateDefaultSubobject<UStaticMeshComponent>("EffectMesh");
  EffectMesh->SetRelativeScale3D(FVector(0.2f, 0.2f, 0.2f));
  EffectMesh->SetupAttachment(GetRootComponent());
  EffectMesh->SetVisibility(false);
  EffectMesh->SetCollisionProfileName(FName("NoCollision"));
}

void AIslandResourceDrop::PostInitializeComponents() {
  Super::PostInitializeComponents();
  // ResourceElement is not yet filled in when the constructor runs, so the meshes are chosen here.
  OnConstruction(GetActorTransform());
}

void AIslandResourceDrop::OnConstruction(const FTransform&) {
  UResourceElement* E = GetValid(ResourceElement);
  // Without a resource both meshes keep what they had.
  if (!E) return;
  for (UStaticMeshComponent* M : {Mesh.Get(), EffectMesh.Get()})
    if (M) M->SetStaticMesh(E->dropMesh.Get());
}

void AIslandResourceDrop::StartSpawingEffectOnPoint(const FVector& StartPosition, const FVector& Target) {
  QB_REMOTE(StartSpawingEffectOnPoint, StartPosition, Target);
}

void AIslandResourceDrop::StartSpawingEffectOnPoint_Implementation(FVector StartPosition, FVector Target) {
  // The actor goes to its landing place at once and only EffectMesh flies, so the hidden Mesh
  // already sits where it will appear. Calling this again restarts the flight from zero.
  SetActorLocation(Target);
  if (Mesh) Mesh->SetVisibility(false, true);
  if (EffectMesh) EffectMesh->SetVisibility(true, true);
  SpawnStartPosition = StartPosition;
  SpawnTargetPosition = Target;
  // The curve is pulled towards this point but doesn't reach it: on a level throw the control
  // point is 300 up, and the top of the arc, at T = 0.5, is 150 up.
  SpawnControlPoint = StartPosition + (Target - StartPosition) * 0.5f + FVector(0.f, 0.f, ArcHeight);
  bIsSpawning = true;
  SpawnTimer = 0.f;
}

void AIslandResourceDrop::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  if (!bIsSpawning) return;
  // A flight time that is no number ends at once rather than never.
  if (!(SpawnTimer <= SpawningTime) || !std::isfinite(SpawningTime)) {
    bIsSpawning = false;
    if (EffectMesh) EffectMesh->SetVisibility(false, true);
    if (Mesh) Mesh->SetVisibility(true, true);
    return;
  }
  // A flight time of zero gives T = 1 instead of dividing 0 by 0, so the copy is drawn at the
  // target for one frame before the flight ends.
  const float T = SpawningTime > 0.f ? SpawnTimer / SpawningTime : 1.f;
  const float U = 1.f - T;
  if (EffectMesh) {
    // A quadratic Bezier curve whose three weights add up to 1: T = 0 gives the start and T = 1
    // the target, while T = 0.25 weighs the points 0.5625, 0.375 and 0.0625.
    EffectMesh->SetWorldLocation(SpawnStartPosition * (U * U) + SpawnControlPoint * (2.f * T * U) +
                                 SpawnTargetPosition * (T * T));
    // Grows evenly from the base scale to full size: with a base of 0.2, T = 0.5 gives 0.6.
    const float Scale = (1.f - EffectMeshBaseScale) * T + EffectMeshBaseScale;
    EffectMesh->SetRelativeScale3D(FVector(Scale, Scale, Scale));
  }
  // Added after drawing, so the first frame shows the start point. The last drawn frame may fall
  // short of the target: at 0.75 seconds and 0.1 a frame, 0.7 is still drawn and 0.8 ends the
  // flight.
  SpawnTimer += DeltaSeconds;
}

void AIslandResourceDrop::InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) {
  Super::InteractOnServer_Implementation(Interactor);
  // Mesh is at the landing point during the flight, so a player can be in range of a drop that has
  // not visibly arrived; it can't be taken until then.
  if (bIsSpawning || bPickedUp || IsActorBeingDestroyed()) return;
  const FIslandCarrier Carrier = FIslandCarrier::Of(Interactor.Get());
  if (!Carrier) return;
  // Only a player whose range holds it now; server code may name anyone.
  UIslandInteractorComponent* Reach = Carrier.Character->GetInteractorComp();
  if (!Reach || !Reach->IsInReach(this)) return;
  if (!Carrier.PlayerState->HasFreeInventorySlot()) return;  // it stays for someone with room
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  UResourceElement* E = GetValid(ResourceElement);
  Carrier.PlayerState->ServerTryAddResourceToCarry(Catalogue && E ? Catalogue->GetResourceId(E) : std::string());
  Carrier.Character->CollectResourceOnClient(E);
  // Marked before Destroy, so a further interaction stops at the check above.
  bPickedUp = true;
  Destroy();
}

AIslandResourceDrop* UIslandDropFunctionLibrary::DropResourceAtLocation(UWorld* World, UClass* ResourceDropClass,
                                                                      const FVector& SpawnPosition, float DropRadius) {
  // The parameter accepts any UClass, so one that isn't a resource drop is turned away before
  // anything spawns.
  if (!IsValid(World) || !ResourceDropClass || !ResourceDropClass->IsChildOf(AIslandResourceDrop::StaticClass()))
    return nullptr;
  // Stays in use when there is no navigation system, the radius is not finite or no point is
  // found.
  FVector Landing = SpawnPosition;
  if (UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(World)) {
    FNavLocation Found;
    if (std::isfinite(DropRadius) && Nav->GetRandomPointInNavigableRadius(SpawnPosition, DropRadius, Found))
      Landing = Found.Location;
  }
  FActorSpawnParameters P;
  // A crate can throw many drops into a small area, and a spawn refused for overlapping something
  // would lose loot.
  P.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
  auto* Drop = World->SpawnActor<AIslandResourceDrop>(ResourceDropClass, Landing, FRotator(), P);
  // Follows the spawn because PostInitializeComponents has by then given both meshes their shape.
  if (Drop) Drop->StartSpawingEffectOnPoint(SpawnPosition, Landing);
  return Drop;
}

QB_IMPLEMENT_CLASS(AIslandResourceDrop, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Mesh", &ThisClass::Mesh, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("ResourceElement", &ThisClass::ResourceElement);
  C.Property("EffectMesh", &ThisClass::EffectMesh, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("SpawningTime", &ThisClass::SpawningTime);
  C.Property("SpawnTimer", &ThisClass::SpawnTimer, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("EffectMeshBaseScale", &ThisClass::EffectMeshBaseScale);
  // Ties the name used by QB_REMOTE to the body that runs on each machine; keep the two names the
  // same.
  C.Multicast("StartSpawingEffectOnPoint", &ThisClass::StartSpawingEffectOnPoint_Implementation);
}

QB_IMPLEMENT_CLASS(UIslandDropFunctionLibrary, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("DropResourceAtLocation").Callable();
}
