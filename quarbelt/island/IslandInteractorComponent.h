#pragma once
// The player's side of interactibles, on the player's character. The server
// tracks which interactibles overlap the character's trigger zone, chooses the
// nearest when one begins or ends overlapping, and tells the owning client
// which one to highlight; the client asks the server to interact with it.
#include "engine/world/ComponentReference.h"
#include "engine/world/PrimitiveComponent.h"
#include "quarbelt/island/IslandInteractible.h"

class UIslandInteractorComponent : public UActorComponent {
 public:
  QB_CLASS(UIslandInteractorComponent, UActorComponent)
  UIslandInteractorComponent();

  void BeginPlay() override;

  virtual void ServerInteractWithNearestInteractible_Implementation();
  virtual void ApplyInfoToNearestInteractible_Implementation(TObjectPtr<AIslandInteractible> OldNearestInteractible,
                                                             TObjectPtr<AIslandInteractible> NewNearestInteractible);
  virtual void UpdateNearestInRangeInteractible_Implementation();
  void ServerInteractWithNearestInteractible();
  void UpdateNearestInRangeInteractible();
  void ApplyInfoToNearestInteractible(AIslandInteractible* OldNearestInteractible,
                                      AIslandInteractible* NewNearestInteractible);
  // The owning client: asks the server, then runs the local stage.
  void InteractWithNearestInteractible();
  void LocalClientInteractWithNearestInteractible();

  void OnOverlapBegin(UPrimitiveComponent* OverlappedComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp,
                      int32 OtherBodyIndex, bool bFromSweep, const FHitResult& SweepResult);
  void OnOverlapEnd(UPrimitiveComponent* OverlappedComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp,
                    int32 OtherBodyIndex);

  // Server: the nearest interactible is one this player may use now: still in
  // the list, still overlapping the trigger zone, and the player not harvesting.
  bool CanInteractWithNearest() const;
  // Server: Interactible is in this player's range now (listed and still
  // overlapping the trigger zone).
  bool IsInReach(const AIslandInteractible* Interactible) const;
  UPrimitiveComponent* GetTriggerZone() const { return TriggerZone.Get(); }
  const std::vector<TObjectPtr<AIslandInteractible>>& GetInRangeInteractibles() const { return InRangeInteractibles; }
  AIslandInteractible* GetNearestInteractible() const { return GetValid(NearestInteractible); }

  std::vector<TObjectPtr<AIslandInteractible>> InRangeInteractibles;
  TObjectPtr<AIslandInteractible> NearestInteractible;
  FComponentReference TriggerZoneReference;

 private:
  TWeakObjectPtr<UPrimitiveComponent> TriggerZone;
};
