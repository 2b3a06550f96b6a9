#pragma once
// A resource lying on the island's ground. It arrives along an arc (a small
// copy flying and growing from where it was thrown to where it lands, on
// every machine alike), and once landed the first player in range with room
// picks it up into the resources they carry.
#include "engine/gameframework/BlueprintFunctionLibrary.h"
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/IslandInteractible.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

class AIslandResourceDrop : public AIslandInteractible {
 public:
  QB_CLASS(AIslandResourceDrop, AIslandInteractible)
  static constexpr float DefaultSpawningTime = 0.75f;
  static constexpr float ArcHeight = 300.f;
  AIslandResourceDrop();

  void PostInitializeComponents() override;
  // Both meshes show the resource's drop mesh; run once the actor's values are in.
  virtual void OnConstruction(const FTransform& Transform);
  void Tick(float DeltaSeconds) override;
  void InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) override;

  // Multicast: the flight from StartPosition to Target (where the drop is).
  void StartSpawingEffectOnPoint(const FVector& StartPosition, const FVector& Target);
  virtual void StartSpawingEffectOnPoint_Implementation(FVector StartPosition, FVector Target);

  bool IsSpawning() const { return bIsSpawning; }
  // Picked up: nobody else gets it, even in the same frame.
  bool IsPickedUp() const { return bPickedUp; }
  UStaticMeshComponent* GetMesh() const { return Mesh.Get(); }
  UStaticMeshComponent* GetEffectMesh() const { return EffectMesh.Get(); }

  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<UResourceElement> ResourceElement;
  TObjectPtr<UStaticMeshComponent> EffectMesh;
  float SpawningTime = DefaultSpawningTime;
  float SpawnTimer = 0.f;
  float EffectMeshBaseScale = 0.2f;

 protected:
  bool bIsSpawning = false;
  bool bPickedUp = false;
  FVector SpawnStartPosition;
  FVector SpawnTargetPosition;
  FVector SpawnControlPoint;
};

class UIslandDropFunctionLibrary : public UBlueprintFunctionLibrary {
 public:
  QB_CLASS(UIslandDropFunctionLibrary, UBlueprintFunctionLibrary)
  // Server: one drop of ResourceDropClass at a random navigable point within
  // DropRadius of SpawnPosition (at SpawnPosition itself when there is none),
  // flying there from SpawnPosition. Null without a world or a drop class.
  static AIslandResourceDrop* DropResourceAtLocation(UWorld* World, UClass* ResourceDropClass,
                                                     const FVector& SpawnPosition, float DropRadius);
};
