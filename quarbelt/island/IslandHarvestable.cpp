/*
 * A resource node that gives up a limited number of drops and then removes itself. An interaction
 * only finds the island controller behind the actor and hands it the node; the count changes
 * later, when ServerHarvestAResource is called. Each harvest lowers the replicated count and
 * spawns a drop on the server, while multicasts carry the sounds and the final notice to the
 * clients.
 */
#include "quarbelt/island/IslandHarvestable.h"

#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/Pawn.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandResourceDrop.h"

AIslandHarvestable::AIslandHarvestable() {
  PrimaryActorTick.bCanEverTick = true;
  // Needed for the remaining count and the multicast calls to reach the clients.
  bReplicates = true;
  // No drop lands inside the node's own volume.
  DropBlockingBox = CreateDefaultSubobject<UNavModifierComponent>("DropBlockingBox");
  DropBlockingBox->SetAreaClass(UNavArea_Null::StaticClass());
  DropBlockingBox->SetupAttachment(GetRootComponent());
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
  Mesh->SetupAttachment(GetRootComponent());
  HarvestTriggerZone = CreateDefaultSubobject<USphereComponent>("TriggerZone");
  // Detects actors by overlap without blocking their movement.
  HarvestTriggerZone->SetCollisionProfileName(FName("OverlapAllDynamic"));
  HarvestTriggerZone->SetupAttachment(GetRootComponent());
}

void AIslandHarvestable::BeginPlay() {
  Super::BeginPlay();
  // Set by the authority alone, as the count replicates. A MaximumHarvestCount of 0 or less means
  // the default is used, while 3 gives exactly three harvests.
  if (HasAuthority()) remainingHarvestCount = MaximumHarvestCount > 0 ? MaximumHarvestCount : DefaultHarvestCount;
}

FVector AIslandHarvestable::RootLocation() const {
  const USceneComponent* R = GetRootComponent();
  return R ? R->GetComponentLocation() : FVector::ZeroVector();
}

void AIslandHarvestable::InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) {
  Super::InteractOnServer_Implementation(Interactor);
  // The interactor's instigator controller: a pawn instigates for itself.
  AActor* I = Interactor.Get();
  APawn* Instigator = Cast<APawn>(I);
  if (!Instigator && I) Instigator = I->GetInstigator();
  if (!IsValid(Instigator)) return;
  // Pawns run by any other kind of controller, or by none, start no harvest.
  if (auto* PC = Cast<AIslandDinoPlayerController>(Instigator->GetController()); IsValid(PC))
    PC->ServerStartHarvesting(this);
}

void AIslandHarvestable::ServerHarvestAResource() { QB_REMOTE(ServerHarvestAResource); }
void AIslandHarvestable::ServerHarvestAResource_Implementation() {
  // Two harvests ending together still share the same count; a node going away gives nothing.
  if (!HasHarvestLeft()) return;
  // Lowered before the drop, and the last harvest still yields one: from 2 the count goes to 1 and
  // the node stays; from 1 it goes to 0, the drop is spawned and the node is destroyed.
  --remainingHarvestCount;
  ServerSpawnDrop();
  if (remainingHarvestCount > 0) return;
  // Must come before Destroy, because the call is sent through this actor and listeners should
  // hear of it while the node still exists.
  FireNoMoreResourceToHarvest();
  Destroy();
}

void AIslandHarvestable::ServerSpawnDrop() { QB_REMOTE(ServerSpawnDrop); }
void AIslandHarvestable::ServerSpawnDrop_Implementation() {
  // The drop itself is spawned here on the server; the multicast that follows only plays the
  // harvest sound.
  UIslandDropFunctionLibrary::DropResourceAtLocation(GetWorld(), DroppedResourceClass.Get(), RootLocation(), DropRadius);
  ClientsSpawnDrop();
}

void AIslandHarvestable::ClientsSpawnDrop() { QB_REMOTE(ClientsSpawnDrop); }
void AIslandHarvestable::ClientsSpawnDrop_Implementation() {
  // The sound is optional: without one the harvest is silent.
  if (USoundBase* S = GetValid(HarvestedSound)) UGameplayStatics::PlaySoundAtLocation(this, S, RootLocation());
}

void AIslandHarvestable::FireNoMoreResourceToHarvest() { QB_REMOTE(FireNoMoreResourceToHarvest); }
void AIslandHarvestable::FireNoMoreResourceToHarvest_Implementation() {
  // Runs wherever the multicast arrives, so listeners on clients are told as well as those on the
  // server.
  OnNoMoreResourceToHarvest.Broadcast();
  if (USoundBase* S = GetValid(DestroyedSound)) UGameplayStatics::PlaySoundAtLocation(this, S, RootLocation());
}

QB_IMPLEMENT_DELEGATE(FNoMoreResourceToHarvest, QB_PACKAGE_GAME)

QB_IMPLEMENT_CLASS(AIslandHarvestable, QB_PACKAGE_GAME, CLASS_None) {
  C.Replicated("remainingHarvestCount", &ThisClass::remainingHarvestCount, ERepCondition::None, {}, nullptr,
               CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Replicated("isBeingHarvested", &ThisClass::isBeingHarvested);
  C.Property("DropRadius", &ThisClass::DropRadius);
  C.Property("DropBlockingBox", &ThisClass::DropBlockingBox);
  C.Property("Mesh", &ThisClass::Mesh);
  C.Property("HarvestTriggerZone", &ThisClass::HarvestTriggerZone);
  C.Property("DroppedResourceClass", &ThisClass::DroppedResourceClass, CPF_Edit | CPF_BlueprintVisible);
  C.Property("HarvestQTEWidgetClass", &ThisClass::HarvestQTEWidgetClass);
  C.Property("MaximumHarvestCount", &ThisClass::MaximumHarvestCount);
  C.Property("HarvestedSound", &ThisClass::HarvestedSound);
  C.Property("DestroyedSound", &ThisClass::DestroyedSound);
  C.Property("HarvestToolToUse", &ThisClass::HarvestToolToUse);
  // Harvests are taken by the island controller on the server, never asked for by a client.
  C.Server("ServerHarvestAResource", &ThisClass::ServerHarvestAResource_Implementation).ServerOnly();
  C.Server("ServerSpawnDrop", &ThisClass::ServerSpawnDrop_Implementation).ServerOnly();
  C.Multicast("ClientsSpawnDrop", &ThisClass::ClientsSpawnDrop_Implementation);
  C.Multicast("FireNoMoreResourceToHarvest", &ThisClass::FireNoMoreResourceToHarvest_Implementation);
}
