#pragma once
// A resource node on the island: a few harvests, each won through the
// harvesting player's quick-time event (run by the island controller), each
// throwing one resource drop onto the navigable ground nearby. The server
// keeps the count; the node goes with its last harvest.
#include "engine/assets/SoundBase.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/navigation/NavModifierComponent.h"
#include "quarbelt/island/HarvestTool.h"
#include "quarbelt/island/IslandInteractible.h"
#include "quarbelt/island/QTEWidget.h"

class AIslandResourceDrop;

QB_DYNAMIC_MULTICAST_DELEGATE(FNoMoreResourceToHarvest);

class AIslandHarvestable : public AIslandInteractible {
 public:
  QB_CLASS(AIslandHarvestable, AIslandInteractible)
  static constexpr int32 DefaultHarvestCount = 3;
  static constexpr float DefaultDropRadius = 500.f;
  AIslandHarvestable();

  void BeginPlay() override;
  void InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) override;

  // Server calls (server code only): one harvest, one drop.
  void ServerHarvestAResource();
  void ServerSpawnDrop();
  // Multicasts: the harvest's sound, and the node's end.
  void ClientsSpawnDrop();
  void FireNoMoreResourceToHarvest();
  virtual void ServerHarvestAResource_Implementation();
  virtual void ClientsSpawnDrop_Implementation();
  virtual void ServerSpawnDrop_Implementation();
  virtual void FireNoMoreResourceToHarvest_Implementation();

  int32 GetRemainingHarvestCount() const { return remainingHarvestCount; }
  // Still standing with a harvest left to give.
  bool HasHarvestLeft() const { return IsValid(this) && !IsActorBeingDestroyed() && remainingHarvestCount > 0; }
  UHarvestTool* GetHarvestTool() const { return GetValid(HarvestToolToUse); }
  UClass* GetHarvestQTEWidgetClass() const { return HarvestQTEWidgetClass.Get(); }

  bool isBeingHarvested = false;
  int32 remainingHarvestCount = DefaultHarvestCount;
  float DropRadius = DefaultDropRadius;
  TObjectPtr<UNavModifierComponent> DropBlockingBox;
  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<USphereComponent> HarvestTriggerZone;
  TSubclassOf<AIslandResourceDrop> DroppedResourceClass;
  TSubclassOf<UQTEWidget> HarvestQTEWidgetClass;
  // The harvests the node starts with (below 1: the default).
  int32 MaximumHarvestCount = DefaultHarvestCount;
  TObjectPtr<USoundBase> HarvestedSound;
  TObjectPtr<USoundBase> DestroyedSound;
  TObjectPtr<UHarvestTool> HarvestToolToUse;
  FNoMoreResourceToHarvest OnNoMoreResourceToHarvest;

 protected:
  FVector RootLocation() const;
};
