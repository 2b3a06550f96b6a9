/*
 * Moves resources at both ends of the carrying loop, on the server. A container turns one carried
 * id per use into a stored count, and a crate spawns drops that players can then pick up and
 * carry. FIslandCarrier::Of resolves the interacting actor for the container here and for the
 * drop's own pickup, and both stop when it comes back empty. A container stays for further uses,
 * while a crate sets bOpened and destroys itself. The blocks at the end register fields and
 * functions for reflection.
 */
#include "quarbelt/island/IslandResourceContainer.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandPlayerState.h"

// Gives both pointers or neither, so callers need only one test. A null actor, another kind of
// actor or a character without an island player state all end in the empty result. The pointers
// are plain ones, meant for use within the same call and not for storing.
FIslandCarrier FIslandCarrier::Of(AActor* Interactor) {
  auto* Dino = Cast<AIslandDinoCharacter>(Interactor);
  if (!IsValid(Dino)) return {};
  auto* PS = Dino->GetPlayerState<AIslandPlayerState>();
  if (!IsValid(PS)) return {};
  return {Dino, PS};
}

AIslandResourceContainer::AIslandResourceContainer() {
  ContainerRangeCollider = CreateDefaultSubobject<UCapsuleComponent>("ContainerRangeCollider");
  // Overlapping without blocking lets the range be noticed while players still walk through it.
  ContainerRangeCollider->SetCollisionProfileName(FName("OverlapAllDynamic"));
  ContainerRangeCollider->SetupAttachment(GetRootComponent());
  InteractionWidgetComponent = CreateDefaultSubobject<UWidgetComponent>("InteractionWidgetComponent");
  InteractionWidgetComponent->SetCollisionProfileName(FName("NoCollision"));
  InteractionWidgetComponent->SetupAttachment(GetRootComponent());
}

void AIslandResourceContainer::BeginPlay() {
  Super::BeginPlay();
  OnLocalPlayerIsInRangeChanged.AddUniqueDynamic(this, &ThisClass::OnLocalPlayerIsInContainerRangeChanged);
  // The handler runs only when the delegate fires, so the starting state is applied by hand;
  // otherwise the widget would keep its default visibility until the first change.
  if (UWidgetComponent* W = InteractionWidgetComponent.Get()) W->SetVisibility(IsInRangeOfLocalPlayer, true);
}

void AIslandResourceContainer::OnLocalPlayerIsInContainerRangeChanged(bool value) {
  if (UWidgetComponent* W = InteractionWidgetComponent.Get()) W->SetVisibility(value, true);
}

void AIslandResourceContainer::InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) {
  Super::InteractOnServer_Implementation(Interactor);
  const FIslandCarrier Carrier = FIslandCarrier::Of(Interactor.Get());
  if (!Carrier) return;
  // The list is a copy and its last entry is the one deposited: with wood and then stone carried,
  // this use looks up stone and adds 1 of it.
  const std::vector<std::string> Carried = Carrier.PlayerState->GetCarriedResource();
  if (Carried.empty()) return;
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  UResourceElement* E = Catalogue ? Catalogue->GetResourceElementById(Carried.back()) : nullptr;
  if (!E) return;  // not a kind of the catalogue: it stays carried
  // Both changes wait until the lookup has succeeded, so nothing is taken from the player without
  // an element to count it under.
  Carrier.PlayerState->ServerRemoveCarryingResource();
  Carrier.PlayerState->AddResourceByElement(E, 1);
  Carrier.Character->DepositOnClient();
}

AResourceLootCrate::AResourceLootCrate() {
  bReplicates = true;
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
  Mesh->SetupAttachment(GetRootComponent());
  SphereComponent = CreateDefaultSubobject<USphereComponent>("SphereComponent");
  SphereComponent->SetCollisionProfileName(FName("OverlapAllDynamic"));
  SphereComponent->SetupAttachment(GetRootComponent());
}

void AResourceLootCrate::InteractOnClients_Implementation(TObjectPtr<AActor> Interactor) {
  Super::InteractOnClients_Implementation(Interactor);
  // Without a root component the sound plays at the world origin.
  const USceneComponent* R = GetRootComponent();
  if (USoundBase* S = GetValid(OpeningSound))
    UGameplayStatics::PlaySoundAtLocation(this, S, R ? R->GetComponentLocation() : FVector::ZeroVector());
}

void AResourceLootCrate::InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) {
  if (bOpened || IsActorBeingDestroyed()) return;  // opened once, even by two players in one frame
  // Set before the base call and the throwing, so if either leads back here, the crate already
  // counts as opened.
  bOpened = true;
  Super::InteractOnServer_Implementation(Interactor);
  const USceneComponent* R = GetRootComponent();
  const FVector From = R ? R->GetComponentLocation() : FVector::ZeroVector();
  // Counts across all the entries, not per entry: with counts of 40 and 40 the first throws 40,
  // the second 24 and later ones nothing. A zero or negative count throws nothing, and a drop that
  // fails to spawn still uses up one of the 64.
  int32 Thrown = 0;
  for (const FLootCrateAvailableLoot& Loot : AvailableLoots)
    for (int32 i = 0; i < Loot.Count && Thrown < MaxLootsPerOpening; ++i, ++Thrown)
      UIslandDropFunctionLibrary::DropResourceAtLocation(GetWorld(), Loot.DropClass.Get(), From, LootRadius);
  // Comes last because the loop still asks the crate for its world. The drops are actors of their
  // own and outlive it.
  Destroy();
}

UResourceCarryingComponent::UResourceCarryingComponent() { PrimaryComponentTick.bCanEverTick = true; }

QB_IMPLEMENT_CLASS(AIslandResourceContainer, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ContainerRangeCollider", &ThisClass::ContainerRangeCollider, CPF_BlueprintVisible);
  C.Property("InteractionWidgetComponent", &ThisClass::InteractionWidgetComponent, CPF_BlueprintVisible);
  C.Property("RootSceneComponent", &ThisClass::RootSceneComponent, CPF_BlueprintVisible);
  // Dynamic delegates find their handler by its registered name, so the binding made in BeginPlay
  // relies on this entry.
  C.Function("OnLocalPlayerIsInContainerRangeChanged");
}

QB_IMPLEMENT_STRUCT(FLootCrateAvailableLoot, QB_PACKAGE_GAME) {
  constexpr uint32 Flags = CPF_Edit | CPF_BlueprintVisible;
  S.Property("DropClass", &FLootCrateAvailableLoot::DropClass, Flags);
  S.Property("Count", &FLootCrateAvailableLoot::Count, Flags);
}

QB_IMPLEMENT_CLASS(AResourceLootCrate, QB_PACKAGE_GAME, CLASS_None) {
  // Editable, so each crate's loot can be filled in as data; the cap in
  // InteractOnServer_Implementation holds whatever is entered.
  C.Property("AvailableLoots", &ThisClass::AvailableLoots, CPF_Edit | CPF_BlueprintVisible);
  C.Property("Mesh", &ThisClass::Mesh, CPF_BlueprintVisible);
  C.Property("SphereComponent", &ThisClass::SphereComponent, CPF_BlueprintVisible);
  C.Property("OpeningSound", &ThisClass::OpeningSound);
}

QB_IMPLEMENT_CLASS(UResourceCarryingComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ResourcesMesh", &ThisClass::ResourcesMesh);
  C.Function("UpdateRendering");
}
