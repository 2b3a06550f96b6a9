#pragma once
// Where carried resources go and where more come from: the resource
// container takes the last carried resource into the player's stored counts
// at each use; a loot crate, opened by anyone, throws all its drops at once
// and goes. The carrying component is a slot content may hang carried
// resources on.
#include "engine/assets/SoundBase.h"
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/IslandResourceDrop.h"

class AIslandDinoCharacter;
class AIslandPlayerState;

class AIslandResourceContainer : public AIslandInteractible {
 public:
  QB_CLASS(AIslandResourceContainer, AIslandInteractible)
  AIslandResourceContainer();

  void BeginPlay() override;
  void InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) override;
  // Shows the container's own widget while it is the local player's nearest interactible.
  void OnLocalPlayerIsInContainerRangeChanged(bool value);

  UCapsuleComponent* GetRangeCollider() const { return ContainerRangeCollider.Get(); }
  UWidgetComponent* GetInteractionWidgetComponent() const { return InteractionWidgetComponent.Get(); }

  TObjectPtr<UCapsuleComponent> ContainerRangeCollider;
  TObjectPtr<UWidgetComponent> InteractionWidgetComponent;
  TObjectPtr<USceneComponent> RootSceneComponent;  // never set
};

struct FLootCrateAvailableLoot {
  QB_STRUCT(FLootCrateAvailableLoot)
  TSubclassOf<AIslandResourceDrop> DropClass;
  int32 Count = 0;
};

class AResourceLootCrate : public AIslandInteractible {
 public:
  QB_CLASS(AResourceLootCrate, AIslandInteractible)
  static constexpr float LootRadius = 500.f;
  // However a crate is filled, it never throws more than this at once.
  static constexpr int32 MaxLootsPerOpening = 64;
  AResourceLootCrate();

  void InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) override;
  void InteractOnClients_Implementation(TObjectPtr<AActor> Interactor) override;
  bool IsOpened() const { return bOpened; }

  std::vector<FLootCrateAvailableLoot> AvailableLoots;
  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<USphereComponent> SphereComponent;
  TObjectPtr<USoundBase> OpeningSound;

 private:
  bool bOpened = false;
};

class UResourceCarryingComponent : public USceneComponent {
 public:
  QB_CLASS(UResourceCarryingComponent, USceneComponent)
  UResourceCarryingComponent();
  void UpdateRendering() {}
  std::vector<TObjectPtr<UStaticMeshComponent>> ResourcesMesh;
};

// The island dinosaur of Interactor and its island player state, when both are valid.
struct FIslandCarrier {
  AIslandDinoCharacter* Character = nullptr;
  AIslandPlayerState* PlayerState = nullptr;
  static FIslandCarrier Of(AActor* Interactor);
  explicit operator bool() const { return Character && PlayerState; }
};
